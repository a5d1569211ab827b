// What the Windows files of the seam share: whose an opened file is.
#pragma once

#include <windows.h>

namespace kit::windows {

// Whether the file or link behind `handle` (opened with READ_CONTROL)
// belongs to this user, to the administrators or to the system: the
// counterpart of "this user or root". False when its owner cannot be read.
bool ownedByUserOrSystem(HANDLE handle);

} // namespace kit::windows
