# Checks that CHANGELOG.md has an entry for the version the build carries (the one in
# project(), which also names the release archives), and an "Unreleased" section above it.
#
#   cmake -DROOT=<source folder> -DVERSION=<project version> -P check_changelog.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${ROOT}/CHANGELOG.md" text)
string(FIND "${text}" "\n## [Unreleased]" unreleased)
string(FIND "${text}" "\n## [${VERSION}] - " release)
if(release EQUAL -1)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## [${VERSION}] - <date>\" for the version "
                      "in project()")
endif()
if(unreleased EQUAL -1 OR unreleased GREATER release)
  message(FATAL_ERROR "CHANGELOG.md has no \"## [Unreleased]\" section above ${VERSION}")
endif()
message(STATUS "CHANGELOG.md has an entry for ${VERSION}")
