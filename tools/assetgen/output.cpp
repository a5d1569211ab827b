/*
 * Maps game paths to files below one root folder; text goes through the byte overload, so both
 * kinds share its error check and count.
 */
#include "output.h"

#include <fstream>
#include <stdexcept>

namespace assetgen {

Output::Output(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path Output::map(const std::string& gamePath) const {
    std::filesystem::path p = root_;
    std::string part;
    // Empty parts are skipped, so "\a\\b/" gives root/a/b and an empty path gives the root itself.
    for (char c : gamePath) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) p /= part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) p /= part;
    return p;
}

void Output::write(const std::string& gamePath, const Bytes& bytes) {
    const std::filesystem::path file = map(gamePath);
    std::filesystem::create_directories(file.parent_path());
    // Write beside the target and rename, so a reader never sees half a file.
    std::filesystem::path temp = file;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a late write error shows in the test below, before the
        // rename can replace a good file.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, file);
    ++filesWritten_;
}

void Output::write(const std::string& gamePath, const std::string& text) {
    write(gamePath, Bytes(text.begin(), text.end()));
}

void Output::makeFolder(const std::string& gamePath) {
    std::filesystem::create_directories(map(gamePath));
}

} // namespace assetgen
