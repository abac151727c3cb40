# Installs the game like any desktop game, and packs it as a Debian package.
#
#   cmake --install BUILD [--prefix DIR]      (default prefix /usr/local)
#   cd BUILD && cpack -G DEB                  -> little-puzzles_VERSION_ARCH.deb
#
# Two layouts, chosen with -DLP_INSTALL_LAYOUT=auto|prefix|games:
#   prefix   bin/little-puzzles and share/little-puzzles/{content,art}: the
#            binary finds its data as ../share/little-puzzles
#   games    games/little-puzzles and share/games/little-puzzles/{content,art},
#            as the Debian games policy wants: the binary finds its data as
#            ../share/games/little-puzzles
#   auto     (default) games when cpack makes the Debian package, prefix for a
#            plain cmake --install
# The rest is the same in both, under the prefix:
#   share/applications/little-puzzles.desktop
#   share/icons/hicolor/{48x48,...,scalable}/apps/little-puzzles.{png,svg}
#   share/metainfo/org.littlepuzzles.LittlePuzzles.metainfo.xml
#   share/man/man6/little-puzzles.6.gz
#   share/doc/little-puzzles/{README.md,copyright,changelog.gz}
#   share/lintian/overrides/little-puzzles     (the package's reasoned exceptions)
include(GNUInstallDirs)

set(LP_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(LP_APP_ID org.littlepuzzles.LittlePuzzles)
set(LP_ICON_SVG ${PROJECT_SOURCE_DIR}/content/art/icon.svg)
set(LP_ICON_SIZES 48 64 128 256)
set(LP_PKG_BUILD ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${LP_PKG_BUILD})

# --- files made at build time: icon PNGs and the compressed man page -------------
find_program(LP_GZIP NAMES gzip REQUIRED)
set(LP_PKG_OUTPUTS)
foreach(size ${LP_ICON_SIZES})
  set(png ${LP_PKG_BUILD}/icons/${size}x${size}/little-puzzles.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LP_PKG_BUILD}/icons/${size}x${size}
    COMMAND ${LP_RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio
            --output ${png} ${LP_ICON_SVG}
    DEPENDS ${LP_ICON_SVG}
    COMMENT "Rendering the ${size}px app icon"
    VERBATIM)
  list(APPEND LP_PKG_OUTPUTS ${png})
endforeach()

# Debian wants the man page and the changelog gzipped; -n keeps the name and
# time out, so the package is the same on every build.
foreach(name little-puzzles.6 changelog)
  set(gz ${LP_PKG_BUILD}/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${LP_GZIP} ${LP_PACKAGING_DIR}/${name} ${gz}
    DEPENDS ${LP_PACKAGING_DIR}/${name}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND LP_PKG_OUTPUTS ${gz})
endforeach()

add_custom_target(packaging-files ALL DEPENDS ${LP_PKG_OUTPUTS})

# The AppStream metadata names its screenshots by web address: the packager
# sets where packaging/screenshots is published.
set(LP_SCREENSHOTS_PLACEHOLDER "https://littlepuzzles.invalid/screenshots")
set(LP_SCREENSHOTS_URL ${LP_SCREENSHOTS_PLACEHOLDER} CACHE STRING
    "Web folder where packaging/screenshots/*.png are published (for the AppStream metadata)")
set(LP_METAINFO_SRC ${LP_PACKAGING_DIR}/${LP_APP_ID}.metainfo.xml)
set(LP_METAINFO ${LP_PKG_BUILD}/${LP_APP_ID}.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LP_METAINFO_SRC})
file(READ ${LP_METAINFO_SRC} lp_metainfo)
string(REGEX REPLACE "/+$" "" lp_shots_url "${LP_SCREENSHOTS_URL}")
string(REPLACE "${LP_SCREENSHOTS_PLACEHOLDER}/" "${lp_shots_url}/" lp_metainfo "${lp_metainfo}")
set(lp_metainfo_old "")
if(EXISTS ${LP_METAINFO})
  file(READ ${LP_METAINFO} lp_metainfo_old)
endif()
if(NOT lp_metainfo STREQUAL lp_metainfo_old)
  file(WRITE ${LP_METAINFO} "${lp_metainfo}")
endif()

# --- install rules -----------------------------------------------------------------
set(LP_INSTALL_LAYOUT auto CACHE STRING "Install layout: auto (games for the Debian package), prefix or games")
set_property(CACHE LP_INSTALL_LAYOUT PROPERTY STRINGS auto prefix games)
if(NOT LP_INSTALL_LAYOUT MATCHES "^(auto|prefix|games)$")
  message(FATAL_ERROR "LP_INSTALL_LAYOUT is '${LP_INSTALL_LAYOUT}': expected auto, prefix or games")
endif()

