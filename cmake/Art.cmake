# The data folder beside the binary: build/data/content -> the source content,
# build/data/art -> pictures pre-rendered from SVG (tools/art/build-art).
set(LP_DATA_DIR ${CMAKE_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${LP_DATA_DIR})
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/content ${LP_DATA_DIR}/content SYMBOLIC)

# --- pictures ------------------------------------------------------------------
# 1. tools/art/fetch-noto fetches the emoji art package (pinned there) once into
#    the build tree; later builds reuse it.
# 2. tools/art/build-art renders its icons, the pictures derived from them and
#    content/art/*.svg into DATA/art, re-rendering only what changed.
find_program(LP_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
find_program(LP_RSVG_CONVERT NAMES rsvg-convert REQUIRED)
# The packer (tools/art/png-pack.cpp) runs on this machine, so it is built with the
# machine's own compiler and libpng, also when the game itself is cross-built.
find_program(LP_HOST_CXX NAMES c++ g++ clang++ HINTS /usr/bin REQUIRED NO_CMAKE_FIND_ROOT_PATH)

set(LP_ART_TOOLS ${PROJECT_SOURCE_DIR}/tools/art)
set(LP_NOTO_CACHE ${CMAKE_BINARY_DIR}/noto-cache)
set(LP_ART_WORK ${CMAKE_BINARY_DIR}/art-work)
set(LP_ART_STAMP ${LP_ART_WORK}/art.stamp)

add_custom_command(
  OUTPUT ${LP_NOTO_CACHE}/icons.json
  COMMAND bash ${LP_ART_TOOLS}/fetch-noto ${LP_NOTO_CACHE}
  DEPENDS ${LP_ART_TOOLS}/fetch-noto
  COMMENT "Fetching the emoji art package"
  VERBATIM)

file(GLOB LP_OWN_ART CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/content/art/*.svg)
# The layouts name the silhouettes' rims, which the art build makes.
file(GLOB LP_LAYOUTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/content/layouts/*.json)
cmake_host_system_information(RESULT LP_ART_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
set(LP_PNG_PACK ${LP_ART_WORK}/png-pack)
add_custom_command(
  OUTPUT ${LP_PNG_PACK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LP_ART_WORK}
  COMMAND ${LP_HOST_CXX} -std=c++17 -O2 -Wall -Wextra -o ${LP_PNG_PACK}
          ${LP_ART_TOOLS}/png-pack.cpp -lpng
  DEPENDS ${LP_ART_TOOLS}/png-pack.cpp
  COMMENT "Building the picture packer"
  VERBATIM)

add_custom_command(
  OUTPUT ${LP_ART_STAMP}
  COMMAND ${LP_PYTHON3} ${LP_ART_TOOLS}/build-art
          --icons ${LP_NOTO_CACHE}/icons.json
          --art ${PROJECT_SOURCE_DIR}/content/art
          --layouts ${PROJECT_SOURCE_DIR}/content/layouts
          --out ${LP_DATA_DIR}/art
          --work ${LP_ART_WORK}
          --jobs ${LP_ART_JOBS}
          --stamp ${LP_ART_STAMP}
          --pack ${LP_PNG_PACK}
  DEPENDS ${LP_NOTO_CACHE}/icons.json ${LP_PNG_PACK}
          ${LP_ART_TOOLS}/build-art ${LP_ART_TOOLS}/recipes.py ${LP_ART_TOOLS}/noto-icons.txt
          ${LP_OWN_ART} ${LP_LAYOUTS}
  COMMENT "Rendering the pictures into ${LP_DATA_DIR}/art"
  VERBATIM)

add_custom_target(art ALL DEPENDS ${LP_ART_STAMP})
if(TARGET little-puzzles)
  add_dependencies(little-puzzles art)
endif()

# Checks the rendered pictures (tests/art/check-art).
if(LP_BUILD_TESTS)
  add_test(NAME art.check
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/art/check-art ${LP_DATA_DIR}/art
                   ${LP_NOTO_CACHE}/icons.json ${LP_PNG_PACK})
endif()
