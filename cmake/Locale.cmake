# The grown-ups' texts in each language of po/LINGUAS: msgfmt compiles po/LANG.po
# into DATA/locale/LANG.mo, which the game reads itself (src/app/settings/screen_language.*).
find_program(LP_MSGFMT msgfmt REQUIRED)
set(LP_PO_DIR ${PROJECT_SOURCE_DIR}/po)
file(STRINGS ${LP_PO_DIR}/LINGUAS LP_LINGUAS REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LP_PO_DIR}/LINGUAS)
set(LP_MO_FILES)
foreach(lang ${LP_LINGUAS})
  set(mo ${LP_DATA_DIR}/locale/${lang}.mo)
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LP_DATA_DIR}/locale
    COMMAND ${LP_MSGFMT} --check -o ${mo} ${LP_PO_DIR}/${lang}.po
    DEPENDS ${LP_PO_DIR}/${lang}.po
    COMMENT "Compiling the ${lang} texts"
    VERBATIM)
  list(APPEND LP_MO_FILES ${mo})
endforeach()
add_custom_target(locale ALL DEPENDS ${LP_MO_FILES})

if(LP_BUILD_TESTS)
  foreach(lang ${LP_LINGUAS})
    add_test(NAME po.check.${lang} COMMAND ${LP_MSGFMT} --check -o /dev/null ${LP_PO_DIR}/${lang}.po)
  endforeach()
  add_test(NAME po.complete COMMAND bash ${PROJECT_SOURCE_DIR}/tests/po/check-complete ${LP_PO_DIR})
  add_test(NAME po.template COMMAND bash ${PROJECT_SOURCE_DIR}/tests/po/check-template ${PROJECT_SOURCE_DIR})
endif()
