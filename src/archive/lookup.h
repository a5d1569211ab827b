// Serving asset paths from archives: for each path, archives named after the
// directories on it ("<dir>.pack") are tried from the outermost inwards; the
// first that opens serves the file, otherwise the loose file is read.
//
// The lookup works on paths in the game's own form: a drive, '\' separators,
// ASCII letters upper-cased ("C:\GAME\IMAGE\TITLE\HAN.PNG"). Where those paths
// meet the disk is a FileSystem, so the lookup can be run against a made-up
// working directory and disk. On this system the file-system root stands
// where a drive would, and is called "C:".
#pragma once

#include "archive_reader.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

inline constexpr int kMaxArchives = 512;        // ArchiveTable slots
inline constexpr int kMaxAssetFiles = 512;      // AssetFile slots
inline constexpr std::size_t kMaxFullPath = 255; // longest normalised path
inline constexpr std::size_t kMaxExtension = 63; // longest archive extension
inline constexpr const char* kDefaultExtension = "DXA";
inline constexpr const char* kRootDrive = "C:"; // the drive the root of this file system plays

// The normalised absolute form of a path: '\' separators, no "." or ".."
// components, ASCII letters upper case (not the second byte of a Shift-JIS
// character). None when it would be longer than kMaxFullPath.
std::optional<std::string> buildFullPath(std::string_view path, std::string_view workingDirectory);

// Where the lookup meets the disk.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The working directory in the lookup's form, e.g. "C:\GAME".
    virtual std::string workingDirectory() = 0;
    // Opens the candidate archive the lookup built (e.g. "C:\GAME\IMAGE.pack");
    // none when it is absent or not a valid archive.
    virtual std::unique_ptr<ArchiveReader> openArchive(const std::string& candidate) = 0;
    // Opens a loose file by the path exactly as the caller gave it.
    virtual std::FILE* openLoose(const char* path) = 0;
    // Forgets what it remembered of the disk (the lookup shuts down).
    virtual void forgetFolders() {}
};

// The lookup form's spelling, for the disk's side of the lookup
// (disk_files.h): the text with its ASCII lower-case letters made upper case,
// Shift-JIS characters copied unchanged; and the components of a path ('\'
// or '/' separated, Shift-JIS aware), empty components dropped.
void appendUpper(std::string& out, std::string_view text);
std::vector<std::string_view> components(std::string_view path);

struct ArchiveMatch {
    int slot = -1;         // ArchiveTable slot, its refCount already raised
    std::string innerPath; // the path inside that archive
};

// The archive table, the last-archive cache and the open asset files.
class AssetFileTable {
public:
    explicit AssetFileTable(std::unique_ptr<FileSystem> fileSystem);
    ~AssetFileTable();
    AssetFileTable(const AssetFileTable&) = delete;
    AssetFileTable& operator=(const AssetFileTable&) = delete;

    int setArchiveExtension(const char* extension);
    std::string archiveExtension() const; // the one in force ("DXA" when none is set)

    std::optional<ArchiveMatch> findArchiveForPath(const std::string& fullPath);
    int acquireArchive(const std::string& archivePath, int hint); // slot, or -1
    void releaseArchive(int slot);

    int openAssetFile(const char* path); // handle, or 0
    const std::string& lastOpenFailure() const { return lastOpenFailure_; } // why the last failed open failed
    std::size_t readAssetFile(int file, void* buffer, std::size_t bytes);
    int seekAssetFile(int file, long offset, int origin);
    long tellAssetFile(int file);
    int assetFileAtEnd(int file);
    int closeAssetFile(int file);

    // Closes every file and archive and forgets the cache (platform shutdown).
    void closeAll();

    // For inspection.
    int openArchiveCount() const;
    int archiveRefCount(int slot) const;                // -1 for a free slot
    const std::string* archivePathOf(int slot) const;   // null for a free slot
    int openFileCount() const;

private:
    struct ArchiveSlot {
        std::string path;
        int refCount = 0;
        std::unique_ptr<ArchiveReader> reader;
    };
    struct FileSlot {
        std::FILE* loose = nullptr;
        std::unique_ptr<EntryStream> entry;
        int archiveSlot = -1;
        bool open() const { return loose || entry; }
    };

    FileSlot* fileOf(int file);

    std::unique_ptr<FileSystem> fileSystem_;
    std::string extension_;
    std::vector<ArchiveSlot> archives_;
    std::vector<FileSlot> files_;
    std::string lastArchivePrefix_;
    std::string lastArchivePath_;
    int lastArchiveIndex_ = -1;
    std::string lastOpenFailure_;
};

} // namespace archive
