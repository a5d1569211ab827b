#include "environment.h"

#include "wide.h"

#include <cstdlib>
#include <windows.h>

namespace kit {

// Both the system's copy (what GetEnvironmentVariable reads) and the C
// runtime's (getenv).
void setEnvironmentVariable(const char* name, const char* value) {
    const std::wstring wideName = windows::wide(name), wideValue = windows::wide(value);
    ::SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
    ::_wputenv_s(wideName.c_str(), wideValue.c_str());
}

} // namespace kit
