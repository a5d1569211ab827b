// Concentration: 52 card faces, 8 card backs and the table background.
#include "art.h"

#include <cmath>
#include <cstdio>

namespace assetgen {

namespace {

// Indexed by suit number, so the order must match suitInk and fillSuit: suit 2 with rank 5 is
// written as image\h05.png.
const char* const kSuitLetters = "cdhs";
const char* const kRankLabels[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};

Rgb suitInk(int suit) { return (suit == 1 || suit == 2) ? hex(0xDE4C69) : hex(0x3E3860); }
Rgb suitTint(int suit) { return (suit == 1 || suit == 2) ? hex(0xFFE8EE) : hex(0xE9EEFF); }

// Adds five petals to the path and leaves the painting to the caller. Petal centres lie 0.55 r out
// and each petal has radius 0.45 r, so the flower just reaches r. The first petal points straight
// up.
void flowerPath(cairo_t* cr, double cx, double cy, double r) {
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 2 * M_PI / 5;
        circle(cr, cx + r * 0.55 * std::cos(a), cy + r * 0.55 * std::sin(a), r * 0.45);
    }
}

} // namespace

// suit must be 0 to 3 and rank 1 to 13: rank - 1 indexes kRankLabels with no check. The shift to
// (x, y) is undone at the end, so the coordinates below are those of a card at the origin.
void drawCardFace(cairo_t* cr, double x, double y, int suit, int rank) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    const Rgb ink = suitInk(suit);
    const Rgb tint = suitTint(suit);

    fillRounded(cr, 0.5, 0.5, 49, 69, 6, hex(0xFFFEFA));
    strokeRounded(cr, 0.5, 0.5, 49, 69, 6, mix(ink, pal::white, 0.55), 1.0);
    fillRounded(cr, 5, 14, 40, 46, 7, tint);

    // Corner marks.
    fillSuit(cr, suit, 8.5, 8.5, 9, ink);
    cairo_save(cr);
    // The opposite corner is (50 - 8.5, 70 - 8.5). Rotation turns about the origin, so the origin
    // moves there first and the suit is drawn at (0, 0), upside down in its place.
    cairo_translate(cr, 41.5, 61.5);
    cairo_rotate(cr, M_PI);
    fillSuit(cr, suit, 0, 0, 9, ink);
    cairo_restore(cr);

    // The rank, large, which is what the pairs are made of.
    TextStyle rs;
    // "10" is the one label with two characters; a smaller size and tighter spacing keep it within
    // the 40-wide tinted panel.
    rs.px = rank == 10 ? 23 : 28;
    rs.weight = 900;
    rs.colour = ink;
    rs.align = Align::Centre;
    rs.letterSpacing = rank == 10 ? -1.5 : 0;
    drawTextMiddle(cr, kRankLabels[rank - 1], 25, 31, rs);
    fillSuit(cr, suit, 25, 52, 10, ink);
    cairo_restore(cr);
}

