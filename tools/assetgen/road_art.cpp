// Forked road: the board with its track, the block tiles and the pipes.
#include "art.h"

#include <cmath>

namespace assetgen {

namespace {

struct Segment {
    double x, y, w, h;
};

// The track, as the 50-pixel-wide strips that the blocks' top-left corners run
// along (entry along y = 50 from the right, down at x = 250 to the upper
// junction at (250, 150), across to x = 100 and x = 400, down to the lower
// junctions at y = 300, across to the four exit columns and down off the board).
const Segment kTrack[] = {
    {250, 50, 390, 50},   // entry, from x = 640 to the corner at x = 250
    {250, 50, 50, 150},   // down to the upper junction
    {100, 150, 350, 50},  // upper cross road, x = 100 .. 400
    {100, 150, 50, 200},  // left branch down to its junction
    {400, 150, 50, 200},  // right branch down to its junction
    {50, 300, 150, 50},   // lower left cross road, x = 50 .. 150
    {350, 300, 150, 50},  // lower right cross road, x = 350 .. 450
    {50, 300, 50, 180},   // exits at x = 50, 150, 350, 450
    {150, 300, 50, 180},
    {350, 300, 50, 180},
    {450, 300, 50, 180},
};

const Rgb kBelt = hex(0xECE7F5);
const Rgb kBeltEdge = hex(0xA99CC8);

void symbolPath(cairo_t* cr, int colour, double cx, double cy, double size) {
    switch (colour) {
    case 0: heartPath(cr, cx, cy + size * 0.04, size); break;
    case 1: starPath(cr, cx, cy + size * 0.04, size * 0.55, size * 0.26, 5); break;
    case 2:
        circle(cr, cx, cy - size * 0.2, size * 0.22);
        circle(cr, cx - size * 0.21, cy + size * 0.1, size * 0.22);
        circle(cr, cx + size * 0.21, cy + size * 0.1, size * 0.22);
        circle(cr, cx, cy, size * 0.15);
        break;
    default:
        cairo_new_sub_path(cr);
        cairo_move_to(cr, cx, cy - size * 0.52);
        cairo_line_to(cr, cx + size * 0.38, cy);
        cairo_line_to(cr, cx, cy + size * 0.52);
        cairo_line_to(cr, cx - size * 0.38, cy);
        cairo_close_path(cr);
        break;
    }
}

void chevronDown(cairo_t* cr, double cx, double cy, double s) {
    cairo_move_to(cr, cx - s, cy - s * 0.5);
    cairo_line_to(cr, cx, cy + s * 0.5);
    cairo_line_to(cr, cx + s, cy - s * 0.5);
}

void chevronLeft(cairo_t* cr, double cx, double cy, double s) {
    cairo_move_to(cr, cx + s * 0.5, cy - s);
    cairo_line_to(cr, cx - s * 0.5, cy);
    cairo_line_to(cr, cx + s * 0.5, cy + s);
}

void chevronRight(cairo_t* cr, double cx, double cy, double s) {
    cairo_move_to(cr, cx - s * 0.5, cy - s);
    cairo_line_to(cr, cx + s * 0.5, cy);
    cairo_line_to(cr, cx - s * 0.5, cy + s);
}

void cloud(cairo_t* cr, double x, double y, double s) {
    circle(cr, x, y, 14 * s);
    circle(cr, x + 16 * s, y - 8 * s, 17 * s);
    circle(cr, x + 34 * s, y, 13 * s);
    roundedRect(cr, x - 10 * s, y - 2 * s, 56 * s, 16 * s, 8 * s);
    setColour(cr, pal::white, 0.9);
    cairo_fill(cr);
}

} // namespace

Rgb blockColour(int colour) {
    static const Rgb c[4] = {pal::sakura, pal::lemon, pal::mint, pal::sky};
    return c[colour & 3];
}

Rgb blockDeepColour(int colour) {
    static const Rgb c[4] = {pal::sakuraDeep, pal::lemonDeep, pal::mintDeep, pal::skyDeep};
    return c[colour & 3];
}

void drawRoadBoard(cairo_t* cr, bool withScoreboard) {
    // Sky fading into a meadow at the bottom.
    setVerticalGradient(cr, 0, hex(0xE8F4FF), 480, hex(0xFFF7E8));
    cairo_rectangle(cr, 0, 0, 640, 480);
    cairo_fill(cr);
    setVerticalGradient(cr, 400, hex(0xCDEFC9), 480, hex(0xB2E3AE));
    cairo_move_to(cr, 0, 420);
    cairo_curve_to(cr, 160, 395, 300, 440, 460, 410);
    cairo_curve_to(cr, 540, 396, 600, 405, 640, 412);
    cairo_line_to(cr, 640, 480);
    cairo_line_to(cr, 0, 480);
    cairo_close_path(cr);
    cairo_fill(cr);

    cloud(cr, 40, 112, 0.9);
    cloud(cr, 520, 150, 1.1);
    cloud(cr, 560, 250, 0.7);
    cloud(cr, 230, 250, 0.6);

    // A few flowers in the meadow, between the pipes.
    const double flowers[][2] = {{10, 450}, {210, 445}, {250, 462}, {290, 448}, {540, 440}, {575, 462}, {615, 446}};
    int k = 0;
    for (const auto& f : flowers) {
        const Rgb petal = blockColour(k++);
        for (int i = 0; i < 5; ++i) {
            const double a = i * 2 * M_PI / 5;
            fillCircle(cr, f[0] + 4 * std::cos(a), f[1] + 4 * std::sin(a), 3.2, petal);
        }
        fillCircle(cr, f[0], f[1], 2.4, pal::white);
    }

    // The track: a soft edge, the belt, then its guide marks.
    for (const Segment& s : kTrack) fillRounded(cr, s.x - 5, s.y - 5, s.w + 10, s.h + 10, 12, kBeltEdge);
    for (const Segment& s : kTrack) fillRounded(cr, s.x - 2, s.y - 2, s.w + 4, s.h + 4, 9, hex(0xD6CEE8));
    for (const Segment& s : kTrack) fillRounded(cr, s.x + 1, s.y + 1, s.w - 2, s.h - 2, 8, kBelt);

    cairo_save(cr);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, hex(0xC9BFE0));
    for (double x = 600; x > 300; x -= 50) chevronLeft(cr, x, 75, 7);
    chevronDown(cr, 275, 125, 7);
    for (double x : {125.0, 425.0}) chevronDown(cr, x, 250, 7);
    chevronLeft(cr, 200, 175, 7);
    chevronRight(cr, 350, 175, 7);
    chevronLeft(cr, 75, 325, 6);
    chevronRight(cr, 175, 325, 6);
    chevronLeft(cr, 375, 325, 6);
    chevronRight(cr, 475, 325, 6);
    for (double x : {75.0, 175.0, 375.0, 475.0}) chevronDown(cr, x, 370, 6);
    cairo_stroke(cr);
    cairo_restore(cr);

