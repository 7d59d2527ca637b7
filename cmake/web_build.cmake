# The browser build: the core, the hosts' common code and the browser host
# (host/web) compiled by emscripten into flipbook.js and flipbook.wasm, and
# the page around them, as a static site in FLIPBOOK_WEB_SITE. The top-level
# CMakeLists.txt includes this instead of everything else when configured
# with emscripten's toolchain (make web does):
#
#   emcmake cmake -S . -B build/web-obj -G Ninja -DFLIPBOOK_DEMO_DIR=build/release/demo \
#     -DFLIPBOOK_WEB_SITE=build/web
#
# The built-in demo game is the one a native build made (FLIPBOOK_DEMO_DIR):
# flipbook-tool runs natively, and the same files are embedded here.
#
# Nothing of libpng, zlib or SDL2: the page's screenshots come from its
# canvas, zip archives are inflated by the browser (host/web/web_inflate.cpp),
# and the page's keyboard, gamepad, canvas and sound are the browser's own
# (HTML5 and Web Audio), driven from flipbook_page.js.
# Relative folders are taken from the source tree's top.
if(FLIPBOOK_DEMO_DIR)
  get_filename_component(FLIPBOOK_DEMO_DIR ${FLIPBOOK_DEMO_DIR} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
endif()
if(NOT FLIPBOOK_DEMO_DIR OR NOT EXISTS ${FLIPBOOK_DEMO_DIR}/r04.gcl)
  message(FATAL_ERROR "The browser build embeds the demo game a native build made: give its folder with "
                      "-DFLIPBOOK_DEMO_DIR=build/release/demo (make web does)")
endif()
if(NOT FLIPBOOK_WEB_SITE)
  set(FLIPBOOK_WEB_SITE ${CMAKE_BINARY_DIR}/site)
endif()
get_filename_component(FLIPBOOK_WEB_SITE ${FLIPBOOK_WEB_SITE} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})

set(FLIPBOOK_WEB_WARNINGS -Wall -Wextra)
if(FLIPBOOK_WERROR)
  list(APPEND FLIPBOOK_WEB_WARNINGS -Werror)
endif()
# Exceptions are caught (the hosts catch PowerOff and the errors of what
# they load); ASYNCIFY lets the retrace hook give the page control back.
set(FLIPBOOK_WEB_COMPILE_OPTIONS -fexceptions)

