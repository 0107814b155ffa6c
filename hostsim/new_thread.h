// Work run on a thread made with CreateThread and nothing else, as a host's render thread is.
// Such a thread starts in the floating-point state Windows gives every thread it makes (x87
// precision 53, control word 0x027F), not the one the C runtime sets up for the main thread
// (0x037F).
#pragma once

#if defined(_WIN32)

#include <optional>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace hostsim {

namespace detail {

template <typename Work> struct NewThreadCall {
    Work* work;
    int status;
};

template <typename Work> DWORD WINAPI runNewThreadCall(LPVOID parameter) {
    auto* call = static_cast<NewThreadCall<Work>*>(parameter);
    call->status = (*call->work)();
    return 0;
}

} // namespace detail

// Runs `work` (callable with no arguments, giving an int) on a new thread and waits for it.
// Gives what `work` gave, or nothing where no thread could be made.
template <typename Work> std::optional<int> runOnNewThread(Work work) {
    detail::NewThreadCall<Work> call{&work, 0};
    HANDLE thread = CreateThread(nullptr, 0, detail::runNewThreadCall<Work>, &call, 0, nullptr);
    if (thread == nullptr) {
        return std::nullopt;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return call.status;
}

} // namespace hostsim

#endif
