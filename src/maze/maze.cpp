#include "maze.h"

#include "kit.h"
#include "maze_layouts.h"
#include "scene_common.h"

namespace {

constexpr int kStepUnits = 20;   // a step of one cell takes 500 / 20 = 25 frames
constexpr int kTurnDegrees = 3;  // a quarter turn takes 29 frames (6 degrees in its first)
constexpr int kEyeHeight = 200;

bool onCell(const MeiroScene& m) {
    return m.walkerX % MAZE_CELL_UNITS == 0 && m.walkerZ % MAZE_CELL_UNITS == 0;
}

int cellI(const MeiroScene& m) { return m.walkerX / MAZE_CELL_UNITS; }
int cellJ(const MeiroScene& m) { return m.walkerZ / MAZE_CELL_UNITS; }

// Unit cell offsets of each heading: 0 +z, 1 +x, 2 -z, 3 -x.
constexpr int kHeadingDx[4] = {0, 1, 0, -1};
constexpr int kHeadingDz[4] = {1, 0, -1, 0};

// One 20-unit move along the heading: forward when moveDirection is 0,
// backward when it is 1.
void moveAlong(MeiroScene& m) {
    int sign = m.moveDirection == 0 ? 1 : -1;
    m.walkerX += sign * kHeadingDx[m.walkerHeading] * kStepUnits;
    m.walkerZ += sign * kHeadingDz[m.walkerHeading] * kStepUnits;
}

// Starts a step if the neighbour in that direction is a corridor. The
// neighbour is taken from the cell that contains the walker now: the cell
// number drops with the first 20 units of a move in -x or -z and rises only
// on arrival in +x or +z; that is how the walk behaves, keep it.
void tryStep(MeiroScene& m, int direction) {
    m.moveDirection = direction; // updated even when the way is blocked
    int sign = direction == 0 ? 1 : -1;
    int i = cellI(m) + sign * kHeadingDx[m.walkerHeading];
    int j = cellJ(m) + sign * kHeadingDz[m.walkerHeading];
    if (mazeCellValue(m.mazeIndex, i, j) == CELL_CORRIDOR) moveAlong(m);
}

void drawMaze(const Shared& shared, const MeiroScene& m) {
    for (int j = 0; j < MAZE_SIZE; ++j) {
        for (int i = 0; i < MAZE_SIZE; ++i) {
            int value = mazeCellValue(m.mazeIndex, i, j);
            int model;
            if (value == CELL_WALL)
                model = shared.assets.kabeModel;
            else if (value == CELL_CORRIDOR)
                model = shared.assets.tenModel;
            else
                continue; // empty cells show nothing
            kit::setModelPosition(model, static_cast<float>(MAZE_CELL_UNITS * i), 0.0f,
                                  static_cast<float>(MAZE_CELL_UNITS * j));
            kit::drawModel(model);
        }
    }
}

void setCamera(const MeiroScene& m) {
    double radians = m.viewAngle * 3.1415927 / 180;
    kit::setCamera(static_cast<float>(m.walkerX), static_cast<float>(m.walkerY), static_cast<float>(m.walkerZ),
                   0.0f, static_cast<float>(radians), 0.0f);
}

void setUpWalk(MeiroScene& m) {
    m.mazeIndex = 2 * kit::randomInt(2);
    m.walkerX = MAZE_CELL_UNITS; // start cell (1, 1)
    m.walkerY = kEyeHeight;
    m.walkerZ = MAZE_CELL_UNITS;
    m.viewAngle = 90; // looking along +x
    m.walkerHeading = 1;
    m.meiroState = 1;
}

// The black overlay over the maze; true while the fade goes on.
bool fadeIn(Shared& shared, MeiroScene& m) {
    if (!stepFadeIn(shared)) return true;
    kit::playMusic(shared.assets.sound04Music);
    m.meiroState = 2;
    return false;
}

// A step under way goes on without reading the keys. On a cell, Up is
// tried before Down: with both held the walker goes 20 units forward and,
// if the cell it is now in has a corridor behind, 20 back again; if not,
// the next frame carries the step back onto its cell. Keep that order.
void walk(MeiroScene& m) {
    if (!onCell(m)) {
        moveAlong(m);
        return;
    }
    if (kit::isKeyDown(KEY_UP)) tryStep(m, 0);
    if (kit::isKeyDown(KEY_DOWN)) tryStep(m, 1);
}

// A turn starts only on a cell and on a whole quarter; the heading changes
// at once, so a step started during the turn goes the new way. With Right
// and Left held together Right wins: the angle is no longer a quarter.
void startTurn(MeiroScene& m) {
    if (!onCell(m)) return;
    if (kit::isKeyDown(KEY_RIGHT) && m.viewAngle % 90 == 0) {
        m.viewAngle += kTurnDegrees;
        m.turnDirection = 1;
        m.walkerHeading = m.walkerHeading == 3 ? 0 : m.walkerHeading + 1;
    }
    if (kit::isKeyDown(KEY_LEFT) && m.viewAngle % 90 == 0) {
        m.viewAngle -= kTurnDegrees;
        m.turnDirection = 2;
        m.walkerHeading = m.walkerHeading == 0 ? 3 : m.walkerHeading - 1;
    }
}

void continueTurn(MeiroScene& m) {
    if (m.viewAngle % 90 == 0) return; // also right for negative angles
    if (m.turnDirection == 1) m.viewAngle += kTurnDegrees;
    if (m.turnDirection == 2) m.viewAngle -= kTurnDegrees;
}

// The goal is tested only while no banner shows, so walking off the goal
// cell during the banner does not cancel it. The maze keeps no record.
void checkGoal(Shared& shared, MeiroScene& m) {
    if (isMazeGoal(m.mazeIndex, cellI(m), cellJ(m)) && m.goalState == 0) m.goalState = 1;
    startFinish(m.goalState, m.goalTime);
    if (finishBannerOver(shared, m.goalState, m.goalTime)) leaveForTitle(shared, m.meiroState, m.goalState);
}

} // namespace

void meiroFrame(Shared& shared, MeiroScene& m) {
    kit::drawBox(0, 0, 640, 480, kit::makeColor(255, 255, 255), 1);
    // The models go out before this frame's camera is set, so the picture
    // shows the maze from where the walker stood a frame ago. Keep the order.
    drawMaze(shared, m);
    setCamera(m);
    if (m.meiroState == 0) setUpWalk(m);
    if (m.meiroState == 1 && fadeIn(shared, m)) return;
    if (m.meiroState != 2) return;

    walk(m);
    startTurn(m);
    continueTurn(m);
    checkGoal(shared, m);
    if (shared.justPressed(KEY_SPACE)) leaveForTitle(shared, m.meiroState, m.goalState);
}
