// The asset generator, run as the build runs it: two runs into two empty
// folders must write the same bytes, and every file the game loads must be
// there in the form its scene expects (picture sizes and transparency,
// looping MIDI of 30 to 60 s, PCM WAV, models the game's own MQO parser
// reads, with their textures beside them).
#include "asset_table.h"
#include "mqo.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the generator with one argument; returns its exit status (-1 when it did not exit).
int runGenerator(const std::string& outdir) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl(MIRUTEKA_ASSETGEN, MIRUTEKA_ASSETGEN, outdir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "assetgen_test_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// Relative path -> contents of every file under root.
std::map<std::string, Bytes> tree(const fs::path& root) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = readFile(e.path());
    return files;
}

class AssetgenTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        base = makeTempDir();
        ASSERT_FALSE(base.empty());
        ASSERT_EQ(runGenerator((base / "first").string()), 0);
        ASSERT_EQ(runGenerator((base / "second").string()), 0);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    static fs::path out() { return base / "first"; }
    static fs::path base;
};

fs::path AssetgenTest::base;

TEST_F(AssetgenTest, TwoRunsWriteTheSameBytes) {
    const auto first = tree(base / "first");
    const auto second = tree(base / "second");
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first) {
        const auto it = second.find(name);
        ASSERT_NE(it, second.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " differs between runs";
    }
    EXPECT_TRUE(fs::is_directory(out() / "dat"));
    for (const auto& [name, bytes] : first) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST_F(AssetgenTest, EveryFileOfTheCatalogueIsWritten) {
    forEachAssetFile([](const std::string& gamePath, const AssetEntry&) {
        std::string path = gamePath;
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_TRUE(fs::is_regular_file(out() / path)) << path;
    });
}

struct PictureCase {
    std::string path;
    int width, height;
    bool transparentCorner;  // pixel (0, 0) fully transparent (PNG only)
};

// Width and height from a JPEG's start-of-frame segment.
bool jpegSize(const Bytes& b, int& w, int& h) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    std::size_t i = 2;
    while (i + 9 < b.size()) {
        if (b[i] != 0xFF) return false;
        const int marker = b[i + 1];
        const std::size_t len = (b[i + 2] << 8) | b[i + 3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            h = (b[i + 5] << 8) | b[i + 6];
            w = (b[i + 7] << 8) | b[i + 8];
            return true;
        }
        i += 2 + len;
    }
    return false;
}

std::vector<PictureCase> pictureCases() {
    std::vector<PictureCase> cases = {
        {"image/title/han.png", 1040, 480, true},
        {"image/title/cr.png", 640, 480, true},
        {"icon.png", 64, 64, true},
        {"image/sinkei/back_01.jpg", 640, 480, false},
        {"image/wakaremiti/back.jpg", 640, 480, false},
        {"image/wakaremiti/block.png", 200, 100, true},
        {"image/wakaremiti/dokan.png", 400, 100, true},
        {"image/meiro/kabe.png", 256, 256, false},
        {"image/meiro/yuka.png", 256, 256, false},
        {"image/densya/keiziban.jpg", 640, 104, false},
        {"image/densya/aku.png", 60, 50, false}, // three 20 × 50 lamps, drawn opaque
        {"dat/ekimei.png", 256, 96, false},
        {"dat/p_sukoa3.png", 640, 480, false},
    };
    for (int k = 1; k <= 5; ++k) {
        cases.push_back({"image/title/screen_0" + std::to_string(k) + ".jpg", 240, 320, false});
        cases.push_back({"image/title/setumei_0" + std::to_string(k) + ".png", 320, 480, true});
    }
    for (const char suit : {'c', 'd', 'h', 's'})
        for (int rank = 1; rank <= 13; ++rank) {
            char name[32];
            std::snprintf(name, sizeof name, "image/%c%02d.png", suit, rank);
            cases.push_back({name, 50, 70, true});
        }
    for (int k = 1; k <= 8; ++k) cases.push_back({"image/ura" + std::to_string(k) + ".png", 50, 70, true});
    return cases;
}

