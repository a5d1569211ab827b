// Work that must not hold up the thread the game runs on (decoding ahead)
// runs on threads of lower priority. The same header for every system; each
// provides it in its own folder (os/linux/thread_priority.cpp).
#pragma once

namespace kit {

// Lowers the calling thread's scheduling priority (a nice of 10 on POSIX).
void lowerThisThreadsPriority();

} // namespace kit
