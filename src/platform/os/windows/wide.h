// What the Windows files of the seam share: paths are UTF-8 inside the
// program and wide (UTF-16) at the system's calls; errors as text.
#pragma once

#include <string>
#include <string_view>

namespace kit::windows {

// UTF-8 to UTF-16 and back; "" for text that is not valid in its encoding.
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

// A path as the system's calls take it: '/' as '\', and the long-path prefix
// ("\\?\") on an absolute path past the old 260-character limit.
std::wstring systemPath(std::string_view utf8Path);
// A path the system gave, in the program's form: UTF-8 with '/' separators.
std::string programPath(std::wstring_view systemPath);

// The system's message for an error code (GetLastError()), one line.
std::string errorText(unsigned long code);
// The same for the last error.
std::string lastErrorText();

} // namespace kit::windows
