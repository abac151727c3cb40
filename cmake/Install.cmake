# Installs the game like any desktop game; debian/ packs it for Debian.
#
#   cmake --install BUILD [--prefix DIR]      (default prefix /usr/local)
#   dpkg-buildpackage -us -uc -b              -> ../little-puzzles{,-data}_VERSION_*.deb
#
# Two layouts, chosen with -DLP_INSTALL_LAYOUT=prefix|games:
#   prefix   (default) bin/little-puzzles and share/little-puzzles/{content,art}:
#            the binary finds its data as ../share/little-puzzles
#   games    games/little-puzzles and share/games/little-puzzles/{content,art},
#            as the Debian games policy wants (debian/rules): the binary finds
#            its data as ../share/games/little-puzzles
# The rest is the same in both, under the prefix:
#   share/applications/org.littlepuzzles.LittlePuzzles.desktop
#   share/icons/hicolor/{48x48,...,scalable}/apps/little-puzzles.{png,svg}
#   share/metainfo/org.littlepuzzles.LittlePuzzles.metainfo.xml
#   share/man/man6/little-puzzles.6.gz
#   share/doc/little-puzzles/{README.md,copyright,changelog.gz}
#            (-DLP_INSTALL_DOCS=OFF leaves them to the packager's tools)
include(GNUInstallDirs)

set(LP_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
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
foreach(src packaging/little-puzzles.6 debian/changelog)
  get_filename_component(name ${src} NAME)
  set(gz ${LP_PKG_BUILD}/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${LP_GZIP} ${PROJECT_SOURCE_DIR}/${src} ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/${src}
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
set(LP_METAINFO_EN ${LP_PKG_BUILD}/${LP_APP_ID}.metainfo.xml.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LP_METAINFO_SRC})
file(READ ${LP_METAINFO_SRC} lp_metainfo)
string(REGEX REPLACE "/+$" "" lp_shots_url "${LP_SCREENSHOTS_URL}")
string(REPLACE "${LP_SCREENSHOTS_PLACEHOLDER}/" "${lp_shots_url}/" lp_metainfo "${lp_metainfo}")
if(LP_EDITION STREQUAL "store")
  # The store edition's upgrade prompt and More-apps buttons point to the maker's other
  # products; the full one (the source file) has no advertising, no purchase, shares nothing.
  set(lp_ads "<content_attribute id=\"money-advertising\">")
  string(REPLACE "${lp_ads}none<" "${lp_ads}moderate<" lp_metainfo_store "${lp_metainfo}")
  if(lp_metainfo_store STREQUAL lp_metainfo)
    message(FATAL_ERROR "${LP_METAINFO_SRC}: no money-advertising rating of none to change for the store edition")
  endif()
  set(lp_metainfo "${lp_metainfo_store}")
endif()
set(lp_metainfo_old "")
if(EXISTS ${LP_METAINFO_EN})
  file(READ ${LP_METAINFO_EN} lp_metainfo_old)
endif()
if(NOT lp_metainfo STREQUAL lp_metainfo_old)
  file(WRITE ${LP_METAINFO_EN} "${lp_metainfo}")
endif()

# The desktop entry and the metadata in every language of po/: msgfmt writes the
# translations of po/LANG.po beside the English (po/update-pot takes the texts).
set(LP_METAINFO ${LP_PKG_BUILD}/${LP_APP_ID}.metainfo.xml)
set(LP_DESKTOP ${LP_PKG_BUILD}/${LP_APP_ID}.desktop)
set(lp_po_files)
foreach(lang ${LP_LINGUAS})
  list(APPEND lp_po_files ${LP_PO_DIR}/${lang}.po)
endforeach()
add_custom_command(
  OUTPUT ${LP_DESKTOP}
  COMMAND ${LP_MSGFMT} --desktop --template ${LP_PACKAGING_DIR}/${LP_APP_ID}.desktop.in -d ${LP_PO_DIR} -o ${LP_DESKTOP}
  DEPENDS ${LP_PACKAGING_DIR}/${LP_APP_ID}.desktop.in ${lp_po_files} ${LP_PO_DIR}/LINGUAS
  COMMENT "Translating the desktop entry"
  VERBATIM)
add_custom_command(
  OUTPUT ${LP_METAINFO}
  COMMAND ${LP_MSGFMT} --xml --template ${LP_METAINFO_EN} -d ${LP_PO_DIR} -o ${LP_METAINFO}
  DEPENDS ${LP_METAINFO_EN} ${lp_po_files} ${LP_PO_DIR}/LINGUAS
  COMMENT "Translating the AppStream metadata"
  VERBATIM)
add_custom_target(packaging-texts ALL DEPENDS ${LP_DESKTOP} ${LP_METAINFO})

# --- install rules -----------------------------------------------------------------
set(LP_INSTALL_LAYOUT prefix CACHE STRING "Install layout: prefix or games (the Debian games layout)")
set_property(CACHE LP_INSTALL_LAYOUT PROPERTY STRINGS prefix games)
if(LP_INSTALL_LAYOUT STREQUAL "auto")  # the default of build folders made before: now prefix
  set_property(CACHE LP_INSTALL_LAYOUT PROPERTY VALUE prefix)
endif()
option(LP_INSTALL_DOCS "Install README.md, the copyright and the changelog in share/doc/little-puzzles" ON)
if(LP_INSTALL_LAYOUT STREQUAL "games")
  set(LP_GAME_BINDIR games)
  set(LP_SHARE ${CMAKE_INSTALL_DATADIR}/games/little-puzzles)
elseif(LP_INSTALL_LAYOUT STREQUAL "prefix")
  set(LP_GAME_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(LP_SHARE ${CMAKE_INSTALL_DATADIR}/little-puzzles)
else()
  message(FATAL_ERROR "LP_INSTALL_LAYOUT is '${LP_INSTALL_LAYOUT}': expected prefix or games")
endif()

install(TARGETS little-puzzles RUNTIME DESTINATION ${LP_GAME_BINDIR})
# A stripped binary also loses the compiler's .comment and .note sections, as
# Debian's own stripping does.
find_program(LP_OBJCOPY NAMES objcopy)
if(LP_OBJCOPY)
  string(CONFIGURE [[
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND "@LP_OBJCOPY@" --remove-section=.comment --remove-section=.note
                      "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@LP_GAME_BINDIR@/little-puzzles"
                      RESULT_VARIABLE lp_rc)
      if(NOT lp_rc EQUAL 0)
        message(FATAL_ERROR "objcopy failed on the installed binary")
      endif()
    endif()
  ]] lp_strip_code @ONLY)
  install(CODE "${lp_strip_code}")
endif()

# The data folder: the content as it is in the source (less its format notes and
# the emoji icons, which the game shows as rendered) and the pictures rendered by
# the art target.
# The store edition's own boards.json, layouts, classes and manifest come from the build
# folder (make-content wrote them there), the rest from the source.
if(LP_EDITION STREQUAL "store")
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/ DESTINATION ${LP_SHARE}/content
          PATTERN "*.md" EXCLUDE REGEX "/art/noto$" EXCLUDE
          REGEX "/(layouts|classes)$" EXCLUDE REGEX "/(boards|manifest)[.]json$" EXCLUDE)
  install(DIRECTORY ${LP_DATA_DIR}/content/layouts ${LP_DATA_DIR}/content/classes
          DESTINATION ${LP_SHARE}/content)
  install(FILES ${LP_DATA_DIR}/content/boards.json ${LP_DATA_DIR}/content/manifest.json
          DESTINATION ${LP_SHARE}/content)
