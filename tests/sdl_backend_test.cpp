// The real kit backend (SDL2 + OpenGL) and its key table. The backend runs
// with SDL's offscreen video driver (EGL, no X server) and the dummy audio
// driver; pictures are checked through screenshots. (Its pure helpers are
// tested beside their folders: screen_fit_test, frame_wait_test,
// midi_check_test, image_header_test, music_pipe_test, gl_math_test,
// report_test, instance_lock_test.)
#include "backend.h"
#include "disk_files.h"
#include "frame_wait.h"
#include "gl_math.h"
#include "image_codec.h"
#include "instance_lock.h"
#include "lookup.h"
#include "report.h"
#include "sdl_backend.h"
#include "sdl_gamepad.h"
#include "sdl_keys.h"
#include "support/scratch_root.h"
#include "support/stderr_capture.h"
#include "user_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kit::Pixels;

// ---- Keys -----------------------------------------------------------------------------------

TEST(ScanCodes, GivesTheSetOneCodesOfTheKeys) {
    // SDL scancodes are USB usage ids.
    struct Case {
        int sdl;
        int code;
        const char* key;
    };
    const Case cases[] = {
        {41, 1, "Esc"},        {30, 2, "1"},          {39, 11, "0"},        {40, 28, "Enter"},
        {29, 44, "Z"},         {27, 45, "X"},         {6, 46, "C"},         {25, 47, "V"},
        {44, 57, "Space"},     {58, 59, "F1"},        {67, 68, "F10"},      {82, 200, "Up"},
        {80, 203, "Left"},     {79, 205, "Right"},    {81, 208, "Down"},    {88, 0x9C, "keypad Enter"},
        {228, 0x9D, "Right Ctrl"}, {74, 0xC7, "Home"}, {76, 0xD3, "Delete"}, {230, 0xB8, "Right Alt"},
        {84, 0xB5, "keypad /"}, {224, 0x1D, "Left Ctrl"}, {225, 0x2A, "Left Shift"}, {68, 0x57, "F11"},
        {137, 0x7D, "Yen"},    {0, 0, "unknown"},      {600, 0, "out of range"},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::sdl::setOneScanCode(c.sdl), c.code) << c.key;
}

// The assets of the tests' backends: files named by their paths from the
// working directory.
archive::AssetFileTable workingFolderAssets(std::make_unique<archive::DiskFileSystem>());

// The options of a test's own backend: a caption of its own, no lock.
kit::StartOptions testOptions(const char* what) {
    kit::StartOptions options;
    options.caption = uniqueCaption(what);
    options.assets = &workingFolderAssets;
    return options;
}

// ---- The backend ----------------------------------------------------------------------------

// A scratch working directory for asset files, left again afterwards.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "kit-sdl-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~ScratchDir() {
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_, old_;
};

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// An image of the given pixels (0xRRGGBBAA each), row by row.
void writeImage(const std::string& path, int width, const std::vector<std::uint32_t>& rgba) {
    Pixels p;
    p.width = width;
    p.height = static_cast<int>(rgba.size()) / width;
    for (std::uint32_t c : rgba)
        p.rgba.insert(p.rgba.end(), {static_cast<unsigned char>(c >> 24), static_cast<unsigned char>(c >> 16),
                                     static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)});
    fs::path f(path);
    if (f.has_parent_path()) fs::create_directories(f.parent_path());
    ASSERT_TRUE(kit::writePng(path, p, true));
}

class SdlBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    void SetUp() override {
        backend_ = kit::createSdlBackend();
        kit::StartOptions options = testOptions("kit test");
        ASSERT_EQ(backend_->start(options), 0);
        ASSERT_EQ(backend_->useBackBuffer(), 0);
        ASSERT_EQ(backend_->clear(), 0);
    }

    void TearDown() override { backend_->shutdown(); }

    // Presents the frame and reads it back through a screenshot.
    Pixels shot() {
        EXPECT_EQ(backend_->present(), 0);
        EXPECT_EQ(backend_->saveScreenshot("shot.png"), 0);
        Pixels p;
        EXPECT_TRUE(kit::readImageFile("shot.png", p));
        EXPECT_EQ(p.width, 640);
        EXPECT_EQ(p.height, 480);
        backend_->clear();
        return p;
    }

    static int at(const Pixels& p, int x, int y) {
        const unsigned char* c = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
        return c[0] << 16 | c[1] << 8 | c[2];
    }

    static int channel(const Pixels& p, int x, int y, int shift) { return at(p, x, y) >> shift & 0xFF; }

    ScratchDir scratch_;
    std::unique_ptr<kit::Backend> backend_;
};

TEST_F(SdlBackendTest, BoxesLeaveOutTheirRightAndBottomEdges) {
    backend_->drawBox(10, 20, 30, 25, 0xFF0000, true);
    backend_->drawBox(100, 100, 110, 106, 0x00FF00, false);
    backend_->drawBox(200, 200, 201, 201, 0x0000FF, true);  // a single pixel
    backend_->drawBox(300, 300, 300, 310, 0xFFFFFF, true);  // no width: nothing
    Pixels p = shot();
    struct Probe {
        int x, y, color;
    };
    const Probe probes[] = {
        {10, 20, 0xFF0000}, {29, 24, 0xFF0000}, {30, 20, 0}, {10, 25, 0}, {9, 20, 0}, {10, 19, 0},
        {100, 100, 0x00FF00}, {109, 100, 0x00FF00}, {100, 105, 0x00FF00}, {109, 105, 0x00FF00},
        {105, 100, 0x00FF00}, {100, 103, 0x00FF00}, {105, 103, 0}, {110, 103, 0}, {105, 106, 0},
        {200, 200, 0x0000FF}, {201, 200, 0}, {200, 201, 0}, {300, 305, 0},
    };
    for (const Probe& q : probes) EXPECT_EQ(at(p, q.x, q.y), q.color) << q.x << "," << q.y;
}

