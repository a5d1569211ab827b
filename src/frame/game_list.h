// The one list of games, in the order of the title's cards: each game's
// scene id, how a sentence names it and its best record. The title's card
// count, the card pictures' counts (Assets, the asset table) and the usage
// text come from here; the app pairs every id with its scene function and
// state (src/app/scene_table.cpp). A scene id without its line here, or a
// line out of order, fails to compile.
#pragma once

#include "save_record.h"

#include <cstdint>
#include <iterator>

enum SceneIdValue {
    SCENE_TITLE = 0,
    SCENE_SINKEI = 1,
    SCENE_WAKAREMITI = 2,
    SCENE_MEIRO = 3,
    SCENE_DENSYA = 4,
    SCENE_PUSHER = 5,
    kSceneCount // the title and every game
};

struct GameEntry {
    SceneIdValue id;
    const char* name;                   // as the usage text lists it: "a 3D maze"
    std::int32_t SaveData::*bestRecord; // its field in the save record; nullptr: it keeps none of its own
};

// Card k of the title starts kGames[k]; it shows screenImages[k] and
// setumeiImages[k], whose files are numbered k + 1 (screen_01.jpg first).
inline constexpr GameEntry kGames[] = {
    {SCENE_SINKEI, "concentration", &SaveData::bestSinkeiSeconds},
    {SCENE_WAKAREMITI, "forked road", &SaveData::bestWakaremiti},
    {SCENE_MEIRO, "a 3D maze", nullptr},
    {SCENE_DENSYA, "a train", &SaveData::bestDensya},
    {SCENE_PUSHER, "a medal pusher", nullptr}, // keeps its whole table instead
};

inline constexpr int kGameCount = static_cast<int>(std::size(kGames));

// Every scene id after the title has its line, in the order of the ids.
constexpr bool everyGameListedInOrder() {
    if (kGameCount != kSceneCount - 1) return false;
    for (int k = 0; k < kGameCount; ++k)
        if (kGames[k].id != SCENE_TITLE + 1 + k) return false;
    return true;
}
static_assert(everyGameListedInOrder(), "kGames: one line per scene id after SCENE_TITLE, in id order");
