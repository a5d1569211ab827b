#include "game_places.h"

#include "user_paths.h"

#include <filesystem>
#include <system_error>

GamePlaces chooseGamePlaces(const std::string& programFolder, const std::string& installedData,
                            const std::string& userData) {
    GamePlaces places;
    if (kit::holdsGameAssets(programFolder) || !kit::holdsGameAssets(installedData)) return places;
    places.assetFolder = installedData;
    places.save = {userData.empty() ? std::string() : userData + "/" + kit::userFolderName() + "/Savedata.dat", true};
    places.iconFile = installedData + "/icon.png";
    return places;
}

std::string installedDataFolder(const std::string& programFolder, const std::string& fromProgram) {
    if (programFolder.empty()) return {};
    std::error_code error;
    // Resolved to the real, absolute folder: the asset lookup works from it.
    // The names are UTF-8 on every system (on Windows a path's narrow string
    // would be the system's code page).
    const auto utf8 = [](const std::string& s) { return std::filesystem::path(std::u8string(s.begin(), s.end())); };
    std::filesystem::path folder = std::filesystem::canonical(utf8(programFolder) / utf8(fromProgram), error);
    if (error || !std::filesystem::is_directory(folder, error)) return {};
    const std::u8string name = folder.generic_u8string();
    return std::string(name.begin(), name.end());
}
