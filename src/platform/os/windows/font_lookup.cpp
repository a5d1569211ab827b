#include "font_lookup.h"

#include "user_paths.h"
#include "wide.h"

#include <shlobj.h>
#include <windows.h>

namespace kit {

namespace {

bool isFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(windows::systemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string fontsFolder() {
    PWSTR folder = nullptr;
    std::string path;
    if (::SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &folder) == S_OK) path = windows::programPath(folder);
    ::CoTaskMemFree(folder);
    return path;
}

} // namespace

// The Gothic font the game's folder carries (font/gothic.ttf beside the
// program, or in its installed data folder data/); else IPAGothic where the
// user has installed it; else the system's own MS Gothic.
bool findJapaneseFont(std::string& file, int& index) {
    index = 0;
    const std::string program = programFolder();
    for (const char* carried : {"/font/gothic.ttf", "/data/font/gothic.ttf"}) {
        if (!program.empty() && isFile(program + carried)) {
            file = program + carried;
            return true;
        }
    }
    const std::string fonts = fontsFolder();
    if (fonts.empty()) return false;
    for (const char* name : {"ipag.ttf", "ipagp.ttf", "msgothic.ttc"}) {
        if (isFile(fonts + "/" + name)) {
            file = fonts + "/" + name;
            return true;
        }
    }
    return false;
}

} // namespace kit
