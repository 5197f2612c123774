#!/usr/bin/env bash
# The Linux program's answers to its command line where no display can be had: help and the
# version with status 0, a wrong command line with status 2 and the usage on stderr, each
# without Qt starting (Qt would abort for want of a display).
# Usage: check_options_without_display.sh CORVAN_SUFFIX
set -uo pipefail
program=$1
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failed=0

# expect STATUS OUTPUT-PATTERN ARGUMENT...: the status and the first line of stdout and stderr.
expect() {
    local want_status=$1 want_output=$2
    shift 2
    local output status
    output=$("$program" "$@" 2>&1)
    status=$?
    if [ "$status" != "$want_status" ] || ! grep -qE "$want_output" <<<"${output%%$'\n'*}"; then
        echo "corvan-suffix $*: status $status, first line '${output%%$'\n'*}';" \
             "expected status $want_status and /$want_output/" >&2
        failed=1
    fi
}

expect 0 '^用法：corvan-suffix \[游戏文件夹\]$' --help
expect 0 '^用法：corvan-suffix' -h
expect 0 '^corvan-suffix [0-9]+\.[0-9]+\.[0-9]+$' --version
expect 2 '^corvan-suffix: unknown option --bogus$' --bogus
expect 2 '^corvan-suffix: unknown option -x$' -x
expect 2 '^corvan-suffix: more than one folder given$' one two
expect 2 '^corvan-suffix: option -platform needs a value$' -platform
expect 2 '^corvan-suffix: more than one folder given$' -- -one -two
exit $failed