else()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/ DESTINATION ${LP_SHARE}/content
          PATTERN "*.md" EXCLUDE REGEX "/art/noto$" EXCLUDE)
endif()
install(DIRECTORY ${LP_DATA_DIR}/art/ DESTINATION ${LP_SHARE}/art)
install(DIRECTORY ${LP_DATA_DIR}/locale/ DESTINATION ${LP_SHARE}/locale)

install(FILES ${LP_DESKTOP}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${LP_ICON_SIZES})
  install(FILES ${LP_PKG_BUILD}/icons/${size}x${size}/little-puzzles.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${LP_ICON_SVG} RENAME little-puzzles.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${LP_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LP_PKG_BUILD}/little-puzzles.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
if(LP_INSTALL_DOCS)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/debian/copyright ${LP_PKG_BUILD}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# --- checks ----------------------------------------------------------------------------
if(LP_BUILD_TESTS)
  set(LP_PKG_TESTS ${PROJECT_SOURCE_DIR}/tests/packaging)
  add_test(NAME packaging.desktop
           COMMAND bash ${LP_PKG_TESTS}/validate-desktop ${LP_DESKTOP})
  add_test(NAME packaging.appstream
           COMMAND bash ${LP_PKG_TESTS}/validate-appstream
                   ${LP_METAINFO} ${PROJECT_VERSION} ${LP_PACKAGING_DIR})
  add_test(NAME packaging.screenshots
           COMMAND bash ${LP_PKG_TESTS}/screenshot-test $<TARGET_FILE:little-puzzles>
                   ${LP_PACKAGING_DIR}/${LP_APP_ID}.metainfo.xml ${PROJECT_VERSION} ${LP_PACKAGING_DIR})
  add_test(NAME packaging.man
           COMMAND bash ${LP_PKG_TESTS}/man-matches-help
                   $<TARGET_FILE:little-puzzles> ${LP_PACKAGING_DIR}/little-puzzles.6)
  # The Debian packages, built offline from the source (a Release build of its
  # own): once, from the plain build's tests, alone on the machine.
  if(LP_HARDENED)
    add_test(NAME packaging.deb COMMAND bash ${LP_PKG_TESTS}/deb-install-test ${PROJECT_SOURCE_DIR})
    set_tests_properties(packaging.deb PROPERTIES TIMEOUT 2400 RUN_SERIAL ON)
  endif()
  add_test(NAME packaging.install
           COMMAND bash ${LP_PKG_TESTS}/install-prefix-test ${CMAKE_BINARY_DIR})
  if(LP_EDITION STREQUAL "store")  # what the store edition's build makes of the metadata, and its install
    add_test(NAME store.packaging.appstream
             COMMAND bash ${LP_PKG_TESTS}/validate-appstream ${LP_METAINFO} ${PROJECT_VERSION} ${LP_PACKAGING_DIR})
    add_test(NAME store.packaging.install
             COMMAND bash ${LP_PKG_TESTS}/install-prefix-test ${CMAKE_BINARY_DIR} store)
  endif()
  if(LP_HARDENED)
    add_test(NAME packaging.hardening
             COMMAND bash ${LP_PKG_TESTS}/check-hardening $<TARGET_FILE:little-puzzles>)
  endif()
endif()
