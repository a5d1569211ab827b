// Where the generator writes: a game folder, with the game's '\' asset paths
// mapped onto '/' sub-folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

using Bytes = std::vector<std::uint8_t>;

class Output {
public:
    explicit Output(std::filesystem::path root);

    // Writes one file; gamePath uses the game's separator ("image\title\han.png").
    // Parent folders are made as needed. Throws std::runtime_error on failure.
    void write(const std::string& gamePath, const Bytes& bytes);
    void write(const std::string& gamePath, const std::string& text);
    // Makes an (empty) folder such as "dat".
    void makeFolder(const std::string& gamePath);

    const std::filesystem::path& root() const { return root_; }
    int filesWritten() const { return filesWritten_; }

private:
    std::filesystem::path map(const std::string& gamePath) const;

    std::filesystem::path root_;
    int filesWritten_ = 0;
};

} // namespace assetgen