TEST_F(AssetgenTest, EveryPictureHasItsSize) {
    for (const PictureCase& c : pictureCases()) {
        SCOPED_TRACE(c.path);
        const fs::path p = out() / c.path;
        ASSERT_TRUE(fs::is_regular_file(p));
        if (p.extension() == ".jpg") {
            int w = 0, h = 0;
            ASSERT_TRUE(jpegSize(readFile(p), w, h));
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            continue;
        }
        cairo_surface_t* s = cairo_image_surface_create_from_png(p.c_str());
        ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(s), c.width);
        EXPECT_EQ(cairo_image_surface_get_height(s), c.height);
        if (c.transparentCorner) {
            ASSERT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_ARGB32);
            const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s));
            EXPECT_EQ(px[0] >> 24, 0u) << "corner not transparent";
        }
        cairo_surface_destroy(s);
    }
}

std::uint32_t be32(const Bytes& b, std::size_t i) {
    return std::uint32_t(b[i]) << 24 | std::uint32_t(b[i + 1]) << 16 | std::uint32_t(b[i + 2]) << 8 | b[i + 3];
}

// Reads a standard MIDI file: its length in seconds, and whether every note
// that starts also ends before the end of its track. False when malformed.
bool midiLength(const Bytes& b, double& seconds, bool& allNotesEnd) {
    if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd" || be32(b, 4) != 6) return false;
    const int tracks = (b[10] << 8) | b[11], division = (b[12] << 8) | b[13];
    if (division <= 0 || division >= 0x8000 || tracks < 1) return false;
    std::size_t pos = 14;
    double longest = 0;
    allNotesEnd = true;
    for (int t = 0; t < tracks; ++t) {
        if (pos + 8 > b.size() || std::string(b.begin() + pos, b.begin() + pos + 4) != "MTrk") return false;
        const std::size_t end = pos + 8 + be32(b, pos + 4);
        if (end > b.size()) return false;
        std::size_t i = pos + 8;
        double secs = 0, tempo = 500000;
        int running = 0, sounding = 0;
        bool ended = false;
        auto varLen = [&](std::uint32_t& v) {
            v = 0;
            for (int n = 0; n < 4 && i < end; ++n) {
                const int c = b[i++];
                v = (v << 7) | (c & 0x7f);
                if (!(c & 0x80)) return true;
            }
            return false;
        };
        while (i < end && !ended) {
            std::uint32_t delta = 0;
            if (!varLen(delta)) return false;
            secs += delta * tempo / 1e6 / division;
            if (i >= end) return false;
            int status = b[i];
            if (status == 0xFF) {
                if (i + 2 > end) return false;
                const int type = b[i + 1];
                i += 2;
                std::uint32_t len = 0;
                if (!varLen(len) || i + len > end) return false;
                if (type == 0x51 && len == 3) tempo = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
                if (type == 0x2F) ended = true;
                i += len;
                running = 0;
                continue;
            }
            if (status & 0x80) ++i;
            else if (running) status = running;
            else return false;
            running = status;
            const int kind = status & 0xF0;
            const std::size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (i + dataBytes > end) return false;
            if (kind == 0x90 && b[i + 1] > 0) ++sounding;
            else if (kind == 0x80 || kind == 0x90) --sounding;
            i += dataBytes;
        }
        if (!ended) return false;
        if (sounding != 0) allNotesEnd = false;
        longest = std::max(longest, secs);
        pos = end;
    }
    seconds = longest;
    return true;
}

TEST_F(AssetgenTest, MusicLoopsFor30To60Seconds) {
    std::vector<Bytes> tunes;
    for (int k = 1; k <= 6; ++k) {
        const std::string name = "image/sounds/Sound_0" + std::to_string(k) + ".mid";
        SCOPED_TRACE(name);
        const Bytes b = readFile(out() / name);
        double secs = 0;
        bool allEnd = false;
        ASSERT_TRUE(midiLength(b, secs, allEnd));
        EXPECT_GE(secs, 30.0);
        EXPECT_LE(secs, 60.0);
        EXPECT_TRUE(allEnd) << "a note still sounds at the loop point";
        for (const Bytes& other : tunes) EXPECT_FALSE(other == b) << "two tunes are the same";
        tunes.push_back(b);
    }
}

