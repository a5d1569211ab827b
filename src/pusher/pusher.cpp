#include "pusher.h"

#include "kit.h"
#include "lottery.h"
#include "medal_pass.h"
#include "pusher_motion.h"
#include "save_data.h"
#include "scene_common.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f; // the machine's models are turned by this about y
constexpr float kMachineX = 320, kMachineY = -300, kMachineZ = 600;
constexpr float kReelY = -350;
constexpr float kShooterMedalY = -238;
constexpr int kShooterLeft = 150, kShooterRight = 485, kShooterFront = 800, kShooterBack = 900;
constexpr int kShooterStep = 5;
constexpr int kShotGap = 5;           // frames between two shots at least
constexpr int kCooldownTop = 11;      // shotCooldown counts up to this
constexpr int kRefillMedals = 1000;   // a player with no medals left gets these at the next visit

// The medal pass and the lottery on the kit.
class KitSink : public PusherSink {
public:
    explicit KitSink(const Assets& assets) : assets_(assets) {}
    void drawMedal(int slot) override { kit::drawModel(assets_.medalCopies[slot]); }
    void placeMedal(int slot, float x, float y, float z) override {
        kit::setModelPosition(assets_.medalCopies[slot], x, y, z);
    }
    int randomInt(int n) override { return kit::randomInt(n); }
    void playSound(PusherSound sound) override {
        switch (sound) {
        case PusherSound::TrayMedal: kit::playSound(assets_.kouka05Sound); break;
        case PusherSound::SpinStart: kit::playSound(assets_.kouka06Sound); break;
        case PusherSound::ReelStop: kit::playSound(assets_.kouka07Sound); break;
        case PusherSound::Payout: kit::playSound(assets_.kouka08Sound); break;
        case PusherSound::BonusStart: kit::playSound(assets_.kouka09Sound); break;
        case PusherSound::BonusEnd: kit::playSound(assets_.kouka10Sound); break;
        }
    }
    int readClockMs() override { return kit::readClockMs(); }
    void drawBonusTexts(int secondsLeft, int entered) override {
        const int white = kit::makeColor(255, 255, 255);
        kit::drawText(500, 5, white, "残り時間：%d秒", secondsLeft);
        kit::drawText(500, 25, white, "入った数：%d枚", entered);
        kit::drawText(500, 45, white, "GET枚数 ：%d枚", 5 * entered);
    }

private:
    const Assets& assets_;
};

// Drawn first, placed after: each model shows where the frame before put it.
void placeOnMachine(int model, float x, float y, float z) {
    kit::setModelPosition(model, x, y, z);
    kit::setModelRotation(model, 0, kQuarterTurn, 0);
}

// The table, the pusher, the medal on the shooter, the stock lamps, the
// jackpot counter and the reels. The stock lamps show k + 4 (lit) for each
// spin in stock, the counter lamp k (lit) for each step reached; a value
// out of range lights nothing and draws no lamp at all.
void drawMachine(const Assets& a, const PusherScene& p, int jackpotCounter) {
    kit::drawModel(a.pDaiModel);
    placeOnMachine(a.pDaiModel, kMachineX, kMachineY, kMachineZ);
    kit::drawModel(a.pPushModel);
    placeOnMachine(a.pPushModel, kMachineX, kMachineY, p.pusherPos + kMachineZ);
    kit::drawModel(a.pMed2Model);
    kit::setModelPosition(a.pMed2Model, static_cast<float>(p.shooterX), kShooterMedalY,
                          static_cast<float>(p.shooterZ));

    if (p.slotStock >= 0 && p.slotStock <= 4)
        for (int k = 0; k < 4; ++k) kit::drawModelFrame(a.pRanpModel, p.slotStock > k ? k + 4 : k);
    placeOnMachine(a.pRanpModel, kMachineX, kMachineY, kMachineZ);
    if (jackpotCounter >= 0 && jackpotCounter <= 5)
        for (int k = 0; k < 5; ++k) kit::drawModelFrame(a.pHrModel, jackpotCounter > k ? k : k + 5);
    placeOnMachine(a.pHrModel, kMachineX, kMachineY, kMachineZ);

    const int shown[3] = {p.reelRight, p.reelCenter, p.reelLeft};
    const float reelX[3] = {400, 320, 240};
    for (int r = 0; r < 3; ++r) {
        kit::drawModelFrame(a.reelCopies[r], shown[r]);
        placeOnMachine(a.reelCopies[r], reelX[r], kReelY, kMachineZ);
    }
}

