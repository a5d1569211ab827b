// How the C library keeps memory that the program frees. The same header for
// every system; each provides it in its own folder (os/linux/memory_tuning.cpp).
#pragma once

namespace kit {

// Keeps freed memory with the process instead of returning it to the system
// each time, only to fault it in again: the software renderer takes and
// gives back large blocks every frame, and a start decodes and uploads large
// pictures (glibc: trimmed only past 64 MiB, blocks up to 32 MiB from the
// heap rather than from mappings of their own).
void keepFreedMemory();

} // namespace kit
