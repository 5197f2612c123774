# Reproducible builds: the same sources give the same program, whatever folder they are built in
# and whenever. GCC takes __DATE__ and __TIME__ from SOURCE_DATE_EPOCH when that is set; the
# program is stripped (no debug information); the resource compiler writes no time stamp.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # No build paths in the objects (__FILE__ in assertions and logging). The build tree is named
  # last so that it wins when it lies inside the sources.
  target_compile_options(corvan_options INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endif()
if(MINGW)
  # The linker writes the link time (or SOURCE_DATE_EPOCH, when set) into the PE header unless
  # told not to; the header's time stamp stays zero.
  target_link_options(corvan_options INTERFACE LINKER:--no-insert-timestamp)
endif()
