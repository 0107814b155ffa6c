# Cross build for Windows on 32-bit x86 with Debian's MinGW-w64 compilers (package
# g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KORVANTHISEL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
