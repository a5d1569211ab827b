// What the POSIX files of the seam share: whether a folder is the user's own.
#pragma once

#include <sys/stat.h>

namespace kit {

// Whether a folder as it was opened is private to this user: a folder that
// belongs to the effective user, which neither its group nor others may
// write (they may read or enter it).
bool isPrivateFolder(const struct stat& info);

} // namespace kit