TEST_F(SdlBackendTest, ImagesKeepOrIgnoreTheirTransparency) {
    // Opaque red, then blue with alpha 0, then green half transparent.
    writeImage("img/a.png", 3, {0xFF0000FF, 0x0000FF00, 0x00FF0080});
    int image = backend_->loadImage("img\\a.png");
    ASSERT_GE(image, 0);
    backend_->drawBox(0, 0, 640, 480, 0xFFFFFF, true);
    backend_->drawImage(100, 50, image, true);
    backend_->drawImage(200, 50, image, false);
    Pixels p = shot();
    EXPECT_EQ(at(p, 100, 50), 0xFF0000);
    EXPECT_EQ(at(p, 101, 50), 0xFFFFFF);         // fully transparent pixel
    EXPECT_NEAR(channel(p, 102, 50, 16), 127, 2);  // half of the white shows through
    EXPECT_EQ(channel(p, 102, 50, 8), 255);
    EXPECT_EQ(at(p, 103, 50), 0xFFFFFF);
    EXPECT_EQ(at(p, 200, 50), 0xFF0000);
    EXPECT_EQ(at(p, 201, 50), 0x0000FF);  // alpha ignored
    EXPECT_EQ(at(p, 202, 50), 0x00FF00);
    EXPECT_EQ(at(p, 100, 51), 0xFFFFFF);
}

TEST_F(SdlBackendTest, AlphaBlendAppliesUntilSwitchedOff) {
    writeImage("img/w.png", 1, {0xFFFFFFFF});
    int image = backend_->loadImage("img\\w.png");
    ASSERT_GE(image, 0);
    backend_->setBlend(1, 128);
    backend_->drawBox(0, 0, 10, 10, 0xFFFFFF, true);
    backend_->drawImage(20, 0, image, false);
    backend_->setBlend(1, 64);
    backend_->drawBox(30, 0, 40, 10, 0xFFFFFF, true);
    backend_->setBlend(0, 0);
    backend_->drawBox(50, 0, 60, 10, 0xFFFFFF, true);
    backend_->drawImage(70, 0, image, true);
    Pixels p = shot();
    EXPECT_NEAR(channel(p, 5, 5, 0), 128, 1);
    EXPECT_NEAR(channel(p, 20, 0, 0), 128, 1);
    EXPECT_NEAR(channel(p, 35, 5, 0), 64, 1);
    EXPECT_EQ(at(p, 55, 5), 0xFFFFFF);
    EXPECT_EQ(at(p, 70, 0), 0xFFFFFF);
}

TEST_F(SdlBackendTest, TilesAreCutRowByRowFromOneImage) {
    // 2 x 2 tiles of 2 x 1 pixels: each tile a colour and a darker twin.
    writeImage("img/tiles.png", 4, {0xFF0000FF, 0x800000FF, 0x00FF00FF, 0x008000FF,
                                    0x0000FFFF, 0x000080FF, 0xFFFF00FF, 0x808000FF});
    int image = backend_->loadImage("img\\tiles.png");
    ASSERT_GE(image, 0);
    const int expected[4][2] = {{0xFF0000, 0x800000}, {0x00FF00, 0x008000}, {0x0000FF, 0x000080}, {0xFFFF00, 0x808000}};
    int tiles[4];
    for (int k = 0; k < 4; ++k) {
        tiles[k] = backend_->cutImage(image, (k % 2) * 2, k / 2, 2, 1);
        ASSERT_GE(tiles[k], 0);
        backend_->drawImage(10 * k, 0, tiles[k], false);
    }
    Pixels p = shot();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(at(p, 10 * k, 0), expected[k][0]) << "tile " << k;
        EXPECT_EQ(at(p, 10 * k + 1, 0), expected[k][1]) << "tile " << k;
        EXPECT_EQ(at(p, 10 * k + 2, 0), 0) << "tile " << k;
    }
    EXPECT_EQ(backend_->cutImage(image, 3, 0, 2, 1), -1);  // past the right edge
    EXPECT_EQ(backend_->cutImage(image, 0, 1, 1, 2), -1);  // past the bottom
    EXPECT_EQ(backend_->cutImage(image, 0, 0, 0, 1), -1);
    EXPECT_EQ(backend_->cutImage(-1, 0, 0, 1, 1), -1);
    // A tile of a tile stays inside its tile.
    int inner = backend_->cutImage(tiles[3], 1, 0, 1, 1);
    ASSERT_GE(inner, 0);
    EXPECT_EQ(backend_->cutImage(tiles[3], 2, 0, 1, 1), -1);
    backend_->drawImage(0, 0, inner, false);
    EXPECT_EQ(at(shot(), 0, 0), 0x808000);
}

TEST_F(SdlBackendTest, TextIsDrawnInItsCell) {
    backend_->drawText(50, 50, 0xFFFF00, "テスト Pt 123");
    Pixels p = shot();
    int lit = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (at(p, x, y)) {
                EXPECT_TRUE(x >= 50 && x < 250 && y >= 50 && y < 66) << x << "," << y;
                EXPECT_EQ(channel(p, x, y, 0), 0) << "yellow has no blue";
                ++lit;
            }
    if (lit == 0) GTEST_SKIP() << "no Japanese font installed";
    EXPECT_GT(lit, 100);
}

TEST_F(SdlBackendTest, UnreadableAssetsGiveMinusOne) {
    writeFile("bad/noise.png", "\x89PNG\r\n\x1a\nnot really");
    writeFile("bad/noise.mid", "MThd\0\0\0\6\0\1");
    // A tune of nothing but its end of track: a looping synthesizer starts it
    // over without end.
    writeFile("bad/empty.mid", std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26));
    writeFile("bad/noise.wav", "RIFF\x24\0\0\0WAVEjunk");
    writeFile("bad/noise.mqo", "Metasequoia Document\nFormat Text Ver 1.0\nObject \"o\" {\n");
    EXPECT_EQ(backend_->loadImage("bad\\missing.png"), -1);
    EXPECT_EQ(backend_->loadImage("bad\\noise.png"), -1);
    EXPECT_EQ(backend_->loadMusic("bad\\missing.mid"), -1);
    EXPECT_EQ(backend_->loadMusic("bad\\noise.mid"), -1);
    EXPECT_EQ(backend_->loadMusic("bad\\empty.mid"), -1);
    EXPECT_EQ(backend_->loadSound("bad\\missing.wav", 3), -1);
    EXPECT_EQ(backend_->loadSound("bad\\noise.wav", 3), -1);
    EXPECT_EQ(backend_->loadModel("bad\\missing.mqo"), -1);
    EXPECT_EQ(backend_->loadModel("bad\\noise.mqo"), -1);
    EXPECT_EQ(backend_->duplicateModel(-1), -1);
    EXPECT_EQ(backend_->drawModel(-1, -1), -1);
    backend_->drawImage(0, 0, 12345, true);  // ignored
    EXPECT_EQ(at(shot(), 0, 0), 0);
}

