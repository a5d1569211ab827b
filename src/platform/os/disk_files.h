// The asset lookup's side on the disk of this system (lookup.h's FileSystem):
// opening archive and loose files, matching names without regard to case,
// and which archives are trusted. The same header for every system; each
// provides it in its own folder (os/posix/disk_files.cpp).
#pragma once

#include "archive_reader.h"
#include "lookup.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace archive {

// Opens an archive file; none when it cannot be opened or is not a valid archive.
std::unique_ptr<ArchiveReader> openArchive(const std::string& path);
// The same over a file already open for reading, which it takes over (and
// closes when it is no archive).
std::unique_ptr<ArchiveReader> openArchiveFile(std::FILE* file);

// Opens a host file read-only if it is a regular file: a FIFO or device of an
// asset's name must not hang or feed the game. Null on failure (errno set).
// Without followLinks a link at the name itself is not opened (ELOOP).
std::FILE* openRegularFile(const std::string& hostPath, bool followLinks = true);

// The names in folders, each folder read at most once until cleared: the
// lookup asks for the same few folders for every asset it opens.
class FolderListings {
public:
    // The name in `folder` that equals `name` but for ASCII case (the name
    // itself first, else the first in byte order); none when there is none
    // or the folder cannot be read.
    std::optional<std::string> matchIgnoringCase(const std::string& folder, std::string_view name);
    bool has(const std::string& folder) const { return folders_.count(folder) != 0; }
    void clear() { folders_.clear(); }

private:
    std::unordered_map<std::string, std::vector<std::string>> folders_; // sorted names; empty when unreadable
};

// The real disk, through this system's calls. Archive names are matched without regard to case; a loose
// path takes '\' as '/' and is opened as given when that exists, otherwise its
// components are matched without regard to case one by one. An archive file
// is used only if it belongs to this user or to root and neither group nor
// others may write it.
class DiskFileSystem final : public FileSystem {
public:
    // `directory` stands in for the process's working directory when given.
    explicit DiskFileSystem(std::string directory = {});
    std::string workingDirectory() override;
    std::unique_ptr<ArchiveReader> openArchive(const std::string& candidate) override;
    std::FILE* openLoose(const char* path) override;
    void forgetFolders() override { listings_.clear(); }

    // The host path that a lookup-form path stands for, its components matched
    // without regard to case; none when some component does not exist.
    std::optional<std::string> hostPathOf(const std::string& lookupPath);

private:
    std::string hostWorkingDirectory();
    std::string directory_;
    std::string lookupDirectory_; // the working directory read at the start of the lookup in hand
    FolderListings listings_;
    std::set<std::string> untrustedTold_; // archives passed over, told once each
};

// The path with its components matched without regard to ASCII case, from
// `base` for a relative path; none when some component does not exist. A
// component that exists as written is taken as it is; the others are looked
// for in their folder's names. With `listings`, a folder read once answers
// from its names from then on.
std::optional<std::string> matchPathIgnoringCase(const std::string& base, std::string_view path,
                                                 FolderListings* listings = nullptr);

} // namespace archive