TEST_F(AssetgenTest, SoundEffectsArePcmWave) {
    for (const char* name : {"image/sounds/Kouka_01.wav", "image/sounds/Kouka_02.wav", "image/sounds/Kouka_03.wav",
                             "image/sounds/Kouka_04.wav", "image/sounds/Kouka_05.wav", "image/sounds/Kouka_06.wav",
                             "image/sounds/Kouka_07.wav", "image/sounds/Kouka_08.wav", "image/sounds/Kouka_09.wav",
                             "image/sounds/Kouka_10.wav", "image/sounds/Kouka_11.wav"}) {
        SCOPED_TRACE(name);
        const Bytes b = readFile(out() / name);
        ASSERT_GE(b.size(), 44u);
        auto le16 = [&](std::size_t i) { return unsigned(b[i] | b[i + 1] << 8); };
        auto le32 = [&](std::size_t i) { return le16(i) | le16(i + 2) << 16; };
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(le32(4), b.size() - 8);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le16(20), 1u);  // PCM
        const unsigned channels = le16(22), rate = le32(24), bits = le16(34);
        EXPECT_EQ(bits, 16u);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        const unsigned data = le32(40);
        EXPECT_EQ(data, b.size() - 44);
        const double secs = double(data) / (channels * rate * bits / 8);
        EXPECT_GT(secs, 0.1);
        EXPECT_LT(secs, 2.0);
    }
}

struct ModelCase {
    std::string path;
    float minY, maxY;  // the model's height range
    float insideY;     // a point (0, insideY, 0) that every face must turn away from
};

TEST_F(AssetgenTest, MazeModelsFillTheirCellAndFaceOutwards) {
    for (const ModelCase& c : {ModelCase{"image/meiro/kabe.mqo", 0, 400, 200}, ModelCase{"image/meiro/ten.mqo", 0, 10, -100}}) {
        SCOPED_TRACE(c.path);
        const auto model = mqo::parseModel(readFile(out() / c.path));
        ASSERT_TRUE(model.has_value());
        ASSERT_GE(model->frameCount(), 1u);
        for (const std::string& tex : model->textureNames()) {
            if (!tex.empty()) {
                EXPECT_TRUE(fs::is_regular_file((out() / c.path).parent_path() / tex)) << tex;
            }
        }

        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (const auto& o : model->objects)
            for (const auto& v : o.vertices) {
                const float p[3] = {v.x, v.y, v.z};
                for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
            }
        // The whole 500 × 500 cell, centred where the game places it.
        EXPECT_FLOAT_EQ(lo[0], -250);
        EXPECT_FLOAT_EQ(hi[0], 250);
        EXPECT_FLOAT_EQ(lo[2], -250);
        EXPECT_FLOAT_EQ(hi[2], 250);
        EXPECT_FLOAT_EQ(lo[1], c.minY);
        EXPECT_LE(hi[1], c.maxY);

        // Every face is seen from outside the block (walls) or from above (floor).
        const mqo::Mesh mesh = mqo::buildMesh(*model);
        ASSERT_FALSE(mesh.vertices.empty());
        for (std::size_t t = 0; t + 2 < mesh.vertices.size(); t += 3) {
            const auto& n = mesh.vertices[t].normal;
            float centre[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                centre[0] += mesh.vertices[t + k].position.x / 3;
                centre[1] += mesh.vertices[t + k].position.y / 3;
                centre[2] += mesh.vertices[t + k].position.z / 3;
            }
            const float away = n.x * centre[0] + n.y * (centre[1] - c.insideY) + n.z * centre[2];
            EXPECT_GT(away, 0) << "triangle " << t / 3 << " faces inwards";
        }
    }
    // The wall rises well above the walker's eye at 200.
    const auto wall = mqo::parseModel(readFile(out() / "image/meiro/kabe.mqo"));
    ASSERT_TRUE(wall.has_value());
    float top = 0;
    for (const auto& o : wall->objects)
        for (const auto& v : o.vertices) top = std::max(top, v.y);
    EXPECT_GE(top, 300);
}

