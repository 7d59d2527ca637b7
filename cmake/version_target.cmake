# The version the programs tell and recordings carry (common/version.h): the
# project's, and the git commit when built from a checkout. Made at every
# build (cmake/version.cmake), rewritten only when it changes, and compiled
# into `target`. Both the native and the browser build take it from here.
function(flipbook_add_version target)
  set(version_cpp ${CMAKE_BINARY_DIR}/flipbook_version.cpp)
  add_custom_target(flipbook_version
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION} -DOUT=${version_cpp}
            -P ${CMAKE_SOURCE_DIR}/cmake/version.cmake
    BYPRODUCTS ${version_cpp}
    VERBATIM)
  target_sources(${target} PRIVATE ${version_cpp})
  add_dependencies(${target} flipbook_version)
endfunction()
