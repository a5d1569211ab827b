/*
 * Sets the calling thread's nice value to 10; Linux applies it per thread id.
 */
#include "thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace kit {

void lowerThisThreadsPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10); }

} // namespace kit
