// The maze end to end through the replay runner: from the title's third
// card into the maze the game draws, along the shortest way to its goal,
// the banner, and back to the title; and the real renderer's picture of the
// maze checked against the layout.
#include "image_codec.h"
#include "maze_layouts.h"
#include "replay_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace {

const int kDi[4] = {0, 1, 0, -1}; // by heading: 0 +z, 1 +x, 2 -z, 3 -x
const int kDj[4] = {1, 0, -1, 0};

// The title: card 1 rests in frame 108, card 2 in frame 157; Enter fades
// out and hands over to the maze.
const char* const kToTheMaze =
    "61 tap Down\n"
    "110 tap Down\n"
    "160 tap Enter\n";

struct Cell {
    int i, j;
    bool operator==(const Cell&) const = default;
};

Cell goalOf(int maze) {
    for (int i = 0; i < MAZE_SIZE; ++i)
        for (int j = 0; j < MAZE_SIZE; ++j)
            if (isMazeGoal(maze, i, j)) return {i, j};
    return {-1, -1};
}

// The headings of the shortest walk from (1, 1) to the goal.
std::vector<int> shortestWalk(int maze) {
    std::vector<int> from(MAZE_LAYER_CELLS, -1); // heading that reached each cell
    std::vector<bool> seen(MAZE_LAYER_CELLS, false);
    std::deque<Cell> open{{1, 1}};
    seen[MAZE_SIZE + 1] = true;
    while (!open.empty()) {
        Cell c = open.front();
        open.pop_front();
        for (int h = 0; h < 4; ++h) {
            Cell n{c.i + kDi[h], c.j + kDj[h]};
            if (mazeCellValue(maze, n.i, n.j) != CELL_CORRIDOR || seen[MAZE_SIZE * n.i + n.j]) continue;
            seen[MAZE_SIZE * n.i + n.j] = true;
            from[MAZE_SIZE * n.i + n.j] = h;
            open.push_back(n);
        }
    }
    std::vector<int> walk;
    for (Cell c = goalOf(maze); !(c == Cell{1, 1});) {
        int h = from[MAZE_SIZE * c.i + c.j];
        if (h < 0) return {};
        walk.push_back(h);
        c = {c.i - kDi[h], c.j - kDj[h]};
    }
    std::reverse(walk.begin(), walk.end());
    return walk;
}

std::string cameraLine(Cell c, int angle) {
    char radians[32];
    std::snprintf(radians, sizeof radians, "%g", static_cast<double>(static_cast<float>(angle * 3.1415927 / 180)));
    return "setCamera " + std::to_string(500 * c.i) + " 200 " + std::to_string(500 * c.j) + " 0 " + radians + " 0";
}

// The frame in which the maze set itself up, and its random draw.
bool findSetUp(const ReplayRun& run, int& frame, int& draw) {
    for (int n = 1; n <= static_cast<int>(run.frames.size()); ++n)
        for (const std::string& line : run.frame(n))
            if (std::sscanf(line.c_str(), "randomInt 2 = %d", &draw) == 1) {
                frame = n;
                return true;
            }
    return false;
}

