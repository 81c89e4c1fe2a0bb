#!/usr/bin/env bash
# Installs the built player into a throwaway prefix and checks what a desktop
# needs from it: the binary, a menu entry the freedesktop tools accept, the
# icon at every size the hicolor theme looks for and as a scalable drawing,
# the metainfo software centres read and the manual page. The menu entry, the
# icon and the metainfo share one desktop id.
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
# The launcher loads the installed player module, not the build's.
module=$(find "$prefix" -name vesk-player.so)
[ -n "$module" ] || fail "no player module vesk-player.so"
# shellcheck source=loads-module.sh
. "$(dirname "$0")/loads-module.sh"
why=$(loads_module "$prefix" "$module") || fail "$why"

id=org.vesk.Vesk
entry=$prefix/share/applications/$id.desktop
[ -f "$entry" ] || fail "no share/applications/$id.desktop"
# shellcheck source=validate-desktop.sh
. "$(dirname "$0")/validate-desktop.sh"
validate_desktop "$entry" || fail "desktop-file-validate rejects the entry"
# key NAME [GROUP]: the key's value in the group, by default the main one.
key() { sed -n "/^\[${2:-Desktop Entry}\]\$/,/^\[/s/^$1=//p" "$entry"; }
[ "$(key Name)" = Vesk ] || fail "Name is '$(key Name)'"
[ "$(key Exec)" = "vesk %F" ] || fail "Exec is '$(key Exec)': files from the file manager reach the player"
[ "$(key TryExec)" = vesk ] || fail "TryExec is '$(key TryExec)'"
[ "$(key Icon)" = "$id" ] || fail "Icon is '$(key Icon)'"
[ "$(key Categories)" = "AudioVideo;Audio;Player;" ] || fail "Categories is '$(key Categories)'"
[ "$(key MimeType)" = "audio/mpeg;" ] || fail "MimeType is '$(key MimeType)'"
[ "$(key SingleMainWindow)" = true ] || fail "SingleMainWindow is '$(key SingleMainWindow)'"
# The actions hand their command to the running player: each is one the
# installed launcher knows, which without a player says so and fails.
[ "$(key Actions)" = "PlayPause;Stop;Previous;Next;" ] || fail "Actions is '$(key Actions)'"
for action in PlayPause:Play/Pause:--play-pause Stop:Stop:--stop Previous:Previous:--previous \
    Next:Next:--next; do
    IFS=: read -r group name option <<<"$action"
    [ "$(key Name "Desktop Action $group")" = "$name" ] ||
        fail "action $group is named '$(key Name "Desktop Action $group")'"
    [ "$(key Exec "Desktop Action $group")" = "vesk $option" ] ||
        fail "action $group runs '$(key Exec "Desktop Action $group")'"
    out=$(env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$prefix" "$prefix/bin/vesk" "$option" 2>&1)
    status=$?
    [ "$status" = 1 ] && [ "$out" = "vesk: no player is running in this session" ] ||
        fail "vesk $option without a player: status $status, '$out'"
done

for size in 16 22 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$png" ] || fail "no icon $png"
    got=$(identify -format '%m %wx%h' "$png") || fail "unreadable icon $png"
    [ "$got" = "PNG ${size}x${size}" ] || fail "$png is '$got'"
    # Not an empty picture: the drawing must have reached the file.
    opaque=$(convert "$png" -alpha extract -format '%[fx:mean>0.2]' info:)
    [ "$opaque" = 1 ] || fail "$png is (nearly) transparent"
done
# The scalable icon is the same picture: drawn at 256 pixels by the
# desktop's own SVG renderer it differs from the 256-pixel PNG only in the
# anti-aliasing of its edges (RMSE about 0.002; a wrong colour or size, 0.04).
svg=$prefix/share/icons/hicolor/scalable/apps/$id.svg
[ -f "$svg" ] || fail "no scalable icon $svg"
rsvg-convert -w 256 -h 256 "$svg" -o "$prefix/svg.png" 2>"$prefix/svg.log" ||
    { cat "$prefix/svg.log" >&2; fail "unreadable icon $svg"; }
difference=$(compare -metric RMSE "$prefix/svg.png" \
    "$prefix/share/icons/hicolor/256x256/apps/$id.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
awk -v d="$difference" 'BEGIN { exit !(d < 0.01) }' ||
    fail "the scalable icon is not the drawn one (RMSE $difference)"

metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || fail "no share/metainfo/$id.metainfo.xml"
# validate-tree checks the metainfo and that the menu entry it launches is
# installed beside it; the default checks, with nothing overridden.
appstreamcli validate-tree --no-net "$prefix" >"$prefix/validate.log" 2>&1 ||
    { cat "$prefix/validate.log" >&2; fail "appstreamcli rejects the metainfo"; }
tag() { sed -n "s|.*<$1>\(.*\)</$1>.*|\1|p" "$metainfo"; }
[ "$(tag id)" = "$id" ] || fail "the metainfo's id is '$(tag id)'"
[ "$(tag project_license)" = GPL-3.0-or-later ] ||
    fail "the metainfo names the licence '$(tag project_license)'"
grep -q '<launchable type="desktop-id">'"$id"'.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not name the menu entry"
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "the metainfo has no content rating"
grep -q '<release version="[^"]*" date="[0-9-]*"' "$metainfo" ||
    fail "the metainfo's release has no date"
# What a software centre shows of the newest release.
sed -n '/<release /,/<\/release>/p' "$metainfo" | sed '/<\/release>/q' | grep -q '<description>' ||
    fail "the metainfo's newest release has no description"

page=$prefix/share/man/man1/vesk.1
[ -f "$page" ] || fail "no share/man/man1/vesk.1"
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$prefix/man.log") ||
    fail "man cannot format the page"
[ ! -s "$prefix/man.log" ] || { cat "$prefix/man.log" >&2; fail "the page has formatting warnings"; }
grep -q "vesk \[FILE|file:URI\]" <<<"$text" || fail "the page gives no synopsis: $text"
help=$("$prefix/bin/vesk" --help) || fail "vesk --help fails"
for option in --play-pause --stop --previous --next; do
    grep -q -- "$option" <<<"$text" || fail "the page does not name $option"
    grep -q -- "^ *$option " <<<"$help" || fail "--help does not name $option: $help"
done
whatis=$(lexgrog "$page") || fail "the page has no NAME line that apropos can read"
[[ "$whatis" == *'"vesk - '* ]] || fail "the page's NAME line is $whatis"

# The page and the metainfo's newest release name the version installed.
version=$("$prefix/bin/vesk" --version) || fail "vesk --version fails"
version=${version#vesk }
grep -q "^\.TH VESK 1 .*\"vesk $version\"" "$page" || fail "the page is not that of vesk $version"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$release" = "$version" ] || fail "the metainfo's newest release is '$release', not $version"
echo "installed and valid"
