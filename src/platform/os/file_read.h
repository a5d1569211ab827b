// Reading the start of a file that another program may have put in place of
// ours: it is opened without blocking and read only if it is a regular file,
// so that a FIFO, a device or a folder of that name can neither hang nor
// feed the game.
#pragma once

#include <cstddef>
#include <string>

namespace kit {

enum class FileReadResult {
    Read,    // bytesRead bytes from the file's start are in the buffer
    Missing, // there is no file of that name
    Failed,  // there is something, but it cannot be read: `why` says what
};

// Reads up to `size` bytes from the start of the file at `path`.
FileReadResult readFileStart(const char* path, void* buffer, std::size_t size, std::size_t& bytesRead,
                             std::string& why);

} // namespace kit
