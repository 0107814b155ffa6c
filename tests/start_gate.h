// Holding threads back so that they run a part of a test at the same time.
#pragma once

#include <condition_variable>
#include <mutex>

namespace testsupport {

// Holds threads back until a set number have arrived, then lets them all go at once. This is
// not std::latch: the Windows builds' C++ library (libstdc++ 12 on MinGW-w64, which has no
// futex) can lose the wake-up of a latch's waiter, leaving a thread waiting for ever. A
// condition variable whose predicate is read and written under its mutex cannot.
class StartGate {
  public:
    explicit StartGate(int parties) : waiting_(parties) {}

    void arriveAndWait() {
        std::unique_lock lock(mutex_);
        if (--waiting_ == 0) {
            open_.notify_all();
            return;
        }
        open_.wait(lock, [this] { return waiting_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable open_;
    int waiting_;
};

} // namespace testsupport
