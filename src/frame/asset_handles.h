// Every handle of every picture, sound, piece of music and model the game
// uses, filled once at start by loadAssets (assets.h) from the catalogue
// (asset_table.h), and never released before shutdown.
#pragma once

#include "game_list.h"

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