struct Extent {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
};

Extent extentOf(const mqo::Model& model) {
    Extent e;
    for (const auto& o : model.objects)
        for (const auto& v : o.vertices) {
            const float p[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) e.lo[a] = std::min(e.lo[a], p[a]), e.hi[a] = std::max(e.hi[a], p[a]);
        }
    return e;
}

// The track slot is drawn every 1500 units along z, twice side by side (the
// second copy 450 to the right), and the station beside the left copy. The
// trains run in the clearance |x - track| < 160 between the rail heads
// (y = 0) and the overhead wire: nothing of either copy, nor of the
// station, may stand in the clearance of either track.
TEST_F(AssetgenTest, TrainModelsTileTheLineAndKeepTheTracksClear) {
    const auto track = mqo::parseModel(readFile(out() / "dat/senro.mqo"));
    const auto station = mqo::parseModel(readFile(out() / "dat/eki.mqo"));
    const auto land = mqo::parseModel(readFile(out() / "dat/kiri.mqo"));
    ASSERT_TRUE(track && station && land);
    for (const auto* model : {&*track, &*station, &*land})
        for (const std::string& tex : model->textureNames())
            EXPECT_TRUE(tex.empty() || fs::is_regular_file(out() / "dat" / tex)) << tex;

    const Extent t = extentOf(*track), s = extentOf(*station);
    EXPECT_FLOAT_EQ(t.lo[2], -750);
    EXPECT_FLOAT_EQ(t.hi[2], 750);
    float railHead = -1e9f; // the highest point over the track below the wire
    for (const auto& o : track->objects)
        for (const auto& v : o.vertices)
            if (std::abs(v.x) < 60 && v.y < 400) railHead = std::max(railHead, v.y);
    EXPECT_FLOAT_EQ(railHead, 0);
    EXPECT_GE(s.lo[2], -750);
    EXPECT_LE(s.hi[2], 750);

    auto inClearance = [](float x, float y, float trackX) { return std::abs(x - trackX) < 160 && y > 0 && y < 440; };
    for (const auto& o : track->objects)
        for (const auto& v : o.vertices)
            for (float copy : {0.0f, 450.0f})
                for (float trackX : {0.0f, 450.0f})
                    EXPECT_FALSE(inClearance(v.x + copy, v.y, trackX))
                        << o.name << " at (" << v.x + copy << ", " << v.y << ", " << v.z << ")";
    for (const auto& o : station->objects)
        for (const auto& v : o.vertices) {
            EXPECT_LE(v.x, -160) << o.name << " reaches the track";
        }

    // The land, 14 times larger at 12000 ahead: across the whole view at its
    // far end (60 degrees high, 4 : 3), and its plain from behind the eye.
    const Extent l = extentOf(*land);
    const float halfView = 12000 * std::tan(M_PI / 6) * 4 / 3 + 100;
    EXPECT_LE(14 * l.lo[0], -halfView);
    EXPECT_GE(14 * l.hi[0], halfView);
    EXPECT_LE(14 * l.lo[2], -12000);
    EXPECT_FLOAT_EQ(l.hi[2], 0);
}

// ---- the medal pusher ----------------------------------------------------------

// A model drawn where the game draws it: placed at `at` and turned a quarter
// about y, as every model of the machine; or placed and not turned.
struct Placed {
    std::vector<mqo::MeshVertex> triangles; // world positions and normals
    std::size_t objects = 0;
};

