// Runs the suites on a thread made with CreateThread and nothing else, so that they meet the
// floating-point state a host's render threads start in (x87 precision 53, control word
// 0x027F) rather than the one the C runtime sets up for the main thread (0x037F).
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

int status = 1;

DWORD WINAPI runAll(LPVOID) {
    status = RUN_ALL_TESTS();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    HANDLE thread = CreateThread(nullptr, 0, runAll, nullptr, 0, nullptr);
    if (thread == nullptr) {
        return 1;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return status;
}