file(GLOB_RECURSE FLIPBOOK_WEB_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
add_library(flipbook_core STATIC ${FLIPBOOK_WEB_CORE_SOURCES})
target_include_directories(flipbook_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(flipbook_core PRIVATE ${FLIPBOOK_WEB_WARNINGS} ${FLIPBOOK_WEB_COMPILE_OPTIONS})

# The hosts' common code but for the PNG writer (libpng) and zlib's
# inflater, which the browser host replaces.
file(GLOB FLIPBOOK_WEB_COMMON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/common/*.cpp)
list(REMOVE_ITEM FLIPBOOK_WEB_COMMON_SOURCES ${CMAKE_SOURCE_DIR}/host/common/png_image.cpp
     ${CMAKE_SOURCE_DIR}/host/common/zip_inflate_zlib.cpp)
add_library(flipbook_common STATIC ${FLIPBOOK_WEB_COMMON_SOURCES})
target_include_directories(flipbook_common PUBLIC ${CMAKE_SOURCE_DIR}/host)
target_link_libraries(flipbook_common PUBLIC flipbook_core)
target_compile_options(flipbook_common PRIVATE ${FLIPBOOK_WEB_WARNINGS} ${FLIPBOOK_WEB_COMPILE_OPTIONS})
# The version recordings carry, made as the native build makes it.
include(${CMAKE_SOURCE_DIR}/cmake/version_target.cmake)
flipbook_add_version(flipbook_common)

# The demo game, embedded as in the native build.
enable_language(ASM)
set(FLIPBOOK_DEMO_ASM ${CMAKE_BINARY_DIR}/builtin_demo_data.S)
set(FLIPBOOK_DEMO_CPP ${CMAKE_BINARY_DIR}/builtin_demo.cpp)
file(GLOB FLIPBOOK_DEMO_FILES ${FLIPBOOK_DEMO_DIR}/*)
add_custom_command(OUTPUT ${FLIPBOOK_DEMO_ASM} ${FLIPBOOK_DEMO_CPP}
  COMMAND ${CMAKE_COMMAND} -DDIR=${FLIPBOOK_DEMO_DIR} -DASM=${FLIPBOOK_DEMO_ASM} -DCPP=${FLIPBOOK_DEMO_CPP} -DWASM=ON
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  DEPENDS ${FLIPBOOK_DEMO_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  COMMENT "Embedding the demo game")
set_source_files_properties(${FLIPBOOK_DEMO_ASM} PROPERTIES OBJECT_DEPENDS "${FLIPBOOK_DEMO_FILES}")
add_library(flipbook_demo_data STATIC ${FLIPBOOK_DEMO_ASM} ${FLIPBOOK_DEMO_CPP})
target_include_directories(flipbook_demo_data PUBLIC ${CMAKE_SOURCE_DIR}/host)
target_link_libraries(flipbook_demo_data PUBLIC flipbook_core)

file(GLOB FLIPBOOK_WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/web/*.cpp)
add_executable(flipbook_web ${FLIPBOOK_WEB_SOURCES})
set_target_properties(flipbook_web PROPERTIES OUTPUT_NAME flipbook SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${FLIPBOOK_WEB_SITE})
target_link_libraries(flipbook_web PRIVATE flipbook_common flipbook_demo_data)
target_compile_options(flipbook_web PRIVATE ${FLIPBOOK_WEB_WARNINGS} ${FLIPBOOK_WEB_COMPILE_OPTIONS})
target_link_options(flipbook_web PRIVATE
  -fexceptions
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1
  -sEXPORT_NAME=createFlipbook
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS")

# The speaker's synthesiser for the page's audio thread, a small module of
# its own (speaker.wasm): the worklet instantiates it from bytes the page
# fetches, so it needs no JavaScript glue and imports nothing.
add_executable(flipbook_speaker_wasm ${CMAKE_SOURCE_DIR}/host/web/worklet/speaker_module.cpp
               ${CMAKE_SOURCE_DIR}/host/common/live_speaker.cpp ${CMAKE_SOURCE_DIR}/host/common/speaker_synth.cpp)
set_target_properties(flipbook_speaker_wasm PROPERTIES OUTPUT_NAME speaker SUFFIX .wasm
                      RUNTIME_OUTPUT_DIRECTORY ${FLIPBOOK_WEB_SITE})
target_include_directories(flipbook_speaker_wasm PRIVATE ${CMAKE_SOURCE_DIR}/host ${CMAKE_SOURCE_DIR}/src)
target_compile_options(flipbook_speaker_wasm PRIVATE ${FLIPBOOK_WEB_WARNINGS} -fno-exceptions)
target_link_options(flipbook_speaker_wasm PRIVATE
  -fno-exceptions
  --no-entry
  -sSTANDALONE_WASM
  -sFILESYSTEM=0
  -sALLOW_MEMORY_GROWTH=0
  -sINITIAL_MEMORY=2097152
  -sTOTAL_STACK=65536
  "-sEXPORTED_FUNCTIONS=_speaker_start,_speaker_push,_speaker_progress,_speaker_render,_speaker_block_first,_speaker_block_rendered,_speaker_stat")

include(${CMAKE_SOURCE_DIR}/cmake/std_headers.cmake)
flipbook_precompile_std_headers(flipbook_core flipbook_common flipbook_web)

# The page around the module, copied into the site whenever it changes; the
# program's icon is the page's.
set(FLIPBOOK_WEB_PAGE_OUTPUTS "")
foreach(f index.html flipbook_page.js flipbook.css audio_worklet.js ../../dist/icons/flipbook.svg)
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${FLIPBOOK_WEB_SITE}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/host/web/${f} ${FLIPBOOK_WEB_SITE}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/host/web/${f})
  list(APPEND FLIPBOOK_WEB_PAGE_OUTPUTS ${FLIPBOOK_WEB_SITE}/${name})
endforeach()
add_custom_target(flipbook_web_page ALL DEPENDS ${FLIPBOOK_WEB_PAGE_OUTPUTS})
