// libmiruteka-swap-probe.so: loaded with LD_PRELOAD by miruteka-measure-run
// into the program it measures. It counts the program's buffer swaps and
// notes the time of the first and the last one (CLOCK_MONOTONIC) in a small
// file that the measuring side maps too, so counting costs no system call.
//
//   MIRUTEKA_PROBE_FILE        the file to keep the counts in (made 4 KiB)
//   MIRUTEKA_PROBE_FIRST_EXIT  when set, the program ends right after its
//                              first swap (to count the system calls of a start)
#include "swap_probe.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

ProbeCounts* counts() {
    static ProbeCounts* mapped = [] () -> ProbeCounts* {
        const char* path = std::getenv("MIRUTEKA_PROBE_FILE");
        if (!path) return nullptr;
        int fd = ::open(path, O_RDWR | O_CREAT, 0600);
        if (fd < 0) return nullptr;
        if (::ftruncate(fd, 4096) != 0) {
            ::close(fd);
            return nullptr;
        }
        void* p = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        return p == MAP_FAILED ? nullptr : static_cast<ProbeCounts*>(p);
    }();
    return mapped;
}

long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

} // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (real) real(window);
    ProbeCounts* c = counts();
    if (!c) return;
    const long long now = nowNs();
    if (c->swaps == 0) {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        c->firstSwapCpuNs = cpu.tv_sec * 1'000'000'000LL + cpu.tv_nsec;
        c->firstSwapNs = now;
    }
    c->lastSwapNs = now;
    std::atomic_ref<unsigned long long>(c->swaps).fetch_add(1);
    if (c->swaps == 1 && std::getenv("MIRUTEKA_PROBE_FIRST_EXIT")) _exit(0);
}
