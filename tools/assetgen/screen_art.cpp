// The title list's pictures of the games (240 × 320, JPEG): small
// illustrations drawn from the games' own pieces where there are some.
#include "art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace assetgen {

namespace {

// Renders the picture for one game index and returns it as JPEG bytes. gameScreen prepares a white
// canvas, clips it to a rounded area and calls one scene function through the kScreens table; it
// then lifts the clip and has frame paint the corners and border on top. The scenes share nothing
// but the cairo context and the canvas size, and they leave source colour, line width and caps
// changed, so the save and restore around the call matter. Four scenes are made of cairo shapes,
// while the maze computes its main view pixel by pixel in an image surface and then paints that
// surface.
constexpr int kW = 240, kH = 320;

// The rounded frame every picture sits in; white outside, so the corners
// melt into the title's white screen.
void frame(cairo_t* cr, int game) {
    cairo_save(cr);
    // With the even-odd rule the full rectangle and the rounded one inside it cancel out, so the
    // fill touches just the ring between them and leaves the scene alone. Cairo appends to the
    // current path, and restoring state does not clear it, so a scene must not leave an unused
    // path behind.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, kW, kH);
    roundedRect(cr, 4, 4, kW - 8, kH - 8, 20);
    setColour(cr, pal::white);
    cairo_fill(cr);
    cairo_restore(cr);
    strokeRounded(cr, 5, 5, kW - 10, kH - 10, 19, gameDeepColour(game), 4);
    strokeRounded(cr, 9, 9, kW - 18, kH - 18, 15, pal::white, 2);
}

// Uses the same rounded box as the cut-out in frame, so the two have to change together. The clip
// stays in force after the return; the caller must save the context first and restore it
// afterwards.
void clipInside(cairo_t* cr) {
    roundedRect(cr, 4, 4, kW - 8, kH - 8, 20);
    cairo_clip(cr);
}

// ---- 1: concentration ------------------------------------------------------

void concentrationScreen(cairo_t* cr) {
    setVerticalGradient(cr, 0, hex(0xE6F7EF), kH, hex(0xD5F0E4));
    cairo_paint(cr);
    setColour(cr, pal::white, 0.35);
    // Odd rows start 16 further right, which gives the checker pattern: y = 0 has squares at x =
    // 0, 32, ... and y = 16 at x = 16, 48, ... They are gathered in one path and filled once.
    for (int y = 0; y < kH; y += 16)
        for (int x = (y / 16 % 2) * 16; x < kW; x += 32) cairo_rectangle(cr, x, y, 16, 16);
    cairo_fill(cr);

    // A 4 × 4 corner of the table: two sevens just turned over, one pair gone.
    const double scale = 0.9, cw = 50 * scale, ch = 70 * scale, gapX = 8, gapY = 9;
    // Centres the grid: four cards of 45 and three gaps of 8 make 204, so left is (240 - 204) / 2
    // = 18. Vertically the last row ends at 22 + 3 * 72 + 63 = 301, inside the frame.
    const double left = (kW - (4 * cw + 3 * gapX)) / 2, top = 22;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            const double x = left + col * (cw + gapX), y = top + row * (ch + gapY);
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, scale, scale);
            // Cards are numbered row by row, so 5 is row 1, column 1 and 10 is row 2, column 2:
            // the open pair lies on the diagonal. 3 and 12 are the top right and bottom left
            // corners, drawn as empty places.
            const int id = row * 4 + col;
            if (id == 5 || id == 10) {
                // Glow behind the matching pair.
                fillRounded(cr, -5, -5, 60, 80, 10, pal::lemon, 0.8);
                drawCardFace(cr, 0, 0, id == 5 ? 0 : 2, 7);
            } else if (id == 3 || id == 12) {
                fillRounded(cr, 0.5, 0.5, 49, 69, 6, hex(0xBFE6D5));
                fillRounded(cr, 2.5, 2.5, 45, 65, 5, hex(0xF3FBF7));
            } else {
                drawCardBack(cr, 0, 0, 0);
            }
            cairo_restore(cr);
        }
    // The mouse pointer, just clicking.
    const double px = 150, py = 175;
    for (int i = 0; i < 3; ++i) {
        // The y axis points down, so the negative angles -2.2, -1.75 and -1.3 point upwards: three
        // short ticks fan out above the pointer's tip at (px, py).
        const double a = -2.2 + i * 0.45;
        cairo_move_to(cr, px + 8 * std::cos(a), py + 8 * std::sin(a));
        cairo_line_to(cr, px + 14 * std::cos(a), py + 14 * std::sin(a));
    }
    setColour(cr, pal::sakuraDeep);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    cairo_move_to(cr, px, py);
    cairo_line_to(cr, px, py + 26);
    cairo_line_to(cr, px + 6.5, py + 20);
    cairo_line_to(cr, px + 11, py + 29);
    cairo_line_to(cr, px + 15, py + 27);
    cairo_line_to(cr, px + 10.5, py + 18.5);
    cairo_line_to(cr, px + 19, py + 18);
    cairo_close_path(cr);
    setColour(cr, pal::white);
    cairo_fill_preserve(cr);
    setColour(cr, pal::ink);
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// ---- 2: forked road --------------------------------------------------------

