/*
 * Converts text and paths between the program's UTF-8 and the system's UTF-16, and turns error
 * codes into UTF-8 text. The two path functions build on wide and utf8, so a path that is not
 * valid in its encoding comes out as "" from them too.
 */
#include "wide.h"

#include <windows.h>

namespace kit::windows {

// Asks for the length first, then converts into a string of exactly that size. The input's size is
// passed along, so no terminator is needed or counted.
std::wstring wide(std::string_view utf8Text) {
    if (utf8Text.empty()) return {};
    const int size = static_cast<int>(utf8Text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Text.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Text.data(), size, out.data(), n);
    return out;
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring systemPath(std::string_view utf8Path) {
    std::wstring path = wide(utf8Path);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    // The prefix turns off the system's own handling of '/', so it may go on only after the
    // separators are changed. MAX_PATH counts the terminator: 259 characters still go without it.
    const bool driveAbsolute = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    if (driveAbsolute && path.size() >= MAX_PATH) path.insert(0, L"\\\\?\\");
    return path;
}

std::string programPath(std::wstring_view path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) path.remove_prefix(8);
    else if (path.starts_with(L"\\\\?\\")) path.remove_prefix(4);
    std::string out = utf8(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string errorText(unsigned long code) {
    // The system allocates the message, hence the LocalFree.
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n ? utf8(std::wstring_view(buffer, n)) : std::string();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

// Call it straight after the failure: another system call may replace the code.
std::string lastErrorText() { return errorText(::GetLastError()); }

} // namespace kit::windows
