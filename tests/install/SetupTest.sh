#!/usr/bin/env bash
# scripts/setup against a stubbed apt and dpkg: what it counts as installed,
# how it waits while another install holds apt's lock, and the cause it
# names when an install fails. Nothing is installed; no network is used.
#
#   SetupTest.sh SOURCE_DIR
set -u
src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-setup-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A copy of the script beside a package list of its own.
mkdir "$work/scripts" "$work/stubs"
cp "$src/scripts/setup" "$work/scripts/"
printf '[list]\npkg-done\npkg-triggers\npkg-new\n' >"$work/scripts/packages.txt"

# dpkg-query: pkg-done is installed, pkg-triggers only has its triggers
# pending, pkg-new is not installed (unless the case says it is).
cat >"$work/stubs/dpkg-query" <<'STUB'
#!/bin/sh
for pkg; do :; done
case "$pkg" in
pkg-done) printf installed ;;
pkg-triggers) printf triggers-pending ;;
pkg-new) [ -n "${STUB_NEW_INSTALLED:-}" ] && printf installed || printf not-installed ;;
*) exit 1 ;;
esac
STUB
# apt-get: notes each call; "install" behaves as STUB_INSTALL says, with
# STUB_LOCKED_CALLS calls failing on the lock first.
cat >"$work/stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$STUB_CALLS"
case " $* " in *" update "*) exit 0 ;; esac
calls=$(grep -c ' install ' "$STUB_CALLS")
if [ "$calls" -le "${STUB_LOCKED_CALLS:-0}" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)"
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?"
    exit 100
fi
case "$STUB_INSTALL" in
ok) exit 0 ;;
unknown)
    echo "E: Unable to locate package pkg-new"
    exit 100 ;;
dpkg)
    echo "Setting up pkg-new (1.0) ..."
    echo "dpkg: error processing package pkg-new (--configure):"
    echo " installed pkg-new package post-installation script subprocess returned error exit status 1"
    echo "E: Sub-process /usr/bin/dpkg returned an error code (1)"
    exit 100 ;;
esac
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$work/stubs/sudo"
chmod +x "$work/stubs/"*

# run CASE [VAR=VALUE...]: the script's status, its output in $out, the apt
# calls in $calls.
run() {
    local name=$1
    shift
    : >"$work/$name.calls"
    env PATH="$work/stubs:$PATH" TMPDIR="$work" STUB_CALLS="$work/$name.calls" "$@" \
        "$work/scripts/setup" list >"$work/$name.out" 2>&1
    status=$?
    out=$(cat "$work/$name.out")
    calls=$(cat "$work/$name.calls")
}

# Installed, or installed with triggers pending: nothing to do, nothing said.
run installed STUB_NEW_INSTALLED=yes STUB_INSTALL=ok
[ "$status" = 0 ] && [ -z "$out" ] && [ -z "$calls" ] ||
    fail "with every package installed ($status): '$out', apt calls: '$calls'"

# Only the missing package is installed, and apt is told to wait for dpkg.
run missing STUB_INSTALL=ok
[ "$status" = 0 ] && [ "$out" = "Installing: pkg-new" ] || fail "one missing ($status): '$out'"
grep -q ' install .* pkg-new$' <<<"$calls" || fail "apt-get calls: $calls"
grep -q 'pkg-triggers\|pkg-done' <<<"$calls" && fail "installed again: $calls"
grep -q '^apt-get -o DPkg::Lock::Timeout=[1-9][0-9]* install ' <<<"$calls" ||
    fail "apt is not told to wait for dpkg's lock: $calls"

# Another install holds the lock for two tries, then lets go: one line says
# so, naming who holds it, and the install goes through.
run waits STUB_INSTALL=ok STUB_LOCKED_CALLS=2
[ "$status" = 0 ] || fail "the lock was let go, yet the script failed: $out"
[ "$(grep -c ' install ' <<<"$calls")" = 3 ] || fail "tries: $calls"
[ "$out" = "Installing: pkg-new
Waiting for another package install to end (Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get))" ] ||
    fail "while waiting: '$out'"

# The failures, each with its real cause on one line.
while IFS='|' read -r name settings expected; do
    # shellcheck disable=SC2086 # the settings are words
    run "$name" $settings
    [ "$status" = 1 ] || fail "$name: status $status, output '$out'"
    last=$(tail -n 1 <<<"$out")
    [[ "$last" == "$expected"* ]] || fail "$name: '$last', not '$expected...'"
done <<'CASES'
lock never let go|STUB_INSTALL=ok STUB_LOCKED_CALLS=99 VESK_APT_LOCK_TIMEOUT=1|Could not install pkg-new: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get) (the output is in
not offered|STUB_INSTALL=unknown|Could not install pkg-new: Debian's package lists do not offer it
dpkg failed|STUB_INSTALL=dpkg|Could not install pkg-new: dpkg: error processing package pkg-new (--configure): (the output is in
CASES
echo "setup: installed and trigger-pending packages left alone; waits for the lock; names the cause"
