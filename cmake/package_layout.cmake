# Run by CPack (CPACK_PRE_BUILD_SCRIPTS, see cmake/install.cmake) on the files
# it has installed for the Debian package, before it makes the package.
# Debian keeps the programs of games, and the tools that come with a game,
# in /usr/games: flipbook and flipbook-tool move there from /usr/bin, side by
# side as flipbook-tool expects to find flipbook. make install keeps both in
# PREFIX/bin, which every distribution's PATH holds.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${root}/games")
file(CHMOD "${root}/games" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                       WORLD_EXECUTE)
foreach(program flipbook flipbook-tool)
  if(NOT EXISTS "${root}/bin/${program}")
    message(FATAL_ERROR "package layout: ${root}/bin/${program} is missing")
  endif()
  file(RENAME "${root}/bin/${program}" "${root}/games/${program}")
endforeach()
file(GLOB left "${root}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${root}/bin")
endif()
