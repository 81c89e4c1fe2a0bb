#!/usr/bin/env bash
# ./package as a packager runs it, everything installed: it builds the .deb,
# prints its path last, and the package holds the player as a desktop wants
# it (the launcher and the player module it loads, menu entry, icons,
# metainfo, manual, copyright, changelog, and nothing else), with Depends
# from the shared libraries plus the GStreamer plug-ins, and no lintian
# error. The packaged player, run as root from a system folder, keeps its
# settings in ~/.config/vesk. Installed with dpkg into a root of its own and
# removed again, it leaves no file; apt, asked only to simulate, can install
# it on this machine. The machine's own /usr is never touched: other tests
# run beside this one.
#
#   Package.sh SOURCE_DIR BUILD_DIR
set -u
src=$1
build=$2/package
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# apt-get and sudo are stubs that note the call and fail: nothing is
# installed whatever happens.
mkdir "$work/stubs"
for tool in apt-get apt sudo; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/installs"\nexit 1\n' "$tool" "$work" >"$work/stubs/$tool"
    chmod +x "$work/stubs/$tool"
done
# The build is niced: the tests beside it keep their share of the machine.
PATH="$work/stubs:$PATH" VESK_PACKAGE_BUILD="$build" nice -n 19 "$src/package" >"$work/out" 2>&1 ||
    fail "./package failed: $(cat "$work/out")"
[ -e "$work/installs" ] && fail "./package tried to install: $(cat "$work/installs")"
deb=$(tail -n 1 "$work/out")
version=$(sed -n 's/^project(vesk VERSION \([^ ]*\) .*/\1/p' "$src/CMakeLists.txt")
arch=$(dpkg --print-architecture)
[ "$deb" = "$build/vesk_${version}_${arch}.deb" ] && [ -f "$deb" ] ||
    fail "the last line is '$deb', not the package vesk_${version}_${arch}.deb"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vesk ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" == *\ \<*@*\> ]] || fail "Maintainer is '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# From dpkg-shlibdeps (the libraries the binary links), and the plug-ins
# playbin loads at run time, which it cannot see.
for dep in libc6 libqt6core6 libqt6widgets6 libqt6dbus6 libgstreamer1.0-0 \
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good; do
    grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# The files, exactly, all root's.
dpkg-deb -c "$deb" >"$work/contents" || fail "dpkg-deb cannot list the package"
awk '$2 != "root/root" { print }' "$work/contents" | grep . && fail "files not owned by root"
awk '{ print $NF }' "$work/contents" | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
{
    echo /usr/bin/vesk
    echo "/usr/lib/$(dpkg-architecture -q DEB_HOST_MULTIARCH)/vesk/vesk-player.so"
    echo /usr/libexec/vesk/vesk-engine  # the media engine, a process of its own
    echo /usr/share/applications/org.vesk.Vesk.desktop
    echo /usr/share/doc/vesk/changelog.gz
    echo /usr/share/doc/vesk/copyright
    for size in 16 22 32 48 64 128 256; do
        echo "/usr/share/icons/hicolor/${size}x${size}/apps/org.vesk.Vesk.png"
    done
    echo /usr/share/icons/hicolor/scalable/apps/org.vesk.Vesk.svg
    echo /usr/share/man/man1/vesk.1.gz
    echo /usr/share/metainfo/org.vesk.Vesk.metainfo.xml
} | sort >"$work/expected"
diff "$work/expected" "$work/files" >"$work/files.diff" ||
    fail "the package's files differ from those expected (< missing, > extra): $(cat "$work/files.diff")"

# What the files say, from a private extraction.
dpkg-deb -x "$deb" "$work/tree" || fail "dpkg-deb cannot unpack the package"
tree=$work/tree
[ "$("$tree/usr/bin/vesk" --version)" = "vesk $version" ] || fail "the packaged binary is not vesk $version"
# The launcher finds the player module where the package puts it.
# shellcheck source=loads-module.sh
. "$(dirname "$0")/loads-module.sh"
why=$(loads_module "$tree/usr" "$tree/usr/lib/$(dpkg-architecture -q DEB_HOST_MULTIARCH)/vesk/vesk-player.so") ||
    fail "$why"
