# The game modules' library, the same for the desktop's build and the browser's.
file(GLOB_RECURSE LP_GAME_SRC CONFIGURE_DEPENDS
  src/app/*.cpp src/menu/*.cpp src/puzzle/*.cpp src/reward/*.cpp src/recorder/*.cpp)
add_library(lp_game STATIC ${LP_GAME_SRC})
target_link_libraries(lp_game PUBLIC lp_platform)
target_compile_definitions(lp_game PUBLIC
  LP_STORE_ID_FULL="${LP_STORE_ID_FULL}"
  LP_STORE_ID_MOREAPPS1="${LP_STORE_ID_MOREAPPS1}"
  LP_STORE_ID_MOREAPPS2="${LP_STORE_ID_MOREAPPS2}"
  LP_STORE_ID_SELF="${LP_STORE_ID_SELF}"
  LP_PRIVACY_URL="${LP_PRIVACY_URL}"
  LP_STORE_EDITION=$<STREQUAL:${LP_EDITION},store>
  LP_APP_ID="${LP_APP_ID}"
  LP_WEB_REVIEW_URL="${LP_WEB_REVIEW_URL}"
  LP_VERSION="${PROJECT_VERSION}")

# The sound catalogue's assets, in the order of tools/voices/voices.tsv (the table the
# voices are made from, and the order "Record our voices" goes through them): one
# {"ASSET", spoken} a line, included by src/app/sound/sound_catalogue.cpp.
set(LP_VOICES_TSV ${PROJECT_SOURCE_DIR}/tools/voices/voices.tsv)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LP_VOICES_TSV})
file(STRINGS ${LP_VOICES_TSV} lp_voice_rows REGEX "^[A-Za-z0-9]+\t")
set(lp_sound_rows "")
foreach(row IN LISTS lp_voice_rows)
  string(REGEX MATCH "^([A-Za-z0-9]+)\t(.*)$" lp_row "${row}")
  set(lp_asset "${CMAKE_MATCH_1}")
  set(lp_says "${CMAKE_MATCH_2}")
  if(lp_says MATCHES "^\\(effect\\)")
    string(APPEND lp_sound_rows "{\"${lp_asset}\", false},\n")
  else()
    string(APPEND lp_sound_rows "{\"${lp_asset}\", true},\n")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/app/sound/sound_assets.inc CONTENT "${lp_sound_rows}")
target_include_directories(lp_game PRIVATE ${PROJECT_BINARY_DIR}/generated)
