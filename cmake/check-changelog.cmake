# Fails unless the top entry of the Debian changelog CHANGELOG is for VERSION. Every configure
# includes it, so that a version set without its entry fails at once, whether or not the Debian
# package is made; a test runs it alone with -P.
# Usage: cmake -DCHANGELOG=packaging/linux/changelog -DVERSION=<version> -P check-changelog.cmake
file(STRINGS ${CHANGELOG} changelog_top LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT changelog_top MATCHES "^corvan-suffix \\(${version_pattern}\\) ")
  message(FATAL_ERROR "packaging/linux/changelog needs an entry for ${VERSION} on top")
endif()
