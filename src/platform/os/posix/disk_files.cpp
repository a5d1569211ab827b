#include "disk_files.h"

#include "link_walk.h"
#include "system_parts.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

// ---- this system's calls for the shared part (system_parts.h) ----------------------

namespace host {

const char* separators() { return "/"; }

std::string walkStart(const std::string& base, std::string_view& path) {
    return !path.empty() && path[0] == '/' ? "/" : base;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isRelative(const std::string& path) { return path.empty() || path[0] != '/'; }

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (const dirent* item = ::readdir(dir)) names.emplace_back(item->d_name);
    ::closedir(dir);
    return names;
}

std::string lookupFormOf(const std::string& hostDirectory) {
    std::string form = kRootDrive;
    for (char c : hostDirectory) form += c == '/' ? '\\' : c;
    return form;
}

std::string lookupDrive(std::string_view lookupPath) {
    const std::string_view drive = kRootDrive;
    return lookupPath.substr(0, drive.size()) == drive ? std::string(drive) : std::string();
}

std::string driveRoot(const std::string&) { return "/"; }

long long fileSize(std::FILE* file) {
    struct stat info {};
    return ::fstat(::fileno(file), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool seek(std::FILE* file, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
           fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

} // namespace host

// ---- this system's files --------------------------------------------------------------

std::FILE* openRegularFile(const std::string& hostPath, bool followLinks) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

std::string DiskFileSystem::hostWorkingDirectory() {
    if (!directory_.empty()) return directory_;
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::unique_ptr<ArchiveReader> DiskFileSystem::openArchive(const std::string& candidate) {
    auto host = hostPathOf(candidate);
    if (!host) return nullptr;
    // An archive serves every asset below its folder, so it is used only when
    // no other user could have put it there or changed it: each link on the
    // way to it belongs to this user or to root, and so does the file, which
    // neither group nor others may write. Any other is passed over as if it
    // were absent (told once on stderr).
    auto passOver = [&](const char* why) -> std::unique_ptr<ArchiveReader> {
        if (untrustedTold_.insert(*host).second)
            std::fprintf(stderr, "miruteka: not using the archive %s: %s\n", host->c_str(), why);
        return nullptr;
    };
    const LinkWalk walk = followOwnLinks(*host);
    if (walk.result == LinkWalk::ForeignLink) return passOver("it is a link that belongs to another user");
    if (walk.result != LinkWalk::Reached || !walk.exists) return nullptr;
    // Opened without following a link that was put in place since.
    std::FILE* file = openRegularFile(walk.path, false);
    if (!file) return nullptr;
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0) {
        std::fclose(file);
        return nullptr;
    }
    const bool ownOrRoot = info.st_uid == ::geteuid() || info.st_uid == 0;
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (!ownOrRoot || othersWrite) {
        std::fclose(file);
        return passOver(ownOrRoot ? "group or others may write it" : "it belongs to another user");
    }
    return openArchiveFile(file);
}

} // namespace archive
