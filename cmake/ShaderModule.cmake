# The recipe of a module file the host loads.
#
#   korvanthisel_add_module(<name>
#     SOURCES <file>...                      every source of the module file
#     [COMPILE_DEFINITIONS <definition>...]  for this module file alone
#     [COMPILE_OPTIONS <option>...]
#     [INCLUDE_DIRECTORIES <dir>...]         besides the project's root
#     [LINK_LIBRARIES <library>...]
#     [NEWEST_GLIBC_VERSIONS])               glibc's calls bound as a plain link binds them
#
# Every module file gets the same recipe as the one that ships, so that module files built
# for comparison differ from it only in what they are given here:
# - a MODULE library named <name> with no "lib" prefix, as the host expects the file;
# - hidden visibility, and (on ELF) the version script module/exports.map, so that the
#   descriptor is its one exported symbol; the link is redone when the script changes;
# - on ELF, -z defs so that an unresolved symbol fails the link rather than the host's load,
#   except in sanitizer builds, where the module refers to the runtime in the executable;
# - no C++ exceptions: nothing can be thrown across the host's C interface, and a cleanup
#   path for one would link the C++ runtime's exception support (and on Windows its threads
#   library) into the module file;
# - on glibc for x86-64, module/glibc_symbol_versions.h in front of every source, so that
#   glibc's functions are bound to versions old enough for the render nodes' systems
#   (KORVANTHISEL_OLDEST_GLIBC and later), unless NEWEST_GLIBC_VERSIONS is given;
# - libm, and the project's warnings.

# The oldest glibc the module file loads on, on x86-64 Linux.
set(KORVANTHISEL_OLDEST_GLIBC 2.17)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(KORVANTHISEL_GLIBC_VERSIONS_BOUND ON)
else()
  set(KORVANTHISEL_GLIBC_VERSIONS_BOUND OFF)
endif()

function(korvanthisel_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NEWEST_GLIBC_VERSIONS"  ""
    "SOURCES;COMPILE_DEFINITIONS;COMPILE_OPTIONS;INCLUDE_DIRECTORIES;LINK_LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvanthisel_add_module: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "korvanthisel_add_module: ${name} has no SOURCES")
  endif()

  add_library(${name} MODULE ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${arg_INCLUDE_DIRECTORIES})
  target_compile_definitions(${name} PRIVATE ${arg_COMPILE_DEFINITIONS})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>
    ${arg_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE korvanthisel_warnings ${arg_LINK_LIBRARIES})
  if(KORVANTHISEL_GLIBC_VERSIONS_BOUND AND NOT arg_NEWEST_GLIBC_VERSIONS)
    target_compile_options(${name} PRIVATE
      -include ${PROJECT_SOURCE_DIR}/module/glibc_symbol_versions.h)
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(NOT WIN32)
    set(exports ${PROJECT_SOURCE_DIR}/module/exports.map)
    target_link_options(${name} PRIVATE "LINKER:--version-script=${exports}")
    if(NOT KORVANTHISEL_SANITIZE)
      target_link_options(${name} PRIVATE "LINKER:-z,defs")
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports})
    target_link_libraries(${name} PRIVATE m)
  endif()
endfunction()
