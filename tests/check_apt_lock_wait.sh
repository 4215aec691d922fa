#!/bin/sh
# SPDX-License-Identifier: MIT
# The scripts' wait for the package manager's locks (scripts/packages.sh):
# while another process holds a lock, as unattended-upgrades does on a fresh
# board, it says who holds it and returns once the lock is free; a lock held
# past the limit fails with the holder named. The locks are real fcntl locks
# on scratch files, as dpkg and apt take them.
#   check_apt_lock_wait.sh SOURCE_DIR
set -eu
. "$1/scripts/packages.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
check() { # WHAT CONDITION...
    what=$1
    shift
    if "$@"; then echo "ok - $what"; else echo "FAILED - $what"; cat "$scratch/out"; failed=1; fi
}
# hold FILE SECONDS: a process that holds an fcntl write lock on FILE; $holder is its pid.
hold() {
    : >"$1"
    python3 -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[1] + ".held", "w").close()
time.sleep(float(sys.argv[2]))' "$1" "$2" &
    holder=$!
    while [ ! -e "$1.held" ]; do sleep 0.05; done
}

: >"$scratch/free"
check "a free lock has no holder" [ -z "$(periph_lock_holder "$scratch/free")" ]
check "a missing lock file has no holder" [ -z "$(periph_lock_holder "$scratch/missing")" ]

hold "$scratch/dpkg" 2
check "the holder of a held lock is found" [ "$(periph_lock_holder "$scratch/dpkg")" = "$holder" ]
periph_wait_for_locks "$scratch/free" "$scratch/dpkg" >"$scratch/out"
status=$?
check "the wait returns 0 once the lock is free" [ "$status" -eq 0 ]
check "the wait ends only after the holder let go" sh -c "! kill -0 $holder 2>/dev/null"
check "the wait names the lock and its holder" \
    grep -q "Waiting for the package manager: $scratch/dpkg is held by process $holder (python3)" "$scratch/out"
check "the wait says so once" [ "$(grep -c Waiting "$scratch/out")" -eq 1 ]
wait "$holder"

hold "$scratch/lists" 30
status=0
PERIPH_APT_LOCK_WAIT=1 periph_wait_for_locks "$scratch/lists" >"$scratch/out" || status=$?
check "a lock held past the limit fails the wait" [ "$status" -ne 0 ]
check "and names its holder" grep -q "Gave up after 1 s: $scratch/lists is still held by process $holder" "$scratch/out"
kill "$holder"
wait "$holder" 2>/dev/null || true
exit $failed