void drawCardBack(cairo_t* cr, double x, double y, int design) {
    static const Rgb base[8] = {pal::sakura, pal::sky, pal::mint, pal::lemon,
                                pal::lavender, pal::peach, hex(0x4E5A8C), pal::mintDeep};
    static const Rgb deep[8] = {pal::sakuraDeep, pal::skyDeep, pal::mintDeep, pal::lemonDeep,
                                pal::lavenderDeep, pal::peachDeep, hex(0x2F365C), hex(0x257A60)};
    // Masking with 7 wraps the number, so design 8 looks like design 0 and the tables are never
    // read out of range. Design 7 is drawn by the default case below.
    const Rgb b = base[design & 7];
    const Rgb light = mix(b, pal::white, 0.45);
    cairo_save(cr);
    cairo_translate(cr, x, y);

    fillRounded(cr, 0.5, 0.5, 49, 69, 6, hex(0xFFFEFA));
    strokeRounded(cr, 0.5, 0.5, 49, 69, 6, mix(deep[design & 7], pal::white, 0.3), 1.0);
    roundedRect(cr, 3.5, 3.5, 43, 63, 4);
    setColour(cr, b);
    // The panel's path is kept after the fill and becomes the clip, so patterns may run over its
    // edges and are cut to the rounded shape. The save before the clip is what lets the clip be
    // lifted again.
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);

    switch (design & 7) {
    case 0:  // polka dots
        // Odd rows move half a step, 4 of 8, to stagger the dots. The last ones fall outside the
        // card and are clipped away.
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 7; ++c)
                fillCircle(cr, 2 + c * 8 + (r % 2) * 4, 4 + r * 8, 1.6, light);
        break;
    case 1:  // waves of overlapping arcs
        cairo_set_line_width(cr, 1.2);
        setColour(cr, light);
        for (int r = 0; r < 11; ++r)
            for (int c = -1; c < 6; ++c) {
                const double cx = c * 10 + (r % 2) * 5, cy = r * 6 + 4;
                for (double rad : {5.0, 3.2, 1.4}) {
                    cairo_new_sub_path(cr);
                    cairo_arc(cr, cx, cy, rad, M_PI, 2 * M_PI);
                    cairo_stroke(cr);
                }
            }
        break;
    case 2:  // chequers
        setColour(cr, light);
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 9; ++c)
                if ((r + c) % 2 == 0) cairo_rectangle(cr, 3 + c * 6, 3 + r * 6, 6, 6);
        cairo_fill(cr);
        break;
    case 3:  // little stars
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c)
                fillStar(cr, 8 + c * 12 + (r % 2) * 6, 8 + r * 11, 2.6, pal::white, 0.75);
        break;
    case 4:  // little hearts
        setColour(cr, light);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c) heartPath(cr, 8 + c * 12 + (r % 2) * 6, 8 + r * 11, 6);
        cairo_fill(cr);
        break;
    case 5:  // stripes
        setColour(cr, light);
        cairo_set_line_width(cr, 2.5);
        // Starting left of the card fills its lower left corner too: the line from k = -66 crosses
        // the left edge at y = 66 and ends at (4, 70).
        for (int k = -80; k < 80; k += 7) {
            cairo_move_to(cr, k, 0);
            cairo_line_to(cr, k + 70, 70);
        }
        cairo_stroke(cr);
        break;
    case 6:  // a night sky
        {
            static const double stars[][2] = {{9, 9}, {38, 12}, {24, 16}, {12, 25}, {41, 28}, {8, 46},
                                              {40, 45}, {25, 55}, {12, 60}, {38, 60}, {30, 7}, {18, 52}};
            int i = 0;
            // The stars at positions 0, 3, 6 and 9 of the table are drawn large, the others small.
            for (const auto& s : stars) fillStar(cr, s[0], s[1], (i++ % 3 == 0) ? 2.6 : 1.6, pal::gold, 0.9);
        }
        break;
    default:  // lattice of diamonds
        setColour(cr, light);
        cairo_set_line_width(cr, 1.0);
        for (int k = -80; k < 80; k += 8) {
            cairo_move_to(cr, k, 0);
            cairo_line_to(cr, k + 70, 70);
            cairo_move_to(cr, k + 70, 0);
            cairo_line_to(cr, k, 70);
        }
        cairo_stroke(cr);
        break;
    }
    cairo_restore(cr);
    // Restoring lifts the clip but does not touch the current path, so this clears whatever a
    // pattern left before the medallion is drawn.
    cairo_new_path(cr);

    // The emblem in the middle: a white medallion with a flower.
    fillCircle(cr, 25, 35, 11, pal::white);
    circle(cr, 25, 35, 11);
    setColour(cr, deep[design & 7]);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    flowerPath(cr, 25, 35, 8);
    setColour(cr, b);
    cairo_fill(cr);
    fillCircle(cr, 25, 35, 2.4, pal::lemon);
    cairo_restore(cr);
}

