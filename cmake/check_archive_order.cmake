# Makes the release archive of the build folder BUILD with CPack, into OUT, and checks that its
# members come sorted by path: CPack lists the staging folder as the filesystem orders it, so
# unsorted members would make the archive's bytes depend on the filesystem it was made on.
# Run as: cmake -DCPACK=... -DBUILD=... -DOUT=... -P this file.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G ZIP --config ${BUILD}/CPackConfig.cmake -B ${OUT}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()
file(GLOB archives ${OUT}/*.zip)
if(NOT archives)
  message(FATAL_ERROR "cpack made no archive in ${OUT}:\n${output}")
endif()
foreach(archive IN LISTS archives)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archive} OUTPUT_VARIABLE listing
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list ${archive}")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" members "${listing}")
  set(sorted ${members})
  list(SORT sorted)
  message(STATUS "${archive}: ${members}")
  list(LENGTH members count)
  if(count LESS 2)
    message(FATAL_ERROR "${archive} holds ${count} members; expected the module file and its note")
  endif()
  if(NOT members STREQUAL sorted)
    message(FATAL_ERROR "${archive}'s members are not sorted by path: ${members}")
  endif()
endforeach()
