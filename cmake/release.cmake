# Release: reproducible programs, the packages CPack makes from them, and the version checks.
# Included at the end of the top-level CMakeLists.txt, when every target exists.
include(${CMAKE_CURRENT_LIST_DIR}/reproducible.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)

if(BUILD_TESTING)
  # The documents name no version but project()'s; tools/release.sh checks the packed 说明.txt.
  if(NOT WIN32)
    file(GLOB design_documents ${PROJECT_SOURCE_DIR}/docs/*.md)
    add_test(NAME DocumentsNameOnlyTheProjectVersion
      COMMAND ${PROJECT_SOURCE_DIR}/tests/check_document_versions.sh ${PROJECT_VERSION}
              ${PROJECT_SOURCE_DIR}/README.md ${design_documents}
              ${PROJECT_SOURCE_DIR}/packaging/linux/corvan-suffix.1.in
              ${PROJECT_SOURCE_DIR}/packaging/linux/corvan-suffix.desktop)
  endif()
  if(NOT WIN32)
    # 说明.txt names the project's address on its second line.
    set(player_readme_test ${PROJECT_BINARY_DIR}/address-test-说明.txt)
    add_test(NAME PlayerReadmeNamesTheAddress
      COMMAND sh -c [["$1" -DREADME="$2" -DOUTPUT="$3" -DVERSION=0 \
                         -DHOME_PAGE=https://example.org/x -P "$4" && sed -n 2p "$3"]]
              sh ${CMAKE_COMMAND} ${PROJECT_SOURCE_DIR}/README.md ${player_readme_test}
              ${CMAKE_CURRENT_LIST_DIR}/player-readme.cmake)
    set_tests_properties(PlayerReadmeNamesTheAddress PROPERTIES
      PASS_REGULAR_EXPRESSION "^项目地址（下载、报告问题）：https://example\\.org/x\r\n$")
    # The README's links to the project page's Releases and Issues, relative on the project page,
    # name the whole address in 说明.txt, where nothing resolves them.
    set(links_test ${PROJECT_BINARY_DIR}/links-test-说明.txt)
    add_test(NAME PlayerReadmeLinksTheProjectPages
      COMMAND sh -c [["$1" -DREADME="$2" -DOUTPUT="$3" -DVERSION=0 \
                         -DHOME_PAGE=https://example.org/x/ -P "$4" &&
                     grep -F '(https://example.org/x/releases)' "$3" &&
                     grep -F '(https://example.org/x/issues)' "$3" &&
                     ! grep -F '../' "$3"]]
              sh ${CMAKE_COMMAND} ${PROJECT_SOURCE_DIR}/README.md ${links_test}
              ${CMAKE_CURRENT_LIST_DIR}/player-readme.cmake)
  endif()
  # The changelog check, on a version the changelog has no entry for.
  add_test(NAME ChangelogCheckNamesAMissingEntry
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/packaging/linux/changelog
            -DVERSION=${PROJECT_VERSION}9 -P ${CMAKE_CURRENT_LIST_DIR}/check-changelog.cmake)
  set_tests_properties(ChangelogCheckNamesAMissingEntry PROPERTIES
    PASS_REGULAR_EXPRESSION "needs an entry for ${PROJECT_VERSION}9 on top")
  # The version of project() reaches what players see of each program.
  if(TARGET corvan-suffix)
    add_test(NAME VersionOption COMMAND corvan-suffix --version)
    set_tests_properties(VersionOption PROPERTIES
      PASS_REGULAR_EXPRESSION "^corvan-suffix ${PROJECT_VERSION}\n$")
  endif()
  if(TARGET CorvanSuffix AND CMAKE_RC_COMPILER MATCHES "windres")
    # windres reads the resources back out of the program.
    add_test(NAME VersionBlock COMMAND ${CMAKE_RC_COMPILER} -i $<TARGET_FILE:CorvanSuffix> -O rc)
    set(numbers "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, 0")
    string(REPLACE "." "\\." text "${PROJECT_VERSION}.0")
    # The product's one name is the window's title, Corvanpak文件更改器; windres writes the Chinese
    # characters as escapes. The maker is the licence's holder. The manifest, written out after
    # the version block with its quotes doubled, names the same version.
    set(title [[L"Corvanpak\\x6587\\x4ef6\\x66f4\\x6539\\x5668"]])
    set(holder "The CorvanSuffix authors")
    set_tests_properties(VersionBlock PROPERTIES PASS_REGULAR_EXPRESSION
      "FILEVERSION ${numbers}\n PRODUCTVERSION ${numbers}\n.*\"CompanyName\", \"${holder}\".*\"FileDescription\", ${title}.*\"FileVersion\", \"${text}\".*\"LegalCopyright\", \"Copyright \\(c\\) 2026 ${holder}\".*\"ProductName\", ${title}.*\"ProductVersion\", \"${text}\".*RT_MANIFEST.*name=\"\"Corvan\\.CorvanSuffix\"\" version=\"\"${text}\"\"")
  endif()
endif()
