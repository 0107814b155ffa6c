// Runs the suites on a thread made with CreateThread and nothing else, so that they meet the
// floating-point state a host's render threads start in (hostsim/new_thread.h).
#include <gtest/gtest.h>

#include "hostsim/new_thread.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return hostsim::runOnNewThread([] { return RUN_ALL_TESTS(); }).value_or(1);
}
