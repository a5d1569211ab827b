// Files written and read in the plain way, and only when they are regular
// files: a FIFO, a device or a folder of the name can neither hang nor feed
// the program (the recordings, the replay scripts). The same header for
// every system; each provides it in its own folder (os/posix/plain_file.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// A file written from its start on, each write appended whole at its end,
// so that what was written stays whole if the program is killed.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Makes the file at `path` with `head` as its first bytes, in that
    // file's place only once `head` is written (createFileInPlace: a link of
    // another user's, a folder, a FIFO or a device is refused, and the file
    // there is left as it was); false with `why` set when it cannot.
    bool create(const std::string& path, std::string_view head, std::string& why);
    // Writes all the bytes; false when they cannot all be written (a full
    // disk), with `why`, when given, saying what the system said.
    bool write(const void* data, std::size_t size, std::string* why = nullptr);
    void close();
    bool isOpen() const { return handle_ >= 0; }

private:
    std::intptr_t handle_ = -1; // the system's handle of the open file
};

// A regular file read from its start, a piece at a time.
class ReadFile {
public:
    ReadFile() = default;
    ~ReadFile() { close(); }
    ReadFile(ReadFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    ReadFile& operator=(ReadFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = -1;
        }
        return *this;
    }

    // Opens the regular file at `path`; false with `why` set when it cannot
    // ("a folder", "not a regular file", or what the system says).
    bool open(const std::string& path, std::string& why);
    // Up to `size` bytes into `data`: how many, 0 at the end, -1 with `why`
    // set when the file cannot be read on.
    long long read(void* data, std::size_t size, std::string& why);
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
// The first `count` bytes of a regular file as readRegularFile takes it
// (fewer when it is shorter).
bool readRegularFileStart(const std::string& path, std::size_t count, std::string& bytes, std::string& why);

} // namespace kit