void roadScreen(cairo_t* cr) {
    setVerticalGradient(cr, 0, hex(0xE8F4FF), kH, hex(0xFFF7E8));
    cairo_paint(cr);

    // The board's left part, where the three junctions are.
    cairo_save(cr);
    const double s = 0.47;
    // From here to the restore, coordinates are those of the 640 × 480 board. Its top lands at y =
    // 88 and its bottom at 88 + 480 * 0.47 = 313.6; on the right the canvas ends at about board x
    // = 523, which still takes in the last pipe.
    cairo_translate(cr, -6, 88);
    cairo_scale(cr, s, s);
    cairo_rectangle(cr, 0, -300, 640, 780);
    cairo_clip(cr);
    // Extend the board's sky upwards.
    setColour(cr, hex(0xE8F4FF));
    // drawRoadBoard paints its background from y = 0 down, so the strip above needs its own fill.
    // The colour equals the top stop of the board's gradient, which hides the join.
    cairo_rectangle(cr, 0, -300, 640, 300);
    cairo_fill(cr);
    drawRoadBoard(cr, false);
    drawFlap(cr, 300, 150);
    drawFlap(cr, 100, 300);
    drawFlap(cr, 400, 300);
    drawBlock(cr, 430, 50, 1);
    drawBlock(cr, 150, 150, 0);
    drawBlock(cr, 400, 235, 3);
    drawBlock(cr, 150, 395, 1);
    // The extra 100 for the last two pipes skips the gap in the middle: x becomes 25, 125, 325 and
    // 425. A pipe is 100 wide, so the centres 75, 175, 375 and 475 match the middles of the
    // track's four exit columns.
    for (int k = 0; k < 4; ++k) drawPipe(cr, 25 + 100 * k + (k >= 2 ? 100 : 0), 380, k);
    cairo_restore(cr);
    // A soft rainbow in the open sky above, with clouds at its feet.
    const Rgb bands[] = {pal::sakura, pal::peach, pal::lemon, pal::mint, pal::sky, pal::lavender};
    // The line width equals the step between radii (76, 70, ... 46), so neighbouring bands touch
    // without a gap. With y pointing down, the arc from pi to 2 pi is the upper half.
    cairo_set_line_width(cr, 6);
    for (int i = 0; i < 6; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, 128, 98, 76 - 6 * i, M_PI, 2 * M_PI);
        setColour(cr, mix(bands[i], pal::white, 0.3));
        cairo_stroke(cr);
    }
    // Each entry is x, y and scale. The shape repeats cloud() from road_art.cpp, which is local to
    // that file and cannot be called here. One fill for the whole outline keeps the translucent
    // parts from adding up where they overlap.
    for (const auto& c : {std::array<double, 3>{38, 90, 0.9}, std::array<double, 3>{176, 90, 0.9}}) {
        circle(cr, c[0], c[1], 14 * c[2]);
        circle(cr, c[0] + 16 * c[2], c[1] - 8 * c[2], 17 * c[2]);
        circle(cr, c[0] + 34 * c[2], c[1], 13 * c[2]);
        roundedRect(cr, c[0] - 10 * c[2], c[1] - 2 * c[2], 56 * c[2], 16 * c[2], 8 * c[2]);
        setColour(cr, pal::white, 0.95);
        cairo_fill(cr);
    }
    fillSparkle(cr, 205, 34, 9, pal::lemonDeep);
}

