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
  LP_VERSION="${PROJECT_VERSION}")
