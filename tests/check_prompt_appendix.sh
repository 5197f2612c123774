#!/usr/bin/env bash
# Fails when the README's appendix of texts and the texts the program can show differ, either way.
# Every string literal of the given sources is read, adjacent literals joined as the compiler joins
# them, and cut at its line breaks; each piece must appear in the appendix: the part of the README
# from the heading "### 附录" to the line "---", with "<br>" and table cell borders read as line
# breaks and runs of blanks as one. A text built from fixed pieces and values lists its values
# there as 〈…〉 placeholders, so that each fixed piece is found. The other way, the first cell of
# each row of the appendix's tables is a text: each of its lines, cut at the placeholders, must
# appear in one piece of the sources, so that a text the program no longer has leaves no row.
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
        if (piece != "") sourcePieces[++pieceCount] = piece
    }
    pending = 0
    literal = ""
}
FNR == NR {
    if ($0 ~ /^### 附录/) inside = 1
    else if ($0 == "---") inside = 0
    else if (inside) {
        line = $0
        if (line ~ /^\|/ && line !~ /^\|[-| ]*$/) {
            # A row of a table: its first cell is a text, unless the row is the header of its table.
            cell = line
            sub(/^\| */, "", cell)
            sub(/ *\|.*$/, "", cell)
            if (cell != "提示") rows[++rowCount] = cell
        }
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
# Whether segment, from byte at on, is made of whole pieces of the sources, one after another;
# tried tracks the starts already found to lead nowhere.
function covered(segment, at,    i, piece) {
    if (at > length(segment)) return 1
    if (at in tried) return 0
    tried[at] = 1
    for (i = 1; i <= candidateCount; i++) {
        piece = candidates[i]
        if (substr(segment, at, length(piece)) == piece && covered(segment, at + length(piece)))
            return 1
    }
    return 0
}
# Each line of an appendix row, cut at its placeholders, must be made of pieces of the sources: a
# text is put together from fixed pieces and values.
function checkRow(cell,    lines, count, i, rest, open, segment, j) {
    gsub(/`|\*\*/, "", cell)
    count = split(cell, lines, /<br>/)
    for (i = 1; i <= count; i++) {
        rest = lines[i] "〈〉"
        while ((open = index(rest, "〈")) > 0) {
            segment = squeeze(substr(rest, 1, open - 1))
            rest = substr(rest, open)
            rest = substr(rest, index(rest, "〉") + length("〉"))
            if (segment == "") continue
            candidateCount = 0
            for (j = 1; j <= pieceCount; j++)
                if (index(segment, sourcePieces[j]) > 0) candidates[++candidateCount] = sourcePieces[j]
            delete tried
            if (!covered(segment, 1)) {
                printf "%s: appendix row not in the sources: %s\n", readme, segment > "/dev/stderr"
                failed = 1
            }
        }
    }
}
END {
    flush()
    for (i = 1; i <= rowCount; i++) checkRow(rows[i])
    exit failed
}
' readme="$readme" "$readme" "$@"