# The layout is settled when installing, since one build tree serves both
# cmake --install and cpack: the folders of the binary and of the data are
# the install-time variables LP_GAME_BINDIR and LP_GAME_DATADIR.
string(CONFIGURE [[
  set(LP_GAME_LAYOUT "@LP_INSTALL_LAYOUT@")
  if(LP_GAME_LAYOUT STREQUAL "auto")
    get_property(lp_role GLOBAL PROPERTY CMAKE_ROLE)
    if(lp_role STREQUAL "CPACK")
      set(LP_GAME_LAYOUT games)
    else()
      set(LP_GAME_LAYOUT prefix)
    endif()
  endif()
  if(LP_GAME_LAYOUT STREQUAL "games")
    set(LP_GAME_BINDIR "games")
    set(LP_GAME_DATADIR "@CMAKE_INSTALL_DATADIR@/games/little-puzzles")
  else()
    set(LP_GAME_BINDIR "@CMAKE_INSTALL_BINDIR@")
    set(LP_GAME_DATADIR "@CMAKE_INSTALL_DATADIR@/little-puzzles")
  endif()
  message(STATUS "Layout ${LP_GAME_LAYOUT}: the binary in ${LP_GAME_BINDIR}, the data in ${LP_GAME_DATADIR}")
]] lp_layout_code @ONLY)
install(CODE "${lp_layout_code}")
set(LP_SHARE "\${LP_GAME_DATADIR}")

install(TARGETS little-puzzles RUNTIME DESTINATION "\${LP_GAME_BINDIR}")
# A stripped binary also loses the compiler's .comment and .note sections, as
# Debian's own stripping does.
find_program(LP_OBJCOPY NAMES objcopy)
if(LP_OBJCOPY)
  string(CONFIGURE [[
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND "@LP_OBJCOPY@" --remove-section=.comment --remove-section=.note
                      "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${LP_GAME_BINDIR}/little-puzzles"
                      RESULT_VARIABLE lp_rc)
      if(NOT lp_rc EQUAL 0)
        message(FATAL_ERROR "objcopy failed on the installed binary")
      endif()
    endif()
  ]] lp_strip_code @ONLY)
  install(CODE "${lp_strip_code}")
endif()

# The data folder: the content as it is in the source (less its format notes)
# and the pictures rendered by the art target.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/ DESTINATION ${LP_SHARE}/content
        PATTERN "*.md" EXCLUDE)
install(DIRECTORY ${LP_DATA_DIR}/art/ DESTINATION ${LP_SHARE}/art)

install(FILES ${LP_PACKAGING_DIR}/little-puzzles.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${LP_ICON_SIZES})
  install(FILES ${LP_PKG_BUILD}/icons/${size}x${size}/little-puzzles.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${LP_ICON_SVG} RENAME little-puzzles.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${LP_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LP_PKG_BUILD}/little-puzzles.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${LP_PACKAGING_DIR}/copyright ${LP_PKG_BUILD}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${LP_PACKAGING_DIR}/lintian-overrides RENAME little-puzzles
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

# --- the Debian package --------------------------------------------------------------
# cpack packs what is built and builds nothing itself (build first): a package
# made while the tests run must not relink their binaries under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME little-puzzles)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Little Puzzles developers")
set(CPACK_PACKAGE_CONTACT "Little Puzzles developers <dev@littlepuzzles.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture puzzles for children of two to five")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Little Puzzles developers <dev@littlepuzzles.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the description's first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A touch-screen game for small children: swipe a strip of picture tiles, open
a puzzle and drag its pieces (fruit, vegetables, animals, shapes, numbers,
space) onto their shadows. Every placed piece says its name aloud, and a
finished puzzle ends in balloons that count aloud as they pop. No reading is
needed. A mouse works like a finger.
.
The game stores one setting, the difficulty, and collects and sends nothing.")
# The libraries the binary links (SDL2 and its helpers) come from
# dpkg-shlibdeps; the font is read at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-sil-andika")
include(CPack)

# --- checks ----------------------------------------------------------------------------
if(LP_BUILD_TESTS)
  set(LP_PKG_TESTS ${PROJECT_SOURCE_DIR}/tests/packaging)
  add_test(NAME packaging.desktop
           COMMAND bash ${LP_PKG_TESTS}/validate-desktop ${LP_PACKAGING_DIR}/little-puzzles.desktop)
  add_test(NAME packaging.appstream
           COMMAND bash ${LP_PKG_TESTS}/validate-appstream
                   ${LP_PACKAGING_DIR}/${LP_APP_ID}.metainfo.xml ${PROJECT_VERSION} ${LP_PACKAGING_DIR})
  add_test(NAME packaging.screenshots
           COMMAND bash ${LP_PKG_TESTS}/screenshot-test $<TARGET_FILE:little-puzzles>
                   ${LP_PACKAGING_DIR}/${LP_APP_ID}.metainfo.xml ${PROJECT_VERSION} ${LP_PACKAGING_DIR})
  add_test(NAME packaging.man
           COMMAND bash ${LP_PKG_TESTS}/man-matches-help
                   $<TARGET_FILE:little-puzzles> ${LP_PACKAGING_DIR}/little-puzzles.6)
  if(LP_HARDENED)
    set(lp_hardened 1)
  else()
    set(lp_hardened 0)
  endif()
  add_test(NAME packaging.deb
           COMMAND bash ${LP_PKG_TESTS}/deb-install-test ${CMAKE_BINARY_DIR} ${lp_hardened})
  set_tests_properties(packaging.deb PROPERTIES TIMEOUT 300)
  add_test(NAME packaging.install
           COMMAND bash ${LP_PKG_TESTS}/install-prefix-test ${CMAKE_BINARY_DIR})
  if(LP_HARDENED)
    add_test(NAME packaging.hardening
             COMMAND bash ${LP_PKG_TESTS}/check-hardening $<TARGET_FILE:little-puzzles>)
  endif()
endif()
