/*
 * Works out where the program lies and where its data, cache and lock files go, and makes the
 * folders on the way to a file. The functions ending in Of take the environment's values as
 * parameters; their namesakes without it pass in getenv results and homeFolder. Data, cache and
 * state folders go through baseFolderOf, whose empty result means no usable folder.
 */
#include "user_paths.h"

#include "private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

std::string programFolder() {
    std::vector<char> buffer(4096);
    while (true) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink cuts a long target short without an error, so a completely filled buffer may
        // hold only part of the path. Only a shorter result is accepted; otherwise the buffer
        // doubles, from 4096 to 8192 and so on.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(n));
            // A program whose file was replaced while it runs reads "... (deleted)":
            // then its folder is not to be trusted to hold its data.
            if (path.empty() || path[0] != '/' || path.ends_with(" (deleted)")) return {};
            const std::size_t slash = path.rfind('/');
            // "/opt/game/run" gives "/opt/game"; "/run" gives "/", where substr would give an
            // empty string.
            return slash == 0 ? "/" : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

const char* userFolderName() { return "miruteka"; }

bool holdsGameAssets(const std::string& folder) {
    if (folder.empty()) return false;
    struct stat info {};
    if (::stat((folder + "/image").c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    return ::stat((folder + "/image.pack").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// An XDG base folder: the variable's value when it is an absolute path, else
// the folder under home.
std::string baseFolderOf(const char* variable, const char* home, const char* underHome) {
    // A relative or empty value counts as unset, so the result never depends on the working
    // directory.
    if (variable && variable[0] == '/') return variable;
    if (home && home[0] == '/') return std::string(home) + underHome;
    return {};
}

// $HOME, else the home folder of the password database.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // The call can return 0 with found still null, when the user has no entry. pw_dir points into
    // buffer, so it is copied into the returned string.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

} // namespace

std::string userDataFolderOf(const char* xdgDataHome, const char* home) {
    return baseFolderOf(xdgDataHome, home, "/.local/share");
}

std::string userDataFolder() { return userDataFolderOf(std::getenv("XDG_DATA_HOME"), homeFolder().c_str()); }

std::string userCacheFolderOf(const char* xdgCacheHome, const char* home) {
    return baseFolderOf(xdgCacheHome, home, "/.cache");
}

std::string userCacheFolder() { return userCacheFolderOf(std::getenv("XDG_CACHE_HOME"), homeFolder().c_str()); }

bool isPrivateFolder(const struct stat& info) {
    // Mode 0755 passes; 0775 fails on the group's write bit.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> lockFoldersOf(const char* xdgRuntimeDir, const char* xdgStateHome, const char* xdgDataHome,
                                       const char* home) {
    std::vector<std::string> folders;
    struct stat info {};
    if (xdgRuntimeDir && xdgRuntimeDir[0] == '/' && ::lstat(xdgRuntimeDir, &info) == 0 && isPrivateFolder(info))
        folders.push_back(std::string(xdgRuntimeDir) + "/" + userFolderName());
    for (const std::string& base :
         {baseFolderOf(xdgStateHome, home, "/.local/state"), baseFolderOf(xdgDataHome, home, "/.local/share")})
        if (!base.empty()) folders.push_back(base + "/" + userFolderName());
    return folders;
}

std::vector<std::string> lockFolders() {
    return lockFoldersOf(std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_STATE_HOME"), std::getenv("XDG_DATA_HOME"),
                         homeFolder().c_str());
}

bool makeFoldersFor(const std::string& filePath) {
    const std::size_t slash = filePath.rfind('/');
    if (slash == std::string::npos || slash == 0) return true; // the working folder or the root
    const std::string folder = filePath.substr(0, slash);
    // Parents come first: for "/a/b/save" this makes "/a", then "/a/b". The search starts at 1 to
    // pass over the root's slash; in the last round `at` is npos and substr yields the whole
    // folder.
    for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string step = folder.substr(0, at);
        if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    // mkdir also reports EEXIST when a plain file has the name, so the last step is checked to be
    // a folder.
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace kit
