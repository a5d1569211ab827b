/*
 * Sets two malloc thresholds, which also ends glibc's own adjusting of them.
 */
#include "memory_tuning.h"

#include <malloc.h>

namespace kit {

void keepFreedMemory() {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

} // namespace kit
