// The desktop's music pipe: the tune posted last plays, a stop is heard at
// once, and a synthesizer that does not return holds nothing up.
#include "music_pipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

using kit::sdl::Tune;

// What the music thread plays through, under the test's control: every
// frame it renders is the number of the tune that plays, and a render may
// be held (a synthesizer that does not return).
class TestSynth : public kit::sdl::MusicSynth {
public:
    struct Control {
        std::mutex lock;
        std::condition_variable changed;
        bool hold = false;    // renders wait while it is set
        bool holding = false; // a render is waiting
        int renders = 0;
        bool destroyed = false;
    };
    explicit TestSynth(std::shared_ptr<Control> control) : control_(std::move(control)) {}
    ~TestSynth() override {
        std::lock_guard<std::mutex> guard(control_->lock);
        control_->destroyed = true;
    }
    void play(const Tune* tune) override { value_ = tune ? static_cast<float>(tune->midi.at(0)) : 0; }
    void render(float* out, int frames) override {
        std::unique_lock<std::mutex> guard(control_->lock);
        ++control_->renders;
        control_->holding = control_->hold;
        control_->changed.notify_all();
        control_->changed.wait(guard, [&] { return !control_->hold; });
        control_->holding = false;
        std::fill(out, out + 2 * frames, value_);
    }

private:
    std::shared_ptr<Control> control_;
    float value_ = 0;
};

// The frames the device would get from the pipe within `tries` callbacks,
// until one ends in a sample other than silence (or the last one).
std::vector<float> heardWithin(kit::sdl::MusicPipe& pipe, int tries) {
    std::vector<float> frames(2 * 1024);
    for (int k = 0; k < tries; ++k) {
        pipe.fill(frames.data(), 1024);
        if (frames.back() != 0) break;
        usleep(5000);
    }
    return frames;
}

TEST(MusicPipe, PlaysTheTunePostedLastAndFallsSilentAtOnceOnAStop) {
    auto control = std::make_shared<TestSynth::Control>();
    kit::sdl::MusicPipe pipe;
    pipe.start([control] { return std::make_unique<TestSynth>(control); });
    ASSERT_TRUE(pipe.waitReady());
    auto tune = [](unsigned char n) { return std::make_shared<const Tune>(Tune{"", {n}}); };
    pipe.play(tune(7));
    std::vector<float> heard = heardWithin(pipe, 400);
    EXPECT_EQ(heard.back(), 7);
    pipe.play(tune(9)); // blocks made for the 7 are dropped from here on
    heard.assign(heard.size(), -1);
    pipe.fill(heard.data(), 1024);
    EXPECT_TRUE(std::none_of(heard.begin(), heard.end(), [](float v) { return v == 7; }));
    heard = heardWithin(pipe, 400);
    EXPECT_EQ(heard.back(), 9);
    pipe.play(nullptr);
    pipe.fill(heard.data(), 1024);
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](float v) { return v == 0; })) << "sounds after the stop";
    EXPECT_TRUE(pipe.stop(1000));
    EXPECT_TRUE(control->destroyed) << "the synthesizer is freed on its own thread as the pipe stops";
}

TEST(MusicPipe, ASynthesizerThatDoesNotReturnHoldsNothingUp) {
    auto control = std::make_shared<TestSynth::Control>();
    control->hold = true;
    auto pipe = std::make_unique<kit::sdl::MusicPipe>();
    pipe->start([control] { return std::make_unique<TestSynth>(control); });
    ASSERT_TRUE(pipe->waitReady());
    pipe->play(std::make_shared<const Tune>(Tune{"", {5}}));
    {
        std::unique_lock<std::mutex> guard(control->lock);
        control->changed.wait(guard, [&] { return control->holding; });
    }
    // The synthesizer is stuck in a render: the device still gets silence,
    // and music is started and stopped without waiting on it.
    std::vector<float> heard(2 * 1024, -1);
    for (int k = 0; k < 3; ++k) {
        pipe->fill(heard.data(), 1024);
        pipe->play(std::make_shared<const Tune>(Tune{"", {6}}));
        pipe->play(nullptr);
    }
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](float v) { return v == 0; }));
    // Past the render budget it is seen as hung, and the pipe is not waited
    // for beyond the bound it is given.
    while (!pipe->hung()) usleep(20000);
    EXPECT_FALSE(pipe->stop(50));
    pipe.reset(); // the stuck thread keeps what it uses
    {
        std::lock_guard<std::mutex> guard(control->lock);
        EXPECT_FALSE(control->destroyed);
        control->hold = false;
    }
    control->changed.notify_all();
    // Released, the left-behind thread ends and frees its synthesizer.
    for (int k = 0; k < 500; ++k) {
        {
            std::lock_guard<std::mutex> guard(control->lock);
            if (control->destroyed) break;
        }
        usleep(2000);
    }
    std::lock_guard<std::mutex> guard(control->lock);
    EXPECT_TRUE(control->destroyed);
}

} // namespace
