// Drawing helpers of the house style: the palette, rounded shapes, suit and
// star shapes, Japanese text through Pango, and PNG / JPEG encoding.
#pragma once

#include "output.h"

#include <cairo.h>

#include <cstdint>
#include <string>

namespace assetgen {

struct Rgb {
    double r, g, b;
};

constexpr Rgb hex(std::uint32_t v) {
    return Rgb{((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}

// Mixes a towards b by t (0 = a, 1 = b).
Rgb mix(Rgb a, Rgb b, double t);

// The house palette: soft pastels with a deeper tone of each for outlines,
// and one warm dark ink for text.
namespace pal {
constexpr Rgb paper = hex(0xFFF8EE);
constexpr Rgb white = hex(0xFFFFFF);
constexpr Rgb ink = hex(0x4A4160);
constexpr Rgb inkSoft = hex(0x7A7190);
constexpr Rgb sakura = hex(0xF7A1B5);
constexpr Rgb sakuraDeep = hex(0xE0637F);
constexpr Rgb lemon = hex(0xFFD96E);
constexpr Rgb lemonDeep = hex(0xEDAA2F);
constexpr Rgb mint = hex(0x95DCC2);
constexpr Rgb mintDeep = hex(0x3BA885);
constexpr Rgb sky = hex(0x93C9F2);
constexpr Rgb skyDeep = hex(0x4A8FD4);
constexpr Rgb lavender = hex(0xC7B3EE);
constexpr Rgb lavenderDeep = hex(0x8A6BD0);
constexpr Rgb peach = hex(0xFFBC95);
constexpr Rgb peachDeep = hex(0xEE8253);
constexpr Rgb gold = hex(0xF6C945);
constexpr Rgb goldDeep = hex(0xC99416);
} // namespace pal

// A drawing surface: ARGB32, transparent at the start.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }

    Bytes png() const;
    // Baseline JPEG, 4:4:4, fixed quality: the same pixels give the same bytes.
    // Transparent pixels come out as if laid on white.
    Bytes jpeg(int quality = 92) const;

private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void fillRounded(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb c, double alpha = 1.0);
void strokeRounded(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb c, double lineWidth);
void circle(cairo_t* cr, double cx, double cy, double r);
void fillCircle(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha = 1.0);
// A vertical linear gradient between two colours over [y0, y1] as the source.
void setVerticalGradient(cairo_t* cr, double y0, Rgb top, double y1, Rgb bottom);

// Shapes centred on (cx, cy), about `size` pixels tall; the path is left for the caller.
void heartPath(cairo_t* cr, double cx, double cy, double size);
void diamondPath(cairo_t* cr, double cx, double cy, double size);
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn = 0.0);
// Suits: 0 clubs, 1 diamonds, 2 hearts, 3 spades; filled in the given colour.
void fillSuit(cairo_t* cr, int suit, double cx, double cy, double size, Rgb c);
void fillStar(cairo_t* cr, double cx, double cy, double outer, Rgb c, double alpha = 1.0);
// A four-pointed sparkle.
void fillSparkle(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha = 1.0);

enum class Align { Left, Centre, Right };

struct TextStyle {
    double px = 16;              // font size in pixels
    int weight = 700;            // 100 .. 900
    Rgb colour = pal::ink;
    double outline = 0;          // width of a rounded outline around the glyphs
    Rgb outlineColour = pal::white;
    double outerOutline = 0;     // a second, wider outline behind the first
    Rgb outerColour = pal::ink;
    double shadowDy = 0;         // a soft drop shadow below the text
    double shadowAlpha = 0.25;
    Align align = Align::Left;
    double wrapWidth = -1;       // > 0: wrap lines at this width
    double lineSpacing = 1.0;    // factor on the line height when wrapping
    double letterSpacing = 0;    // extra pixels between characters
};

struct TextSize {
    double width, height;  // the logical box
    double inkTop = 0, inkHeight = 0;  // the glyphs' own extent, from the box's top
};

// The house font, with fallbacks that every Debian Japanese set provides.
extern const char* const kHouseFont;

// Measures and draws UTF-8 text (Pango markup is not used). (x, y) is the
// top of the text box; with Align::Centre x is its centre, with Right its right edge.
TextSize measureText(cairo_t* cr, const std::string& text, const TextStyle& style);
TextSize drawText(cairo_t* cr, const std::string& text, double x, double y, const TextStyle& style);
// Draws text with the middle of its glyphs (not of its line box) at y.
TextSize drawTextMiddle(cairo_t* cr, const std::string& text, double x, double y, const TextStyle& style);

// A small deterministic generator for decoration (confetti, speckles).
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    double unit() { return next() / 16777216.0; }  // [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    std::uint32_t state_;
};

} // namespace assetgen