TEST_F(SdlBackendTest, SoundsAndMusicLoadAndPlayWithoutADevice) {
    // 8 samples of 16-bit mono silence.
    std::string wav("RIFF\x34\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0\x88\x58\x01\0\x02\0\x10\0data\x10\0\0\0", 44);
    wav += std::string(16, '\0');
    writeFile("snd/a.wav", wav);
    std::string mid("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0C\0\x90\x3C\x40\x60\x80\x3C\x40\0\xFF\x2F\0", 34);
    writeFile("snd/a.mid", mid);
    int sound = backend_->loadSound("snd\\a.wav", 3);
    int music = backend_->loadMusic("snd\\a.mid");
    ASSERT_GE(sound, 0);
    ASSERT_GE(music, 0);
    for (int i = 0; i < 4; ++i) backend_->playSound(sound);
    backend_->playMusic(music);
    backend_->playMusic(music);
    backend_->stopMusic(music);
    backend_->playSound(-1);
    backend_->playMusic(99);
}

TEST_F(SdlBackendTest, ScreenshotNeedsAPresentedFrame) {
    EXPECT_EQ(backend_->saveScreenshot("none.png"), -1);
    backend_->drawBox(0, 0, 1, 1, 0x123456, true);
    Pixels p = shot();
    EXPECT_EQ(at(p, 0, 0), 0x123456);
    // After a clear the screenshot still shows the last presented picture.
    backend_->drawBox(0, 0, 1, 1, 0xFFFFFF, true);
    ASSERT_EQ(backend_->saveScreenshot("again.png"), 0);
    Pixels again;
    ASSERT_TRUE(kit::readImageFile("again.png", again));
    EXPECT_EQ(at(again, 0, 0), 0x123456);
}

// A key or button pressed and released between two frames still reads as
// down in the next frame, and up in the one after; one held stays down.
TEST_F(SdlBackendTest, QuickTapsAndClicksReadAsDownForOneFrame) {
    const int kEsc = 1, kZ = 44, kLeft = 1;
    unsigned char keys[256];
    auto down = [&](int code) {
        backend_->readKeys(keys);
        return keys[code] == 1 && backend_->isKeyDown(code) == 1;
    };
    ASSERT_TRUE(kit::sdl::pushKeyEvent(kEsc, true));
    ASSERT_TRUE(kit::sdl::pushKeyEvent(kEsc, false));
    ASSERT_TRUE(kit::sdl::pushMouseButtonEvent(kLeft, true));
    ASSERT_TRUE(kit::sdl::pushMouseButtonEvent(kLeft, false));
    ASSERT_TRUE(kit::sdl::pushKeyEvent(kZ, true)); // held
    ASSERT_EQ(backend_->processMessages(), 0);
    EXPECT_TRUE(down(kEsc));
    EXPECT_TRUE(down(kEsc)) << "a second read in the same frame sees it too";
    EXPECT_EQ(backend_->readMouseButtons() & 1, 1);
    EXPECT_TRUE(down(kZ));

    ASSERT_EQ(backend_->processMessages(), 0); // the next frame: no events
    EXPECT_FALSE(down(kEsc));
    EXPECT_EQ(backend_->readMouseButtons() & 1, 0);
    EXPECT_TRUE(down(kZ));

    ASSERT_TRUE(kit::sdl::pushKeyEvent(kZ, false));
    ASSERT_EQ(backend_->processMessages(), 0);
    EXPECT_FALSE(down(kZ));
}

