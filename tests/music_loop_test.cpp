// The tunes as seamless loops: what rings on after a pass is added into the
// pass's start, the loop keeps the pass's length to the frame, and the
// rendering of pass and tail leaves the pass as the plain renderer gives it.
#include "music_render.h"
#include "synth_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(MusicLoop, FoldsTheTailIntoTheStartAndKeepsTheLength) {
    struct Case {
        const char* name;
        std::vector<float> pass, tail, expected;
    };
    const Case cases[] = {
        {"no tail", {1, 2, 3, 4, 5, 6}, {}, {1, 2, 3, 4, 5, 6}},
        {"a tail shorter than the pass", {1, 2, 3, 4, 5, 6}, {10, 20}, {11, 22, 3, 4, 5, 6}},
        {"a tail as long as the pass", {1, 2, 3, 4}, {10, 20, 30, 40}, {11, 22, 33, 44}},
        {"a tail longer than the pass goes round again", {1, 2, 3, 4}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
         {151, 182, 103, 124}},
        {"left and right stay apart", {0, 0, 0, 0}, {1, -1, 0.5f, -0.5f}, {1, -1, 0.5f, -0.5f}},
        {"a half frame at the tail's end is left out", {1, 2, 3, 4}, {10, 20, 30}, {11, 22, 3, 4}},
        {"a half frame at the pass's end is dropped", {1, 2, 3, 4, 5}, {10, 20}, {11, 22, 3, 4}},
        {"an empty pass stays empty", {}, {10, 20}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::synth::foldTail(c.pass, c.tail), c.expected);
    }
}

// A one-track MIDI piece at 120 bpm: one note held for the whole two bars
// (4 s), let go at the end of track, so that its release and the reverb ring
// on past the end.
std::vector<unsigned char> noteToTheEnd() {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, // format 0, 480 ticks a beat
            'M', 'T', 'r', 'k', 0, 0, 0, 16,
            0x00, 0xC0, 48,                 // strings
            0x00, 0x90, 60, 100,            // note on at 0
            0x9E, 0x00, 0x80, 60, 0,        // note off at 3840 ticks
            0x00, 0xFF, 0x2F, 0x00};        // end of track there too
}

float largestStep(const std::vector<float>& loop, std::size_t fromFrame, std::size_t toFrame) {
    float largest = 0;
    for (std::size_t f = fromFrame; f + 1 < toFrame; ++f)
        for (std::size_t c = 0; c < 2; ++c)
            largest = std::max(largest, std::abs(loop[(f + 1) * 2 + c] - loop[f * 2 + c]));
    return largest;
}

TEST(MusicLoop, RendersThePassAndWhatRingsOnAfterItIntoOneSeamlessLoop) {
    const std::string soundfont = kit::synth::findSoundfont();
    ASSERT_FALSE(soundfont.empty());
    constexpr double kRate = 48000;
    const kit::synth::PassAndTail rendered = kit::synth::renderPassAndTail(noteToTheEnd(), kRate, soundfont, 1.5);
    // The pass is the plain renderer's, sample for sample; the tail is as
    // long as asked for, to the frame.
    EXPECT_EQ(rendered.pass, kit::synth::renderLoop(noteToTheEnd(), kRate, soundfont));
    EXPECT_NEAR(double(rendered.pass.size() / 2), 4 * kRate, 64);
    ASSERT_EQ(rendered.tail.size(), std::size_t(1.5 * kRate) * 2);
    // The note rings on into the tail and dies away in it.
    const auto peak = [](const float* s, std::size_t n) {
        float p = 0;
        for (std::size_t i = 0; i < n; ++i) p = std::max(p, std::abs(s[i]));
        return p;
    };
    const std::size_t tenth = std::size_t(kRate / 10) * 2;
    const float tailStart = peak(rendered.tail.data(), tenth);
    const float tailEnd = peak(rendered.tail.data() + rendered.tail.size() - tenth, tenth);
    EXPECT_GT(tailStart, 0.01f);
    EXPECT_LT(tailEnd, tailStart / 10);

    const std::vector<float> loop = kit::synth::renderSeamlessLoop(noteToTheEnd(), kRate, soundfont, 1.5);
    EXPECT_EQ(loop, kit::synth::foldTail(rendered.pass, rendered.tail));
    ASSERT_EQ(loop.size(), rendered.pass.size());
    // Round the seam the loop steps no further than it does in its last 10 ms.
    const std::size_t frames = loop.size() / 2;
    const float seamStep = std::max(std::abs(loop[0] - loop[frames * 2 - 2]), std::abs(loop[1] - loop[frames * 2 - 1]));
    EXPECT_LE(seamStep, largestStep(loop, frames - 480, frames));

    EXPECT_TRUE(kit::synth::renderSeamlessLoop(std::vector<unsigned char>{'R', 'I', 'F', 'F'}, kRate, soundfont, 1)
                    .empty());
    EXPECT_TRUE(kit::synth::renderPassAndTail(noteToTheEnd(), kRate, "", 1).tail.empty());
}

} // namespace
