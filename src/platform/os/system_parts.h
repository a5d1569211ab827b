// What the parts of the OS services written once for every system
// (disk_files.cpp, instance_lock.cpp, file_replace.cpp, file_read.cpp in
// this folder) ask of the system: its own calls, each system's in its own
// folder (os/posix/, os/windows/, in the file of the same service).
// Inside the OS layer only.
#pragma once

#include "file_read.h"
#include "instance_lock.h"
#include "link_walk.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace archive::host {

// The characters that part a host path's folders: "/" on POSIX, "/\" on
// Windows.
const char* separators();
// Where a walk along the host path `path` starts: `base` for a relative
// path; else the root (on Windows the drive's root) that `path` names,
// which is then taken off `path`.
std::string walkStart(const std::string& base, std::string_view& path);
// Whether something (anything) is at the host path.
bool exists(const std::string& path);
// Whether a host path is relative (to the working directory).
bool isRelative(const std::string& path);
// The names in a folder ("" for the working directory), in any order; none
// when it cannot be read.
std::vector<std::string> folderNames(const std::string& folder);
// The lookup form of a host directory: '\' separators, the root as drive
// "C:" (on Windows its own drive).
std::string lookupFormOf(const std::string& hostDirectory);
// The drive a lookup-form path begins with when it is one of this system's
// disk ("C:", the root, on POSIX; the path's own drive letter on Windows),
// else "" (another drive, a network path).
std::string lookupDrive(std::string_view lookupPath);
// The host path of a drive's root: "/" on POSIX, "D:/" on Windows.
std::string driveRoot(const std::string& drive);
// An open file's size; -1 when it cannot be told.
long long fileSize(std::FILE* file);
// Moves an open file's read position to `offset`; false when it cannot.
bool seek(std::FILE* file, std::uint64_t offset);

} // namespace archive::host

namespace kit::host {

// One folder's try at the lock file `name` (InstanceLock::take): Held with
// the descriptor in `fd`; Busy when another holder has it; Nowhere with
// `why` when the folder cannot hold it. `path` is the lock file's path once
// it was reached (the lock then names it), else left empty.
InstanceLock::Outcome lockIn(const std::string& folder, const std::string& name, int& fd, std::string& path,
                             std::string& why);
// Lets go of a lock taken by lockIn.
void unlock(int fd);

// What a write is refused with when a path has too many links in a row.
std::string tooManyLinks();
// A file path's folder ("." for a bare name) and its name.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

} // namespace kit::host

namespace kit {

// Written once for the systems' own parts (file_replace.cpp): the start of a
// write's choice of its target, a named path whose links are followed as far
// as they may be (links of this user's or the system's). False with `why`
// set when the write may not go there.
bool followLinksToTarget(const char* path, archive::LinkWalk& walk, std::string& why);

} // namespace kit

namespace kit::host {

// readFileStart's file: opened for reading if it is a regular file, as a
// handle; -1 when it cannot be, with `failure` Missing (nothing of that
// name) or Failed (`why` set).
std::intptr_t openFileStart(const char* path, FileReadResult& failure, std::string& why);
// Up to `size` bytes: how many, 0 at the end, -1 with `why` set.
long long readSome(std::intptr_t file, void* data, std::size_t size, std::string& why);
void closeFile(std::intptr_t file);

} // namespace kit::host
