# What both MinGW-w64 cross builds share; the toolchain file that includes this sets
# CMAKE_SYSTEM_PROCESSOR and KORVANTHISEL_MINGW_TRIPLE first. The posix flavour of the
# compilers is used so that the tests can use std::thread; the module links its runtime
# statically and imports system DLLs only.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KORVANTHISEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANTHISEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANTHISEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVANTHISEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
