// Where the program reads its assets and keeps its save. Started in a game
// folder (build/game/, build/game-packed/, anything holding image/ or
// image.pack) it uses that folder, as always; started anywhere else it uses
// the data installed beside its own prefix and the user's data folder.
#pragma once

#include <string>

struct GamePlaces {
    std::string assetFolder;                 // "" for the working folder
    std::string saveFile = "dat/Savedata.dat"; // "" when there is nowhere to keep it
    bool makeSaveFolder = false;             // the save file's folders are made at the first write
    std::string iconFile;                    // "" for icon.png beside the program
};

// installedData: the installed data folder (from the program's own place),
// "" when there is none; userData: the user's data folder ("" when unknown).
GamePlaces chooseGamePlaces(const std::string& workingFolder, const std::string& installedData,
                            const std::string& userData);

// The installed data folder of this program: `fromProgram` (the data folder
// relative to the program's folder, as installed) under the running
// program's real folder; "" when it is not there.
std::string installedDataFolder(const std::string& fromProgram);
