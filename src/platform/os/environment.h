// Setting a variable of the process's environment, for the libraries that
// read their settings from there (SDL's choice of drivers). The same header
// for every system; each provides it in its own folder
// (os/posix/environment.cpp).
#pragma once

namespace kit {

// Sets `name` to `value` (UTF-8) for this process and what it starts.
void setEnvironmentVariable(const char* name, const char* value);

} // namespace kit
