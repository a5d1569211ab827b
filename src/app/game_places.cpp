#include "game_places.h"

#include "user_paths.h"

#include <filesystem>
#include <system_error>

GamePlaces chooseGamePlaces(const std::string& programFolder, const std::string& installedData,
                            const std::string& userData) {
    GamePlaces places;
    if (kit::holdsGameAssets(programFolder) || !kit::holdsGameAssets(installedData)) return places;
    places.assetFolder = installedData;
    places.save = {userData.empty() ? std::string() : userData + "/miruteka/Savedata.dat", true};
    places.iconFile = installedData + "/icon.png";
    return places;
}

std::string installedDataFolder(const std::string& programFolder, const std::string& fromProgram) {
    if (programFolder.empty()) return {};
    std::error_code error;
    // Resolved to the real, absolute folder: the asset lookup works from it.
    std::filesystem::path folder =
        std::filesystem::canonical(std::filesystem::path(programFolder) / fromProgram, error);
    if (error || !std::filesystem::is_directory(folder, error)) return {};
    return folder.string();
}
