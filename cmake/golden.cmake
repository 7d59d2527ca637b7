# Golden digests: each scenario of tests/golden/digests is a ctest test,
# golden_NAME, that runs this build's flipbook and compares its screen log,
# trace and WAV with the committed digests (scripts/golden.sh; make golden
# writes them again when a change of output is intended).
set(FLIPBOOK_GOLDEN_DIGESTS ${CMAKE_SOURCE_DIR}/tests/golden/digests)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FLIPBOOK_GOLDEN_DIGESTS})
file(STRINGS ${FLIPBOOK_GOLDEN_DIGESTS} flipbook_golden_scenarios REGEX "^scenario ")
foreach(line ${flipbook_golden_scenarios})
  string(REGEX REPLACE "^scenario ([^ ]+) .*" "\\1" name "${line}")
  add_test(NAME golden_${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/golden.sh ${CMAKE_BINARY_DIR} ${name})
  set_tests_properties(golden_${name} PROPERTIES TIMEOUT 300 LABELS golden)
endforeach()
# The check itself: it passes on its own digests and names where a changed
# output first differs.
add_test(NAME golden_check_finds_a_change
         COMMAND ${CMAKE_SOURCE_DIR}/tests/golden/golden_check_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(golden_check_finds_a_change PROPERTIES TIMEOUT 300 LABELS golden)
