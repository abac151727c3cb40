# The data folder beside the binary: build/data/content -> the source content,
# build/data/art -> pictures pre-rendered from SVG (tools/build-art).
set(LP_DATA_DIR ${CMAKE_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${LP_DATA_DIR})
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/content ${LP_DATA_DIR}/content SYMBOLIC)