// A gamepad presses the keys the game knows, with the keyboard's one-frame
// latch: the D-pad and the left stick as the arrows, A as Z and Enter, B, X,
// Y as X, C, V, Start as Space, Back as Esc. Two things holding one key (a
// pad and the keyboard, two pads) keep it down until both let go.
TEST_F(SdlBackendTest, GamepadsPressTheGamesKeys) {
    const int kEsc = 1, kEnter = 28, kZ = 44, kX = 45, kC = 46, kV = 47, kSpace = 57, kUp = 200, kLeft = 203,
              kRight = 205, kDown = 208;
    const int pad = 7, otherPad = 8;
    auto downKeys = [&] {
        unsigned char keys[256];
        backend_->readKeys(keys);
        std::vector<int> down;
        for (int k = 0; k < 256; ++k) {
            EXPECT_EQ(keys[k], backend_->isKeyDown(k)) << k;
            if (keys[k]) down.push_back(k);
        }
        return down;
    };
    using Keys = std::vector<int>;

    // Each button held alone: the keys it stands for, nothing else.
    struct Case {
        int button;
        Keys keys;
    };
    const Case cases[] = {
        {kit::sdl::kPadA, {kEnter, kZ}},  {kit::sdl::kPadB, {kX}},
        {kit::sdl::kPadX, {kC}},          {kit::sdl::kPadY, {kV}},
        {kit::sdl::kPadStart, {kSpace}},  {kit::sdl::kPadBack, {kEsc}},
        {kit::sdl::kPadUp, {kUp}},   {kit::sdl::kPadDown, {kDown}},
        {kit::sdl::kPadLeft, {kLeft}}, {kit::sdl::kPadRight, {kRight}},
        {kit::sdl::kPadLeftShoulder, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kit::sdl::pushControllerButtonEvent(pad, c.button, true));
        ASSERT_EQ(backend_->processMessages(), 0);
        EXPECT_EQ(downKeys(), c.keys) << "button " << c.button;
        ASSERT_TRUE(kit::sdl::pushControllerButtonEvent(pad, c.button, false));
        ASSERT_EQ(backend_->processMessages(), 0);
        EXPECT_EQ(downKeys(), Keys{}) << "button " << c.button;
    }

    // A tap between two frames reads as down for one frame.
    ASSERT_TRUE(kit::sdl::pushControllerButtonEvent(pad, kit::sdl::kPadStart, true));
    ASSERT_TRUE(kit::sdl::pushControllerButtonEvent(pad, kit::sdl::kPadStart, false));
    ASSERT_EQ(backend_->processMessages(), 0);
    EXPECT_EQ(downKeys(), Keys{kSpace});
    ASSERT_EQ(backend_->processMessages(), 0);
    EXPECT_EQ(downKeys(), Keys{});

    // The left stick: past half way it presses, it lets go only once back
    // under the release point; the other axis and the right stick do nothing.
    struct Lean {
        int axis, value;
        Keys keys;
    };
    const Lean leans[] = {
        {kit::sdl::kPadLeftX, -10000, {}},      {kit::sdl::kPadLeftX, -20000, {kLeft}},
        {kit::sdl::kPadLeftX, -14000, {kLeft}}, {kit::sdl::kPadLeftX, -12000, {}},
        {kit::sdl::kPadLeftX, 32767, {kRight}}, {kit::sdl::kPadLeftY, -32768, {kUp, kRight}},
        {kit::sdl::kPadLeftX, 0, {kUp}},        {kit::sdl::kPadLeftY, 20000, {kDown}},
        {kit::sdl::kPadRightX, 32767, {kDown}}, {kit::sdl::kPadLeftY, 0, {}},
    };
    for (const Lean& l : leans) {
        ASSERT_TRUE(kit::sdl::pushControllerAxisEvent(pad, l.axis, l.value));
        ASSERT_EQ(backend_->processMessages(), 0);
        EXPECT_EQ(downKeys(), l.keys) << "axis " << l.axis << " at " << l.value;
    }

    // The keyboard and a pad, and two pads, holding the same key.
    ASSERT_TRUE(kit::sdl::pushKeyEvent(kLeft, true));
    ASSERT_TRUE(kit::sdl::pushControllerButtonEvent(pad, kit::sdl::kPadLeft, true));
    ASSERT_TRUE(kit::sdl::pushControllerAxisEvent(otherPad, kit::sdl::kPadLeftX, -32768));
    ASSERT_EQ(backend_->processMessages(), 0);
    EXPECT_EQ(downKeys(), Keys{kLeft});
    ASSERT_TRUE(kit::sdl::pushKeyEvent(kLeft, false));
    ASSERT_TRUE(kit::sdl::pushControllerButtonEvent(pad, kit::sdl::kPadLeft, false));
    ASSERT_EQ(backend_->processMessages(), 0);
    EXPECT_EQ(downKeys(), Keys{kLeft}) << "the other pad still holds it";
    // A pad pulled out lets go of what it held.
    ASSERT_TRUE(kit::sdl::pushControllerRemovedEvent(otherPad));
    ASSERT_EQ(backend_->processMessages(), 0);
    EXPECT_EQ(downKeys(), Keys{});
}

// A controller plugged in while the game runs: SDL announces it, the backend
// opens it, and its buttons reach the game through the controller mapping.
TEST_F(SdlBackendTest, AControllerPluggedInWhileRunningIsTakenUp) {
    ASSERT_EQ(backend_->present(), 0); // pads are looked for once the first frame is up
    kit::sdl::VirtualPad pad;
    ASSERT_TRUE(pad.plugged());
    EXPECT_FALSE(pad.setButton(kit::sdl::kPadA, true)) << "not opened before the backend has seen it";
    ASSERT_EQ(backend_->processMessages(), 0); // the device arrives and is opened

    const int kZ = 44, kEnter = 28, kDown = 208;
    ASSERT_TRUE(pad.setButton(kit::sdl::kPadA, true));
    ASSERT_TRUE(pad.setAxis(kit::sdl::kPadLeftY, 30000));
    ASSERT_EQ(backend_->processMessages(), 0);
    EXPECT_EQ(backend_->isKeyDown(kZ), 1);
    EXPECT_EQ(backend_->isKeyDown(kEnter), 1);
    EXPECT_EQ(backend_->isKeyDown(kDown), 1);
    ASSERT_TRUE(pad.setButton(kit::sdl::kPadA, false));
    ASSERT_EQ(backend_->processMessages(), 0);
    EXPECT_EQ(backend_->isKeyDown(kZ), 0);
    EXPECT_EQ(backend_->isKeyDown(kDown), 1);

    // Pulled out while the stick leans: the key goes up.
    pad.unplug();
    ASSERT_EQ(backend_->processMessages(), 0);
    EXPECT_EQ(backend_->isKeyDown(kDown), 0);
}

TEST_F(SdlBackendTest, ClockAndFrameWait) {
    const int start = backend_->clockMs();
    backend_->waitFrameEnd(start, 20);
    EXPECT_GE(kit::elapsedMs(backend_->clockMs(), start), 20);
    EXPECT_EQ(backend_->processMessages(), 0);  // the offscreen window never has the focus: active
}

// ---- 3D through the renderer --------------------------------------------------------------

// Two 200 x 200 squares in the plane z = 0 facing -z: object 0 left of the
// origin, textured green; object 1 right of it, red. Both only emissive, so
// the light does not change their colours.
const char* const kSquares = R"(Metasequoia Document
Format Text Ver 1.0
Material 2 {
	"tex" col(1.000 1.000 1.000 1.000) dif(0.000) amb(0.000) emi(1.000) spc(0.000) power(5.00) tex("green.png")
	"red" col(1.000 0.000 0.000 1.000) dif(0.000) amb(0.000) emi(1.000) spc(0.000) power(5.00)
}
Object "left" {
	vertex 4 {
		-250 100 0
		-50 100 0
		-50 -100 0
		-250 -100 0
	}
	face 1 {
		4 V(0 1 2 3) M(0) UV(0 0 1 0 1 1 0 1)
	}
}
Object "right" {
	vertex 4 {
		50 100 0
		250 100 0
		250 -100 0
		50 -100 0
	}
	face 1 {
		4 V(0 1 2 3) M(1)
	}
}
Eof
)";