// ---- 3: maze, a small ray-cast view ----------------------------------------

struct Texture {
    // A view of pixels owned by a cairo surface, which must outlive it. The stride is in bytes and
    // may not be replaced by w * 4, since cairo chooses the row length.
    int w, h, stride;
    const std::uint8_t* data;
    // Nearest-pixel lookup with u and v in 0..1. The clamp matters at the upper end: u = 1 gives x
    // = 256 in a 256-wide texture and is pulled back to 255.
    std::uint32_t at(double u, double v) const {
        const int x = std::clamp(static_cast<int>(u * w), 0, w - 1);
        const int y = std::clamp(static_cast<int>(v * h), 0, h - 1);
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
    }
};

// Scales each channel by the light k, then blends it towards white by fog, and returns an opaque
// pixel. For example, 200 with k = 0.5 and fog = 0.2 becomes 100, then 100 + 155 * 0.2 = 131.
std::uint32_t shade(std::uint32_t argb, double k, double fog) {
    auto ch = [&](int shift) {
        const double c = ((argb >> shift) & 0xff) * k;
        return static_cast<std::uint32_t>(std::clamp(c + (255 - c) * fog, 0.0, 255.0));
    };
    return 0xff000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
}

// A little maze of our own ('#' wall), seen from the cell (1, 7) looking along +x.
const char* const kPictureMaze[] = {
    "#########",
    "#.......#",
    "#.###.#.#",
    "#...#.#.#",
    "###.#.#.#",
    "#...#...#",
    "#.#####.#",
    "#.......#",
    "#########",
};

// Places outside the 9 × 9 grid count as wall, and this test has to come before the lookup. The
// table is indexed by row first, so j (the z direction) precedes i (the x direction).
bool pictureWall(int i, int j) {
    if (i < 0 || j < 0 || i > 8 || j > 8) return true;
    return kPictureMaze[j][i] == '#';
}

