// Where the font for the game's Japanese text is on this system: the file
// and, in a collection, the face's index, for the desktop's text rasterizer.
// The same header for every system; each provides it in its own folder
// (os/linux/font_lookup.cpp, through fontconfig).
#pragma once

#include <string>

namespace kit {

// The file of the font the system matches for "IPAGothic" with Japanese
// text; false when it has none.
bool findJapaneseFont(std::string& file, int& index);

} // namespace kit
