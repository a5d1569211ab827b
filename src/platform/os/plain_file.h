// Files written and read in the plain way, and only when they are regular
// files: a FIFO, a device or a folder of the name can neither hang nor feed
// the program (the recordings, the replay scripts). The same header for
// every system; each provides it in its own folder (os/posix/plain_file.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kit {

// A file written from its start on, each write appended whole at its end,
// so that what was written stays whole if the program is killed.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Creates (0644 less the umask's bits) or empties the regular file at
    // `path`; false with `why` set when it cannot ("a folder", "not a regular
    // file", or what the system says).
    bool open(const std::string& path, std::string& why);
    // Writes all the bytes; false when they cannot all be written (a full disk).
    bool write(const void* data, std::size_t size);
    void close();
    bool isOpen() const { return handle_ >= 0; }

private:
    std::intptr_t handle_ = -1; // the system's handle of the open file
};

// Reads the whole of a regular file (no FIFO, device or folder: why is then
// "a folder" or "not a regular file") of at most `limit` bytes; false with
// `why` set when it cannot.
bool readRegularFile(const std::string& path, std::string& bytes, std::string& why,
                     std::size_t limit = std::size_t{1} << 30);

} // namespace kit
