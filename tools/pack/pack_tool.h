// miruteka-pack: creates, lists, extracts and verifies "pack" archives.
#pragma once

#include "archive_reader.h"
#include "archive_writer.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace archive {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFault = 1; // a fault in an archive, a file not read or written, an entry refused
inline constexpr int kExitUsage = 2; // wrong command line

// Runs the tool on its arguments (without the program name).
int runPackTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// Reads a folder on disk into a tree for writeArchive: regular files and
// folders, sorted by name; other kinds (links, devices) are skipped with a
// warning. `excludes` are paths relative to the folder, any letter case.
// False with `error` set when a file cannot be read or a name cannot be
// stored so that it is found again.
bool readFolderTree(const std::string& folder, const std::vector<std::string>& excludes, PackNode& root,
                    std::ostream& warnings, std::string& error);

// One entry met while walking an archive's tree.
struct ArchiveItem {
    std::string path;          // original names joined with '/'
    std::string innerPath;     // the same joined with '\', as findEntry takes it
    std::string name;          // the original name
    FileEntry entry;
    int depth = 0;             // 0 for the root's entries
};

// Each folder walked: its record's offset in the directory table and its entries.
using FolderVisit = std::function<void(std::uint32_t directoryOffset, const std::vector<FileEntry>& entries)>;

// Walks every entry, parents before children, each folder once; damaged
// folders, names, folder loops, folders sharing entries and folders deeper
// than 255 levels are added to `faults` and not followed. The work grows
// with the size of the table, never with its square.
void walkArchive(ArchiveReader& reader, const std::function<void(const ArchiveItem&)>& visit,
                 std::vector<std::string>& faults, const FolderVisit& folderVisit = {});

// A name that extraction would write only inside its folder.
bool isSafeExtractName(std::string_view name);

} // namespace archive
