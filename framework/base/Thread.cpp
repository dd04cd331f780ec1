#include "Thread.h"

#include <memory>

namespace {

void RunGuarded(const std::function<void()>& work) noexcept
{
    try {
        work();
    } catch (...) {
        // An exception leaving a thread ends the process.
    }
}

DWORD WINAPI ThreadStart(void* parameter)
{
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, nullptr);
    RunGuarded(*work);
    return 0;
}

} // namespace

Handle StartThread(std::function<void()> work)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    Handle thread(::CreateThread(nullptr, 0, ThreadStart, owned.get(), 0, nullptr));
    // The thread owns the work from its first instruction on.
    if (thread) static_cast<void>(owned.release());
    return thread;
}

Handle RunOnThread(std::function<void()> work)
{
    // Kept here: a failed start hands the work back untouched.
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    Handle thread = StartThread([shared] { (*shared)(); });
    if (!thread) {
        // No thread to spare: on this thread, with the same error mode and the same catch.
        DWORD previous = 0;
        ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
        RunGuarded(*shared);
        ::SetThreadErrorMode(previous, nullptr);
    }
    return thread;
}
