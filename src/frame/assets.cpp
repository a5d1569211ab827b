#include "assets.h"

#include "kit.h"

#include <cstdio>

Assets assets;

namespace {

// "image\title\screen_01.jpg" style names of numbered files.
std::string numbered(const char* pattern, int number) {
    char path[128];
    std::snprintf(path, sizeof path, pattern, number);
    return path;
}

} // namespace

void loadAssets() {
    Assets& a = assets;
    a.hanImage = kit::loadImage("image\\title\\han.png");
    for (int i = 0; i < 5; ++i) a.screenImages[i] = kit::loadImage(numbered("image\\title\\screen_%02d.jpg", i + 1).c_str());
    for (int i = 0; i < 5; ++i) a.setumeiImages[i] = kit::loadImage(numbered("image\\title\\setumei_%02d.png", i + 1).c_str());
    a.sinkeiBackImage = kit::loadImage("image\\sinkei\\back_01.jpg");
    a.wakaremitiBackImage = kit::loadImage("image\\wakaremiti\\back.jpg");
    a.keizibanImage = kit::loadImage("image\\densya\\keiziban.jpg");
    a.crImage = kit::loadImage("image\\title\\cr.png");
    a.pSukoa3Image = kit::loadImage("dat\\p_sukoa3.png");
    kit::loadImageTiles("image\\wakaremiti\\block.png", 8, 4, 2, 50, 50, a.blockImages);
    kit::loadImageTiles("image\\wakaremiti\\dokan.png", 4, 4, 1, 100, 100, a.dokanImages);
    kit::loadImageTiles("image\\densya\\aku.png", 3, 3, 1, 20, 50, a.akuImages);

    int* music[] = {&a.sound01Music, &a.sound02Music, &a.sound03Music,
                    &a.sound04Music, &a.sound05Music, &a.sound06Music};
    for (int i = 0; i < 6; ++i) *music[i] = kit::loadMusic(numbered("image\\sounds\\Sound_%02d.mid", i + 1).c_str());
    int* sounds[] = {&a.kouka01Sound, &a.kouka02Sound, &a.kouka03Sound, &a.kouka04Sound,
                     &a.kouka05Sound, &a.kouka06Sound, &a.kouka07Sound, &a.kouka08Sound,
                     &a.kouka09Sound, &a.kouka10Sound, &a.kouka11Sound};
    for (int i = 0; i < 11; ++i) *sounds[i] = kit::loadSound(numbered("image\\sounds\\Kouka_%02d.wav", i + 1).c_str(), 3);

    a.kabeModel = kit::loadModel("image\\meiro\\kabe.mqo");
    a.tenModel = kit::loadModel("image\\meiro\\ten.mqo");
    a.senroModel = kit::loadModel("dat\\senro.mqo");
    a.kiriModel = kit::loadModel("dat\\kiri.mqo");
    a.ekiModel = kit::loadModel("dat\\eki.mqo");
    a.pDaiModel = kit::loadModel("dat\\p_dai.mqo");
    a.pPushModel = kit::loadModel("dat\\p_push.mqo");
    a.pMedModel = kit::loadModel("dat\\p_med.mqo");
    a.pMed2Model = kit::loadModel("dat\\p_med2.mqo");
    a.pRanpModel = kit::loadModel("dat\\p_ranp.mqo");
    a.pRetModel = kit::loadModel("dat\\p_ret.mqo");
    a.pHrModel = kit::loadModel("dat\\p_hr.mqo");
    for (int& reel : a.reelCopies) reel = kit::duplicateModel(a.pRetModel);
    for (int& medal : a.medalCopies) medal = kit::duplicateModel(a.pMedModel);

    const char suits[] = {'c', 'd', 'h', 's'};
    for (int s = 0; s < 4; ++s)
        for (int rank = 1; rank <= 13; ++rank) {
            std::string path = "image\\" + numbered("%02d.png", rank);
            path.insert(6, 1, suits[s]);
            a.cardImages[13 * s + rank - 1] = kit::loadImage(path.c_str());
        }
    for (int back = 1; back <= 8; ++back) a.cardImages[51 + back] = kit::loadImage(numbered("image\\ura%d.png", back).c_str());
}

void visitAssetHandles(const Assets& a, const std::function<void(int, const std::string&)>& visit) {
    auto one = [&](int handle, const char* name) { visit(handle, name); };
    auto many = [&](const int* handles, int count, const char* name) {
        for (int i = 0; i < count; ++i) visit(handles[i], std::string(name) + "[" + std::to_string(i) + "]");
    };
#define ONE(field) one(a.field, #field)
#define MANY(field) many(a.field, static_cast<int>(std::size(a.field)), #field)
    ONE(hanImage); MANY(screenImages); MANY(setumeiImages); ONE(sinkeiBackImage); ONE(wakaremitiBackImage);
    ONE(keizibanImage); ONE(crImage); ONE(pSukoa3Image); MANY(blockImages); MANY(dokanImages); MANY(akuImages);
    ONE(sound01Music); ONE(sound02Music); ONE(sound03Music); ONE(sound04Music); ONE(sound05Music); ONE(sound06Music);
    ONE(kouka01Sound); ONE(kouka02Sound); ONE(kouka03Sound); ONE(kouka04Sound); ONE(kouka05Sound); ONE(kouka06Sound);
    ONE(kouka07Sound); ONE(kouka08Sound); ONE(kouka09Sound); ONE(kouka10Sound); ONE(kouka11Sound);
    ONE(kabeModel); ONE(tenModel); ONE(senroModel); ONE(kiriModel); ONE(ekiModel);
    ONE(pDaiModel); ONE(pPushModel); ONE(pMedModel); ONE(pMed2Model); ONE(pRanpModel); ONE(pRetModel); ONE(pHrModel);
    MANY(reelCopies); MANY(medalCopies); MANY(cardImages);
#undef ONE
#undef MANY
}