    // The three junctions: a ring where the switch flap swings.
    for (const auto& j : {std::pair{250.0, 150.0}, std::pair{100.0, 300.0}, std::pair{400.0, 300.0}}) {
        circle(cr, j.first + 25, j.second + 25, 19);
        setColour(cr, hex(0xFFF4D6));
        cairo_fill_preserve(cr);
        setColour(cr, pal::lemonDeep);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        fillCircle(cr, j.first + 25, j.second + 25, 4, pal::lemonDeep);
    }

    // The entry gate at the right edge.
    fillRounded(cr, 612, 40, 28, 70, 8, hex(0x8F82B5));
    fillRounded(cr, 618, 48, 22, 54, 6, hex(0x574C7A));

    if (withScoreboard) {
        // A dark board behind the three green score lines at (10, 10), (10, 30), (10, 50).
        fillRounded(cr, 3, 3, 224, 74, 12, hex(0xB9ADD6));
        fillRounded(cr, 6, 6, 218, 68, 10, hex(0x2D2F45));
        for (double y : {27.5, 47.5}) {
            setColour(cr, hex(0x3A3D58));
            cairo_rectangle(cr, 12, y, 206, 1);
            cairo_fill(cr);
        }
    }
}

void drawBlock(cairo_t* cr, double x, double y, int colour) {
    const Rgb c = blockColour(colour), deep = blockDeepColour(colour);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    roundedRect(cr, 2, 2, 46, 46, 10);
    setVerticalGradient(cr, 2, mix(c, pal::white, 0.35), 48, c);
    cairo_fill_preserve(cr);
    setColour(cr, deep);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    fillRounded(cr, 8, 6, 16, 6, 3, pal::white, 0.7);
    // Outline first, then the white sign over it, so overlapping parts merge.
    symbolPath(cr, colour, 25, 27, 22);
    setColour(cr, deep);
    cairo_set_line_width(cr, 2.4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    setColour(cr, pal::white);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawFlap(cairo_t* cr, double x, double y) {
    // A striped gate frame: the belt and the blocks show through its middle.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    roundedRect(cr, 1.5, 1.5, 47, 47, 11);
    roundedRect(cr, 9, 9, 32, 32, 6);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_path_t* frame = cairo_copy_path(cr);
    setColour(cr, pal::peach);
    cairo_fill(cr);
    cairo_append_path(cr, frame);
    cairo_clip(cr);
    setColour(cr, pal::white);
    cairo_set_line_width(cr, 4);
    for (int k = -50; k < 60; k += 11) {
        cairo_move_to(cr, k, 0);
        cairo_line_to(cr, k + 50, 50);
    }
    cairo_stroke(cr);
    cairo_reset_clip(cr);
    cairo_append_path(cr, frame);
    setColour(cr, pal::peachDeep);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    cairo_path_destroy(frame);
    for (const auto& b : {std::pair{5.5, 5.5}, std::pair{44.5, 5.5}, std::pair{5.5, 44.5}, std::pair{44.5, 44.5}})
        fillCircle(cr, b.first, b.second, 2, pal::peachDeep);
    cairo_restore(cr);
}

void drawPipe(cairo_t* cr, double x, double y, int colour) {
    const Rgb c = blockColour(colour), deep = blockDeepColour(colour);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    auto cylinder = [&](double left, double width) {
        cairo_pattern_t* p = cairo_pattern_create_linear(left, 0, left + width, 0);
        const Rgb hi = mix(c, pal::white, 0.6);
        cairo_pattern_add_color_stop_rgb(p, 0.0, c.r, c.g, c.b);
        cairo_pattern_add_color_stop_rgb(p, 0.28, hi.r, hi.g, hi.b);
        cairo_pattern_add_color_stop_rgb(p, 0.6, c.r, c.g, c.b);
        cairo_pattern_add_color_stop_rgb(p, 1.0, mix(c, deep, 0.55).r, mix(c, deep, 0.55).g, mix(c, deep, 0.55).b);
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
    };
    // Body, then the wider rim on top.
    cairo_rectangle(cr, 13, 28, 74, 72);
    cylinder(13, 74);
    cairo_fill_preserve(cr);
    setColour(cr, deep);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    roundedRect(cr, 3, 6, 94, 28, 9);
    cylinder(3, 94);
    cairo_fill_preserve(cr);
    setColour(cr, deep);
    cairo_stroke(cr);
    fillRounded(cr, 12, 11, 22, 5, 2.5, pal::white, 0.75);
    // The colour's sign, as on the blocks.
    fillCircle(cr, 50, 66, 17, pal::white, 0.9);
    symbolPath(cr, colour, 50, 66, 22);
    setColour(cr, deep);
    cairo_fill(cr);
    cairo_restore(cr);
}

namespace {

void spareTile(cairo_t* cr, int index, double x, double y) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (index) {
    case 5: fillSparkle(cr, 25, 25, 20, pal::lemonDeep); fillSparkle(cr, 25, 25, 11, pal::white); break;
    case 6:  // a "good" ring
        circle(cr, 25, 25, 16);
        setColour(cr, pal::sakuraDeep);
        cairo_set_line_width(cr, 7);
        cairo_stroke(cr);
        break;
    default:  // a "miss" cross
        setColour(cr, pal::skyDeep);
        cairo_set_line_width(cr, 7);
        cairo_move_to(cr, 12, 12);
        cairo_line_to(cr, 38, 38);
        cairo_move_to(cr, 38, 12);
        cairo_line_to(cr, 12, 38);
        cairo_stroke(cr);
        break;
    }
    cairo_restore(cr);
}

} // namespace

void makeRoadArt(Output& out) {
    {
        Canvas canvas(640, 480);
        drawRoadBoard(canvas.cr(), true);
        out.write("image\\wakaremiti\\back.jpg", canvas.jpeg(92));
    }
    {
        // 4 × 2 tiles of 50 × 50: the four block colours, the switch flap, three spares.
        Canvas canvas(200, 100);
        for (int c = 0; c < 4; ++c) drawBlock(canvas.cr(), 50 * c, 0, c);
        drawFlap(canvas.cr(), 0, 50);
        for (int t = 5; t < 8; ++t) spareTile(canvas.cr(), t, 50 * (t - 4), 50);
        out.write("image\\wakaremiti\\block.png", canvas.png());
    }
    {
        Canvas canvas(400, 100);
        for (int c = 0; c < 4; ++c) drawPipe(canvas.cr(), 100 * c, 0, c);
        out.write("image\\wakaremiti\\dokan.png", canvas.png());
    }
}

} // namespace assetgen
