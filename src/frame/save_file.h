// The save file's place, chosen once at start (save_data.h), and the making
// of its folder before a write.
#pragma once

// Makes the save file's missing folders when the chosen place asks for it.
// False when there is no save file at all (no user folder could be found):
// the record then lives in memory only.
bool prepareSaveFolder();