namespace {

Bytes sinkeiBackground() {
    Canvas canvas(640, 480);
    cairo_t* cr = canvas.cr();
    // A light mint table with a faint check, so the dark blue time line reads well.
    setVerticalGradient(cr, 0, hex(0xE6F7EF), 480, hex(0xD5F0E4));
    cairo_paint(cr);
    setColour(cr, pal::white, 0.35);
    // Rows start at 0 and 24 in turn and step by 48, so just every other square gets the white
    // tint.
    for (int y = 0; y < 480; y += 24)
        for (int x = (y / 24 % 2) * 24; x < 640; x += 48) cairo_rectangle(cr, x, y, 24, 24);
    cairo_fill(cr);

    // The resting places of the 11 × 6 cards (cards at 55·col + 5, 75·row + 5).
    for (int col = 0; col < 11; ++col)
        for (int row = 0; row < 6; ++row) {
            // The last column starts at 555 and ends at 605, the last row starts at 380 and ends
            // at 450. That leaves room for the petal strip from x = 614 and the time band from y =
            // 456.
            const double x = 55 * col + 5, y = 75 * row + 5;
            fillRounded(cr, x - 1.5, y - 1.5, 53, 73, 7.5, hex(0xBFE6D5));
            fillRounded(cr, x + 0.5, y + 0.5, 49, 69, 6, hex(0xF3FBF7));
            flowerPath(cr, x + 25, y + 35, 9);
            setColour(cr, hex(0xD9F0E6));
            cairo_fill(cr);
        }

    // A strip of falling petals on the right edge.
    fillRounded(cr, 614, 6, 22, 448, 11, hex(0xFFF1F4));
    // Centres run from y = 30 to 430 down the strip's middle, x = 614 + 22 / 2 = 625. Each flower
    // is turned 0.7 radians further than the one above, and every third has the full pink.
    for (int i = 0; i < 9; ++i) {
        const double cy = 30 + i * 50;
        cairo_save(cr);
        cairo_translate(cr, 625, cy);
        cairo_rotate(cr, i * 0.7);
        flowerPath(cr, 0, 0, 9);
        setColour(cr, i % 3 == 0 ? pal::sakura : mix(pal::sakura, pal::white, 0.4));
        cairo_fill(cr);
        fillCircle(cr, 0, 0, 2, pal::lemon);
        cairo_restore(cr);
    }

    // The time line's band along the bottom (text at (100, 460), 16 pixels high).
    fillRounded(cr, 6, 456, 628, 22, 11, hex(0xFFFDF6));
    strokeRounded(cr, 6.5, 456.5, 627, 21, 10.5, hex(0xBFE6D5), 1.0);
    // A little clock in front of the text.
    fillCircle(cr, 84, 467, 7.5, pal::sky);
    fillCircle(cr, 84, 467, 5.5, pal::white);
    setColour(cr, hex(0x000096));
    cairo_set_line_width(cr, 1.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Each hand starts again from the clock's centre, so one stroke paints both.
    cairo_move_to(cr, 84, 467);
    cairo_line_to(cr, 84, 463.5);
    cairo_move_to(cr, 84, 467);
    cairo_line_to(cr, 86.5, 468.5);
    cairo_stroke(cr);
    return canvas.jpeg(92);
}

} // namespace

// Every picture gets a new canvas, which starts transparent, so the area outside a card's rounded
// corners stays see-through in the PNG.
void makeCardArt(Output& out) {
    for (int suit = 0; suit < 4; ++suit)
        for (int rank = 1; rank <= 13; ++rank) {
            Canvas canvas(50, 70);
            drawCardFace(canvas.cr(), 0, 0, suit, rank);
            char name[32];
            std::snprintf(name, sizeof name, "image\\%c%02d.png", kSuitLetters[suit], rank);
            out.write(name, canvas.png());
        }
    for (int design = 0; design < 8; ++design) {
        Canvas canvas(50, 70);
        drawCardBack(canvas.cr(), 0, 0, design);
        char name[32];
        // Designs count from 0 but the files from 1: design 0 becomes ura1.png and design 7
        // ura8.png.
        std::snprintf(name, sizeof name, "image\\ura%d.png", design + 1);
        out.write(name, canvas.png());
    }
    out.write("image\\sinkei\\back_01.jpg", sinkeiBackground());
}

} // namespace assetgen
