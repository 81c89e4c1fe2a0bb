#!/usr/bin/env bash
# Installs the built player into a throwaway prefix and checks what a desktop
# needs from it: the binary, a menu entry the freedesktop tools accept, the
# icon at every size the hicolor theme looks for, the metainfo software
# centres read and the manual page.
#
#   Install.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vesk-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
    { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install"; }
rm -f "$prefix.log"

[ -x "$prefix/bin/vesk" ] || fail "no executable bin/vesk"

entry=$prefix/share/applications/vesk.desktop
[ -f "$entry" ] || fail "no share/applications/vesk.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Name)" = Vesk ] || fail "Name is '$(key Name)'"
[ "$(key Exec)" = "vesk %F" ] || fail "Exec is '$(key Exec)': files from the file manager reach the player"
[ "$(key TryExec)" = vesk ] || fail "TryExec is '$(key TryExec)'"
[ "$(key Icon)" = vesk ] || fail "Icon is '$(key Icon)'"
[ "$(key Categories)" = "AudioVideo;Audio;Player;" ] || fail "Categories is '$(key Categories)'"
[ "$(key MimeType)" = "audio/mpeg;" ] || fail "MimeType is '$(key MimeType)'"

for size in 16 22 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/vesk.png
    [ -f "$png" ] || fail "no icon $png"
    got=$(identify -format '%m %wx%h' "$png") || fail "unreadable icon $png"
    [ "$got" = "PNG ${size}x${size}" ] || fail "$png is '$got'"
    # Not an empty picture: the drawing must have reached the file.
    opaque=$(convert "$png" -alpha extract -format '%[fx:mean>0.2]' info:)
    [ "$opaque" = 1 ] || fail "$png is (nearly) transparent"
done
metainfo=$prefix/share/metainfo/vesk.metainfo.xml
[ -f "$metainfo" ] || fail "no share/metainfo/vesk.metainfo.xml"
# validate-tree checks the metainfo and that the menu entry it launches is
# installed beside it. The id is the entry's name, "vesk", not a reverse
# domain name: the validator only advises one, and the player owns no domain.
appstreamcli validate-tree --no-net --override=cid-desktopapp-is-not-rdns=info "$prefix" \
    >"$prefix/validate.log" 2>&1 ||
    { cat "$prefix/validate.log" >&2; fail "appstreamcli rejects the metainfo"; }
grep -q '<launchable type="desktop-id">vesk.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not name the menu entry"

page=$prefix/share/man/man1/vesk.1
[ -f "$page" ] || fail "no share/man/man1/vesk.1"
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$prefix/man.log") ||
    fail "man cannot format the page"
[ ! -s "$prefix/man.log" ] || { cat "$prefix/man.log" >&2; fail "the page has formatting warnings"; }
grep -q "vesk \[FILE|file:URI\]" <<<"$text" || fail "the page gives no synopsis: $text"
whatis=$(lexgrog "$page") || fail "the page has no NAME line that apropos can read"
[[ "$whatis" == *'"vesk - '* ]] || fail "the page's NAME line is $whatis"

# The page and the metainfo's newest release name the version installed.
version=$("$prefix/bin/vesk" --version) || fail "vesk --version fails"
version=${version#vesk }
grep -q "^\.TH VESK 1 .*\"vesk $version\"" "$page" || fail "the page is not that of vesk $version"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$release" = "$version" ] || fail "the metainfo's newest release is '$release', not $version"
echo "installed and valid"
