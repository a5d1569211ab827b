// Where an installed game finds itself and keeps the player's files: the
// running program's own folder, whether a folder holds the game's assets,
// the user's data folder, and making the folders a save file needs.
// The same header for every system; each provides it in its own folder
// (os/posix/user_paths.cpp).
#pragma once

#include <string>
#include <vector>

namespace kit {

// The folder of the running program (on Linux from /proc/self/exe, symbolic
// links resolved); "" when unknown. Never taken from the environment, which
// another program could have set to point at files of its choice.
std::string programFolder();

// Whether `folder` holds the game's assets: an `image` folder or an
// `image.pack` archive, spelt so (a home folder's "Image" is somebody's
// pictures).
bool holdsGameAssets(const std::string& folder);

// The name of the game's own folder inside the user's data, cache, state
// and runtime folders: "miruteka" on Linux, as the XDG folders' names go;
// "Miruteka" on Windows, as a program's folder under the application data.
const char* userFolderName();

// The user's data folder: xdgDataHome when it is an absolute path, else
// home + "/.local/share"; "" when neither is usable.
std::string userDataFolderOf(const char* xdgDataHome, const char* home);
// The same for this process: $XDG_DATA_HOME, $HOME, else the home folder of
// the password database.
std::string userDataFolder();

// The user's cache folder: xdgCacheHome when it is an absolute path, else
// home + "/.cache"; "" when neither is usable.
std::string userCacheFolderOf(const char* xdgCacheHome, const char* home);
// The same for this process: $XDG_CACHE_HOME, $HOME, else the home folder of
// the password database.
std::string userCacheFolder();

// The folders for the one-copy lock, in the order they are tried:
// "<xdgRuntimeDir>/miruteka" when xdgRuntimeDir is an absolute path naming
// a private folder of this user (isPrivateFolder, not a link), then
// "<state>/miruteka" in the user's state folder (xdgStateHome when it is an
// absolute path, else home + "/.local/state"), then "<data>/miruteka" in the
// user's data folder, beside the save (xdgDataHome, else home +
// "/.local/share"); those that cannot be named are left out. Any other
// account may make a folder in /tmp, point the runtime variable at one of
// its own, or squat the next: the lock is kept only where nobody else can
// write, and falls back to the next folder when one is not such.
std::vector<std::string> lockFoldersOf(const char* xdgRuntimeDir, const char* xdgStateHome, const char* xdgDataHome,
                                       const char* home);
// The same for this process: $XDG_RUNTIME_DIR, $XDG_STATE_HOME,
// $XDG_DATA_HOME, $HOME, else the home folder of the password database.
std::vector<std::string> lockFolders();

// Makes the missing folders on the way to `filePath`, each with mode 0700
// (private to the user). True when the file's folder exists afterwards.
bool makeFoldersFor(const std::string& filePath);

} // namespace kit
