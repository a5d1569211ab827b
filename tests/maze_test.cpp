#include "assets.h"
#include "maze.h"
#include "maze_layouts.h"
#include "scene_harness.h"
#include "shared.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

// ---- the layouts ------------------------------------------------------------

struct MazeFacts {
    int maze;
    int goalI, goalJ;
    int corridors;
    int shortestWalk; // steps from the start cell (1, 1) to the goal
};

const MazeFacts kMazes[] = {
    {0, 24, 22, 191, 44},
    {2, 18, 24, 251, 68},
    {4, 2, 24, 281, 62},
};

const int kDi[4] = {0, 1, 0, -1};
const int kDj[4] = {1, 0, -1, 0};

bool onOuterRing(int i, int j) { return i == 0 || j == 0 || i == MAZE_SIZE - 1 || j == MAZE_SIZE - 1; }

// Steps from (1, 1) to every corridor cell reachable through corridors
// (-1: not reachable), moving through the scene's own lookup.
std::vector<int> walkDistances(int maze) {
    std::vector<int> distance(MAZE_LAYER_CELLS, -1);
    std::deque<std::pair<int, int>> open{{1, 1}};
    distance[MAZE_SIZE + 1] = 0;
    while (!open.empty()) {
        auto [i, j] = open.front();
        open.pop_front();
        for (int d = 0; d < 4; ++d) {
            int ni = i + kDi[d], nj = j + kDj[d];
            if (mazeCellValue(maze, ni, nj) != CELL_CORRIDOR) continue;
            int& seen = distance[MAZE_SIZE * ni + nj];
            if (seen >= 0) continue;
            seen = distance[MAZE_SIZE * i + j] + 1;
            open.emplace_back(ni, nj);
        }
    }
    return distance;
}

// The headings (0 +z, 1 +x, 2 -z, 3 -x) of a shortest walk from (1, 1) to the goal.
std::vector<int> shortestWalk(const MazeFacts& f) {
    std::vector<int> distance = walkDistances(f.maze);
    std::vector<int> headings;
    int i = f.goalI, j = f.goalJ;
    while (distance[MAZE_SIZE * i + j] > 0) {
        int d = 0;
        while (d < 4) {
            int pi = i - kDi[d], pj = j - kDj[d];
            if (mazeCellValue(f.maze, pi, pj) == CELL_CORRIDOR &&
                distance[MAZE_SIZE * pi + pj] == distance[MAZE_SIZE * i + j] - 1)
                break;
            ++d;
        }
        headings.insert(headings.begin(), d);
        i -= kDi[d];
        j -= kDj[d];
    }
    return headings;
}

TEST(MazeLayout, CorridorsAreConnectedAndTheShortestWalkMatches) {
    for (const MazeFacts& f : kMazes) {
        SCOPED_TRACE("maze " + std::to_string(f.maze));
        EXPECT_EQ(mazeCellValue(f.maze, 1, 1), CELL_CORRIDOR);
        std::vector<int> distance = walkDistances(f.maze);
        int corridors = 0;
        for (int i = 0; i < MAZE_SIZE; ++i)
            for (int j = 0; j < MAZE_SIZE; ++j) {
                if (mazeCellValue(f.maze, i, j) != CELL_CORRIDOR) continue;
                ++corridors;
                EXPECT_GE(distance[MAZE_SIZE * i + j], 0) << "cut off: (" << i << ", " << j << ")";
            }
        EXPECT_EQ(corridors, f.corridors);
        EXPECT_EQ(distance[MAZE_SIZE * f.goalI + f.goalJ], f.shortestWalk);
    }
}

TEST(MazeLayout, TheGoalIsTheOnlyCorridorOnTheOuterRing) {
    for (const MazeFacts& f : kMazes) {
        SCOPED_TRACE("maze " + std::to_string(f.maze));
        for (int i = 0; i < MAZE_SIZE; ++i)
            for (int j = 0; j < MAZE_SIZE; ++j) {
                if (!onOuterRing(i, j)) continue;
                EXPECT_EQ(mazeCellValue(f.maze, i, j) == CELL_CORRIDOR, i == f.goalI && j == f.goalJ)
                    << "(" << i << ", " << j << ")";
            }
    }
}