// Casts one ray per pixel column to find the wall, then fills that column from top to bottom with
// white, wall and floor. The camera is fixed; the map at the end repeats its cell by hand.
void mazeScreen(cairo_t* cr) {
    Canvas wallCanvas(256, 256), floorCanvas(256, 256);
    drawWallTexture(wallCanvas);
    drawFloorTexture(floorCanvas);
    // Cairo may still hold pending drawing, so both surfaces are flushed before their pixels are
    // read directly. The two canvases live to the end of the function, which keeps the Texture
    // pointers valid.
    cairo_surface_flush(wallCanvas.surface());
    cairo_surface_flush(floorCanvas.surface());
    const Texture wall{256, 256, cairo_image_surface_get_stride(wallCanvas.surface()),
                       cairo_image_surface_get_data(wallCanvas.surface())};
    const Texture floorTex{256, 256, cairo_image_surface_get_stride(floorCanvas.surface()),
                           cairo_image_surface_get_data(floorCanvas.surface())};

    // Rendered at twice the size, then scaled down for smooth edges.
    const int W = 2 * kW, H = 2 * kH;
    cairo_surface_t* view = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_surface_flush(view);
    auto* px = cairo_image_surface_get_data(view);
    const int stride = cairo_image_surface_get_stride(view);
    // Half the height divided by the tangent of half the angle: 320 / tan 30° is about 554 pixels.
    // The same value serves the horizontal direction, so proportions stay true.
    const double focal = (H / 2.0) / std::tan(M_PI / 6);  // 60° vertical view, as in the game
    const double eye = 200, wallTop = 400;
    // Cell (i, j) spans world 500·i ± 250; work in coordinates shifted by 250.
    const double camX = 500 * 1 + 250, camZ = 500 * 7 + 250;
    const double fwdX = 1, fwdZ = 0, rightX = 0, rightZ = -1;
    // The kit's light: along (1, -1, 1); faces turned against it are lit.
    const double lit = 0.45 * 0.577 + 0.6 * 0.33 + 0.6, unlit = 0.6 * 0.33 + 0.6;

    for (int sx = 0; sx < W; ++sx) {
        // Offset of the pixel's centre from the view axis, about -0.43 to 0.43. The direction is
        // deliberately not normalised: its forward part stays 1, so distances along the ray are
        // depths along the view axis, and flat walls do not bulge.
        const double k = (sx + 0.5 - W / 2.0) / focal;
        const double dx = fwdX + rightX * k, dz = fwdZ + rightZ * k;
        // Grid walk until a wall cell.
        int ci = static_cast<int>(camX / 500), cj = static_cast<int>(camZ / 500);
        const int stepI = dx > 0 ? 1 : -1, stepJ = dz > 0 ? 1 : -1;
        const double tdx = dx != 0 ? std::abs(500 / dx) : 1e30, tdz = dz != 0 ? std::abs(500 / dz) : 1e30;
        // tx and tz are the ray distances to the next cell border in x and z, and tdx and tdz the
        // distance between two such borders. Near the middle column tx starts at 1000 - 750 = 250
        // and grows by 500, so the wall in column 8 is met at 3250. The 1e30 stands for a border
        // that is never reached.
        double tx = dx != 0 ? ((dx > 0 ? (ci + 1) * 500 - camX : camX - ci * 500) / std::abs(dx)) : 1e30;
        double tz = dz != 0 ? ((dz > 0 ? (cj + 1) * 500 - camZ : camZ - cj * 500) / std::abs(dz)) : 1e30;
        double dist = 0;
        bool sideX = false;
        // Takes the nearer border, records its distance before moving on, and then tests the cell
        // just entered. The closed outer wall ends the walk well before 64 steps; sideX remembers
        // which kind of border was crossed last.
        for (int n = 0; n < 64; ++n) {
            if (tx < tz) {
                dist = tx, tx += tdx, ci += stepI, sideX = true;
            } else {
                dist = tz, tz += tdz, cj += stepJ, sideX = false;
            }
            if (pictureWall(ci, cj)) break;
        }
        // Where the wall was hit, along the face, for the texture.
        const double hx = camX + dx * dist, hz = camZ + dz * dist;
        // Position along the wall face as a fraction of its cell: a hit at z = 3600 gives (3600 -
        // 3500) / 500 = 0.2. Without the flip below, the texture would be mirrored between facing
        // walls; with it, u falls from left to right on each of them. Since dx is 1 here, only the
        // dz > 0 case takes effect.
        double u = sideX ? (hz - std::floor(hz / 500) * 500) / 500 : (hx - std::floor(hx / 500) * 500) / 500;
        if ((sideX && dx < 0) || (!sideX && dz > 0)) u = 1 - u;
        // Faces seen looking +x or +z face -x or -z: those the light falls on.
        const bool faceLit = sideX ? dx > 0 : dz > 0;
        // lit comes to about 1.06, so the cap holds it at full brightness; unlit is about 0.8. The
        // fog below grows with depth and stops at 0.45, reached at 4050.
        const double light = std::min(1.0, faceLit ? lit : unlit);
        const double fog = std::min(0.45, dist / 9000);
        // Perspective projection about the middle row: at depth 1000 the wall reaches 111 pixels
        // up and down, from about 209 to 431. Close walls give a negative topY; it is left
        // unclamped so that v still picks the right part of the texture.
        const double topY = H / 2.0 - (wallTop - eye) * focal / dist;
        const double bottomY = H / 2.0 + eye * focal / dist;
        for (int sy = 0; sy < H; ++sy) {
            auto* out = reinterpret_cast<std::uint32_t*>(px + sy * stride + 4 * sx);
            if (sy < topY) {
                *out = 0xffffffffu;  // the white behind the maze
            } else if (sy < bottomY) {
                const double v = (sy - topY) / (bottomY - topY);
                *out = shade(wall.at(u, v), light, fog);
            } else {
                // The floor: distance along the view for this row.
                const double d = eye * focal / (sy + 0.5 - H / 2.0);
                const double fx = camX + dx * d, fz = camZ + dz * d;
                // Position relative to the cell's centre, from -250 to 250. The distance r then
                // puts a pink dot with a white ring in the middle of each cell, and adding 250
                // again gives texture coordinates.
                const double lx = fx - std::floor(fx / 500) * 500 - 250, lz = fz - std::floor(fz / 500) * 500 - 250;
                const double r = std::sqrt(lx * lx + lz * lz);
                std::uint32_t c;
                if (r < 32) c = 0xff000000u | 0xF7A1B5;
                else if (r < 44) c = 0xffffffffu;
                else c = floorTex.at((lx + 250) / 500, (lz + 250) / 500);
                *out = shade(c, std::min(1.0, lit + 0.05), std::min(0.45, d / 9000));
            }
        }
    }
    // The pixels were written behind cairo's back, so it must be told before the surface is used
    // as a source.
    cairo_surface_mark_dirty(view);
    cairo_save(cr);
    cairo_scale(cr, 0.5, 0.5);
    cairo_set_source_surface(cr, view, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(view);

    // A small map in the corner with the walker's arrow.
    const double mx = 150, my = 18, cell = 8;
    fillRounded(cr, mx - 5, my - 5, 9 * cell + 10, 9 * cell + 10, 10, pal::white, 0.85);
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i)
            if (pictureWall(i, j)) {
                cairo_rectangle(cr, mx + i * cell, my + j * cell, cell, cell);
            }
    setColour(cr, pal::lavender);
    cairo_fill(cr);
    // The centre of cell (1, 7), matching camX and camZ, with the arrow pointing along +x like the
    // view. Moving the camera means changing this too.
    const double ax = mx + 1.5 * cell, ay = my + 7.5 * cell;
    cairo_move_to(cr, ax + 4, ay);
    cairo_line_to(cr, ax - 3, ay - 3.5);
    cairo_line_to(cr, ax - 3, ay + 3.5);
    cairo_close_path(cr);
    setColour(cr, pal::sakuraDeep);
    cairo_fill(cr);
    fillStar(cr, mx + 7.5 * cell, my + 1.5 * cell, 3.5, pal::lemonDeep);
}

