# Writes the players' section of README.md as a plain text file for Notepad: UTF-8 with a byte order
# mark, CRLF line ends, no Markdown marks; a table row becomes its first cell followed by
# the others, each on its own line and labelled with its column's header.
# Under the title: the version and the project's address, where the player downloads and reports
# problems (a placeholder until the release names it).
# Usage: cmake -DREADME=README.md -DOUTPUT=说明.txt -DVERSION=<version> [-DHOME_PAGE=<address>]
#              -P player-readme.cmake
file(STRINGS ${README} lines ENCODING UTF-8)
if(NOT HOME_PAGE)
  set(HOME_PAGE "〈项目地址〉")
endif()
string(REGEX REPLACE "/+$" "" home_page_base "${HOME_PAGE}")
set(text "Corvanpak文件更改器 · CorvanSuffix ${VERSION}\r\n项目地址（下载、报告问题）：${HOME_PAGE}\r\n")
set(inside FALSE)
set(header "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## 给玩家")
    set(inside TRUE)
    continue()
  elseif(NOT inside)
    continue()
  elseif(line STREQUAL "---")
    break()
  endif()
  # Links keep their address; bold and code marks go. A link to the project page's own pages
  # (../../releases, which the project page resolves from README.md) gets the project's address.
  string(REPLACE "](../../" "](${home_page_base}/" line "${line}")
  string(REGEX REPLACE "\\[([^]]*)\\]\\(([^)]*)\\)" "\\1 (\\2)" line "${line}")
  string(REPLACE "**" "" line "${line}")
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "^\\|[-| ]+\\|$")
    continue()  # the line under a table's header
  elseif(line MATCHES "^\\| *(.*[^ ]) *\\|$")
    string(REPLACE " | " ";" cells "${CMAKE_MATCH_1}")
    if(NOT header)
      set(header "${cells}")  # kept to label the cells of the rows below
      continue()
    endif()
    # A row: its first cell, then each further cell on lines of its own, indented and labelled.
    list(POP_FRONT cells first)
    string(REPLACE "<br>" "\n" line "${first}")
    set(column 1)
    foreach(cell IN LISTS cells)
      list(GET header ${column} label)
      string(REPLACE "<br>" "\n    " cell "${cell}")
      string(APPEND line "\n    ${label}：${cell}")
      math(EXPR column "${column} + 1")
    endforeach()
  else()
    set(header "")
    if(line MATCHES "^### (.*)")
      set(line "${CMAKE_MATCH_1}")
    endif()
  endif()
  string(REPLACE "\n" "\r\n" line "${line}")
  string(APPEND text "${line}\r\n")
endforeach()
if(NOT inside)
  message(FATAL_ERROR "${README} has no players' section")
endif()
# The byte order mark, so that every Notepad reads the text as UTF-8.
string(ASCII 239 187 191 bom)
file(WRITE ${OUTPUT} "${bom}${text}")