// The goal layer: the goal value on the goal cell only, 1 on the other
// corridor cells, 0 elsewhere; and the test holds nowhere else.
TEST(MazeLayout, GoalLayerAgreesWithItsLayout) {
    for (const MazeFacts& f : kMazes) {
        SCOPED_TRACE("maze " + std::to_string(f.maze));
        for (int i = 0; i < MAZE_SIZE; ++i)
            for (int j = 0; j < MAZE_SIZE; ++j) {
                bool goal = i == f.goalI && j == f.goalJ;
                int layout = mazeData[MAZE_LAYER_CELLS * f.maze + MAZE_SIZE * i + j];
                int goalLayer = mazeData[MAZE_LAYER_CELLS * (f.maze + 1) + MAZE_SIZE * i + j];
                int expected = goal ? CELL_GOAL : layout == CELL_CORRIDOR ? 1 : 0;
                EXPECT_EQ(goalLayer, expected) << "(" << i << ", " << j << ")";
                EXPECT_EQ(isMazeGoal(f.maze, i, j), goal) << "(" << i << ", " << j << ")";
            }
    }
}

// The goal can only be entered going +x or +z: its one corridor neighbour
// lies on its -x or -z side, and the step on outwards meets the wall that
// the lookup gives outside the grid.
TEST(MazeLayout, GoalIsEnteredFromTheLowSideAndWalledOutwards) {
    for (const MazeFacts& f : kMazes) {
        SCOPED_TRACE("maze " + std::to_string(f.maze));
        std::vector<int> ways;
        for (int d = 0; d < 4; ++d)
            if (mazeCellValue(f.maze, f.goalI + kDi[d], f.goalJ + kDj[d]) == CELL_CORRIDOR) ways.push_back(d);
        ASSERT_EQ(ways.size(), 1u);
        EXPECT_TRUE(ways[0] == 2 || ways[0] == 3); // the neighbour at -z or -x
    }
    EXPECT_EQ(mazeCellValue(0, 25, 22), CELL_WALL);
    EXPECT_EQ(mazeCellValue(2, 18, 25), CELL_WALL);
    EXPECT_EQ(mazeCellValue(4, 2, 25), CELL_WALL);
}

TEST(MazeLayout, LookupsOutsideTheGridGiveWallAndNoGoal) {
    const int outside[][2] = {{-1, 0}, {0, -1}, {25, 0}, {0, 25}, {-1, -1}, {25, 25}, {-500, 3}, {3, 1000}};
    for (int maze : {0, 2, 4})
        for (const auto& cell : outside) {
            EXPECT_EQ(mazeCellValue(maze, cell[0], cell[1]), CELL_WALL) << maze << ": " << cell[0] << ", " << cell[1];
            EXPECT_FALSE(isMazeGoal(maze, cell[0], cell[1]));
        }
}

// Empty cells occur only in maze 0 and never touch a corridor, so the
// walker never faces one.
TEST(MazeLayout, EmptyCellsOnlyInMazeZeroAndAwayFromCorridors) {
    for (int maze : {0, 2, 4}) {
        int empty = 0;
        for (int i = 0; i < MAZE_SIZE; ++i)
            for (int j = 0; j < MAZE_SIZE; ++j) {
                int value = mazeCellValue(maze, i, j);
                ASSERT_TRUE(value == CELL_WALL || value == CELL_CORRIDOR || value == CELL_EMPTY);
                if (value != CELL_EMPTY) continue;
                ++empty;
                for (int d = 0; d < 4; ++d)
                    EXPECT_NE(mazeCellValue(maze, i + kDi[d], j + kDj[d]), CELL_CORRIDOR)
                        << maze << ": (" << i << ", " << j << ")";
            }
        EXPECT_EQ(empty > 0, maze == 0) << maze;
    }
}

// ---- the walker -------------------------------------------------------------

class MeiroTest : public ::testing::Test {
protected:
    void SetUp() override {
        meiroScene = MeiroScene{};
        shared.SceneId = SCENE_MEIRO;
        shared.fadeAlpha = 255; // as the title hands over
    }

    void frame() { h.runFrame(scene); }
    void frames(int n) { h.runFrames(n, scene); }