// ---- 4: train --------------------------------------------------------------

void trainScreen(cairo_t* cr) {
    const double hy = 132, vx = 112;  // horizon and vanishing point
    setVerticalGradient(cr, 0, hex(0xA9D6F5), hy, hex(0xFFE9D6));
    // Reaches one unit below the horizon, under the ground painted from hy later, so no seam shows
    // between them.
    cairo_rectangle(cr, 0, 0, kW, hy + 1);
    cairo_fill(cr);
    // Far mountains and near hills.
    cairo_move_to(cr, 0, hy);
    cairo_curve_to(cr, 30, hy - 40, 60, hy - 44, 95, hy - 12);
    cairo_curve_to(cr, 120, hy - 30, 150, hy - 58, 190, hy - 20);
    cairo_curve_to(cr, 210, hy - 30, 230, hy - 26, 240, hy - 18);
    cairo_line_to(cr, 240, hy + 1);
    cairo_close_path(cr);
    setColour(cr, hex(0xC9BCE9));
    cairo_fill(cr);
    setColour(cr, pal::white, 0.8);
    circle(cr, 50, 40, 12);
    circle(cr, 66, 34, 15);
    circle(cr, 82, 41, 11);
    cairo_fill(cr);
    setVerticalGradient(cr, hy, hex(0xCDEBB8), kH, hex(0xB5E0A0));
    cairo_rectangle(cr, 0, hy, kW, kH - hy);
    cairo_fill(cr);

    // Ground points: lateral offset x (world), distance z -> screen.
    auto sxAt = [&](double x, double z) { return vx + x * 120 / z; };
    // Both helpers divide by z, so z must be above 0. At z = 0.6 the ground lies at 132 + 250 =
    // 382, past the lower edge, so bed and rails run off the picture; at z = 60 it is 134.5,
    // almost on the horizon.
    auto syAt = [&](double z) { return hy + 150 / z; };
    // Ballast bed.
    cairo_move_to(cr, sxAt(-1.3, 0.6), syAt(0.6));
    cairo_line_to(cr, sxAt(-1.3, 60), syAt(60));
    cairo_line_to(cr, sxAt(1.3, 60), syAt(60));
    cairo_line_to(cr, sxAt(1.3, 0.6), syAt(0.6));
    cairo_close_path(cr);
    setColour(cr, hex(0xD9CFC4));
    cairo_fill(cr);
    // Sleepers, then the two rails.
    for (double z = 0.7; z < 40; z *= 1.22) {
        // Thickness shrinks with distance but stays at least 1, which is reached at z = 12. The
        // bar is centred on y.
        const double y = syAt(z), t = std::max(1.0, 12 / z);
        fillRounded(cr, sxAt(-1.0, z), y - t / 2, sxAt(1.0, z) - sxAt(-1.0, z), t, t / 2, hex(0xA88F7C));
    }
    for (double side : {-0.72, 0.72}) {
        cairo_move_to(cr, sxAt(side, 0.6), syAt(0.6));
        cairo_line_to(cr, sxAt(side, 200), syAt(200));
        setColour(cr, hex(0x8D8AA3));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
    // The platform on the left: raised, with a yellow line, posts and a canopy.
    auto at = [&](double x, double h, double z) { return std::array<double, 2>{vx + x * 120 / z, hy + (1.25 - h) * 120 / z}; };
    // Fills a four-cornered shape at once, so the corners must follow its outline in order, and
    // later calls cover earlier ones.
    auto quad = [&](std::array<double, 2> a, std::array<double, 2> b, std::array<double, 2> c, std::array<double, 2> d, Rgb col) {
        cairo_move_to(cr, a[0], a[1]);
        cairo_line_to(cr, b[0], b[1]);
        cairo_line_to(cr, c[0], c[1]);
        cairo_line_to(cr, d[0], d[1]);
        cairo_close_path(cr);
        setColour(cr, col);
        cairo_fill(cr);
    };
    // In at(), h is the height above ground and 1.25 the eye height. At h = 0 it agrees with syAt,
    // as 1.25 * 120 = 150; heights above 1.25, such as the canopy's, land above the horizon.
    const double pz0 = 1.2, pz1 = 16, ph = 0.45, edge = -1.5;
    quad(at(edge, 0, pz0), at(edge, 0, pz1), at(edge, ph, pz1), at(edge, ph, pz0), hex(0xC7B9AA));
    quad(at(edge, ph, pz0), at(edge, ph, pz1), at(-6, ph, pz1), at(-6, ph, pz0), hex(0xF4ECE2));
    // Lies at the same height as the platform's top, so it has to be painted after it.
    quad(at(edge - 0.25, ph, pz0), at(edge - 0.25, ph, pz1), at(edge - 0.4, ph, pz1), at(edge - 0.4, ph, pz0),
         pal::lemonDeep);
    // The posts end at 3.0, the height of the canopy's front edge, and are drawn first so that the
    // canopy covers their tops.
    for (double z : {3.2, 5.0, 8.0, 13.0}) {
        const auto b = at(-3.4, ph, z), t = at(-3.4, 3.0, z);
        setColour(cr, hex(0x9C8FB8));
        cairo_set_line_width(cr, std::max(1.2, 7 / z));
        cairo_move_to(cr, b[0], b[1]);
        cairo_line_to(cr, t[0], t[1]);
        cairo_stroke(cr);
    }
    const double cz0 = 3.0;
    quad(at(-1.9, 3.0, cz0), at(-1.9, 3.0, pz1), at(-6, 3.3, pz1), at(-6, 3.3, cz0), pal::sakura);
    quad(at(-1.9, 3.0, cz0), at(-1.9, 3.0, pz1), at(-1.9, 2.8, pz1), at(-1.9, 2.8, cz0), pal::sakuraDeep);
    quad(at(-1.9, 2.8, cz0), at(-6, 2.8, cz0), at(-6, 3.3, cz0), at(-1.9, 3.0, cz0), pal::sakuraDeep);
    // The station's name board under the canopy.
    const auto sign = at(-2.5, 2.1, 5.0);
    const double sgx = sign[0], sgy = sign[1];
    fillRounded(cr, sgx - 26, sgy - 10, 52, 20, 6, pal::white);
    strokeRounded(cr, sgx - 26, sgy - 10, 52, 20, 6, pal::skyDeep, 2);
    TextStyle st;
    st.px = 11;
    st.weight = 800;
    st.colour = pal::ink;
    st.align = Align::Centre;
    drawTextMiddle(cr, "みるてか", sgx, sgy, st);
    // Stop marker beside the rails.
    const double mz = 7.0, mx = sxAt(1.25, mz), my = syAt(mz);
    setColour(cr, hex(0x9C8FB8));
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, mx, my);
    cairo_line_to(cr, mx, my - 22);
    cairo_stroke(cr);
    fillRounded(cr, mx - 7, my - 34, 14, 14, 3, pal::white);
    fillCircle(cr, mx, my - 27, 4.5, pal::sakuraDeep);

    // The cab's panel with the notch lamps and the speed.
    const double py = 234;
    // Extends 10 units past the sides and the bottom, where the clip cuts it off, so it seems to
    // continue beyond the picture.
    fillRounded(cr, -10, py, kW + 20, kH - py + 10, 18, hex(0x4B4A66));
    fillRounded(cr, 16, py + 10, 208, 26, 8, hex(0x33324A));
    for (int k = 0; k < 11; ++k) {
        const double x = 24 + 18.5 * k, y = py + 16;
        Rgb c = hex(0x5C5B78);
        if (k >= 6 && k <= 8) c = pal::mint;  // power 3
        fillRounded(cr, x, y, 13, 14, 3, c);
    }
    TextStyle hud;
    hud.px = 13;
    hud.weight = 800;
    hud.colour = pal::mint;
    drawText(cr, "スピード 42.5 km/h", 20, py + 42, hud);
    hud.colour = pal::lemon;
    drawText(cr, "次の駅まで 1200 cm", 20, py + 60, hud);
}

