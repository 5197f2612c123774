#!/usr/bin/env bash
# Fails when the README's appendix of texts lacks a text the program can show. Every string
# literal of the given sources is read, adjacent literals joined as the compiler joins them, and
# cut at its line breaks; each piece must appear in the appendix: the part of the README from the
# heading "### 附录" to the line "---", with "<br>" and table cell borders read as line breaks and
# runs of blanks as one. A text built from fixed pieces and values lists its values there as 〈…〉
# placeholders, so that each fixed piece is found.
# Usage: check_prompt_appendix.sh README.md SOURCE...
set -euo pipefail
readme=$1
shift
LC_ALL=C awk '
function squeeze(text) {
    gsub(/[ \t]+/, " ", text)
    sub(/^ /, "", text)
    sub(/ $/, "", text)
    return text
}
# Checks each line of a joined literal.
function flush(    count, pieces, i, piece) {
    if (!pending) return
    count = split(literal, pieces, "\n")
    for (i = 1; i <= count; i++) {
        piece = squeeze(pieces[i])
        if (piece != "" && index(appendix, piece) == 0) {
            printf "%s: not in the appendix of %s: %s\n", FILENAME, readme, piece > "/dev/stderr"
            failed = 1
        }
    }
    pending = 0
    literal = ""
}
FNR == NR {
    if ($0 ~ /^### 附录/) inside = 1
    else if ($0 == "---") inside = 0
    else if (inside) {
        line = $0
        gsub(/<br>|\|/, "\n", line)
        gsub(/`|\*\*/, "", line)
        count = split(line, parts, "\n")
        for (i = 1; i <= count; i++) appendix = appendix "\n" squeeze(parts[i])
    }
    next
}
FNR == 1 {
    flush()
    if (appendix == "") { print readme " has no appendix (### 附录 ... ---)" > "/dev/stderr"; exit 2 }
}
/^[ \t]*#/ { next }  # preprocessor lines: include paths are no texts
{
    i = 1
    n = length($0)
    while (i <= n) {
        c = substr($0, i, 1)
        if (c == "/" && substr($0, i + 1, 1) == "/") break
        if (c == "\x27") {  # a character literal
            i++
            while (i <= n && substr($0, i, 1) != "\x27") i += (substr($0, i, 1) == "\\") ? 2 : 1
        } else if (c == "\"") {
            pending = 1
            i++
            while (i <= n && (c = substr($0, i, 1)) != "\"") {
                if (c == "\\") {
                    i++
                    c = substr($0, i, 1)
                    if (c == "n") c = "\n"
                    else if (c == "r") c = ""
                    else if (c == "t") c = " "
                }
                literal = literal c
                i++
            }
        } else if (c != " " && c != "\t") {
            flush()
        }
        i++
    }
}
END {
    flush()
    exit failed
}
' readme="$readme" "$readme" "$@"