class SdlModelTest : public SdlBackendTest {
protected:
    void SetUp() override {
        SdlBackendTest::SetUp();
        writeFile("models/squares.mqo", kSquares);
        writeImage("models/green.png", 2, {0x00FF00FF, 0x00FF00FF, 0x00FF00FF, 0x00FF00FF});
        model_ = backend_->loadModel("models\\squares.mqo");
        ASSERT_GE(model_, 0);
        // The eye d in front of the plane z = 0: one unit a pixel there.
        backend_->setCamera(0, 0, -kit::math::kEyeDistance, 0, 0, 0);
    }
    static constexpr int kGreen = 0x00FF00, kRed = 0xFF0000;
    static constexpr int kLeft = 170, kRight = 470;  // the squares' middles on the screen
    int model_ = -1;
};

TEST_F(SdlModelTest, DrawsTheWholeModelOrOneFrame) {
    ASSERT_EQ(backend_->drawModel(model_, -1), 0);
    Pixels p = shot();
    EXPECT_EQ(at(p, kLeft, 240), kGreen);  // its texture, beside the model
    EXPECT_EQ(at(p, kRight, 240), kRed);
    EXPECT_EQ(at(p, 69, 240), 0);
    EXPECT_EQ(at(p, 70, 240), kGreen);  // x -250 lands on pixel 70
    EXPECT_EQ(at(p, 320, 240), 0);

    ASSERT_EQ(backend_->drawModel(model_, 0), 0);
    p = shot();
    EXPECT_EQ(at(p, kLeft, 240), kGreen);
    EXPECT_EQ(at(p, kRight, 240), 0);
    ASSERT_EQ(backend_->drawModel(model_, 1), 0);
    p = shot();
    EXPECT_EQ(at(p, kLeft, 240), 0);
    EXPECT_EQ(at(p, kRight, 240), kRed);

    EXPECT_EQ(backend_->drawModel(model_, 2), -1);
    EXPECT_EQ(backend_->drawModel(model_, -2), -1);
}

TEST_F(SdlModelTest, CopiesShareTheDataAndKeepTheirOwnPlacement) {
    const int copy = backend_->duplicateModel(model_);
    ASSERT_GE(copy, 0);
    backend_->setModelPosition(model_, 0, 150, 0);
    backend_->setModelScale(model_, 0.5f, 0.5f, 0.5f);
    backend_->drawModel(model_, -1);
    backend_->drawModel(copy, -1);  // a new copy: at the origin, scale 1, no rotation
    Pixels p = shot();
    EXPECT_EQ(at(p, 320 - 75, 240 - 150), kGreen);  // the half-size model, 150 up
    EXPECT_EQ(at(p, 320 - 75, 240 - 210), 0);
    EXPECT_EQ(at(p, 320 - 135, 240 - 150), 0);
    EXPECT_EQ(at(p, kLeft, 300), kGreen);  // the copy
    EXPECT_EQ(at(p, kRight, 300), kRed);

    // Half a turn about y swaps the sides.
    backend_->setModelRotation(copy, 0, 3.14159265f, 0);
    backend_->drawModel(copy, -1);
    p = shot();
    EXPECT_EQ(at(p, kLeft, 240), kRed);
    EXPECT_EQ(at(p, kRight, 240), kGreen);
}

TEST_F(SdlModelTest, DepthDecidesBetweenModelsAndLater2DLiesOnTop) {
    const int nearer = backend_->duplicateModel(model_);
    backend_->setModelPosition(nearer, 0, 0, -100);
    backend_->setModelRotation(nearer, 0, 3.14159265f, 0);  // red on the left, green on the right, in front
    backend_->drawModel(nearer, -1);
    backend_->drawModel(model_, -1);  // drawn later, but behind
    backend_->drawBox(300, 230, 340, 250, 0x0000FF, true);
    Pixels p = shot();
    EXPECT_EQ(at(p, kLeft, 240), kRed);
    EXPECT_EQ(at(p, kRight, 240), kGreen);
    EXPECT_EQ(at(p, 320, 240), 0x0000FF);

    backend_->drawBox(kRight - 5, 235, kRight + 5, 245, 0xFFFFFF, true);
    backend_->drawModel(model_, 1);  // 3D after 2D covers it
    p = shot();
    EXPECT_EQ(at(p, kRight, 240), kRed);
}

TEST_F(SdlModelTest, EachDrawUsesTheCameraOfItsCall) {
    backend_->drawModel(model_, 0);
    // The next camera looks from far to the right: the squares move left.
    backend_->setCamera(400, 0, -kit::math::kEyeDistance, 0, 0, 0);
    Pixels before = shot();
    EXPECT_EQ(at(before, kLeft, 240), kGreen);
    backend_->drawModel(model_, 1);
    Pixels after = shot();
    EXPECT_EQ(at(after, kRight, 240), 0);
    EXPECT_EQ(at(after, kRight - 400, 240), kRed);
}

TEST_F(SdlModelTest, BatchedCopiesDrawTheSamePictureAsSingleDraws) {
    writeFile("models/lit.mqo", replaceAll(kSquares, "dif(0.000) amb(0.000) emi(1.000)", "dif(0.800) amb(0.500) emi(0.000)"));
    const int lit = backend_->loadModel("models\\lit.mqo");
    ASSERT_GE(lit, 0);
    std::vector<int> copies;
    for (int i = 0; i < 5; ++i) {
        copies.push_back(backend_->duplicateModel(lit));
        backend_->setModelPosition(copies.back(), 40.0f * i - 80, 20.0f * i, 30.0f * (i % 3));
        backend_->setModelRotation(copies.back(), 0.3f * i, 0.5f * i, 0.1f * i);
        backend_->setModelScale(copies.back(), 1.0f, 0.8f + 0.1f * i, 1.0f);
    }
    for (int c : copies) backend_->drawModel(c, 0);  // one batch
    Pixels batched = shot();
    for (int c : copies) {
        backend_->drawModel(c, 0);
        backend_->setLightDirection(1, -1, 1);  // the same light: only ends the batch
    }
    Pixels single = shot();
    int differing = 0, lit_ = 0;
    for (std::size_t i = 0; i < batched.rgba.size(); ++i) differing += batched.rgba[i] != single.rgba[i];
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) lit_ += at(batched, x, y) != 0;
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit_, 10000);
}

