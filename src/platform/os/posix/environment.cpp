/*
 * Sets a variable in this process's environment, replacing any existing value.
 */
#include "environment.h"

#include <cstdlib>

namespace kit {

void setEnvironmentVariable(const char* name, const char* value) { ::setenv(name, value, 1); }

} // namespace kit
