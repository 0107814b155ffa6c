# Installing and packaging the module file.
#
#   cmake --install BUILD --prefix DIR    puts the module file and ADDING-TO-THE-HOST.txt in
#                                         DIR/KORVANTHISEL_INSTALL_DIR (by default DIR itself)
#   cpack --preset NAME                   one ZIP archive per target holding the same files
#
# Only the module and its note are installed: the stand-in host, tests and tools are for
# development.

set(KORVANTHISEL_INSTALL_DIR "." CACHE STRING
    "Folder under the install prefix that receives the module file")

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(KORVANTHISEL_TARGET_NAME "windows-x86")
    set(KORVANTHISEL_TARGET_TEXT "32-bit Windows (x86)")
  else()
    set(KORVANTHISEL_TARGET_NAME "windows-x64")
    set(KORVANTHISEL_TARGET_TEXT "64-bit Windows (x64)")
  endif()
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" KORVANTHISEL_TARGET_NAME)
  set(KORVANTHISEL_TARGET_TEXT "${CMAKE_SYSTEM_NAME} (${CMAKE_SYSTEM_PROCESSOR})")
endif()
set(KORVANTHISEL_MODULE_FILE_NAME "korvanthisel${CMAKE_SHARED_MODULE_SUFFIX}")

if(WIN32)
  set(_note_newlines CRLF)
else()
  set(_note_newlines LF)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/adding-to-the-host.txt.in
               ${CMAKE_BINARY_DIR}/ADDING-TO-THE-HOST.txt @ONLY NEWLINE_STYLE ${_note_newlines})

# Stripping a DLL (cmake --install --strip, and cpack) rewrites its PE headers with the time of
# the strip unless SOURCE_DATE_EPOCH names one, and cpack gives the archive's members that time
# too, or else the files' own. 0, as the linker leaves the PE time stamps, keeps the installed
# files and the archives the same to the byte from one build of a commit to the next.
install(CODE "set(ENV{SOURCE_DATE_EPOCH} 0)" COMPONENT module)
install(TARGETS korvanthisel LIBRARY DESTINATION ${KORVANTHISEL_INSTALL_DIR} COMPONENT module)
install(FILES ${CMAKE_BINARY_DIR}/ADDING-TO-THE-HOST.txt DESTINATION ${KORVANTHISEL_INSTALL_DIR}
  COMPONENT module)

set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "korvanthisel")
set(CPACK_PACKAGE_VENDOR "korvanthisel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME "korvanthisel-${PROJECT_VERSION}-${KORVANTHISEL_TARGET_NAME}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# The archive's members in the order of their paths: CPack adds a plain install's files in the
# order the filesystem lists its staging folder (ext4 and tmpfs differ), but sorts each
# component's, so everything is one component, "module", packed as one archive.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL module)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