TEST_F(SdlModelTest, CopiesAcrossTheEdgesOfTheViewAreDrawn) {
    // Copies that reach into the view from every side, and from behind the
    // eye, between copies far outside it.
    struct Place {
        float x, y, z, turnX;
        int px, py, color; // a pixel the copy shows
    };
    const float d = kit::math::kEyeDistance;
    const Place places[] = {
        {-400, 0, 0, 0, 5, 240, kRed},       // its right square reaches in at the left edge
        {400, 0, 0, 0, 634, 240, kGreen},    // its left square at the right edge
        {0, 300, 0, 0, kLeft, 5, kGreen},    // at the top
        {0, -300, 0, 0, kLeft, 474, kGreen}, // at the bottom
        // Turned flat below the eye, from behind it far into the view.
        {0, -50, -d + 60, 1.5707964f, 562, 413, kRed},
    };
    int far = backend_->duplicateModel(model_);
    backend_->setModelPosition(far, 100000, 0, 0);
    for (const Place& p : places) {
        const int copy = backend_->duplicateModel(model_);
        ASSERT_GE(copy, 0);
        backend_->setModelPosition(copy, p.x, p.y, p.z);
        backend_->setModelRotation(copy, p.turnX, 0, 0);
        backend_->drawModel(far, -1);
        backend_->drawModel(copy, -1);
        Pixels shot1 = shot();
        EXPECT_EQ(at(shot1, p.px, p.py), p.color) << p.x << "," << p.y << "," << p.z;
    }
}

TEST_F(SdlModelTest, InterleavedModelsDrawTheSamePictureAsInCallOrder) {
    // Two opaque models, copies of each drawn in turn and overlapping in
    // depth: gathered model by model, the picture is the one of call order
    // (forced here by a change of light between the draws).
    writeFile("models/lit.mqo", replaceAll(kSquares, "dif(0.000) amb(0.000) emi(1.000)", "dif(0.800) amb(0.500) emi(0.000)"));
    const int lit = backend_->loadModel("models\\lit.mqo");
    ASSERT_GE(lit, 0);
    std::vector<int> copies;
    for (int i = 0; i < 6; ++i) {
        copies.push_back(backend_->duplicateModel(i % 2 ? lit : model_));
        backend_->setModelPosition(copies.back(), 30.0f * i - 75, 15.0f * i - 40, 20.0f * (i % 3) - 20);
        backend_->setModelRotation(copies.back(), 0.2f * i, 0.4f * i, 0.1f * i);
    }
    for (int c : copies) backend_->drawModel(c, -1);
    Pixels gathered = shot();
    for (int c : copies) {
        backend_->drawModel(c, -1);
        backend_->setLightDirection(1, -1, 1);
    }
    Pixels inOrder = shot();
    int differing = 0, drawn = 0;
    for (std::size_t i = 0; i < gathered.rgba.size(); ++i) differing += gathered.rgba[i] != inOrder.rgba[i];
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) drawn += at(gathered, x, y) != 0;
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 20000);
}

TEST_F(SdlModelTest, OneDirectionalLightWithAmbientGrey) {
    // White, diffuse 0.5, ambient 0.5, facing -z.
    writeFile("models/lit.mqo", replaceAll(kSquares, "dif(0.000) amb(0.000) emi(1.000)", "dif(0.500) amb(0.500) emi(0.000)"));
    const int lit = backend_->loadModel("models\\lit.mqo");
    ASSERT_GE(lit, 0);
    struct Case {
        float x, y, z;
        int level;  // 255 (0.33 * 0.5 + 0.5 * cos) of the right square's red
    };
    const Case cases[] = {
        {1, -1, 1, 116},  // the start-up light: cos = 1 / sqrt 3
        {0, 0, 1, 170},   // straight onto the face
        {0, 0, -5, 42},   // from behind: ambient only
        {1, 0, 0, 42},    // grazing
    };
    for (const Case& c : cases) {
        if (c.x != 1 || c.z != 1) backend_->setLightDirection(c.x, c.y, c.z);
        backend_->drawModel(lit, 1);
        EXPECT_NEAR(channel(shot(), kRight, 240, 16), c.level, 2) << c.x << "," << c.y << "," << c.z;
    }
}

// A material with a specular colour adds the highlight towards the eye
// (straight on, nearly white); one without adds nothing, also beside a
// shining material in the same draw.
TEST_F(SdlModelTest, OnlyShiningMaterialsHaveAHighlight) {
    struct Case {
        float texSpecular, redSpecular;
        int leftRed, rightGreen; // each square's missing colour: the highlight
    };
    const Case cases[] = {{0, 0, 0, 0}, {0, 1, 0, 230}, {1, 0, 230, 0}};
    int n = 0;
    for (const Case& c : cases) {
        char materials[400];
        std::snprintf(materials, sizeof materials,
                      "\t\"tex\" col(1.000 1.000 1.000 1.000) dif(0.000) amb(0.000) emi(1.000) spc(%.3f) power(5.00) "
                      "tex(\"green.png\")\n\t\"red\" col(1.000 0.000 0.000 1.000) dif(0.500) amb(0.000) emi(0.000) "
                      "spc(%.3f) power(5.00)\n",
                      c.texSpecular, c.redSpecular);
        const std::string squares = kSquares;
        const std::size_t from = squares.find("\t\"tex\""), to = squares.find("}", from);
        const std::string name = "shine" + std::to_string(n++) + ".mqo";
        writeFile("models/" + name, squares.substr(0, from) + materials + squares.substr(to));
        const int model = backend_->loadModel(("models\\" + name).c_str());
        ASSERT_GE(model, 0);
        backend_->setLightDirection(0, 0, 1); // straight onto the faces
        backend_->drawModel(model, -1);
        const Pixels p = shot();
        EXPECT_NEAR(channel(p, kLeft, 240, 16), c.leftRed, 25) << c.texSpecular << " " << c.redSpecular;
        EXPECT_NEAR(channel(p, kRight, 240, 8), c.rightGreen, 25) << c.texSpecular << " " << c.redSpecular;
        EXPECT_EQ(channel(p, kLeft, 240, 8), 255); // the texture's green and the red's light stay
        EXPECT_NEAR(channel(p, kRight, 240, 16), c.rightGreen ? 255 : 127, 2);
    }
}