Placed place(const fs::path& file, float x, float y, float z, bool turned = true) {
    Placed p;
    const auto model = mqo::parseModel(readFile(file));
    if (!model) return p;
    p.objects = model->frameCount();
    for (const std::string& tex : model->textureNames()) {
        if (!tex.empty()) {
            EXPECT_TRUE(fs::is_regular_file(file.parent_path() / tex)) << tex;
        }
    }
    for (mqo::MeshVertex v : mqo::buildMesh(*model).vertices) {
        if (turned) {
            v.position = {x + v.position.z, y + v.position.y, z - v.position.x};
            v.normal = {v.normal.z, v.normal.y, -v.normal.x};
        } else {
            v.position = {x + v.position.x, y + v.position.y, z + v.position.z};
        }
        p.triangles.push_back(v);
    }
    return p;
}

bool near(float a, float b) { return std::abs(a - b) < 0.01f; }

// The machine's field lies where medals of layer 1 lie, open from side to
// side and from the front edge to the back wall, with nothing standing on
// it where medals slide; the pusher's top is where riding medals lie, its
// edge and face where the rules put them; a medal is 30 across, 6 thick,
// with its origin under its middle, and cheap enough for 2000 on the table.
TEST_F(AssetgenTest, PusherModelsLieWhereTheRulesPutThings) {
    const Placed table = place(out() / "dat/p_dai.mqo", 320, -300, 600);
    ASSERT_FALSE(table.triangles.empty());
    float fieldX0 = 1e9f, fieldX1 = -1e9f, fieldZ0 = 1e9f, fieldZ1 = -1e9f, wallTop = -1e9f;
    for (std::size_t t = 0; t < table.triangles.size(); t += 3) {
        const auto* v = &table.triangles[t];
        if (near(v[0].position.y, -292) && near(v[1].position.y, -292) && near(v[2].position.y, -292) && v[0].normal.y > 0.99f)
            for (int k = 0; k < 3; ++k) {
                fieldX0 = std::min(fieldX0, v[k].position.x), fieldX1 = std::max(fieldX1, v[k].position.x);
                fieldZ0 = std::min(fieldZ0, v[k].position.z), fieldZ1 = std::max(fieldZ1, v[k].position.z);
            }
        for (int k = 0; k < 3; ++k) {
            const auto& q = v[k].position;
            if (q.x > 60.5f && q.x < 574.5f && q.z > 406 && q.z < 619.5f) {
                EXPECT_LE(q.y, -291.99f) << "something stands on the field at " << q.x << " " << q.z;
            }
            if (near(q.z, 915)) wallTop = std::max(wallTop, q.y);
        }
    }
    EXPECT_TRUE(near(fieldX0, 60) && near(fieldX1, 575)) << fieldX0 << " " << fieldX1;
    EXPECT_TRUE(near(fieldZ0, 370) && near(fieldZ1, 915)) << fieldZ0 << " " << fieldZ1;
    EXPECT_GT(wallTop, -5); // the back wall rises past the camera's height

    const Placed pusher = place(out() / "dat/p_push.mqo", 320, -300, 600); // pusherPos 0
    ASSERT_FALSE(pusher.triangles.empty());
    float top = -1e9f, topEdge = 1e9f, face = 1e9f, lowest = 1e9f;
    for (const auto& v : pusher.triangles) {
        top = std::max(top, v.position.y);
        lowest = std::min(lowest, v.position.y);
        if (near(v.position.y, -238)) topEdge = std::min(topEdge, v.position.z);
        if (v.position.y < -244.5f) face = std::min(face, v.position.z);
        EXPECT_GE(v.position.x, 130);
        EXPECT_LE(v.position.x, 505);
    }
    EXPECT_FLOAT_EQ(top, -238);
    EXPECT_TRUE(near(topEdge, 600)) << topEdge;
    EXPECT_TRUE(near(face, 618)) << face; // the face at 620, a band 2 in front of it
    EXPECT_TRUE(near(lowest, -292)) << lowest;

    for (const char* name : {"dat/p_med.mqo", "dat/p_med2.mqo"}) {
        SCOPED_TRACE(name);
        const Placed medal = place(out() / name, 0, 0, 0, false);
        ASSERT_EQ(medal.objects, 1u);
        EXPECT_LE(medal.triangles.size() / 3, 30u);
        float y0 = 1e9f, y1 = -1e9f, r = 0;
        for (const auto& v : medal.triangles) {
            y0 = std::min(y0, v.position.y), y1 = std::max(y1, v.position.y);
            r = std::max(r, std::hypot(v.position.x, v.position.z));
        }
        EXPECT_FLOAT_EQ(y0, 0);
        EXPECT_FLOAT_EQ(y1, 6);
        EXPECT_NEAR(r, 15, 0.01);
    }
}