TEST(ReplayMazeTest, WalksTheShortestWayToTheGoalAndBackToTheTitle) {
    ReplayRun probe = runReplay(kToTheMaze, "--no-render --seed 5 --frames 215");
    ASSERT_EQ(probe.exitStatus, 0);
    int setUp = 0, draw = -1;
    ASSERT_TRUE(findSetUp(probe, setUp, draw));
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, 2);
    EXPECT_EQ(setUp, 212); // Enter in 160, 52 frames of fade-out
    const int maze = 2 * draw;
    const Cell goal = goalOf(maze);
    const std::vector<int> walk = shortestWalk(maze);
    const int expectedLength[3] = {44, 68, 62};
    ASSERT_EQ(static_cast<int>(walk.size()), expectedLength[draw]);

    // Walking starts in the 52nd frame of the visit. A quarter turn takes 29
    // frames, a step 25; each key is tapped once the walker rests again.
    std::string script = kToTheMaze;
    struct Rest {
        int frame; // the first frame whose camera shows the walker resting here
        Cell cell;
        int angle;
    };
    std::vector<Rest> rests;
    int t = setUp + 51, heading = 1, angle = 90;
    Cell at{1, 1};
    for (int h : walk) {
        while (heading != h) {
            bool right = (h - heading + 4) % 4 != 3;
            script += std::to_string(t) + (right ? " tap Right\n" : " tap Left\n");
            heading = (heading + (right ? 1 : 3)) % 4;
            angle += right ? 90 : -90;
            t += 29;
        }
        script += std::to_string(t) + " tap Up\n";
        at = {at.i + kDi[h], at.j + kDj[h]};
        t += 25;
        rests.push_back({t, at, angle}); // arrived in frame t - 1; the camera follows a frame later
    }
    const int goalFrame = t - 1; // the last step arrives in its 25th frame
    const int titleFrame = goalFrame + 101;

    ReplayRun run = runReplay(script, "--no-render --seed 5 --frames " + std::to_string(titleFrame + 1));
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_EQ(static_cast<int>(run.frames.size()), titleFrame + 1);
    EXPECT_TRUE(run.frameHas(setUp, "randomInt 2 = " + std::to_string(draw)));
    EXPECT_EQ(run.firstFrameWith("playMusic sound04Music"), setUp + 51);

    for (const Rest& r : rests)
        EXPECT_TRUE(run.frameHas(r.frame, cameraLine(r.cell, r.angle)))
            << "frame " << r.frame << ": not at (" << r.cell.i << ", " << r.cell.j << ")";
    ASSERT_EQ(at, goal);

    EXPECT_EQ(run.firstFrameWith("drawImage 0 0 crImage 1"), goalFrame);
    for (int n = goalFrame; n < titleFrame; ++n) ASSERT_TRUE(run.frameHas(n, "drawImage 0 0 crImage 1")) << n;
    EXPECT_FALSE(run.frameHas(titleFrame, "drawImage 0 0 crImage 1"));
    EXPECT_TRUE(run.frameHas(titleFrame, "drawImage 610 0 hanImage 1")); // the title's banner starts over
    EXPECT_TRUE(run.frameHas(titleFrame + 1, "drawImage 580 0 hanImage 1"));
    EXPECT_EQ(run.file("dat/Savedata.dat"), ""); // the maze never writes the save file
}

// ---- the picture -------------------------------------------------------------

// What the ray through a screen point meets first: the sky (the white
// background), a wall block (0..400 high, filling its cell centred on the
// cell's corner point), or the floor of a corridor cell.
enum class Seen { Sky, Wall, Floor };

struct Sight {
    Seen what = Seen::Sky;
    double height = 0; // where a wall is met, above the floor
};

// The walker's eye at (x, 200, z) looking along the horizontal angle; the
// screen point (sx, sy) in pixels; 60 degrees of vertical view over 480 rows.
Sight look(int maze, double x, double z, double angle, double sx, double sy) {
    const double half = std::tan(M_PI / 6);
    const double cx = (sx / 320.0 - 1.0) * half * 640.0 / 480.0;
    const double cy = (1.0 - sy / 240.0) * half;
    const double s = std::sin(angle), c = std::cos(angle);
    const double dir[3] = {c * cx + s, cy, -s * cx + c}; // right (cos, 0, -sin), forward (sin, 0, cos)
    const double eye[3] = {x, 200, z};
    const double farDepth = 240 * std::sqrt(3.0) + 20000; // the forward part of dir is 1: t is the depth

    Sight sight;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < MAZE_SIZE; ++i)
        for (int j = 0; j < MAZE_SIZE; ++j) {
            const int value = mazeCellValue(maze, i, j);
            const double lo[3] = {500.0 * i - 250, 0, 500.0 * j - 250};
            const double hi[3] = {500.0 * i + 250, 400, 500.0 * j + 250};
            if (value == CELL_WALL) {
                double enter = 0, leave = std::numeric_limits<double>::infinity();
                for (int a = 0; a < 3; ++a) {
                    if (dir[a] == 0) {
                        if (eye[a] < lo[a] || eye[a] > hi[a]) leave = -1;
                        continue;
                    }
                    double t1 = (lo[a] - eye[a]) / dir[a], t2 = (hi[a] - eye[a]) / dir[a];
                    enter = std::max(enter, std::min(t1, t2));
                    leave = std::min(leave, std::max(t1, t2));
                }
                if (enter <= leave && enter > 0 && enter < best) {
                    best = enter;
                    sight = {Seen::Wall, eye[1] + enter * dir[1]};
                }
            } else if (value == CELL_CORRIDOR && dir[1] < 0) {
                double t = -eye[1] / dir[1];
                double px = eye[0] + t * dir[0], pz = eye[2] + t * dir[2];
                if (t < best && px >= lo[0] && px <= hi[0] && pz >= lo[2] && pz <= hi[2]) {
                    best = t;
                    sight = {Seen::Floor, 0};
                }
            }
        }
    if (best > farDepth) sight = {};
    return sight;
}

// Compares a screenshot with what the layout puts in view, on a grid of
// screen points whose neighbourhood sees one thing: the sky must be white,
// a wall (away from its top and bottom trims) must not be. Floors carry a
// white-rimmed marker and are not judged.
struct Judged {
    int sky = 0, wall = 0;
    std::vector<std::string> faults;
};