// Music through FluidSynth into SDL's disk audio driver: a played piece
// sounds, a stopped one falls silent.
TEST(SdlBackendMusic, PlaysThroughTheSynthesizerAndStops) {
    if (!fs::exists("/usr/share/sounds/sf2/default-GM.sf2") && !std::getenv("SDL_SOUNDFONTS"))
        GTEST_SKIP() << "no General MIDI soundfont";
    ScratchDir scratch;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "audio.raw", 1);
    // One long note: 96 ticks a beat, note on, 4 beats, note off.
    std::string mid("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0D\0\x90\x3C\x7F\x83\x00\x80\x3C\x40\0\xFF\x2F\0", 35);
    writeFile("long.mid", mid);
    auto backend = kit::createSdlBackend();
    kit::StartOptions options = testOptions("kit music test");
    ASSERT_EQ(backend->start(options), 0);
    int music = backend->loadMusic("long.mid");
    ASSERT_GE(music, 0);
    backend->playMusic(music);
    // The synthesizer may still be loading on its own thread: the piece
    // starts when it is ready. Wait for its sound (5 s at most).
    auto soundedYet = [] {
        std::ifstream in("audio.raw", std::ios::binary);
        for (char c; in.get(c);)
            if (c != 0) return true;
        return false;
    };
    for (int tries = 0; tries < 50 && !soundedYet(); ++tries) backend->waitFrameEnd(backend->clockMs(), 100);
    backend->waitFrameEnd(backend->clockMs(), 200);
    const auto playedBytes = fs::file_size("audio.raw");
    backend->stopMusic(music);
    backend->waitFrameEnd(backend->clockMs(), 300);
    backend->shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::ifstream in("audio.raw", std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(raw.size(), playedBytes + 8192);
    auto loud = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < raw.size(); ++i)
            if (raw[i] != 0) return true;
        return false;
    };
    EXPECT_TRUE(loud(0, playedBytes));
    EXPECT_FALSE(loud(raw.size() - 8192, raw.size())) << "still sounding after the stop";
}

// Linked programs are kept between runs: a second start takes them from the
// cache (their files stay as they were), a damaged file is compiled anew and
// written again, and the picture is the same each time.
TEST(SdlBackendPrograms, LinkedProgramsAreKeptBetweenRuns) {
    ScratchDir scratch;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    writeImage("a.png", 2, {0xFF0000FF, 0x00FF0080});
    const fs::path cache = fs::current_path() / "cache" / "programs";
    auto run = [&] {
        auto backend = kit::createSdlBackend();
        kit::StartOptions options = testOptions("kit program test");
        options.programCacheFolder = cache.string();
        EXPECT_EQ(backend->start(options), 0);
        const int image = backend->loadImage("a.png");
        backend->drawBox(0, 0, 640, 480, 0x336699, true);
        backend->drawImage(10, 10, image, true);
        EXPECT_EQ(backend->present(), 0);
        EXPECT_EQ(backend->saveScreenshot("shot.png"), 0);
        backend->shutdown();
        Pixels p;
        EXPECT_TRUE(kit::readImageFile("shot.png", p));
        return p.rgba;
    };
    // Each kept file by its inode: writing a file anew gives it another.
    auto kept = [&] {
        std::vector<std::pair<fs::path, ino_t>> files;
        if (fs::exists(cache))
            for (const auto& e : fs::directory_iterator(cache)) {
                struct stat info {};
                ::stat(e.path().c_str(), &info);
                files.emplace_back(e.path(), info.st_ino);
            }
        std::sort(files.begin(), files.end());
        return files;
    };

    const auto picture = run();
    const auto written = kept();
    if (written.empty()) GTEST_SKIP() << "the driver offers no program binaries";
    EXPECT_EQ(run(), picture);
    EXPECT_EQ(kept(), written) << "taken from the cache, nothing written again";

    for (const auto& [file, inode] : written) std::ofstream(file, std::ios::binary) << "MRTKPRG1 and then nonsense";
    EXPECT_EQ(run(), picture);
    for (const auto& [file, inode] : kept()) {
        std::ifstream in(file, std::ios::binary);
        std::string mark(8, '\0');
        in.read(mark.data(), 8);
        EXPECT_EQ(mark, "MRTKPRG1");
        EXPECT_GT(fs::file_size(file), 64u) << file << " written again";
    }

    // A start that died while the driver took the kept programs left their
    // marks: the files are not handed over again but compiled and written
    // anew (dated from a year long past, each comes back dated now), and the
    // marks are gone.
    const auto before = kept();
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const auto& [file, inode] : before) {
        fs::last_write_time(file, longAgo);
        std::ofstream(file.string() + ".trying");
    }
    EXPECT_EQ(run(), picture);
    const auto after = kept();
    ASSERT_EQ(after.size(), before.size()) << "marks left behind";
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_GT(fs::last_write_time(after[i].first), longAgo + std::chrono::hours(1))
            << after[i].first << " taken from the cache despite its mark";
    }
    // A start that took them leaves no mark, and writes nothing.
    for (const auto& [file, inode] : after) fs::last_write_time(file, longAgo);
    EXPECT_EQ(run(), picture);
    EXPECT_EQ(kept().size(), after.size());
    for (const auto& [file, inode] : after) EXPECT_EQ(fs::last_write_time(file), longAgo) << file;
}

