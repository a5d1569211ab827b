// Every handle of every picture, sound, piece of music and model the game
// uses, loaded once at start by loadAssets and never released before shutdown.
#pragma once

#include "game_list.h"

#include <functional>
#include <string>

struct Assets {
    int hanImage;
    int screenImages[kGameCount];  // the title's card pictures, by card (kGames)
    int setumeiImages[kGameCount]; // the descriptions beside them
    int sinkeiBackImage;
    int wakaremitiBackImage;
    int keizibanImage;
    int crImage;
    int pSukoa3Image;
    int blockImages[8];
    int dokanImages[4];
    int akuImages[3];
    int sound01Music, sound02Music, sound03Music, sound04Music, sound05Music, sound06Music;
    int kouka01Sound, kouka02Sound, kouka03Sound, kouka04Sound, kouka05Sound, kouka06Sound;
    int kouka07Sound, kouka08Sound, kouka09Sound, kouka10Sound, kouka11Sound;
    int kabeModel, tenModel;
    int senroModel, kiriModel, ekiModel;
    int pDaiModel, pPushModel, pMedModel, pMed2Model, pRanpModel, pRetModel, pHrModel;
    int reelCopies[3];
    int medalCopies[2000];
    int cardImages[60];
};

// Loads every asset in the catalogue's fixed order (asset_table.h); a failed
// load leaves -1 (0 in the slots of a failed tile load) and loading goes on.
void loadAssets(Assets& assets);

// Calls visit(handle, name) for every handle of the table, named as in the
// code ("screenImages[2]"); the replay runner names its trace with it.
void visitAssetHandles(const Assets& assets, const std::function<void(int, const std::string&)>& visit);
