#include "program_start.h"

#include "user_paths.h"
#include "wide.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

namespace kit {

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wideArgs = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wideArgs) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(windows::utf8(wideArgs[i]));
    ::LocalFree(wideArgs);
    return args;
}

namespace {

constexpr long long kLogLimit = 256 * 1024;

// Whether the standard handle leads somewhere: a console, a file or a pipe
// the program was started with.
bool connected(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Points stdout (when `out`) and stderr (when `err`) at the file, unbuffered,
// so that each message is there as soon as it is written.
void pointStreamsAt(HANDLE file, int mode, bool out, bool err) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | mode);
    if (fd < 0) {
        ::CloseHandle(file);
        return;
    }
    for (const int target : {out ? 1 : -1, err ? 2 : -1}) {
        if (target < 0 || ::_dup2(fd, target) != 0) continue;
        FILE* stream = target == 1 ? stdout : stderr;
#ifndef _UCRT
        // The C library of a program started without standard handles has
        // marked its streams as having no file (-2), and will not reopen
        // them: they are given theirs.
        if (::_fileno(stream) < 0) stream->_file = target;
#endif
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    ::_close(fd);
}

} // namespace

void routeProgramMessages(const std::string& logFile) {
    const bool out = connected(STD_OUTPUT_HANDLE), err = connected(STD_ERROR_HANDLE);
    if (out && err) return; // the program was started with both where they should go
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console =
            ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) pointStreamsAt(console, _O_TEXT, !out, !err);
        return;
    }
    if (logFile.empty() || !makeFoldersFor(logFile)) return;
    const std::wstring log = windows::systemPath(logFile);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &data) &&
        ((static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) > kLogLimit)
        ::MoveFileExW(log.c_str(), windows::systemPath(logFile + ".old").c_str(), MOVEFILE_REPLACE_EXISTING);
    const HANDLE file =
        ::CreateFileW(log.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) pointStreamsAt(file, _O_APPEND | _O_BINARY, !out, !err);
}

} // namespace kit