// Effects are made into the device's format once the first frame is up; one
// played before that is made on the spot, and each one sounds either way.
TEST(SdlBackendSounds, SoundBeforeAndAfterTheFirstFrame) {
    ScratchDir scratch;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "audio.raw", 1);
    // 0.1 s of a loud 16-bit mono square wave at 22050 Hz: the device's
    // 44100 Hz stereo needs a conversion.
    const int samples = 2205;
    std::string wav("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0data", 40);
    for (int shift : {0, 8, 16, 24}) wav += static_cast<char>((samples * 2) >> shift & 0xFF);
    for (int i = 0; i < samples; ++i) wav += (i / 25) % 2 ? std::string("\x00\x60", 2) : std::string("\x00\xA0", 2);
    for (int k = 0; k < 4; ++k) wav[4 + k] = static_cast<char>((wav.size() - 8) >> (8 * k) & 0xFF);
    writeFile("a.wav", wav);
    writeFile("b.wav", wav);
    auto backend = kit::createSdlBackend();
    kit::StartOptions options = testOptions("kit sound test");
    ASSERT_EQ(backend->start(options), 0);
    const int before = backend->loadSound("a.wav", 1);
    const int after = backend->loadSound("b.wav", 1);
    ASSERT_GE(before, 0);
    ASSERT_GE(after, 0);

    auto loudFrom = [](std::uintmax_t from) {
        std::ifstream in("audio.raw", std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        for (char c; in.get(c);)
            if (c != 0) return true;
        return false;
    };
    auto soundsAfter = [&](std::uintmax_t from) {
        for (int tries = 0; tries < 50 && !loudFrom(from); ++tries) backend->waitFrameEnd(backend->clockMs(), 50);
        return loudFrom(from);
    };
    backend->playSound(before); // no frame yet
    EXPECT_TRUE(soundsAfter(0));
    backend->waitFrameEnd(backend->clockMs(), 300); // it has ended
    backend->drawBox(0, 0, 1, 1, 0x000000, true);
    EXPECT_EQ(backend->present(), 0); // the first frame: the rest are made meanwhile
    const auto quietUpTo = fs::file_size("audio.raw");
    EXPECT_FALSE(loudFrom(quietUpTo - 4096));
    backend->playSound(after);
    EXPECT_TRUE(soundsAfter(quietUpTo));
    EXPECT_EQ(backend->loadSound("a.wav", 1), 2); // made at once from now on
    backend->shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Audio that cannot be had is told in one line of ours, never in the sound
// library's own lines (ALSA writes several on a machine without a sound
// card), and the backend starts all the same.
TEST(SdlBackendMessages, AudioProblemsAreToldInOneLine) {
    ScratchDir scratch;
    writeFile("junk.sf2", "not a soundfont at all");
    const std::string junk = (fs::current_path() / "junk.sf2").string();
    struct Case {
        const char* driver;
        const char* soundfonts; // SDL_SOUNDFONTS, or null
        std::string said;       // the one line expected ("" when none may be)
        bool mayOpen;           // a real device may be there after all
    };
    const Case cases[] = {
        {"nosuchdriver", nullptr, "miruteka: no audio device (", false},
        {"alsa", nullptr, "miruteka: no audio device (", true},
        {"disk", junk.c_str(), "miruteka: cannot load the soundfont " + junk + ": playing without music", false},
    };
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_DISKAUDIOFILE", "audio.raw", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        if (c.soundfonts) setenv("SDL_SOUNDFONTS", c.soundfonts, 1);
        kit::forgetReportedProblems();
        StderrCapture err;
        auto backend = kit::createSdlBackend();
        kit::StartOptions options = testOptions("kit audio message test");
        EXPECT_EQ(backend->start(options), 0);
        backend->shutdown();
        const std::string said = err.text();
        if (c.soundfonts) unsetenv("SDL_SOUNDFONTS");

        // The disk driver used here announces itself, and a broken soundfont
        // makes its loader complain: lines of test set-ups, not of a player's.
        EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
        std::vector<std::string> ours;
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("miruteka: ", 0) == 0) ours.push_back(line);
        if (c.mayOpen && ours.empty()) continue;
        ASSERT_EQ(ours.size(), 1u) << said;
        EXPECT_EQ(ours[0].rfind(c.said, 0), 0u) << said;
        if (std::string(c.driver) != "disk") {
            EXPECT_EQ(said, ours[0] + "\n");
        }
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST(SdlBackendLock, ASecondCopyWithTheSameCaptionDoesNotStart) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ScratchRoot root;
    const std::string folder = (root.path() / "lock").string();
    kit::StartOptions options = testOptions("kit lock test");
    options.lockFolders = {folder};
    {
        // Another holder of the lock (as another process would be).
        kit::InstanceLock other;
        ASSERT_TRUE(other.acquire(folder, options.caption));
        auto second = kit::createSdlBackend();
        kit::forgetReportedProblems();
        StderrCapture err;
        EXPECT_EQ(second->start(options), -1);
        const std::string said = err.text();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.rfind("miruteka: another copy of the game is already running", 0), 0u) << said;
        // The replay runner takes no lock.
        options.lockFolders.clear();
        EXPECT_EQ(second->start(options), 0);
        second->shutdown();
        options.lockFolders = {folder};
    }
    auto first = kit::createSdlBackend();
    ASSERT_EQ(first->start(options), 0);
    kit::InstanceLock probe;
    EXPECT_FALSE(probe.acquire(folder, options.caption));
    first->shutdown();
    EXPECT_TRUE(probe.acquire(folder, options.caption));  // released at shutdown
}

// No folder can hold the lock: the copy does not start, and says why in one
// line, with the way to start without the lock.
TEST(SdlBackendLock, NoLockAnywhereNoStart) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ScratchRoot root;
    const fs::path file = root.path() / "a-file";
    std::ofstream(file) << "a file";
    kit::StartOptions options = testOptions("kit lock nowhere");
    options.lockFolders = {(file / "state").string(), (file / "data").string()};
    auto backend = kit::createSdlBackend();
    kit::forgetReportedProblems();
    StderrCapture err;
    EXPECT_EQ(backend->start(options), -1);
    const std::string said = err.text();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("miruteka: cannot take the one-copy lock (", 0), 0u) << said;
    EXPECT_NE(said.find((file / "state").string()), std::string::npos) << said;
    EXPECT_NE(said.find("--no-lock"), std::string::npos) << said;
}

} // namespace
