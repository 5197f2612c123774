#!/usr/bin/env bash
# Fails when a document names a version other than the build's one, project()'s: a version typed
# into a text goes stale at the next release. Any number of the form N.N.N counts as a version.
# Usage: check_document_versions.sh VERSION FILE...
set -euo pipefail
version=$1
shift
status=0
for file in "$@"; do
    while IFS=: read -r line found; do
        if [ "$found" != "$version" ]; then
            echo "$file:$line: names version $found, the build's is $version" >&2
            status=1
        fi
    done < <(grep -noE '(^|[^0-9.])[0-9]+\.[0-9]+\.[0-9]+([^0-9.]|$)' "$file" |
        sed -E 's/^([0-9]+):[^0-9]*([0-9]+\.[0-9]+\.[0-9]+).*/\1:\2/')
done
exit $status
