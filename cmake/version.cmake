# Writes OUT, the C++ source of flipbook's version: VERSION (the project's),
# and when SOURCE_DIR is a git checkout "+<commit>", with ".dirty" when its
# tracked files differ from that commit. Run at every build; the file is
# rewritten only when the version changes, so nothing is rebuilt otherwise.
set(version "${VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND commit)
    string(APPEND version "+${commit}")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" diff-index --quiet HEAD --
                    RESULT_VARIABLE dirty OUTPUT_QUIET ERROR_QUIET)
    if(dirty)
      string(APPEND version ".dirty")
    endif()
  endif()
endif()
set(text "// Made by cmake/version.cmake.\n#include \"common/version.h\"\n\nnamespace flipbook::common {\n\nstd::string_view flipbook_version() { return \"${version}\"; }\n\n}  // namespace flipbook::common\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
