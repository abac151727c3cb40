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
set(LP_WEB_OUT "${PROJECT_SOURCE_DIR}/build-web/out" CACHE PATH "Where the game's page and its files go: what a school serves")
set(LP_WEB_TEST_OUT "${PROJECT_SOURCE_DIR}/build-web/test" CACHE PATH "Where the browser tests' own pages go (the smoke page)")
# The smoke page, the page's shared files and the one data file of the time before the
# packages lived in the served folder once: a folder kept from then loses them.
file(GLOB LP_WEB_STALE ${LP_WEB_OUT}/smoke.* ${LP_WEB_OUT}/page.js* ${LP_WEB_OUT}/page.css* ${LP_WEB_OUT}/index.data*)
if(LP_WEB_STALE)
  file(REMOVE ${LP_WEB_STALE})
endif()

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
  -lidbfs.js)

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
  src/platform/*.cpp src/platform/common/*.cpp src/platform/render/*.cpp src/platform/null/*.cpp)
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

# --- data: the same pictures and texts as the desktop build -------------------------
include(cmake/Art.cmake)
include(cmake/Locale.cmake)

# The game's data is not linked into the page: tools/web/make-packages splits it into
# packages (packages.json and packages/*.pack, beside the page) that web/page.js fetches
# into /data, the start before main runs and the rest when the game asks. The file system's
# calls stay in the program for it (FORCE_FILESYSTEM).
# The font, cut to the letters the game's five languages and its texts use (Latin with its
# accents, the usual punctuation): a tenth of its size in the first download.
set(LP_WEB_FONT_SOURCE /usr/share/fonts/truetype/andika/Andika-Bold.ttf)
set(LP_WEB_FONT ${CMAKE_BINARY_DIR}/fonts/Andika-Bold.ttf)
find_program(LP_PYFTSUBSET pyftsubset)
if(NOT LP_PYFTSUBSET)
  message(FATAL_ERROR "pyftsubset is missing: install the Debian package fonttools (scripts/deps --web does)")
endif()
add_custom_command(OUTPUT ${LP_WEB_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
  COMMAND ${LP_PYFTSUBSET} ${LP_WEB_FONT_SOURCE}
    "--unicodes=U+0020-007E,U+00A0-017F,U+0218-021B,U+02C6-02DD,U+2010-2027,U+2030-203A,U+2044,U+20AC,U+2122,U+2190-2193,U+2212,U+FFFD"
    "--layout-features=*" "--name-IDs=*" "--name-languages=*" --notdef-outline
    --output-file=${LP_WEB_FONT}
  DEPENDS ${LP_WEB_FONT_SOURCE}
  COMMENT "Cutting the font to the game's letters")
list(APPEND LP_WEB_LINK_OPTIONS -sFORCE_FILESYSTEM=1)

# A page: TARGET's program as OUT.html (from the page SHELL), OUT.js and OUT.wasm in the
# folder DIR.
#   lp_web_page(TARGET OUT DIR SHELL SOURCE LIBRARIES...)
function(lp_web_page target out dir shell source)
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE ${ARGN})
  target_link_options(${target} PRIVATE ${LP_WEB_LINK_OPTIONS} "SHELL:--shell-file ${shell}")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${out} SUFFIX ".html"
    RUNTIME_OUTPUT_DIRECTORY ${dir}
    LINK_DEPENDS "${shell};${LP_ART_STAMP}")
  add_dependencies(${target} art locale)
endfunction()

# The game's page: web/shell.html with what it shares with the test page (web/page.js and
# page.css) written into it, so the first visit waits for no more files than the program's.
file(READ ${PROJECT_SOURCE_DIR}/web/shell.html LP_WEB_SHELL)
file(READ ${PROJECT_SOURCE_DIR}/web/page.js LP_WEB_PAGE_JS)
file(READ ${PROJECT_SOURCE_DIR}/web/page.css LP_WEB_PAGE_CSS)
foreach(part "<script src=\"page.js\"></script>" "<link rel=\"stylesheet\" href=\"page.css\">")
  string(FIND "${LP_WEB_SHELL}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "web/shell.html: no ${part} to write the shared part into")
  endif()
endforeach()
string(REPLACE "<script src=\"page.js\"></script>" "<script>\n${LP_WEB_PAGE_JS}</script>" LP_WEB_SHELL "${LP_WEB_SHELL}")
string(REPLACE "<link rel=\"stylesheet\" href=\"page.css\">" "<style>\n${LP_WEB_PAGE_CSS}</style>" LP_WEB_SHELL "${LP_WEB_SHELL}")
file(WRITE ${CMAKE_BINARY_DIR}/game-shell.html "${LP_WEB_SHELL}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/web/shell.html ${PROJECT_SOURCE_DIR}/web/page.js ${PROJECT_SOURCE_DIR}/web/page.css)

# The test pages' shell: the test page (web/test.html, which the tests serve beside the
# game's files as it is) with emcc's script tag where it loads index.js.
file(READ ${PROJECT_SOURCE_DIR}/web/test.html LP_WEB_TEST_PAGE)
string(REPLACE "<script async src=\"index.js\"></script>" "{{{ SCRIPT }}}" LP_WEB_TEST_SHELL "${LP_WEB_TEST_PAGE}")
if(LP_WEB_TEST_SHELL STREQUAL LP_WEB_TEST_PAGE)
  message(FATAL_ERROR "web/test.html: no <script async src=\"index.js\"></script> to make the test pages' shell of")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/test-shell.html "${LP_WEB_TEST_SHELL}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/test.html)

# The smoke page: picture, text, voice, tune and content in a browser.
lp_web_page(web_smoke smoke ${LP_WEB_TEST_OUT} ${CMAKE_BINARY_DIR}/test-shell.html tests/web/web_smoke.cpp
  lp_engine lp_web_sdl)
add_custom_command(TARGET web_smoke POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/page.js ${PROJECT_SOURCE_DIR}/web/page.css ${LP_WEB_TEST_OUT}/)
# The game's page (src/web/web_main.cpp).
lp_web_page(web_game index ${LP_WEB_OUT} ${CMAKE_BINARY_DIR}/game-shell.html src/web/web_main.cpp lp_runtime)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The data's packages beside each page (the game's and the smoke page's).
file(GLOB_RECURSE LP_WEB_CONTENT_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/content/*)
foreach(dir ${LP_WEB_OUT} ${LP_WEB_TEST_OUT})
  add_custom_command(OUTPUT ${dir}/packages.json
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/web/make-packages ${dir}
      ${PROJECT_SOURCE_DIR}/content ${LP_DATA_DIR}/art ${LP_WEB_FONT} ${LP_DATA_DIR}/locale
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/web/make-packages ${LP_ART_STAMP} ${LP_WEB_CONTENT_FILES} ${LP_MO_FILES}
      ${LP_WEB_FONT}
    COMMENT "Packing the data into packages in ${dir}")
endforeach()
add_custom_target(web_packages ALL DEPENDS ${LP_WEB_OUT}/packages.json ${LP_WEB_TEST_OUT}/packages.json)
add_dependencies(web_packages art locale)

# The manifest and icons, the service worker
# with this build's list of files, and the files compressed ahead (tools/web/finish-site).
set(LP_WEB_SITE_FILES web/sw.js web/manifest.webmanifest content/art/icon.svg
  tools/web/finish-site)
list(TRANSFORM LP_WEB_SITE_FILES PREPEND ${PROJECT_SOURCE_DIR}/)
add_custom_command(OUTPUT ${LP_WEB_OUT}/sw.js
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/web/finish-site ${LP_WEB_OUT} ${PROJECT_SOURCE_DIR}
  DEPENDS web_game web_packages ${LP_WEB_OUT}/packages.json ${LP_WEB_SITE_FILES}
  COMMENT "Finishing the served folder: manifest, icons, service worker, compressed files")
add_custom_target(web_site ALL DEPENDS ${LP_WEB_OUT}/sw.js)