// ---- 5: medal pusher -------------------------------------------------------

void pusherScreen(cairo_t* cr) {
    setVerticalGradient(cr, 0, hex(0xFFE3D3), kH, hex(0xE6DAFA));
    cairo_paint(cr);

    // Slot display with three reels.
    fillRounded(cr, 22, 22, 196, 74, 16, pal::peachDeep);
    fillRounded(cr, 28, 28, 184, 62, 12, hex(0x4B4A66));
    const char* reels[] = {"7", "", "7"};
    for (int i = 0; i < 3; ++i) {
        const double x = 38 + i * 58;
        fillRounded(cr, x, 34, 48, 50, 8, pal::white);
        // The middle reel is drawn as a star, so its entry in reels is not read.
        if (i == 1) {
            fillStar(cr, x + 24, 60, 15, pal::lemon);
            starPath(cr, x + 24, 60, 15, 7.2, 5);
            setColour(cr, pal::lemonDeep);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        } else {
            TextStyle rs;
            rs.px = 36;
            rs.weight = 900;
            rs.colour = pal::sakuraDeep;
            rs.outline = 2;
            rs.outlineColour = pal::white;
            rs.align = Align::Centre;
            drawTextMiddle(cr, reels[i], x + 24, 59, rs);
        }
    }
    // Stock lamps: two of four lit.
    for (int i = 0; i < 4; ++i) fillCircle(cr, 84 + i * 24, 108, 7, i < 2 ? pal::lemon : hex(0xCFC4E6));

    // The play field in perspective: narrower at the back.
    const double backY = 128, frontY = 272;
    // The half width grows linearly from 70 at the back to 110 at the front, which keeps the side
    // edges straight: u = -1 gives x = 50 at the back and 10 at the front.
    auto fieldX = [&](double u, double y) {  // u in -1..1 across the field
        const double t = (y - backY) / (frontY - backY);
        const double half = 70 + t * 40;
        return 120 + u * half;
    };
    cairo_move_to(cr, fieldX(-1, backY), backY);
    cairo_line_to(cr, fieldX(1, backY), backY);
    cairo_line_to(cr, fieldX(1, frontY), frontY);
    cairo_line_to(cr, fieldX(-1, frontY), frontY);
    cairo_close_path(cr);
    setColour(cr, hex(0xB9E4F7));
    cairo_fill(cr);
    // Side walls.
    for (double side : {-1.0, 1.0}) {
        cairo_move_to(cr, fieldX(side, backY), backY);
        cairo_line_to(cr, fieldX(side, frontY), frontY);
        cairo_line_to(cr, fieldX(side, frontY) + side * 14, frontY - 6);
        cairo_line_to(cr, fieldX(side, backY) + side * 10, backY - 6);
        cairo_close_path(cr);
        setColour(cr, pal::lavender);
        cairo_fill(cr);
    }
    // The pusher at the back.
    fillRounded(cr, fieldX(-1, backY) + 4, backY - 4, fieldX(1, backY) - fieldX(-1, backY) - 8, 34, 6,
                hex(0xF7F3FF));
    fillRounded(cr, fieldX(-1, backY) + 4, backY + 24, fieldX(1, backY) - fieldX(-1, backY) - 8, 6, 3,
                pal::lavenderDeep, 0.6);
    // Medals, back to front.
    Lcg rng(0x6d6564);
    std::vector<std::array<double, 2>> medals;
    // The y range starts below the pusher, and u stops at 0.92 to keep medals off the walls.
    // Inside braces the two draws are evaluated left to right, so each medal takes its u first; as
    // plain function arguments their order would be unspecified.
    for (int i = 0; i < 48; ++i) medals.push_back({rng.range(-0.92, 0.92), rng.range(backY + 36, frontY - 4)});
    // Sorted by y so that nearer medals cover those behind them.
    std::sort(medals.begin(), medals.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
    for (const auto& m : medals) {
        const double y = m[1], x = fieldX(m[0], y);
        const double r = 7 + 4 * (y - backY) / (frontY - backY);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        // Flattens the circles into ellipses as if seen at a slant. The darker disc 2.5 lower
        // shows below the top one as the medal's edge.
        cairo_scale(cr, 1.0, 0.55);
        fillCircle(cr, 0, 2.5, r, pal::goldDeep);
        fillCircle(cr, 0, 0, r, pal::gold);
        circle(cr, 0, 0, r * 0.62);
        setColour(cr, pal::goldDeep);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        fillCircle(cr, -r * 0.3, -r * 0.35, r * 0.22, pal::white, 0.8);
        cairo_restore(cr);
    }
    // The front edge and the tray below.
    fillRounded(cr, fieldX(-1, frontY) - 14, frontY - 2, fieldX(1, frontY) - fieldX(-1, frontY) + 28, 12, 6,
                pal::peachDeep);
    fillRounded(cr, 24, frontY + 14, 192, 30, 12, hex(0xFFF6EE));
    strokeRounded(cr, 24, frontY + 14, 192, 30, 12, pal::peach, 2);
    // The shooter: a medal in its chute.
    fillRounded(cr, 150, frontY + 20, 36, 18, 8, pal::lavenderDeep);
    cairo_save(cr);
    cairo_translate(cr, 168, frontY + 25);
    cairo_scale(cr, 1.0, 0.6);
    fillCircle(cr, 0, 0, 10, pal::gold);
    cairo_restore(cr);
    fillSparkle(cr, 200, 120, 8, pal::white);
    fillSparkle(cr, 36, 150, 6, pal::white);
}

// The pictures in the order of the list of games.
void (*const kScreens[])(cairo_t*) = {concentrationScreen, roadScreen, mazeScreen, trainScreen, pusherScreen};
// Stops the build when a game is added without a picture. It checks the count, not the order,
// which must match the index used by gameDeepColour.
static_assert(std::size(kScreens) == kGameCount, "a title picture for every game");

} // namespace

// game indexes the table directly and must be from 0 to kGameCount - 1. The restore has to come
// before frame, because the clip would otherwise cut off the white corners that frame paints.
Bytes gameScreen(int game) {
    Canvas canvas(kW, kH);
    cairo_t* cr = canvas.cr();
    setColour(cr, pal::white);
    cairo_paint(cr);
    cairo_save(cr);
    clipInside(cr);
    kScreens[game](cr);
    cairo_restore(cr);
    frame(cr, game);
    return canvas.jpeg(92);
}

} // namespace assetgen
