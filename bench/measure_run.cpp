// miruteka-measure-run: runs one program on the X display as a player would
// and measures it, for scripts/measure.
//
//   miruteka-measure-run [OPTIONS] -- COMMAND [ARGS...]
//     --dir DIR        run the command in DIR
//     --probe LIB      the swap probe (libmiruteka-swap-probe.so) to preload
//     --env NAME=VALUE add to the command's environment (repeatable)
//     --first-frame    only the time from the start to the first frame; the
//                      program is ended then
//     --exit-at-first  the program ends itself right after its first frame
//                      (so a wrapper such as strace sees a whole start)
//     --size WxH       resize the program's window right after its first frame
//     --key MS:KEY     press KEY (an xdotool key name) MS ms after the first
//                      frame, holding it 120 ms (repeatable, in time order)
//     --from MS        start measuring MS ms after the first frame (3000)
//     --seconds S      measure for S seconds (10)
//
// Prints one line of NAME=VALUE: first_frame_ms; with --first-frame or
// --exit-at-first also first_frame_cpu_ms (CPU time of all the program's
// threads up to its first frame); otherwise cpu_percent (user + system time
// of all the program's threads as a share of one core), kernel_percent (the
// system part) and fps
// (buffer swaps per second). Exit status 1 when the program showed no frame.
#include "swap_probe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string dir, probe;
    std::vector<std::string> env;
    bool firstFrameOnly = false, exitAtFirst = false;
    int width = 0, height = 0;
    std::vector<std::pair<long, std::string>> keys;
    long fromMs = 3000;
    double seconds = 10;
    std::vector<char*> command;
};

long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

void sleepUntil(long long ns) {
    timespec ts{static_cast<time_t>(ns / 1'000'000'000LL), static_cast<long>(ns % 1'000'000'000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// User and system clock ticks of the whole process, all threads.
bool cpuTicks(pid_t pid, long long& user, long long& system) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos) return false;
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::atoll(field.c_str());
        if (i == 15) system = std::atoll(field.c_str());
    }
    return static_cast<bool>(fields);
}

bool exited(pid_t pid, int timeoutMs) {
    for (int waited = 0;; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void end(pid_t pid) {
    kill(pid, SIGTERM);
    if (!exited(pid, 3000)) {
        kill(pid, SIGKILL);
        exited(pid, 3000);
    }
}

int usage() {
    std::fprintf(stderr, "usage: miruteka-measure-run [OPTIONS] -- COMMAND [ARGS...] (see the source's head)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--") {
            ++i;
            break;
        } else if (a == "--dir") {
            o.dir = value();
        } else if (a == "--probe") {
            o.probe = value();
        } else if (a == "--env") {
            o.env.push_back(value());
        } else if (a == "--first-frame") {
            o.firstFrameOnly = true;
        } else if (a == "--exit-at-first") {
            o.exitAtFirst = true;
        } else if (a == "--size") {
            if (std::sscanf(value().c_str(), "%dx%d", &o.width, &o.height) != 2) return usage();
        } else if (a == "--key") {
            std::string k = value();
            const std::size_t colon = k.find(':');
            if (colon == std::string::npos) return usage();
            o.keys.emplace_back(std::atol(k.substr(0, colon).c_str()), k.substr(colon + 1));
        } else if (a == "--from") {
            o.fromMs = std::atol(value().c_str());
        } else if (a == "--seconds") {
            o.seconds = std::atof(value().c_str());
        } else {
            return usage();
        }
    }
    for (; i < argc; ++i) o.command.push_back(argv[i]);
    if (o.command.empty() || o.probe.empty()) return usage();
    o.command.push_back(nullptr);

    char probePath[] = "/tmp/miruteka-probe-XXXXXX";
    int fd = mkstemp(probePath);
    if (fd < 0 || ftruncate(fd, 4096) != 0) return 1;
    void* mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return 1;
    auto* counts = static_cast<volatile ProbeCounts*>(mapped);

    const long long startNs = nowNs();
    pid_t pid = fork();
    if (pid == 0) {
        if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) _exit(127);
        // The program's own messages are not part of the measurement.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDOUT_FILENO), dup2(quiet, STDERR_FILENO), close(quiet);
        const char* preload = std::getenv("LD_PRELOAD");
        setenv("LD_PRELOAD", (o.probe + (preload ? " " + std::string(preload) : "")).c_str(), 1);
        setenv("MIRUTEKA_PROBE_FILE", probePath, 1);
        if (o.exitAtFirst) setenv("MIRUTEKA_PROBE_FIRST_EXIT", "1", 1);
        for (const std::string& e : o.env) putenv(const_cast<char*>(e.c_str()));
        execvp(o.command[0], o.command.data());
        _exit(127);
    }

    // The first frame.
    bool gone = false;
    while (counts->swaps == 0) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            gone = true;
            break;
        }
        if (nowNs() - startNs > 30'000'000'000LL) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const long long firstNs = counts->firstSwapNs;
    const bool shown = counts->swaps > 0;
    auto finish = [&](int status) {
        if (!gone) {
            if (o.exitAtFirst && exited(pid, 10000)) {
            } else {
                end(pid);
            }
        }
        munmap(mapped, 4096);
        unlink(probePath);
        return status;
    };
    if (!shown) {
        std::fprintf(stderr, "miruteka-measure-run: %s showed no frame\n", o.command[0]);
        return finish(1);
    }
    const double firstMs = (firstNs - startNs) / 1e6;
    if (o.firstFrameOnly || o.exitAtFirst) {
        std::printf("first_frame_ms=%.1f first_frame_cpu_ms=%.1f\n", firstMs, counts->firstSwapCpuNs / 1e6);
        return finish(0);
    }

    // The window, for keys and resizing.
    std::string window;
    if (o.width > 0 || !o.keys.empty()) {
        for (int tries = 0; tries < 100 && window.empty(); ++tries) {
            std::string ids = run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
            window = ids.substr(0, ids.find('\n'));
            if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (window.empty()) {
            std::fprintf(stderr, "miruteka-measure-run: the window of %s was not found\n", o.command[0]);
            return finish(1);
        }
    }
    if (o.width > 0)
        run("xdotool windowsize " + window + " " + std::to_string(o.width) + " " + std::to_string(o.height));
    for (const auto& [ms, key] : o.keys) {
        sleepUntil(firstNs + ms * 1'000'000LL);
        run("xdotool windowfocus " + window + " keydown " + key + " sleep 0.12 keyup " + key);
    }

    sleepUntil(firstNs + o.fromMs * 1'000'000LL);
    long long user0 = 0, system0 = 0, user1 = 0, system1 = 0;
    const long long t0 = nowNs();
    const unsigned long long swaps0 = counts->swaps;
    const bool ok0 = cpuTicks(pid, user0, system0);
    sleepUntil(t0 + static_cast<long long>(o.seconds * 1e9));
    const bool ok1 = cpuTicks(pid, user1, system1);
    const unsigned long long swaps1 = counts->swaps;
    const double seconds = (nowNs() - t0) / 1e9;
    if (!ok0 || !ok1) {
        std::fprintf(stderr, "miruteka-measure-run: %s ended while being measured\n", o.command[0]);
        return finish(1);
    }
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double cpu = 100.0 * ((user1 - user0) + (system1 - system0)) / tick / seconds;
    const double kernel = 100.0 * (system1 - system0) / tick / seconds;
    std::printf("first_frame_ms=%.1f cpu_percent=%.1f kernel_percent=%.1f fps=%.1f\n", firstMs, cpu, kernel,
                (swaps1 - swaps0) / seconds);
    return finish(0);
}