// The limits first, then the keys: a held key leaves the shooter up to 5
// beyond its limits until the next frame holds it back.
void moveShooter(PusherScene& p) {
    if (p.shooterX <= kShooterLeft)
        p.shooterX = kShooterLeft;
    else if (p.shooterX >= kShooterRight)
        p.shooterX = kShooterRight;
    if (p.shooterZ >= kShooterBack)
        p.shooterZ = kShooterBack;
    else if (p.shooterZ <= kShooterFront)
        p.shooterZ = kShooterFront;
    if (kit::isKeyDown(KEY_UP)) p.shooterZ += kShooterStep;
    if (kit::isKeyDown(KEY_DOWN)) p.shooterZ -= kShooterStep;
    if (kit::isKeyDown(KEY_LEFT)) p.shooterX -= kShooterStep;
    if (kit::isKeyDown(KEY_RIGHT)) p.shooterX += kShooterStep;
}

// The camera above the front of the machine, looking down 30 degrees. It is
// set after the models of the frame were drawn, so they use the camera of
// the frame before; keep the order.
void setCamera() { kit::setCamera(320, -5, 100, 0.5235988f, 0, 0); }

// Restore on the first frame of a visit, then the fade-in; when it ends,
// a player without medals gets 1000 and the music starts.
void phaseWork(Shared& shared, PusherScene& p) {
    if (p.pusherPhase == 0) {
        const SaveData& s = shared.saveData;
        p.pusherPos = s.savedPusherPos;
        p.pusherDir = s.savedPusherDir;
        p.pusherSpeed = s.savedPusherSpeed;
        p.pusherPhase = 1;
    }
    if (p.pusherPhase == 1 && stepFadeIn(shared)) {
        p.pusherPhase = 2;
        if (shared.saveData.medalsLeft <= 0) shared.saveData.medalsLeft = kRefillMedals;
        kit::playMusic(shared.assets.sound06Music);
    }
}

// Z or X just pressed fires one medal from the shooter into the lowest free
// slot, at least 5 frames after the last shot; with every slot in use no
// medal is spent.
void shoot(Shared& shared, PusherScene& p, PusherSink& sink) {
    SaveData& s = shared.saveData;
    const bool wanted = shared.justPressed(KEY_Z) || shared.justPressed(KEY_X);
    if (wanted && p.shotCooldown >= kShotGap && s.medalsLeft > 0 &&
        createMedal(s, sink, static_cast<float>(p.shooterX), static_cast<float>(p.shooterZ)) >= 0) {
        --s.medalsLeft;
        p.shotCooldown = 0;
    }
    if (p.shotCooldown < kCooldownTop) ++p.shotCooldown;
}

// Space keeps the pusher's motion in the record and writes it whole; the
// lottery, the stock and the payouts wait in memory for the next visit.
void leave(Shared& shared, PusherScene& p) {
    SaveData& s = shared.saveData;
    s.savedPusherPos = p.pusherPos;
    s.savedPusherDir = p.pusherDir;
    s.savedPusherSpeed = p.pusherSpeed;
    writeSaveData(shared);
    leaveForTitle(shared, p.pusherPhase);
}

void drawPanel(const Shared& shared, const PusherScene& p) {
    kit::setLightDirection(0, -1, 5);
    kit::drawImage(0, 0, shared.assets.pSukoa3Image, 1);
    const int red = kit::makeColor(255, 0, 0);
    kit::drawText(10, 10, red, "残り枚数:%d", shared.saveData.medalsLeft);
    kit::drawText(10, 30, red, "払い出し枚数:%d", p.payoutRemaining);
    kit::drawText(10, 50, red, "Z/Xでコイン発射");
}

} // namespace

void pusherFrame(Shared& shared, PusherScene& p) {
    KitSink sink(shared.assets);
    drawMachine(shared.assets, p, shared.saveData.jackpotCounter);
    moveShooter(p);
    movePusher(p);
    medalPass(shared.saveData, p, sink);
    setCamera();
    phaseWork(shared, p);
    if (p.pusherPhase == 2) shoot(shared, p, sink);
    lotteryStep(shared.saveData, p, sink);
    if (shared.justPressed(KEY_SPACE)) leave(shared, p);
    drawPanel(shared, p);
}
