# The browser build (scripts/web runs it):
#   emcmake cmake -S . -B build-web/game -DLP_WEB=ON -DLP_WEB_PREFIX=build-web/deps/prefix
# LP_WEB_PREFIX holds the SDL2 family, freetype, zlib, libpng, libogg, libvorbis and
# nlohmann-json built from Debian's sources with emscripten. They are linked by full path: emcc swaps
# -lSDL2_mixer and friends for its own ports, which download their sources and
# so fail offline; the static builds install no .pc files either.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "LP_WEB=ON needs the emscripten toolchain: configure with emcmake cmake (scripts/web does)")
endif()
set(LP_WEB_PREFIX "${PROJECT_SOURCE_DIR}/build-web/deps/prefix" CACHE PATH "Where scripts/web installed the browser build's libraries")
set(LP_WEB_OUT "${PROJECT_SOURCE_DIR}/build-web/out" CACHE PATH "Where the pages and their files go")

# The game throws and catches (content loading, the store): exceptions on
# compile and link. "wasm" uses the browser's own exception handling (Chromium
# 95+, Firefox 100+, Safari 15.2+); "js" routes every call that may throw
# through JavaScript. On the smoke page (7 runs of each, a busy machine) the
# content loaded in a median 136 ms with "wasm" and 233 ms with "js".
set(LP_WEB_EXCEPTIONS "wasm" CACHE STRING "Exception handling of the browser build: wasm or js")
set_property(CACHE LP_WEB_EXCEPTIONS PROPERTY STRINGS wasm js)
if(LP_WEB_EXCEPTIONS STREQUAL "wasm")
  add_compile_options(-fwasm-exceptions)
  add_link_options(-fwasm-exceptions)
elseif(LP_WEB_EXCEPTIONS STREQUAL "js")
  add_compile_options(-fexceptions)
  add_link_options(-fexceptions)
else()
  message(FATAL_ERROR "LP_WEB_EXCEPTIONS must be wasm or js, not ${LP_WEB_EXCEPTIONS}")
endif()

foreach(lib SDL2_ttf freetype z SDL2_mixer SDL2_image SDL2)
  if(NOT EXISTS ${LP_WEB_PREFIX}/lib/lib${lib}.a)
    message(FATAL_ERROR "${LP_WEB_PREFIX}/lib/lib${lib}.a is missing: scripts/web builds it")
  endif()
endforeach()
if(NOT EXISTS ${LP_WEB_PREFIX}/include/nlohmann/json.hpp)
  message(FATAL_ERROR "${LP_WEB_PREFIX}/include/nlohmann/json.hpp is missing: scripts/web installs it")
endif()

add_library(lp_web_json INTERFACE)
target_include_directories(lp_web_json SYSTEM INTERFACE ${LP_WEB_PREFIX}/include)
add_library(nlohmann_json::nlohmann_json ALIAS lp_web_json)

# The SDL2 family, in link order (a library before what it needs).
add_library(lp_web_sdl INTERFACE)
target_include_directories(lp_web_sdl SYSTEM INTERFACE ${LP_WEB_PREFIX}/include/SDL2 ${LP_WEB_PREFIX}/include)
target_link_libraries(lp_web_sdl INTERFACE
  ${LP_WEB_PREFIX}/lib/libSDL2_ttf.a ${LP_WEB_PREFIX}/lib/libfreetype.a ${LP_WEB_PREFIX}/lib/libz.a
  ${LP_WEB_PREFIX}/lib/libSDL2_mixer.a ${LP_WEB_PREFIX}/lib/libSDL2_image.a
  ${LP_WEB_PREFIX}/lib/libSDL2.a)

