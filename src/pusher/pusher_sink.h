// The few things the medal pass, the medal creation and the lottery ask of
// the world outside them, in the order they ask: the game connects them to
// the kit, the tests and benchmarks to recorders and counters.
#pragma once

enum class PusherSound {
    TrayMedal,  // a medal fell into the win tray (kouka05Sound)
    SpinStart,  // the reels start a spin (kouka06Sound)
    ReelStop,   // one reel stops (kouka07Sound)
    Payout,     // a medal from the chute, or a jackpot burst (kouka08Sound)
    BonusStart, // the 60-second bonus begins (kouka09Sound)
    BonusEnd,   // the bonus is over (kouka10Sound)
};

class PusherSink {
public:
    virtual ~PusherSink() = default;
    virtual void drawMedal(int slot) = 0;                            // the slot's medal model, whole
    virtual void placeMedal(int slot, float x, float y, float z) = 0; // where that model stands from now on
    virtual int randomInt(int n) = 0;                                // 0 .. n inclusive
    virtual void playSound(PusherSound sound) = 0;                   // from its start, in the background
    virtual int readClockMs() = 0;                                   // the 31-bit millisecond clock
    // The bonus texts in white: seconds left, medals in so far, and five times that.
    virtual void drawBonusTexts(int secondsLeft, int entered) = 0;
};
