# Release packages, made by CPack from each build tree:
#   Windows build: CorvanSuffix-<version>-win64.zip with the exe, the players' README as a text
#                  file and the licence;
#   Linux build:   corvan-suffix_<version>_amd64.deb with the program, its desktop entry, icons,
#                  manual page and the Debian copyright and changelog.
# tools/release.sh makes both and their SHA256SUMS.
set(CPACK_PACKAGE_VENDOR "The CorvanSuffix authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "switch a game's archive suffix between pak and zip")
# Directories as Debian expects them, whatever the umask of the machine that packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The staged files get the date of SOURCE_DATE_EPOCH, so the archives do not record build times.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-file-dates.cmake)
set(packaging_dir ${PROJECT_BINARY_DIR}/packaging)
# The project's address for 说明.txt; tools/release.sh passes it on from its environment.
set(CORVAN_HOME_PAGE "$ENV{CORVAN_HOME_PAGE}" CACHE STRING
    "The project's address, named in the players' 说明.txt")

# Every configure checks the Debian changelog's entry for this version.
function(corvan_check_changelog)
  set(CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
  set(VERSION ${PROJECT_VERSION})
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check-changelog.cmake)
endfunction()
corvan_check_changelog()

if(WIN32)
  install(TARGETS CorvanSuffix RUNTIME DESTINATION .)
  # The players' section of README.md as a text file that Notepad shows right.
  set(player_readme ${packaging_dir}/说明.txt)
  add_custom_command(
    OUTPUT ${player_readme}
    COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DOUTPUT=${player_readme}
            -DVERSION=${PROJECT_VERSION} "-DHOME_PAGE=${CORVAN_HOME_PAGE}"
            -P ${CMAKE_CURRENT_LIST_DIR}/player-readme.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/player-readme.cmake
    COMMENT "Writing the players' README")
  add_custom_target(player_readme ALL DEPENDS ${player_readme})
  install(FILES ${player_readme} DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

  # The exe is linked stripped already. CPack strips nothing more: strip would rewrite the PE
  # header (a time stamp and the checksum), and the zip's exe would differ from the published one.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME CorvanSuffix-${PROJECT_VERSION}-win64)
elseif(TARGET corvan-suffix)
  # The icons are drawn with rsvg-convert; without it there is no package, but the program builds.
  find_program(RSVG_CONVERT rsvg-convert)
  if(NOT RSVG_CONVERT)
    message(WARNING "rsvg-convert (Debian: librsvg2-bin) not found: no Debian package")
    return()
  endif()
  set(package corvan-suffix)
  set(linux_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
  set(doc_dir share/doc/${package})
  install(TARGETS corvan-suffix RUNTIME DESTINATION bin)
  # Debian links its programs with all symbols bound at start, so that the table is read-only.
  target_link_options(corvan-suffix PRIVATE LINKER:-z,now)
  install(FILES ${linux_dir}/corvan-suffix.desktop DESTINATION share/applications)

  # The icon: PNGs drawn from the SVGs at build time (the small sizes from their hand-tuned
  # drawings), and the full drawing itself.
  set(icon_dir ${PROJECT_SOURCE_DIR}/src/app/resources)
  set(icons)
  foreach(size IN ITEMS 16 24 32 48 64 128 256)
    set(drawing ${icon_dir}/corvan.svg)
    if(EXISTS ${icon_dir}/corvan-${size}.svg)
      set(drawing ${icon_dir}/corvan-${size}.svg)
    endif()
    set(png ${packaging_dir}/icons/${size}/${package}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${drawing}
      DEPENDS ${drawing}
      COMMENT "Drawing the ${size} px icon")
    list(APPEND icons ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${icon_dir}/corvan.svg DESTINATION share/icons/hicolor/scalable/apps
          RENAME ${package}.svg)

  # The manual page and the changelog, compressed as Debian wants them: best compression, no
  # name and no time in the gzip header.
  configure_file(${linux_dir}/corvan-suffix.1.in ${packaging_dir}/corvan-suffix.1 @ONLY)
  set(compressed)
  foreach(source IN ITEMS ${packaging_dir}/corvan-suffix.1 ${linux_dir}/changelog)
    get_filename_component(name ${source} NAME)
    set(gz ${packaging_dir}/${name}.gz)
    add_custom_command(
      OUTPUT ${gz}
      COMMAND sh -c "gzip -9 -n -c \"$1\" >\"$2\"" gzip ${source} ${gz}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND compressed ${gz})
  endforeach()
  add_custom_target(package_files ALL DEPENDS ${icons} ${compressed})
  install(FILES ${packaging_dir}/corvan-suffix.1.gz DESTINATION share/man/man1)
  install(FILES ${packaging_dir}/changelog.gz DESTINATION ${doc_dir})

  # The Debian copyright file: the licence under a machine-readable header.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "\n$" "" licence "${licence}")
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  file(CONFIGURE OUTPUT ${packaging_dir}/copyright @ONLY CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: CorvanSuffix

Files: *
Copyright: 2026 The CorvanSuffix authors
License: Expat
 @licence@
]])
  install(FILES ${packaging_dir}/copyright DESTINATION ${doc_dir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER
      "CorvanSuffix maintainers <corvan-suffix@users.noreply.github.com>")
  set(CPACK_PACKAGE_DESCRIPTION [[
The game's executable Corvan.exe stores the suffix of its archive files, pak
or zip. This small Qt program shows the stored suffix, writes a new one and
renames the game's archives to match. It offers a backup of Corvan.exe first
and writes only an executable whose suffix field holds a suffix. The game may
run under Wine or Proton; the program works on its folder directly. The window
and its messages are in Chinese.]])
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Qt's own texts in Chinese, the message boxes' buttons among them (qtbase_zh_CN).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()

include(CPack)
