# Reads a Linux module file's dynamic symbols and version references with objdump, the way a
# user checks what a shared library needs: none may need a glibc newer than OLDEST, or the
# module would not load on the render nodes' systems. Run as:
# cmake -DOBJDUMP=... -DMODULE=... -DOLDEST=2.17 -P this file.
execute_process(COMMAND ${OBJDUMP} -T -p ${MODULE} OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -T -p ${MODULE} failed (${status})")
endif()

# Symbol lines end in "(GLIBC_2.29) pow"; the version references list "GLIBC_2.29" alone.
string(REGEX MATCHALL "GLIBC_[0-9.]+\\)?[ \t]+[^ \t\n]+" symbols "${listing}")
string(REGEX MATCHALL "[ \t]GLIBC_[0-9.]+\n" references "${listing}")
if(NOT symbols OR NOT references)
  message(FATAL_ERROR "${MODULE}: objdump names no glibc symbol versions; cannot check them")
endif()
set(needed)
set(newer)
foreach(entry IN LISTS symbols references)
  string(REGEX MATCH "GLIBC_([0-9.]+)\\)?[ \t]*([^ \t\n]*)" ignored "${entry}")
  set(version ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  if(name)
    list(APPEND needed "${name}@GLIBC_${version}")
  endif()
  if(version VERSION_GREATER OLDEST)
    if(name)
      list(APPEND newer "${name}@GLIBC_${version}")
    else()
      list(APPEND newer "a reference to GLIBC_${version}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES newer)
message(STATUS "glibc symbols needed: ${needed}")
if(newer)
  list(JOIN newer ", " newer)
  message(FATAL_ERROR "${MODULE} needs a glibc newer than ${OLDEST}: ${newer}")
endif()
