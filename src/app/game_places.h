// Where the program reads its assets and keeps its save. A program that sits
// in a game folder (build/game/, build/game-packed/: its own folder holds
// image/ or image.pack) reads the folder it is started in, as always; an
// installed program reads the data installed beside its own prefix and keeps
// the save in the user's data folder, whatever the folder it is started in
// holds (a home folder may well have an image/ of its own).
#pragma once

#include "save_file.h"

#include <string>

struct GamePlaces {
    std::string assetFolder;                           // "" for the working folder
    SaveFile save{"dat/Savedata.dat", false};          // no path when there is nowhere to keep it
    std::string iconFile;                              // "" for icon.png beside the program
};

// programFolder: the running program's folder ("" when unknown);
// installedData: the installed data folder (from the program's own place),
// "" when there is none; userData: the user's data folder ("" when unknown).
GamePlaces chooseGamePlaces(const std::string& programFolder, const std::string& installedData,
                            const std::string& userData);

// The installed data folder of the program in `programFolder`: `fromProgram`
// (the data folder relative to the program's folder, as installed) under
// it, resolved to the real, absolute folder; "" when it is not there.
std::string installedDataFolder(const std::string& programFolder, const std::string& fromProgram);
