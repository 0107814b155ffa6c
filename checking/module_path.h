// Where the module files under test are, for every program that loads them: a path from the
// environment when one is set there, else the one this build made. Free of any test
// framework, so that the fuzzer and the benchmarks share it with the tests.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

// $`variable` when it is set and not empty, else `built`.
inline std::string pathFromEnvironment(const char* variable, const char* built) {
    if (const char* path = std::getenv(variable); path != nullptr && *path != '\0') {
        return path;
    }
    return built;
}

// The module file under test: $KORVANTHISEL_MODULE when set, else the one this build made.
inline std::string modulePath() {
    return pathFromEnvironment("KORVANTHISEL_MODULE", KORVANTHISEL_MODULE_PATH);
}

} // namespace testsupport
