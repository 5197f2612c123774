# The version of project() as a header, app/version.hpp, for the programs and the resource script,
# and in the Windows program's manifest, app/corvan.manifest. The app layer's targets see both
# (CORVAN_GENERATED_DIR).
set(CORVAN_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/src/app/version.hpp.in
               ${CORVAN_GENERATED_DIR}/app/version.hpp @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/app/resources/corvan.manifest.in
               ${CORVAN_GENERATED_DIR}/app/corvan.manifest @ONLY)
