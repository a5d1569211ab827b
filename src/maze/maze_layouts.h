// The three 25 x 25 mazes and how the maze scene reads them.
//
// mazeData holds six layers of 25 x 25 cells: the layout of a maze in layer
// 0, 2 or 4 and its goal layer right after it. Cell (i, j) of layer L, with
// i the x-cell and j the z-cell, is entry 625 * L + 25 * i + j. A cell is
// 500 world units wide in x and in z, its models drawn at (500 i, 0, 500 j).
#pragma once

#include <array>

// Values of a layout layer.
enum CellValue {
    CELL_WALL = 0,     // drawn with the wall model; not enterable
    CELL_CORRIDOR = 1, // drawn with the corridor model; the only enterable value
    CELL_EMPTY = 2,    // nothing drawn, not enterable (closed areas of maze 0)
};

// The value of the goal cell in a goal layer (1 marks its other corridor
// cells, 0 every other cell); only this value is ever tested.
constexpr int CELL_GOAL = 2;

constexpr int MAZE_SIZE = 25;       // cells along x and along z
constexpr int MAZE_CELL_UNITS = 500; // world units per cell
constexpr int MAZE_LAYER_CELLS = MAZE_SIZE * MAZE_SIZE;

extern const std::array<int, 6 * MAZE_LAYER_CELLS> mazeData;

// Layout value of cell (i, j) of maze m (0, 2 or 4); CELL_WALL outside the grid.
int mazeCellValue(int maze, int i, int j);

// True when (i, j) is the goal cell of maze m; false outside the grid.
bool isMazeGoal(int maze, int i, int j);
