# Windows builds (MinGW-w64 cross compilers from cmake/mingw-*.cmake).
#
# - Every program and the module link the GCC runtime, the C++ library and winpthreads
#   statically: the module then imports system DLLs only (KERNEL32 and the C runtime) and
#   loads on a clean Windows machine.
# - When cross compiling, the test programs run under Wine, each build in a Wine prefix of
#   its own inside the build folder.
# - Debian packages no GoogleTest for MinGW; it is built here from Debian's GoogleTest
#   sources (package googletest, in /usr/src/googletest).
# - The linker writes no time stamp into the PE headers, so that one commit gives the same
#   DLL bytes whenever it is built.

add_link_options(-static LINKER:--no-insert-timestamp)

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(KORVANTHISEL_WINE wine)
  if(KORVANTHISEL_WINE)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(_wine_arch win32)
    else()
      set(_wine_arch win64)
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix ${_wine_arch})
  endif()
endif()

set(KORVANTHISEL_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH
    "GoogleTest sources built for the Windows tests")
if(KORVANTHISEL_BUILD_TESTS AND NOT TARGET GTest::gtest
   AND NOT EXISTS "${KORVANTHISEL_GOOGLETEST_SOURCE}/CMakeLists.txt")
  # The module itself builds without them; only the tests are left out.
  message(WARNING "GoogleTest sources not found in ${KORVANTHISEL_GOOGLETEST_SOURCE} (Debian "
                  "package googletest): building the module without the tests")
  set(KORVANTHISEL_BUILD_TESTS OFF)
endif()
if(KORVANTHISEL_BUILD_TESTS AND NOT TARGET GTest::gtest)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KORVANTHISEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
endif()

# Make the Wine prefix while building, so that the first test run does not pay for it (and
# test discovery does not time out on it).
if(CMAKE_CROSSCOMPILING AND KORVANTHISEL_WINE AND KORVANTHISEL_BUILD_TESTS)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/wineprefix/.korvanthisel-ready
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd.exe /c exit
    COMMENT "Making the Wine prefix for the tests"
    VERBATIM)
  add_custom_target(korvanthisel_wine_prefix ALL
    DEPENDS ${CMAKE_BINARY_DIR}/wineprefix/.korvanthisel-ready)
endif()
