/*
 * Drops the calling thread one step below normal priority; other threads keep theirs.
 */
#include "thread_priority.h"

#include <windows.h>

namespace kit {

void lowerThisThreadsPriority() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

} // namespace kit
