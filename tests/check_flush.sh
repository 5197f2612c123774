#!/usr/bin/env bash
# Checks that a written suffix field reaches the disk before the target is closed: runs the
# field-writing tests under strace and requires, for every write at the field's offset, a
# successful fsync of the same descriptor before that descriptor is closed. A lost flush
# changes no file a test can read back, so the system calls are the only witness.
# Usage: check_flush.sh corvan_tests FIELD_OFFSET
set -euo pipefail
tests=$1
field_offset=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# A build under AddressSanitizer: its leak check stops the process's threads with ptrace, which
# a traced process cannot do, so it is left to the untraced run of the same tests.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    strace -f -qq -e trace=pwrite64,fsync,fdatasync,close -o "$log" \
    "$tests" --gtest_filter='*/WriteSuffixField.*' >/dev/null

awk -v offset="$field_offset" '
    # Lines look like: PID pwrite64(3, "zip\0", 4, 1867981) = 4
    function fd_of(line) { sub(/^[0-9]+ +[a-z0-9]+\(/, "", line); sub(/[,)].*/, "", line); return line }
    $2 ~ /^pwrite64\(/ && $0 ~ (", " offset "\\) += [0-9]+$") { unflushed[$1 " " fd_of($0)] = 1; writes++ }
    $2 ~ /^f(data)?sync\(/ && $NF == "0" { delete unflushed[$1 " " fd_of($0)] }
    $2 ~ /^close\(/ {
        key = $1 " " fd_of($0)
        if (key in unflushed) { print "field written and closed without a flush: " $0; bad++ }
        delete unflushed[key]
    }
    END {
        if (writes == 0) { print "no write at offset " offset " was seen"; exit 1 }
        print writes " field writes, each flushed before close"
        exit bad > 0
    }' "$log"