    // The walker at rest on cell (i, j) of a maze, walking, facing `heading`.
    void place(int maze, int i, int j, int heading) {
        MeiroScene& m = meiroScene;
        m = MeiroScene{};
        m.meiroState = 2;
        m.mazeIndex = maze;
        m.walkerX = 500 * i;
        m.walkerY = 200;
        m.walkerZ = 500 * j;
        m.viewAngle = 90 * heading;
        m.walkerHeading = heading;
        shared.fadeAlpha = 0;
    }

    int index(const std::string& prefix) const {
        const auto& lines = h.lines();
        for (size_t k = 0; k < lines.size(); ++k)
            if (lines[k].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(k);
        return -1;
    }
    int lastIndex(const std::string& prefix) const {
        const auto& lines = h.lines();
        for (size_t k = lines.size(); k-- > 0;)
            if (lines[k].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(k);
        return -1;
    }
    bool bannerShown() const { return h.drew("drawImage 0 0 crImage 1"); }

    SceneHarness h;
    Shared& shared = h.shared();
    MeiroScene meiroScene{};
    SceneFn scene = [this] { meiroFrame(shared, meiroScene); };
};

// The visit: set-up and the black overlay in the first frame, keys ignored
// through the fade, walking from the 52nd frame on with the music.
TEST_F(MeiroTest, FadesInOverFiftyOneFramesThenWalksAndPlaysMusic) {
    frame();
    EXPECT_EQ(meiroScene.meiroState, 1);
    EXPECT_EQ(shared.fadeAlpha, 250);
    EXPECT_TRUE(h.drew("setBlendMode 1 255"));
    EXPECT_TRUE(h.drew("drawBox 0 0 640 480 #000000 1"));
    EXPECT_GT(index("setBlendMode 1 255"), lastIndex("drawModel")); // the overlay lies on the maze
    const MeiroScene& m = meiroScene;
    EXPECT_EQ(m.walkerX, 500);
    EXPECT_EQ(m.walkerY, 200);
    EXPECT_EQ(m.walkerZ, 500);
    EXPECT_EQ(m.viewAngle, 90);
    EXPECT_EQ(m.walkerHeading, 1);

    // Every maze has a corridor at (2, 1): Up held through the fade moves
    // nothing until walking begins, and Space is ignored.
    h.press(KEY_UP);
    h.press(KEY_RIGHT);
    frames(8);
    h.tap(KEY_SPACE, scene);
    frames(41);
    EXPECT_EQ(h.frameNumber(), 51);
    EXPECT_EQ(shared.SceneId, SCENE_MEIRO);
    EXPECT_EQ(m.meiroState, 1);
    EXPECT_EQ(shared.fadeAlpha, 0);
    EXPECT_EQ(m.walkerX, 500);
    EXPECT_EQ(m.viewAngle, 90);
    EXPECT_EQ(h.count("playMusic"), 0);

    frame();
    EXPECT_EQ(m.meiroState, 2);
    EXPECT_TRUE(h.drew("setBlendMode 1 0"));
    EXPECT_TRUE(h.drew("playMusic sound04Music"));
    EXPECT_EQ(m.walkerX, 520);   // the step starts in the same frame
    EXPECT_EQ(m.viewAngle, 90);  // no turn while a step is under way
}

TEST_F(MeiroTest, ChoosesTheMazeFromTheRandomDraw) {
    for (int visit = 0; visit < 6; ++visit) {
        shared.SceneId = SCENE_MEIRO;
        shared.fadeAlpha = 255;
        frame();
        int draw = -1;
        for (const std::string& line : h.lines())
            if (std::sscanf(line.c_str(), "randomInt 2 = %d", &draw) == 1) break;
        ASSERT_GE(draw, 0);
        EXPECT_EQ(meiroScene.mazeIndex, 2 * draw);
        frames(51);
        h.tap(KEY_SPACE, scene);
        EXPECT_EQ(shared.SceneId, SCENE_TITLE);
    }
}

// What a frame draws: white, then one model per wall or corridor cell in
// z-major order, and the camera only after them.
TEST_F(MeiroTest, DrawsTheModelOfEveryCellThenSetsTheCamera) {
    shared.assets.kabeModel = 1000001; // handles the trace can tell apart, loaded or not
    shared.assets.tenModel = 1000002;
    for (int maze : {0, 2, 4}) {
        SCOPED_TRACE("maze " + std::to_string(maze));
        place(maze, 1, 1, 1);
        frame();
        std::vector<std::string> expected;
        for (int j = 0; j < MAZE_SIZE; ++j)
            for (int i = 0; i < MAZE_SIZE; ++i) {
                int value = mazeCellValue(maze, i, j);
                if (value == CELL_EMPTY) continue;
                std::string model = value == CELL_WALL ? "1000001" : "1000002";
                expected.push_back("setModelPosition " + model + " " + std::to_string(500 * i) + " 0 " +
                                   std::to_string(500 * j));
                expected.push_back("drawModel " + model);
            }
        std::vector<std::string> drawn;
        for (const std::string& line : h.lines())
            if (line.rfind("setModelPosition", 0) == 0 || line.rfind("drawModel", 0) == 0) drawn.push_back(line);
        EXPECT_EQ(drawn, expected);
        EXPECT_EQ(index("drawBox 0 0 640 480 #ffffff 1"), index("makeColor") + 1);
        EXPECT_LT(index("drawBox 0 0 640 480 #ffffff 1"), index("setModelPosition"));
        EXPECT_EQ(index("setCamera"), lastIndex("drawModel") + 1);
    }
}

// The camera of a frame is set before the walker moves in it, and the
// models before the camera, so the picture runs one frame behind.
TEST_F(MeiroTest, CameraTakesThePositionBeforeTheFramesMove) {
    place(0, 1, 1, 1);
    h.press(KEY_UP);
    frame();
    EXPECT_TRUE(h.drew("setCamera 500 200 500 0 1.5708 0"));
    EXPECT_EQ(meiroScene.walkerX, 520);
    frame();
    EXPECT_TRUE(h.drew("setCamera 520 200 500 0 1.5708 0"));
    h.release(KEY_UP);

    place(2, 2, 1, 0);
    frame();
    EXPECT_TRUE(h.drew("setCamera 1000 200 500 0 0 0"));
    meiroScene.viewAngle = -360; // four quarter turns to the left
    frame();
    EXPECT_TRUE(h.drew("setCamera 1000 200 500 0 -6.28319 0"));
}

// A step of one cell takes 25 frames in every direction, forward or back,
// from a single frame of the key.
TEST_F(MeiroTest, AStepTakesTwentyFiveFrames) {
    for (int heading = 0; heading < 4; ++heading)
        for (int key : {KEY_UP, KEY_DOWN}) {
            SCOPED_TRACE("heading " + std::to_string(heading) + (key == KEY_UP ? " up" : " down"));
            int sign = key == KEY_UP ? 1 : -1;
            int di = sign * kDi[heading], dj = sign * kDj[heading];
            // the first corridor cell of maze 2 with a corridor that way
            int ci = -1, cj = -1;
            for (int i = 1; i < MAZE_SIZE - 1 && ci < 0; ++i)
                for (int j = 1; j < MAZE_SIZE - 1 && ci < 0; ++j)
                    if (mazeCellValue(2, i, j) == CELL_CORRIDOR && mazeCellValue(2, i + di, j + dj) == CELL_CORRIDOR)
                        ci = i, cj = j;
            ASSERT_GE(ci, 0);
            place(2, ci, cj, heading);
            h.tap(key, scene);
            EXPECT_EQ(meiroScene.moveDirection, key == KEY_UP ? 0 : 1);
            frames(23);
            EXPECT_EQ(meiroScene.walkerX, 500 * ci + 480 * di);
            EXPECT_EQ(meiroScene.walkerZ, 500 * cj + 480 * dj);
            frame();
            EXPECT_EQ(meiroScene.walkerX, 500 * (ci + di));
            EXPECT_EQ(meiroScene.walkerZ, 500 * (cj + dj));
            frame();
            EXPECT_EQ(meiroScene.walkerX, 500 * (ci + di)); // and rests there
            EXPECT_EQ(meiroScene.walkerZ, 500 * (cj + dj));
        }
}

// A quarter turn: 6 degrees in its first frame, then 3 a frame, 29 frames
// in all; the heading changes at once; the angle is never wrapped.
TEST_F(MeiroTest, AQuarterTurnTakesTwentyNineFrames) {
    struct Turn {
        int angle, heading, key, firstAngle, endAngle, endHeading;
    };
    const Turn turns[] = {
        {90, 1, KEY_RIGHT, 96, 180, 2},   {90, 1, KEY_LEFT, 84, 0, 0},       {0, 0, KEY_LEFT, -6, -90, 3},
        {-90, 3, KEY_LEFT, -96, -180, 2}, {270, 3, KEY_RIGHT, 276, 360, 0}, {-270, 1, KEY_RIGHT, -264, -180, 2},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE("from " + std::to_string(t.angle) + (t.key == KEY_RIGHT ? " right" : " left"));
        place(0, 1, 1, 0);
        meiroScene.viewAngle = t.angle;
        meiroScene.walkerHeading = t.heading;
        h.tap(t.key, scene);
        EXPECT_EQ(meiroScene.viewAngle, t.firstAngle);
        EXPECT_EQ(meiroScene.walkerHeading, t.endHeading);
        EXPECT_EQ(meiroScene.turnDirection, t.key == KEY_RIGHT ? 1 : 2);
        frames(27);
        EXPECT_NE(meiroScene.viewAngle, t.endAngle);
        frame();
        EXPECT_EQ(meiroScene.viewAngle, t.endAngle);
        frame();
        EXPECT_EQ(meiroScene.viewAngle, t.endAngle);
    }
}

TEST_F(MeiroTest, HoldingATurnKeyTurnsOnQuarterAfterQuarter) {
    place(0, 1, 1, 1);
    h.press(KEY_RIGHT);
    frames(29);
    EXPECT_EQ(meiroScene.viewAngle, 180);
    frame();
    EXPECT_EQ(meiroScene.viewAngle, 186);
    EXPECT_EQ(meiroScene.walkerHeading, 3);
}

TEST_F(MeiroTest, RightAndLeftTogetherTurnRight) {
    place(0, 1, 1, 1);
    h.press(KEY_RIGHT);
    h.press(KEY_LEFT);
    frame();
    EXPECT_EQ(meiroScene.viewAngle, 96);
    EXPECT_EQ(meiroScene.turnDirection, 1);
    EXPECT_EQ(meiroScene.walkerHeading, 2);
}

// Up and Down held on one cell: Up moves 20 forward, then Down looks behind
// the cell that now holds the walker. Going -x, that cell is already the
// next one, so the test falls on the cell the walker came from.
TEST_F(MeiroTest, UpAndDownTogether) {
    struct Case {
        const char* what;
        int i, j, heading;
        int xAfter, xNext; // walkerX after the frame, and after one more frame without keys
    };
    const Case cases[] = {
        {"+x, corridor behind: back where it was", 2, 1, 1, 1000, 1000},
        {"+x, wall behind: 20 ahead, then back", 1, 1, 1, 520, 500},
        {"-x, wall behind the start, but the cell already changed", 4, 1, 3, 2000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(0, c.i, c.j, c.heading);
        meiroScene.moveDirection = 0;
        h.press(KEY_UP);
        h.press(KEY_DOWN);
        frame();
        h.release(KEY_UP);
        h.release(KEY_DOWN);
        EXPECT_EQ(meiroScene.walkerX, c.xAfter);
        EXPECT_EQ(meiroScene.moveDirection, 1);
        frame();
        EXPECT_EQ(meiroScene.walkerX, c.xNext);
        EXPECT_EQ(meiroScene.walkerZ, 500 * c.j);
    }
    // the premises of the cases
    EXPECT_EQ(mazeCellValue(0, 0, 1), CELL_WALL);
    EXPECT_EQ(mazeCellValue(0, 3, 1), CELL_CORRIDOR);
    EXPECT_NE(mazeCellValue(0, 5, 1), CELL_CORRIDOR);
}

// Walls, and the outside of the grid beyond a goal on the edge, stop a
// step before it starts; the direction of the key is still taken.
TEST_F(MeiroTest, BlockedStepsDoNotStartButSetTheDirection) {
    struct Case {
        int maze, i, j, heading, key;
    };
    const Case cases[] = {
        {0, 1, 1, 3, KEY_UP},    // wall ahead
        {0, 1, 1, 1, KEY_DOWN},  // wall behind
        {0, 24, 22, 1, KEY_UP},  // beyond the goal: outside the grid
        {2, 18, 24, 0, KEY_UP},
        {4, 2, 24, 2, KEY_DOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maze) + ": (" + std::to_string(c.i) + ", " + std::to_string(c.j) + ")");
        place(c.maze, c.i, c.j, c.heading);
        meiroScene.moveDirection = c.key == KEY_UP ? 1 : 0;
        h.press(c.key);
        frames(3);
        h.release(c.key);
        EXPECT_EQ(meiroScene.walkerX, 500 * c.i);
        EXPECT_EQ(meiroScene.walkerZ, 500 * c.j);
        EXPECT_EQ(meiroScene.moveDirection, c.key == KEY_UP ? 0 : 1);
    }
}

TEST_F(MeiroTest, NoTurnStartsDuringAStep) {
    place(0, 1, 1, 1);
    h.tap(KEY_UP, scene);
    h.press(KEY_RIGHT);
    frames(23);
    EXPECT_EQ(meiroScene.walkerX, 980);
    EXPECT_EQ(meiroScene.viewAngle, 90);
    EXPECT_EQ(meiroScene.walkerHeading, 1);
    frame(); // arrives, and the turn starts in the same frame
    EXPECT_EQ(meiroScene.walkerX, 1000);
    EXPECT_EQ(meiroScene.viewAngle, 96);
    EXPECT_EQ(meiroScene.walkerHeading, 2);
}

TEST_F(MeiroTest, AStepStartedDuringATurnGoesTheNewWay) {
    place(0, 2, 1, 1); // corridors at (3, 1) ahead and (2, 2) to the left
    h.tap(KEY_LEFT, scene);
    h.tap(KEY_UP, scene);
    EXPECT_EQ(meiroScene.walkerX, 1000);
    EXPECT_EQ(meiroScene.walkerZ, 520);
    EXPECT_EQ(meiroScene.viewAngle, 81);
}

// Each goal is entered going +x or +z: the goal shows on arrival, in the
// 25th frame of the step, the banner stays 3000 ms, then the title.
TEST_F(MeiroTest, GoalOnArrivalThenBannerForThreeSeconds) {
    for (const MazeFacts& f : kMazes) {
        SCOPED_TRACE("maze " + std::to_string(f.maze));
        shared.SceneId = SCENE_MEIRO;
        bool alongX = mazeCellValue(f.maze, f.goalI - 1, f.goalJ) == CELL_CORRIDOR;
        place(f.maze, f.goalI - (alongX ? 1 : 0), f.goalJ - (alongX ? 0 : 1), alongX ? 1 : 0);
        h.press(KEY_UP);
        frames(24);
        EXPECT_EQ(meiroScene.goalState, 0);
        EXPECT_FALSE(bannerShown());
        frame();
        h.release(KEY_UP);
        EXPECT_EQ(meiroScene.goalState, 2);
        EXPECT_EQ(meiroScene.goalTime, shared.frameStartMs);
        EXPECT_TRUE(bannerShown());
        EXPECT_GT(index("drawImage 0 0 crImage"), index("setCamera")); // over the maze
        frames(99); // 2970 ms
        EXPECT_EQ(shared.SceneId, SCENE_MEIRO);
        EXPECT_TRUE(bannerShown());
        frame(); // 3000 ms
        EXPECT_TRUE(bannerShown());
        EXPECT_EQ(shared.SceneId, SCENE_TITLE);
        EXPECT_EQ(meiroScene.meiroState, 0);
        EXPECT_EQ(meiroScene.goalState, 0);
    }
}

// Every maze walked from its start along a shortest way: each step lands
// on the next cell, the goal shows only on the last arrival.
TEST_F(MeiroTest, EveryMazeCanBeWalkedToItsGoal) {
    for (const MazeFacts& f : kMazes) {
        SCOPED_TRACE("maze " + std::to_string(f.maze));
        shared.SceneId = SCENE_MEIRO;
        place(f.maze, 1, 1, 1);
        int i = 1, j = 1, steps = 0;
        for (int heading : shortestWalk(f)) {
            while (meiroScene.walkerHeading != heading) {
                h.tap((heading - meiroScene.walkerHeading + 4) % 4 == 3 ? KEY_LEFT : KEY_RIGHT, scene);
                frames(28);
            }
            ASSERT_EQ(meiroScene.goalState, 0) << "step " << steps;
            h.tap(KEY_UP, scene);
            frames(24);
            i += kDi[heading];
            j += kDj[heading];
            ++steps;
            ASSERT_EQ(meiroScene.walkerX, 500 * i) << "step " << steps;
            ASSERT_EQ(meiroScene.walkerZ, 500 * j) << "step " << steps;
            ASSERT_EQ(meiroScene.viewAngle % 90, 0);
        }
        EXPECT_EQ(steps, f.shortestWalk);
        EXPECT_EQ(meiroScene.goalState, 2);
        EXPECT_TRUE(bannerShown());
        frames(100);
        EXPECT_EQ(shared.SceneId, SCENE_TITLE);
    }
}

TEST_F(MeiroTest, LeavingTheGoalCellKeepsTheBanner) {
    place(0, 23, 22, 1);
    h.tap(KEY_UP, scene);
    frames(24);
    ASSERT_EQ(meiroScene.goalState, 2);
    h.tap(KEY_DOWN, scene); // back towards -x: off the goal cell at once
    EXPECT_EQ(meiroScene.walkerX / 500, 23);
    frames(98);
    EXPECT_EQ(shared.SceneId, SCENE_MEIRO);
    EXPECT_TRUE(bannerShown());
    EXPECT_EQ(meiroScene.walkerX, 11500);
    frame();
    EXPECT_EQ(shared.SceneId, SCENE_TITLE);
}

TEST_F(MeiroTest, BannerEndsAcrossTheClockWrap) {
    h.kit().setClock(0x7FFFFFFF - 1500);
    place(0, 23, 22, 1);
    h.tap(KEY_UP, scene);
    frames(24);
    ASSERT_EQ(meiroScene.goalState, 2);
    frames(99);
    EXPECT_EQ(shared.SceneId, SCENE_MEIRO);
    frame();
    EXPECT_EQ(shared.SceneId, SCENE_TITLE);
}

// Space leaves at once, walking or under the banner; the frame is still
// drawn, and the next visit starts afresh.
TEST_F(MeiroTest, SpaceLeavesAndTheNextVisitStartsAnew) {
    for (bool underBanner : {false, true}) {
        SCOPED_TRACE(underBanner ? "under the banner" : "walking");
        shared.SceneId = SCENE_MEIRO;
        place(0, 23, 22, 1);
        if (underBanner) {
            h.tap(KEY_UP, scene);
            frames(24);
            ASSERT_EQ(meiroScene.goalState, 2);
        }
        h.tap(KEY_SPACE, scene);
        EXPECT_EQ(shared.SceneId, SCENE_TITLE);
        EXPECT_EQ(meiroScene.meiroState, 0);
        EXPECT_EQ(meiroScene.goalState, 0);
        EXPECT_GT(h.count("drawModel"), 0);

        // The set-up frame still shows the old maze from the old place;
        // the new walk shows from the next frame on.
        shared.SceneId = SCENE_MEIRO;
        shared.fadeAlpha = 255;
        std::string oldCamera = "setCamera " + std::to_string(meiroScene.walkerX) + " 200 11000 0 1.5708 0";
        frame();
        EXPECT_TRUE(h.drew(oldCamera));
        EXPECT_EQ(h.count("randomInt 2"), 1);
        EXPECT_EQ(meiroScene.walkerX, 500);
        EXPECT_EQ(meiroScene.walkerZ, 500);
        EXPECT_EQ(meiroScene.meiroState, 1);
        frame();
        EXPECT_TRUE(h.drew("setCamera 500 200 500 0 1.5708 0"));
        EXPECT_EQ(h.count("randomInt"), 0);
        frames(50);
        EXPECT_EQ(meiroScene.meiroState, 2);
        EXPECT_EQ(meiroScene.goalState, 0);
        EXPECT_FALSE(bannerShown());
    }
}

} // namespace
