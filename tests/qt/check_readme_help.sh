#!/usr/bin/env bash
# Fails when the help the README's appendix shows differs from what `corvan-suffix --help` prints.
# The README shows it as an indented block from its usage line to the rule that ends the players'
# part.
# Usage: check_readme_help.sh README.md CORVAN_SUFFIX
set -euo pipefail
export LC_ALL=C.UTF-8
shown=$(sed -n '/^    用法：corvan-suffix/,/^---$/p' "$1" | sed '$d' | sed 's/^    //')
diff -u <(printf '%s\n' "$shown") <("$2" --help)
