/*
 * Asks fontconfig for its best match to a Japanese IPAGothic, which may be another font, and hands
 * back that font's file and face index.
 */
#include "font_lookup.h"

#include <fontconfig/fontconfig.h>

namespace kit {

// The file of the font fontconfig matches for "IPAGothic" (Japanese).
bool findJapaneseFont(std::string& file, int& index) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        // The path belongs to the match, so it is copied before the match is destroyed; a match
        // without an index means face 0.
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    }
    FcPatternDestroy(match);
    return ok;
}

} // namespace kit
