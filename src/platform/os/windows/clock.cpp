#include "clock.h"

#include <windows.h>

// Windows 10 1803 on; older mingw-w64 headers lack the name.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace kit {

namespace {

long long counterFrequency() {
    LARGE_INTEGER f{};
    ::QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

} // namespace

long long monotonicNs() {
    static const long long frequency = counterFrequency();
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    const long long seconds = now.QuadPart / frequency;
    const long long rest = now.QuadPart % frequency;
    return seconds * 1'000'000'000LL + rest * 1'000'000'000LL / frequency;
}

void sleepUntilNs(long long deadline) {
    // A high-resolution waitable timer where the system has one (Windows 10
    // 1803 on); Sleep's whole milliseconds elsewhere.
    HANDLE timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    for (long long left = deadline - monotonicNs(); left > 0; left = deadline - monotonicNs()) {
        if (timer) {
            LARGE_INTEGER due{};
            due.QuadPart = -((left + 99) / 100); // relative, in 100 ns steps
            if (::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
                ::WaitForSingleObject(timer, INFINITE);
                continue;
            }
        }
        ::Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
    }
    if (timer) ::CloseHandle(timer);
}

} // namespace kit
