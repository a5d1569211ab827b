#include "user_paths.h"

#include "wide.h"

#include <cwchar>
#include <shlobj.h>
#include <windows.h>

namespace kit {

namespace {

DWORD attributesOf(const std::string& path) { return ::GetFileAttributesW(windows::systemPath(path).c_str()); }

bool isAbsolute(const char* path) {
    if (!path) return false;
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool network = (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
    return drive || network;
}

// A known folder of the user's ("" when the system has none).
std::string knownFolder(REFKNOWNFOLDERID id) {
    PWSTR folder = nullptr;
    std::string path;
    if (::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &folder) == S_OK) path = windows::programPath(folder);
    ::CoTaskMemFree(folder);
    return path;
}

// A folder the system names, else the one under the user's profile.
std::string folderOf(const char* given, const char* home, const char* underHome) {
    if (isAbsolute(given)) return windows::programPath(windows::wide(given));
    if (isAbsolute(home)) return windows::programPath(windows::wide(home)) + underHome;
    return {};
}

} // namespace

std::string programFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const std::string path = windows::programPath(buffer);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 2 && path[1] == ':' ? path.substr(0, 3) : path.substr(0, slash);
}

const char* userFolderName() { return "Miruteka"; }

bool holdsGameAssets(const std::string& folder) {
    if (folder.empty()) return false;
    const DWORD image = attributesOf(folder + "/image");
    if (image != INVALID_FILE_ATTRIBUTES && (image & FILE_ATTRIBUTE_DIRECTORY)) return true;
    const DWORD pack = attributesOf(folder + "/image.pack");
    return pack != INVALID_FILE_ATTRIBUTES && !(pack & FILE_ATTRIBUTE_DIRECTORY);
}

// On Windows the two arguments are %APPDATA% and the user's profile
// folder: the roaming application data, where a player's saves belong.
std::string userDataFolderOf(const char* appData, const char* home) {
    return folderOf(appData, home, "/AppData/Roaming");
}

std::string userDataFolder() { return knownFolder(FOLDERID_RoamingAppData); }

// %LOCALAPPDATA% and the profile folder: the machine's own application data.
std::string userCacheFolderOf(const char* localAppData, const char* home) {
    return folderOf(localAppData, home, "/AppData/Local");
}

std::string userCacheFolder() { return knownFolder(FOLDERID_LocalAppData); }

// The lock lives in the user's local application data, which no other
// account may write ("<localAppData>/Miruteka"), then in the roaming
// application data beside the save ("<appData>/Miruteka"); the state folder
// has no counterpart on Windows.
std::vector<std::string> lockFoldersOf(const char* localAppData, const char*, const char* appData, const char* home) {
    std::vector<std::string> folders;
    for (const std::string& base : {userCacheFolderOf(localAppData, home), userDataFolderOf(appData, home)})
        if (!base.empty()) folders.push_back(base + "/" + userFolderName());
    return folders;
}

std::vector<std::string> lockFolders() {
    std::vector<std::string> folders;
    for (const std::string& base : {userCacheFolder(), userDataFolder()})
        if (!base.empty()) folders.push_back(base + "/" + userFolderName());
    return folders;
}

// Folders made here take the access list their parent passes on: under the
// user's application data, the user's alone.
bool makeFoldersFor(const std::string& filePath) {
    const std::size_t slash = filePath.find_last_of("/\\");
    if (slash == std::string::npos || slash == 0) return true; // the working folder or the root
    const std::string folder = filePath.substr(0, slash);
    // Past the drive ("C:/") or the server and share ("//server/share/").
    std::size_t from = 1;
    if (folder.size() >= 2 && folder[1] == ':') from = 3;
    else if (folder.size() >= 2 && (folder[0] == '/' || folder[0] == '\\') && (folder[1] == '/' || folder[1] == '\\')) {
        from = folder.find_first_of("/\\", 2);
        from = from == std::string::npos ? folder.size() : folder.find_first_of("/\\", from + 1);
    }
    for (std::size_t at = from >= folder.size() ? std::string::npos : folder.find_first_of("/\\", from);;
         at = folder.find_first_of("/\\", at + 1)) {
        const std::string step = folder.substr(0, at);
        if (!::CreateDirectoryW(windows::systemPath(step).c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_ACCESS_DENIED)
            return false;
        if (at == std::string::npos) break;
    }
    const DWORD attributes = attributesOf(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace kit
