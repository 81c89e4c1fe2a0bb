# shellcheck shell=bash
# Sourced by the install tests. validate_desktop ENTRY: whether
# desktop-file-validate accepts the menu entry; prints its complaints.
# SingleMainWindow came with version 1.5 of the desktop entry format, and a
# validator of an older version (Debian 12's knows 1.4) calls it an unknown
# key: from such a validator that one error does not count, any other does.
validate_desktop() {
    local out known='error: file contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"'
    out=$(desktop-file-validate "$1" 2>&1) && { [ -z "$out" ] || echo "$out"; return 0; }
    if desktop-file-validate --help 2>&1 | grep -q 'Desktop Entry [a-z]* 1\.[0-4]\.$'; then
        out=$(grep -vF ": $known" <<<"$out")
        grep -q ': error: ' <<<"$out" || return 0
    fi
    echo "$out"
    return 1
}
