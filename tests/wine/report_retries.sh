#!/bin/sh
# Names every test of the last ctest run that passed only on its second run (the windows test
# preset runs a failed test once more), with the output of its failed run, so that no test passes
# unseen after failing once. Reads ctest's log of every run of every test.
# Usage: report_retries.sh BUILD_DIR   (prints; its status is always 0)
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || {
    echo "No test log at $log"
    exit 0
}
awk '
/^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
/^Output:$/ { getline; reading = 1; output = ""; next }
/^<end of output>$/ { reading = 0; next }
reading { output = output "    " $0 "\n"; next }
/^Test time = / { time = $4 " " $5 }
/^Test Failed\.$/ && !(name in failed) {
    if (output == "") output = "    (nothing)\n"
    failed[name] = "  its first run failed after " time ", and said:\n" output
    order[++count] = name
    next
}
/^Test Passed\.$/ { passed[name] = 1 }
END {
    for (i = 1; i <= count; ++i) {
        if (order[i] in passed) {
            printf "Passed only on its second run: %s\n%s", order[i], failed[order[i]]
            ++retried
        }
    }
    if (!retried) print "No test needed a second run."
}' "$log"
