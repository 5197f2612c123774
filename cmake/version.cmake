# The version of project() as a header, app/version.hpp, for the programs and the resource script.
# Every target defined after this include sees it.
set(CORVAN_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/src/app/version.hpp.in
               ${CORVAN_GENERATED_DIR}/app/version.hpp @ONLY)
include_directories(${CORVAN_GENERATED_DIR})