# Installed, the player keeps its settings in the user's configuration
# folder, root's too, and makes nothing beside the executable, though root
# could write there. The package's /usr is seen at /usr/local in a mount
# namespace of the player's own: the machine's /usr/local stays as it is,
# for everyone else too.
settings_home=$work/settings-home
mkdir -m 700 "$settings_home"
namespace=(unshare --mount --propagation private)
[ "$(id -u)" = 0 ] || namespace=(unshare --map-root-user --mount --propagation private)
env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME \
    HOME="$settings_home" XDG_RUNTIME_DIR="$settings_home" QT_QPA_PLATFORM=offscreen \
    PULSE_SERVER="unix:$settings_home/none" "${namespace[@]}" \
    sh -c 'mount --bind "$1" /usr/local && exec "$2"' sh "$tree/usr" /usr/local/bin/vesk \
    >"$work/installed.out" 2>&1 &
player=$!
for _ in $(seq 200); do
    [ -d "$settings_home/.config/vesk" ] && break
    kill -0 "$player" 2>/dev/null || break
    sleep 0.05
done
kill "$player" 2>/dev/null
wait "$player" 2>/dev/null
[ -d "$settings_home/.config/vesk" ] ||
    fail "the installed player, run as $(id -un), made no ~/.config/vesk: $(head -c 500 "$work/installed.out")"
[ "$(stat -c %a "$settings_home/.config/vesk")" = 700 ] ||
    fail "~/.config/vesk is not the user's alone: $(stat -c %a "$settings_home/.config/vesk")"
[ "$(ls -A "$tree/usr/bin")" = vesk ] || fail "the player wrote beside itself: $(ls -A "$tree/usr/bin")"
# shellcheck source=validate-desktop.sh
. "$(dirname "$0")/validate-desktop.sh"
validate_desktop "$tree/usr/share/applications/org.vesk.Vesk.desktop" ||
    fail "desktop-file-validate rejects the packaged menu entry"
appstreamcli validate-tree --no-net "$tree" >"$work/validate.log" 2>&1 ||
    { cat "$work/validate.log" >&2; fail "appstreamcli rejects the packaged metainfo"; }
copyright=$tree/usr/share/doc/vesk/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable"
grep -q '^License: GPL-3+$' "$copyright" && grep -q '/usr/share/common-licenses/GPL-3' "$copyright" ||
    fail "the copyright file does not name GPL-3.0-or-later"
zcat "$tree/usr/share/doc/vesk/changelog.gz" | head -n 1 | grep -q "^vesk ($version) " ||
    fail "the changelog's newest entry is not $version"

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(grep '^E: ' "$work/lintian.log")"

# dpkg installs it into a root of its own and removes it again: nothing of it
# is left. The libraries it depends on are this machine's, not that root's.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
dpkgr() { dpkg --root="$root" --log=/dev/null --force-not-root --force-depends "$@" >>"$work/dpkg.log" 2>&1; }
dpkgr -i "$deb" || fail "dpkg cannot install the package: $(cat "$work/dpkg.log")"
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Status}' vesk)" = installed ] ||
    fail "dpkg does not count the package as installed"
[ -x "$root/usr/bin/vesk" ] || fail "installed, the package has no /usr/bin/vesk"
dpkgr --purge vesk || fail "dpkg cannot remove the package: $(cat "$work/dpkg.log")"
left=$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg*')
[ -z "$left" ] || fail "removed, the package leaves: $left"

# apt would install it here, its dependencies resolved (a simulation: no
# lock is taken and nothing changes).
/usr/bin/apt-get install -s -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 &&
    grep -q '^Inst vesk ' "$work/apt.log" ||
    fail "apt cannot install the package here: $(tail -n 5 "$work/apt.log")"
echo "package $(basename "$deb"): contents, metadata and lintian right; installs and leaves nothing"
