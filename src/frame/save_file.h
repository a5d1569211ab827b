// Where the save record is kept. The program's entry chooses it and hands it
// in with the game state (Shared::saveFile); the code that reads and writes
// the record takes it from there.
#pragma once

#include <string>

struct SaveFile {
    std::string path;        // "" when there is nowhere to keep it: the record then lives in memory only
    bool makeFolder = false; // the file's missing folders are made (private to the user) at the first write
};

// Makes the save file's missing folders when the place asks for it. False
// when there is no save file at all.
bool prepareSaveFolder(const SaveFile& file);
