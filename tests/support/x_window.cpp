/*
 * Finds the game's window on an X display, watches the started process and reads the window's
 * picture, through xdotool and xwd run in a shell. Window ids travel as text: gameWindows yields
 * them, findWindow polls for the first, capture turns one into pixels and waitForTitleBanner
 * repeats that until the pixels look like the title. Nothing here throws on a failed command: it
 * shows as empty output, an empty id or a 0 by 0 picture, which callers must check.
 */
#include "x_window.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

namespace xwindow {

namespace {

const char* const kCaption = "ミルテカ　バージョン：１．４";

// The first byte is widened before its shift, so a value of 0x80 or more does not land in the sign
// bit of an int.
std::uint32_t bigEndian(const unsigned char* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

} // namespace

bool onPrivateDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* ours = std::getenv("MIRUTEKA_PRIVATE_DISPLAY");
    // An empty DISPLAY is refused even if both variables are empty and so equal.
    return display && ours && *display && std::string(display) == ours;
}

std::string run(const std::string& command, int seconds) {
    std::string out;
    if (std::FILE* pipe = popen(("timeout " + std::to_string(seconds) + " " + command).c_str(), "r")) {
        char buffer[4096];
        // Appending by length keeps zero bytes, which the binary dump read by capture contains.
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::vector<std::string> gameWindows() {
    std::vector<std::string> found;
    std::string ids = run("xdotool search --onlyvisible --name . 2>/dev/null");
    for (std::size_t at = 0, end; (end = ids.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string id = ids.substr(at, end - at);
        // xdotool ends the name with a newline, so the caption is compared with one added.
        if (run("xdotool getwindowname " + id) == std::string(kCaption) + "\n") found.push_back(id);
    }
    return found;
}

std::string findWindow() {
    for (int i = 0; i < 100; ++i) {
        std::vector<std::string> windows = gameWindows();
        if (!windows.empty()) return windows.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

int waitExit(pid_t pid, int milliseconds) {
    // A pid that is not a child of this process also runs out the time and gives -1000.
    for (int waited = 0; waited < milliseconds; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -999;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1000;
}

GameProcess::~GameProcess() {
    // Zero means still running; a child that has already ended is reaped by this very call.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int GameProcess::waitExit(int milliseconds) {
    const int status = xwindow::waitExit(pid_, milliseconds);
    // Once reaped, the number may belong to another process, so the destructor must not signal it.
    // After -1000 the pid stays, and the destructor still kills the child.
    if (status != -1000) pid_ = -1;
    return status;
}

int GameProcess::end() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return waitExit(5000);
}

Picture capture(const std::string& window) {
    std::string dump = run("xwd -silent -id " + window);
    Picture picture;
    if (dump.size() < 100) return picture;
    auto* d = reinterpret_cast<const unsigned char*>(dump.data());
    std::uint32_t headerSize = bigEndian(d), width = bigEndian(d + 16), height = bigEndian(d + 20);
    std::uint32_t bitsPerPixel = bigEndian(d + 44), bytesPerLine = bigEndian(d + 48), colours = bigEndian(d + 76);
    std::uint32_t byteOrder = bigEndian(d + 28);
    // Pixels follow the header and a colour table of 12 bytes an entry.
    std::size_t start = headerSize + 12u * colours;
    if (bitsPerPixel != 32 || start + std::size_t(bytesPerLine) * height > dump.size()) return picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows are stepped by bytesPerLine, not width * 4, as they may be padded.
            const unsigned char* p = d + start + y * bytesPerLine + x * 4;
            // Least significant byte first, 33 22 11 00 reads as 0x112233.
            std::uint32_t v = byteOrder ? bigEndian(p) : std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
            picture.pixels.push_back(v & 0xFFFFFF);
        }
    return picture;
}

bool showsTheTitleBanner(const Picture& picture, std::string& why) {
    const int area = picture.width * picture.height;
    int white = 0, other = 0;
    for (std::uint32_t p : picture.pixels) (p == 0xFFFFFF ? white : other)++;
    why = std::to_string(white) + " white and " + std::to_string(other) + " other pixels of " + std::to_string(area);
    // For 640 by 480 that is more than 30720 white and 15360 other pixels; an empty picture fails
    // on its area.
    return area > 0 && white > area / 10 && other > area / 20;
}

Picture waitForTitleBanner(const std::string& window, int milliseconds) {
    Picture picture;
    std::string why;
    // Even a time of 0 takes one picture. The time capture itself needs is not counted, so the
    // real wait is longer.
    for (int waited = 0; waited <= milliseconds; waited += 100) {
        picture = capture(window);
        if (showsTheTitleBanner(picture, why)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return picture;
}

} // namespace xwindow