# Link options every page shares. emcc 3.1.6 crashes minifying the page at -O1
# and above; SDL's audio needs the two library functions named in the file
# (a file, because the Makefile generator doubles the '$' of their names).
set(LP_WEB_LIB_FUNCS ${CMAKE_BINARY_DIR}/web-library-functions.json)
file(WRITE ${LP_WEB_LIB_FUNCS} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
set(LP_WEB_LINK_OPTIONS
  -sMINIFY_HTML=0
  -sALLOW_MEMORY_GROWTH=1
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${LP_WEB_LIB_FUNCS}
  -lidbfs.js
  --shell-file ${PROJECT_SOURCE_DIR}/web/shell.html)

# --- the engine ----------------------------------------------------------------------
file(GLOB LP_ENGINE_SRC CONFIGURE_DEPENDS src/engine/*.cpp)
add_library(lp_engine STATIC ${LP_ENGINE_SRC})
target_include_directories(lp_engine PUBLIC src)
target_link_libraries(lp_engine PUBLIC nlohmann_json::nlohmann_json)

# --- the game ------------------------------------------------------------------------
# libpng (the pictures' hit masks) and the Vorbis encoder (the recordings), built
# by scripts/web like the SDL2 family.
foreach(lib png16 vorbisenc vorbis ogg)
  if(NOT EXISTS ${LP_WEB_PREFIX}/lib/lib${lib}.a)
    message(FATAL_ERROR "${LP_WEB_PREFIX}/lib/lib${lib}.a is missing: scripts/web builds it")
  endif()
endforeach()
add_library(lp_web_media INTERFACE)
target_include_directories(lp_web_media SYSTEM INTERFACE ${LP_WEB_PREFIX}/include)
target_link_libraries(lp_web_media INTERFACE
  ${LP_WEB_PREFIX}/lib/libpng16.a
  ${LP_WEB_PREFIX}/lib/libvorbisenc.a ${LP_WEB_PREFIX}/lib/libvorbis.a ${LP_WEB_PREFIX}/lib/libogg.a)

file(GLOB LP_PLATFORM_SRC CONFIGURE_DEPENDS
  src/platform/*.cpp src/platform/common/*.cpp src/platform/render/*.cpp src/platform/headless/*.cpp)
add_library(lp_platform STATIC ${LP_PLATFORM_SRC})
target_link_libraries(lp_platform PUBLIC lp_engine lp_web_media)

file(GLOB LP_SDL_SRC CONFIGURE_DEPENDS src/platform/sdl/*.cpp)
add_library(lp_platform_sdl STATIC ${LP_SDL_SRC})
target_link_libraries(lp_platform_sdl PUBLIC lp_platform lp_web_sdl)

include(cmake/Game.cmake)

# Automation (scripts, the trace, the dump), then the runtime (the session, its loops,
# the launch) with the command line: the same folders as the desktop's.
file(GLOB LP_AUTOMATION_SRC CONFIGURE_DEPENDS src/automation/*.cpp)
add_library(lp_automation STATIC ${LP_AUTOMATION_SRC})
target_link_libraries(lp_automation PUBLIC lp_platform)

file(GLOB LP_RUNTIME_SRC CONFIGURE_DEPENDS src/runtime/*.cpp src/shell/*.cpp)
add_library(lp_runtime STATIC ${LP_RUNTIME_SRC})
target_link_libraries(lp_runtime PUBLIC lp_game lp_automation lp_platform_sdl)

# --- data: the same pictures as the desktop build ----------------------------------
include(cmake/Art.cmake)

# The page's files, preloaded into /data before main runs (a progress bar shows).
# "SHELL:" keeps each option with its value: CMake folds repeated options.
set(LP_WEB_FONT /usr/share/fonts/truetype/andika/Andika-Bold.ttf)
set(LP_WEB_PRELOAD
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/content@/data/content"
  "SHELL:--exclude-file '*.svg'"
  "SHELL:--preload-file ${LP_DATA_DIR}/art@/data/art"
  "SHELL:--preload-file ${LP_WEB_FONT}@/data/fonts/Andika-Bold.ttf")

# A page: TARGET's program as OUT.html, OUT.js, OUT.wasm and OUT.data (the files above)
# in LP_WEB_OUT.   lp_web_page(TARGET OUT SOURCE LIBRARIES...)
function(lp_web_page target out source)
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE ${ARGN})
  target_link_options(${target} PRIVATE ${LP_WEB_LINK_OPTIONS} ${LP_WEB_PRELOAD})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${out} SUFFIX ".html"
    RUNTIME_OUTPUT_DIRECTORY ${LP_WEB_OUT}
    LINK_DEPENDS "${PROJECT_SOURCE_DIR}/web/shell.html;${LP_ART_STAMP}")
  add_dependencies(${target} art)
endfunction()

# The smoke page: picture, text, voice, tune and content in a browser.
lp_web_page(web_smoke smoke tests/web/web_smoke.cpp lp_engine lp_web_sdl)
# The game's page (src/web/web_main.cpp).
lp_web_page(web_game index src/web/web_main.cpp lp_runtime)
