# The standard headers that most of the project's files include, parsed once
# per target into a precompiled header. The compilers spend more time on
# these headers than on most files' own code (g++ 12 takes about 1.5 s for
# <filesystem> alone in C++20), so every target of the project's own code
# includes them this way, in the native builds and the browser build alike.
# Each file still includes what it uses; the fuzz targets' own build of the
# code, which precompiles nothing, would show a file that does not.
set(FLIPBOOK_STD_HEADERS
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstring> <filesystem>
  <functional> <map> <memory> <optional> <span> <stdexcept> <string> <string_view>
  <system_error> <utility> <vector>)

function(flipbook_precompile_std_headers)
  foreach(target ${ARGN})
    target_precompile_headers(${target} PRIVATE ${FLIPBOOK_STD_HEADERS})
  endforeach()
endfunction()
