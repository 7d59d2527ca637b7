# The browser test (make test-web): headless Chromium plays the page that
# make web built (build/web) and the test compares what it shows with what
# the native headless host shows for the same data and input. Labelled
# "web", it runs only after make web: the other test runs leave it out.
#
# tests/web holds the test's scripts, and in fixtures/ the program that
# writes the data it serves.
add_executable(web_fixtures ${CMAKE_SOURCE_DIR}/tests/web/fixtures/make_web_fixtures.cpp)
target_link_libraries(web_fixtures PRIVATE flipbook_test_support)
target_compile_options(web_fixtures PRIVATE ${FLIPBOOK_TEST_FLAGS})
add_dependencies(web_fixtures demo_floppies)

set(FLIPBOOK_WEB_SITE ${CMAKE_SOURCE_DIR}/build/web CACHE PATH "The browser build's site (make web builds it)")
find_program(FLIPBOOK_PYTHON python3)
add_test(NAME web_page
  COMMAND ${FLIPBOOK_PYTHON} ${CMAKE_SOURCE_DIR}/tests/web/web_page_test.py
          --site ${FLIPBOOK_WEB_SITE}
          --flipbook $<TARGET_FILE:flipbook>
          --fixtures $<TARGET_FILE:web_fixtures>
          --floppies ${FLIPBOOK_DEMO_FLOPPIES}
          --perfect-log ${CMAKE_SOURCE_DIR}/demo/perfect_game.log
          --work ${CMAKE_BINARY_DIR}/web-test)
set_tests_properties(web_page PROPERTIES LABELS web TIMEOUT 900 SKIP_RETURN_CODE 77)

# The page's speaker queue (host/web/audio_worklet.js) under node, which
# make bootstrap installs with emscripten; it needs no browser build.
find_program(FLIPBOOK_NODE NAMES node nodejs)
if(FLIPBOOK_NODE)
  add_test(NAME web_speaker_queue
    COMMAND ${FLIPBOOK_NODE} ${CMAKE_SOURCE_DIR}/tests/web/speaker_queue_test.js
            ${CMAKE_SOURCE_DIR}/host/web/audio_worklet.js)
else()
  message(STATUS "node is missing: the test web_speaker_queue is left out (make bootstrap installs nodejs)")
endif()