// Lamps and reels by their objects: stock lamp k off and lit (k + 4) at one
// place, jackpot lamp k lit and off (k + 5) likewise, reel object k showing
// the cell of symbol k of its strip in front.
TEST_F(AssetgenTest, PusherLampsAndReelsHoldTheirObjectsInOrder) {
    struct Case {
        const char* path;
        std::size_t objects, pairedWith;
    };
    for (const Case& c : {Case{"dat/p_ranp.mqo", 8, 4}, Case{"dat/p_hr.mqo", 10, 5}, Case{"dat/p_ret.mqo", 12, 0}}) {
        SCOPED_TRACE(c.path);
        const auto model = mqo::parseModel(readFile(out() / c.path));
        ASSERT_TRUE(model.has_value());
        ASSERT_EQ(model->frameCount(), c.objects);
        const mqo::Mesh mesh = mqo::buildMesh(*model);
        auto centre = [&](std::size_t object) {
            const auto& range = mesh.objects[object];
            mqo::Vec3 sum;
            for (std::size_t i = range.first; i < range.first + range.count; ++i) {
                sum.x += mesh.vertices[i].position.x / range.count;
                sum.y += mesh.vertices[i].position.y / range.count;
                sum.z += mesh.vertices[i].position.z / range.count;
            }
            return sum;
        };
        for (std::size_t k = 0; k + c.pairedWith < c.objects && c.pairedWith > 0; ++k) {
            const mqo::Vec3 a = centre(k), b = centre(k + c.pairedWith);
            EXPECT_TRUE(near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z)) << "lamp " << k;
        }
        if (c.pairedWith == 0) {
            for (std::size_t k = 0; k < c.objects; ++k) {
                // The first face of each reel object is its front: the cell of symbol k.
                const auto& range = mesh.objects[k];
                float v0 = 1, v1 = 0;
                for (std::size_t i = range.first; i < range.first + 6; ++i)
                    v0 = std::min(v0, mesh.vertices[i].uv.v), v1 = std::max(v1, mesh.vertices[i].uv.v);
                EXPECT_NEAR(v0, k / 12.0, 1e-4) << "reel object " << k;
                EXPECT_NEAR(v1, (k + 1) / 12.0, 1e-4) << "reel object " << k;
            }
        }
    }
}

// The panel lets the machine show through and gives the red texts in the
// top left corner a light plate to stand on.
TEST_F(AssetgenTest, ThePusherPanelIsClearOverTheMachine) {
    cairo_surface_t* s = cairo_image_surface_create_from_png((out() / "dat/p_sukoa3.png").c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    auto alpha = [&](int x, int y) { return px[y * stride + x] >> 24; };
    for (int y : {90, 240, 400})
        for (int x : {40, 320, 600}) EXPECT_EQ(alpha(x, y), 0u) << x << " " << y;
    for (int y = 10; y <= 66; y += 8)
        for (int x = 10; x <= 230; x += 20) EXPECT_GT(alpha(x, y), 200u) << x << " " << y;
    for (int y = 8; y <= 64; y += 8) EXPECT_EQ(alpha(560, y), 0u) << "the bonus texts' place";
    cairo_surface_destroy(s);
}

TEST(AssetgenRun, FailsWhenItCannotWrite) {
    const fs::path dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    const fs::path blocker = dir / "not_a_folder";
    std::ofstream(blocker) << "x";
    EXPECT_NE(runGenerator(blocker.string()), 0);
    fs::remove_all(dir);
}

} // namespace
