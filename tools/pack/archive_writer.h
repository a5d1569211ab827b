// Building archive files: a tree of folders and files in memory becomes the
// bytes of one scrambled archive.
#pragma once

#include "archive_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace archive {

struct PackNode {
    std::string name;       // stored as it is, up to the first separator
    bool directory = false;
    std::uint32_t attributes = 0; // 0: kArchiveAttribute for files, kDirectoryAttribute for folders
    std::uint64_t creationTime = 0;   // Windows FILETIME
    std::uint64_t lastAccessTime = 0; // Windows FILETIME
    std::uint64_t lastWriteTime = 0;  // Windows FILETIME
    std::vector<std::uint8_t> contents; // files
    std::vector<PackNode> children;     // folders, in the order they are stored
};

struct WriterOptions {
    std::uint16_t version = 2;  // 0..3; entries are packed only from version 2 on
    bool packFiles = true;      // pack each file whose packed stream is smaller
    bool fallbackKey = false;   // scramble with the fallback key instead of the default one
};

struct WriterStats {
    std::size_t files = 0;
    std::size_t folders = 0;      // below the root
    std::size_t packedFiles = 0;
    std::uint64_t contentBytes = 0; // the files' sizes added up
    std::uint64_t storedBytes = 0;  // what the data area holds for them
};

// The archive's bytes; empty with `error` set when the tree cannot be stored
// (a name holding a separator, an archive past 4 GiB, a bad version).
std::vector<std::uint8_t> writeArchive(const PackNode& root, const WriterOptions& options, std::string& error,
                                       WriterStats* stats = nullptr);

// Unix time (seconds and nanoseconds) as a Windows FILETIME and back.
std::uint64_t fileTimeFromUnix(std::int64_t seconds, long nanoseconds);
std::int64_t unixSecondsFromFileTime(std::uint64_t fileTime);

} // namespace archive