void judge(const kit::Pixels& shot, int maze, double x, double z, double angle, Judged& out) {
    const double offsets[5][2] = {{0, 0}, {-2.5, 0}, {2.5, 0}, {0, -2.5}, {0, 2.5}};
    for (int py = 6; py < 480; py += 12)
        for (int px = 6; px < 640; px += 12) {
            Sight sight[5];
            bool same = true;
            for (int k = 0; k < 5; ++k) {
                sight[k] = look(maze, x, z, angle, px + 0.5 + offsets[k][0], py + 0.5 + offsets[k][1]);
                same = same && sight[k].what == sight[0].what;
                if (sight[k].what == Seen::Wall && (sight[k].height < 40 || sight[k].height > 360)) same = false;
            }
            if (!same || sight[0].what == Seen::Floor) continue;
            const unsigned char* rgb = &shot.rgba[4 * (640 * py + px)];
            const bool white = rgb[0] >= 250 && rgb[1] >= 250 && rgb[2] >= 250;
            const bool sky = sight[0].what == Seen::Sky;
            ++(sky ? out.sky : out.wall);
            if (white != sky)
                out.faults.push_back("(" + std::to_string(px) + ", " + std::to_string(py) + ") should show " +
                                     (sky ? "sky" : "a wall") + ", has " + std::to_string(rgb[0]) + " " +
                                     std::to_string(rgb[1]) + " " + std::to_string(rgb[2]));
        }
}

// The real renderer: a look all round from the start cell, then the first
// stretch of the same walk with a view at every corner and after every
// turn; each shot once the picture has caught up with the walker (the
// models of a frame use the camera of the frame before, so two frames at
// rest). Twelve views keep the rendered run short.
TEST(ReplayMazeTest, TheRenderedViewShowsTheWallsOfTheLayout) {
    ReplayRun probe = runReplay(kToTheMaze, "--no-render --seed 5 --frames 215");
    ASSERT_EQ(probe.exitStatus, 0);
    int setUp = 0, draw = -1;
    ASSERT_TRUE(findSetUp(probe, setUp, draw));
    const int maze = 2 * draw;
    const std::vector<int> walk = shortestWalk(maze);
    ASSERT_FALSE(walk.empty());

    struct Shot {
        int frame;
        Cell cell;
        int angle;
    };
    std::vector<Shot> shots;
    std::string script = kToTheMaze;
    int t = setUp + 51, heading = 1, angle = 90;
    Cell at{1, 1};
    auto shoot = [&] {
        t += 2;
        script += std::to_string(t) + " shot\n";
        shots.push_back({t, at, angle});
        t += 1;
    };
    shoot(); // the start
    for (int quarter = 0; quarter < 4; ++quarter) {
        script += std::to_string(t) + " tap Right\n";
        heading = (heading + 1) % 4;
        angle += 90;
        t += 29;
        shoot();
    }
    const std::size_t kViews = 12;
    for (std::size_t k = 0; k < walk.size() && shots.size() < kViews; ++k) {
        const int h = walk[k];
        while (heading != h) {
            bool right = (h - heading + 4) % 4 != 3;
            script += std::to_string(t) + (right ? " tap Right\n" : " tap Left\n");
            heading = (heading + (right ? 1 : 3)) % 4;
            angle += right ? 90 : -90;
            t += 29;
            shoot();
        }
        script += std::to_string(t) + " tap Up\n";
        at = {at.i + kDi[h], at.j + kDj[h]};
        t += 25;
        if (k + 1 < walk.size() && walk[k + 1] != h) shoot(); // not on the goal: the banner lies over it
    }

    ReplayRun run = runReplay(script, "--seed 5 --shots . --frames " + std::to_string(t));
    ASSERT_EQ(run.exitStatus, 0);
    Judged judged;
    for (const Shot& s : shots) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%05d.png", s.frame);
        kit::Pixels pixels;
        ASSERT_TRUE(kit::readImageFile(run.workDir + name, pixels)) << name;
        ASSERT_EQ(pixels.width, 640);
        ASSERT_EQ(pixels.height, 480);
        std::size_t before = judged.faults.size();
        judge(pixels, maze, 500.0 * s.cell.i, 500.0 * s.cell.j, s.angle * 3.1415927 / 180, judged);
        for (std::size_t k = before; k < judged.faults.size() && k < before + 5; ++k)
            ADD_FAILURE() << name << " at (" << s.cell.i << ", " << s.cell.j << ") angle " << s.angle << ": "
                          << judged.faults[k];
    }
    EXPECT_TRUE(judged.faults.empty()) << judged.faults.size() << " points differ";
    EXPECT_GT(judged.sky, 1000); // both kinds are seen often enough to count
    EXPECT_GT(judged.wall, 1000);
}

} // namespace
