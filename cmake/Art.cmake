# The data folder beside the binary: build/data/content -> the source content (the full
# edition), or the store edition's content written there by make-content;
# build/data/art -> pictures pre-rendered from SVG (tools/art/build-art).
set(LP_DATA_DIR ${CMAKE_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${LP_DATA_DIR})
find_program(LP_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
set(LP_MAKE_CONTENT ${PROJECT_SOURCE_DIR}/tools/content/make-content)
set(LP_MAKE_CONTENT_DEPENDS ${LP_MAKE_CONTENT} ${PROJECT_SOURCE_DIR}/tools/content/boards.py
    ${PROJECT_SOURCE_DIR}/content/boards.json ${PROJECT_SOURCE_DIR}/tools/voices/voices.tsv)
if(LP_EDITION STREQUAL "store")
  if(IS_SYMLINK ${LP_DATA_DIR}/content)  # a build folder that was the full edition's
    file(REMOVE ${LP_DATA_DIR}/content)
  endif()
  add_custom_command(
    OUTPUT ${LP_DATA_DIR}/content/manifest.json
    COMMAND ${LP_PYTHON3} ${LP_MAKE_CONTENT} --edition store --out ${LP_DATA_DIR}/content
    DEPENDS ${LP_MAKE_CONTENT_DEPENDS}
    COMMENT "Writing the store edition's content into ${LP_DATA_DIR}/content"
    VERBATIM)
  add_custom_target(edition-content ALL DEPENDS ${LP_DATA_DIR}/content/manifest.json)
  if(TARGET little-puzzles)
    add_dependencies(little-puzzles edition-content)
  endif()
else()
  if(EXISTS ${LP_DATA_DIR}/content AND NOT IS_SYMLINK ${LP_DATA_DIR}/content)  # was the store edition's
    file(REMOVE_RECURSE ${LP_DATA_DIR}/content)
  endif()
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/content ${LP_DATA_DIR}/content SYMBOLIC)
endif()

# --- pictures ------------------------------------------------------------------
# tools/art/build-art renders the emoji art package's icons kept in
# content/art/noto/ (taken from the package by tools/art/fetch-noto, a
# maintainer's step: the build needs no network), the pictures derived from
# them and content/art/*.svg into DATA/art, re-rendering only what changed.
find_program(LP_RSVG_CONVERT NAMES rsvg-convert REQUIRED)
# The packer (tools/art/png-pack.cpp) runs on this machine, so it is built with the
# machine's own compiler and libpng, also when the game itself is cross-built.
find_program(LP_HOST_CXX NAMES c++ g++ clang++ HINTS /usr/bin REQUIRED NO_CMAKE_FIND_ROOT_PATH)

set(LP_ART_TOOLS ${PROJECT_SOURCE_DIR}/tools/art)
set(LP_NOTO_ICONS ${PROJECT_SOURCE_DIR}/content/art/noto)
set(LP_ART_WORK ${CMAKE_BINARY_DIR}/art-work)
set(LP_ART_STAMP ${LP_ART_WORK}/art.stamp)

file(GLOB LP_OWN_ART CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/content/art/*.svg)
file(GLOB LP_NOTO_SVGS CONFIGURE_DEPENDS ${LP_NOTO_ICONS}/*.svg)
# The layouts name the silhouettes' rims, which the art build makes.
file(GLOB LP_LAYOUTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/content/layouts/*.json)
# Pictures rendered at once: empty (the default) runs as many as the build runs
# jobs (make's -jN, else CMAKE_BUILD_PARALLEL_LEVEL; tools/art/build-art --jobs build).
set(LP_ART_JOBS "" CACHE STRING "Pictures the art step renders at once (empty: as many as the build's jobs)")
if(LP_ART_JOBS STREQUAL "")
  set(lp_art_jobs build)
elseif(LP_ART_JOBS MATCHES "^[1-9][0-9]*$")
  set(lp_art_jobs ${LP_ART_JOBS})
else()
  message(FATAL_ERROR "LP_ART_JOBS is '${LP_ART_JOBS}': expected a number of jobs, or empty for the build's")
endif()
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
          --icons ${LP_NOTO_ICONS}
          --art ${PROJECT_SOURCE_DIR}/content/art
          --layouts ${PROJECT_SOURCE_DIR}/content/layouts
          --out ${LP_DATA_DIR}/art
          --work ${LP_ART_WORK}
          --jobs ${lp_art_jobs}
          --stamp ${LP_ART_STAMP}
          --pack ${LP_PNG_PACK}
  DEPENDS ${LP_NOTO_SVGS} ${LP_PNG_PACK}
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
                   ${LP_NOTO_ICONS} ${LP_PNG_PACK})
endif()
