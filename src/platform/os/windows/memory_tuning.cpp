#include "memory_tuning.h"

namespace kit {

// The C runtime's heap keeps what it is given back and reuses it; nothing
// to set.
void keepFreedMemory() {}

} // namespace kit
