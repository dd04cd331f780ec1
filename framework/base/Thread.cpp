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

Handle WaitHandleOf(HANDLE thread)
{
    Handle copy;
    if (thread) {
        ::DuplicateHandle(::GetCurrentProcess(), thread, ::GetCurrentProcess(), copy.Receive(), SYNCHRONIZE, FALSE, 0);
    }
    return copy;
}

void WaitForThreads(const std::vector<Handle>& threads, DWORD ms)
{
    std::vector<HANDLE> waits;
    for (const Handle& thread : threads) {
        if (thread) waits.push_back(thread.Get());
    }
    if (!waits.empty()) ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), TRUE, ms);
}
