// Train: the track slot, the station and the land to the horizon as
// Metasequoia models, the station's name board, the driver's panel and the
// notch lamps.
//
// World units are about a centimetre. The game draws one track slot every
// 1500 units along z, twice side by side (at x = 0 and x = 450, both at
// y = -200), so a slot is centred on its origin from z = -750 to 750 with the
// rail heads at y = 0; the driver's eye is 200 above them and 100 to the left
// of the track's centre, where a driver's seat is. The station is drawn at
// the left copy's place, its platform on the driver's side. The land is drawn
// 14 times its size, 12000 ahead of the eye and 100 below it.
#include "art.h"
#include "mqo_writer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace assetgen {

namespace {

constexpr double kSlotHalf = 750;   // a slot runs from z = -750 to 750
constexpr double kGroundY = -60;    // the land around the ballast, below the rail heads

// An axis-aligned box; only the faces a viewer from the track can see:
// the top, both sides along x and both ends along z (no bottom).
void addBox(MqoObject& o, double x0, double x1, double y0, double y1, double z0, double z1, int material,
            bool ends = true) {
    o.addFace({{x0, y1, z0, 0, 0}, {x1, y1, z0, 0, 0}, {x1, y1, z1, 0, 0}, {x0, y1, z1, 0, 0}}, material, {0, 1, 0});
    o.addFace({{x0, y0, z0, 0, 0}, {x0, y1, z0, 0, 0}, {x0, y1, z1, 0, 0}, {x0, y0, z1, 0, 0}}, material, {-1, 0, 0});
    o.addFace({{x1, y0, z0, 0, 0}, {x1, y1, z0, 0, 0}, {x1, y1, z1, 0, 0}, {x1, y0, z1, 0, 0}}, material, {1, 0, 0});
    if (!ends) return;
    o.addFace({{x0, y0, z0, 0, 0}, {x1, y0, z0, 0, 0}, {x1, y1, z0, 0, 0}, {x0, y1, z0, 0, 0}}, material, {0, 0, -1});
    o.addFace({{x0, y0, z1, 0, 0}, {x1, y0, z1, 0, 0}, {x1, y1, z1, 0, 0}, {x0, y1, z1, 0, 0}}, material, {0, 0, 1});
}

MqoMaterial plain(const std::string& name, Rgb colour, double emissive = 0.45) {
    MqoMaterial m;
    m.name = name;
    m.colour = colour;
    m.diffuse = 0.5;
    m.ambient = 0.6;
    m.emissive = emissive;
    return m;
}

// ---- the track slot ----------------------------------------------------------

// Rails, sleepers and ballast of one track, the catenary mast between the
// two tracks (x = 225 here, x = 675 in the right-hand copy, clear of both
// trains) with its arm and wire over the track, and shrubs well away from the
// line on both sides, placed so that neither copy's shrubs land on the other
// track or on the platform.
Bytes trackModel() {
    std::vector<MqoMaterial> materials = {
        plain("ballast", hex(0xC9BFB6), 0.4),   // 0
        plain("sleeper", hex(0x9A8478), 0.35),  // 1
        plain("rail_side", hex(0x7D7891), 0.35),// 2
        plain("rail_head", hex(0xE6E4EE), 0.6), // 3
        plain("mast", hex(0xB8B2CC), 0.45),     // 4
        plain("wire", hex(0x5E5A70), 0.3),      // 5
        plain("shrub", hex(0x8FCB8A), 0.4),     // 6
        plain("shrub_deep", hex(0x6AAE72), 0.35), // 7
        plain("blossom", pal::sakura, 0.55),    // 8
    };
    const double z0 = -kSlotHalf, z1 = kSlotHalf;

    MqoObject bed("ballast");
    // A flat top under the sleepers and two slopes down to the land.
    const double top = -26, half = 150, foot = 200;
    bed.addFace({{-half, top, z0, 0, 0}, {half, top, z0, 0, 0}, {half, top, z1, 0, 0}, {-half, top, z1, 0, 0}}, 0,
                {0, 1, 0});
    bed.addFace({{-foot, kGroundY, z0, 0, 0}, {-half, top, z0, 0, 0}, {-half, top, z1, 0, 0}, {-foot, kGroundY, z1, 0, 0}},
                0, {-0.6, 1, 0});
    bed.addFace({{half, top, z0, 0, 0}, {foot, kGroundY, z0, 0, 0}, {foot, kGroundY, z1, 0, 0}, {half, top, z1, 0, 0}}, 0,
                {0.6, 1, 0});

    MqoObject sleepers("makuragi");
    for (double z = z0 + 30; z < z1; z += 60) addBox(sleepers, -110, 110, -27, -12, z - 10, z + 10, 1);

    MqoObject rails("senro");
    for (double x : {-53.5, 53.5}) {
        rails.addFace({{x - 4, 0, z0, 0, 0}, {x + 4, 0, z0, 0, 0}, {x + 4, 0, z1, 0, 0}, {x - 4, 0, z1, 0, 0}}, 3,
                      {0, 1, 0});
        rails.addFace({{x - 4, -12, z0, 0, 0}, {x - 4, 0, z0, 0, 0}, {x - 4, 0, z1, 0, 0}, {x - 4, -12, z1, 0, 0}}, 2,
                      {-1, 0, 0});
        rails.addFace({{x + 4, -12, z0, 0, 0}, {x + 4, 0, z0, 0, 0}, {x + 4, 0, z1, 0, 0}, {x + 4, -12, z1, 0, 0}}, 2,
                      {1, 0, 0});
    }

    MqoObject mast("densinbashira");
    addBox(mast, 217, 233, kGroundY, 520, -8, 8, 4);
    addBox(mast, -30, 217, 478, 490, -5, 5, 4);   // the arm over the track
    addBox(mast, -4, 4, 470, 478, -4, 4, 4);      // the hanger
    MqoObject wire("kasen");
    addBox(wire, -2.5, 2.5, 452, 456, z0, z1, 5, false);
    addBox(wire, -2.5, 2.5, 500, 504, z0, z1, 5, false);

    // Shrubs: low six-sided domes, a few with blossoms, at fixed places.
    MqoObject shrubs("kusamura");
    Lcg rng(0x73656e72);
    auto mound = [&](double cx, double cz, double r, double h, int material) {
        auto ring = [&](int k, double radius, double y) {
            const double a = M_PI / 3 * k;
            return MqoCorner{cx + radius * std::cos(a), y, cz + radius * std::sin(a), 0, 0};
        };
        for (int k = 0; k < 6; ++k) {
            const double a = M_PI / 3 * (k + 0.5);
            const Vec3d out{std::cos(a), 0.5, std::sin(a)};
            shrubs.addFace({ring(k, r, kGroundY), ring(k + 1, r, kGroundY), ring(k + 1, 0.7 * r, kGroundY + 0.6 * h),
                            ring(k, 0.7 * r, kGroundY + 0.6 * h)},
                           material, out);
            shrubs.addFace({ring(k, 0.7 * r, kGroundY + 0.6 * h), ring(k + 1, 0.7 * r, kGroundY + 0.6 * h),
                            {cx, kGroundY + h, cz, 0, 0}},
                           material, {out.x * 0.5, 1, out.z * 0.5});
        }
    };
    for (int k = 0; k < 7; ++k) {
        const bool left = k % 2 == 0;
        const double x = left ? -rng.range(1100, 2600) : rng.range(750, 2400);
        const double r = rng.range(60, 130);
        const double z = std::clamp(z0 + (k + 0.5) * (z1 - z0) / 7 + rng.range(-60, 60), z0 + r, z1 - r);
        mound(x, z, r, r * rng.range(0.55, 0.8), k % 3 == 0 ? 7 : 6);
        if (k % 3 == 1) mound(x + r * 0.25, z - r * 0.2, r * 0.4, r * 0.85, 8);
    }

    const std::string text = mqoDocument(materials, {bed, sleepers, rails, mast, wire, shrubs});
    return Bytes(text.begin(), text.end());
}

// ---- the station -------------------------------------------------------------

constexpr double kPlatformEdge = -160;  // clear of the car body
constexpr double kPlatformBack = -560;
constexpr double kPlatformTop = 100;

// One slot's length of platform beside the left track: paving with a white
// edge line and a yellow guide strip, two posts carrying a pitched canopy,
// a bench, and the name board hanging from the canopy, facing the train.
Bytes stationModel() {
    std::vector<MqoMaterial> materials = {
        plain("hoomu", hex(0xF1E8DD), 0.5),        // 0 paving
        plain("hoomu_kabe", hex(0xC7B9AA), 0.4),   // 1 the platform wall
        plain("hakusen", pal::white, 0.7),         // 2
        plain("tenji", pal::lemon, 0.6),           // 3 guide strip
        plain("hashira", hex(0x9C8FB8), 0.45),     // 4 posts
        plain("yane", pal::sakura, 0.5),           // 5 canopy
        plain("yane_fuchi", pal::sakuraDeep, 0.45),// 6
        plain("benchi", pal::sky, 0.5),            // 7
        plain("kanban_ura", hex(0xDCD6EA), 0.5),   // 8
        plain("ekimei", pal::white, 0.75),         // 9 the name board, textured
    };
    materials[9].texture = "ekimei.png";
    materials[9].diffuse = 0.3;
    const double z0 = -kSlotHalf, z1 = kSlotHalf;

    MqoObject platform("hoomu");
    platform.addFace({{kPlatformBack, kPlatformTop, z0, 0, 0},
                      {kPlatformEdge, kPlatformTop, z0, 0, 0},
                      {kPlatformEdge, kPlatformTop, z1, 0, 0},
                      {kPlatformBack, kPlatformTop, z1, 0, 0}},
                     0, {0, 1, 0});
    platform.addFace({{kPlatformEdge, kGroundY, z0, 0, 0},
                      {kPlatformEdge, kPlatformTop, z0, 0, 0},
                      {kPlatformEdge, kPlatformTop, z1, 0, 0},
                      {kPlatformEdge, kGroundY, z1, 0, 0}},
                     1, {1, 0, 0});
    for (double z : {z0, z1})
        platform.addFace({{kPlatformBack, kGroundY, z, 0, 0},
                          {kPlatformEdge, kGroundY, z, 0, 0},
                          {kPlatformEdge, kPlatformTop, z, 0, 0},
                          {kPlatformBack, kPlatformTop, z, 0, 0}},
                         1, {0, 0, z < 0 ? -1.0 : 1.0});
    // Lines a little above the paving so that they never fight it for depth.
    auto strip = [&](double xa, double xb, int material) {
        platform.addFace({{xa, kPlatformTop + 1, z0, 0, 0},
                          {xb, kPlatformTop + 1, z0, 0, 0},
                          {xb, kPlatformTop + 1, z1, 0, 0},
                          {xa, kPlatformTop + 1, z1, 0, 0}},
                         material, {0, 1, 0});
    };
    strip(-178, -166, 2);
    strip(-240, -212, 3);

    MqoObject roof("yane");
    for (double z : {-375.0, 375.0}) addBox(roof, -418, -402, kPlatformTop, 352, z - 8, z + 8, 4);
    // The canopy falls towards the back; its front edge is a deep band.
    const double front = -205, back = -600, frontY = 370, backY = 350;
    roof.addFace({{back, backY, z0, 0, 0}, {front, frontY, z0, 0, 0}, {front, frontY, z1, 0, 0}, {back, backY, z1, 0, 0}},
                 5, {0.05, 1, 0});
    roof.addFace({{back, backY - 8, z0, 0, 0}, {front, frontY - 8, z0, 0, 0}, {front, frontY - 8, z1, 0, 0},
                  {back, backY - 8, z1, 0, 0}},
                 5, {-0.05, -1, 0});
    roof.addFace({{front, frontY - 22, z0, 0, 0}, {front, frontY, z0, 0, 0}, {front, frontY, z1, 0, 0},
                  {front, frontY - 22, z1, 0, 0}},
                 6, {1, 0, 0});
    for (double z : {z0, z1})
        roof.addFace({{back, backY - 8, z, 0, 0}, {front, frontY - 8, z, 0, 0}, {front, frontY, z, 0, 0},
                      {back, backY, z, 0, 0}},
                     6, {0, 0, z < 0 ? -1.0 : 1.0});

    MqoObject bench("benchi");
    addBox(bench, -520, -470, kPlatformTop, kPlatformTop + 40, 120, 300, 7);
    addBox(bench, -528, -518, kPlatformTop + 40, kPlatformTop + 85, 120, 300, 7);

    // The name board: 240 × 80 under the canopy, its picture towards -z
    // (the approaching train) and a plain back.
    MqoObject sign("ekimei");
    const double sx0 = -470, sx1 = -230, sy0 = 250, sy1 = 330, sz = 0;
    for (double x : {-440.0, -260.0}) addBox(sign, x - 2, x + 2, sy1, backY + (frontY - backY) * (x - back) / (front - back) - 8, -2, 2, 4);
    sign.addFace({{sx0, sy1, sz, 0, 0}, {sx1, sy1, sz, 1, 0}, {sx1, sy0, sz, 1, 1}, {sx0, sy0, sz, 0, 1}}, 9, {0, 0, -1});
    sign.addFace({{sx0, sy1, sz + 3, 0, 0}, {sx1, sy1, sz + 3, 0, 0}, {sx1, sy0, sz + 3, 0, 0}, {sx0, sy0, sz + 3, 0, 0}}, 8,
                 {0, 0, 1});

    const std::string text = mqoDocument(materials, {platform, roof, bench, sign});
    return Bytes(text.begin(), text.end());
}

// The name board's picture: the station's name large, the neighbours' names
// small under the arrows, as station boards are drawn.
Bytes stationBoard() {
    Canvas canvas(256, 96);
    cairo_t* cr = canvas.cr();
    setColour(cr, pal::white);
    cairo_paint(cr);
    fillRounded(cr, 0, 62, 256, 10, 0, pal::skyDeep);
    TextStyle name;
    name.px = 34;
    name.weight = 800;
    name.colour = pal::ink;
    name.align = Align::Centre;
    drawTextMiddle(cr, "みるてか", 128, 32, name);
    TextStyle small;
    small.px = 13;
    small.weight = 700;
    small.colour = pal::inkSoft;
    drawTextMiddle(cr, "← はなぞの", 8, 84, small);
    small.align = Align::Right;
    drawTextMiddle(cr, "ほしのおか →", 248, 84, small);
    strokeRounded(cr, 1.5, 1.5, 253, 93, 4, pal::skyDeep, 3);
    return canvas.png();
}

// ---- the land to the horizon ---------------------------------------------------

// In the model's own units (the game draws it 14 times larger, 12000 ahead
// of the eye and 100 below it): a plain level with the land beside the track
// from behind the eye to the horizon, two ranges of hills across the far
// end, and veils of haze in front of them that lie thicker the further away
// the land is.
constexpr double kScale = 14;
constexpr double kAhead = 12000;
constexpr double kBelow = -100;

double local(double worldY) { return (worldY - kBelow) / kScale; }

Bytes landModel() {
    std::vector<MqoMaterial> materials = {
        plain("nohara", hex(0xA8D69A), 0.5),       // 0 the plain
        plain("yama_toku", hex(0xA9A6CF), 0.55),   // 1 far hills
        plain("yama", hex(0x93B8A6), 0.5),         // 2 near hills
        plain("kiri", hex(0xD8DAE8), 1.0),         // 3 haze
    };
    // Haze takes no light: its colour is its colour.
    materials[3].diffuse = 0;
    materials[3].ambient = 0;
    materials[3].alpha = 0.22;

    const double half = 900;                            // ±12600 across: wider than the view at the far end
    const double plainY = local(-200 + kGroundY - 2);   // just under the track's land
    const double behind = -(kAhead + 200) / kScale;     // the plain starts behind the eye
    const double bottom = plainY - 3;

    MqoObject plainObject("nohara");
    plainObject.addFace({{-half, plainY, behind, 0, 0}, {half, plainY, behind, 0, 0}, {half, plainY, 0, 0, 0},
                         {-half, plainY, 0, 0, 0}},
                        0, {0, 1, 0});

    // A range: vertical strips from below the plain up to a rolling ridge.
    auto range = [bottom](MqoObject& o, double z, double base, double rise, double phase, int material) {
        auto ridge = [&](double x) {
            return base + rise * (0.55 + 0.3 * std::sin(x / 97 + phase) + 0.15 * std::sin(x / 41 + 2 * phase));
        };
        for (double x = -900; x < 900; x += 30)
            o.addFace({{x, bottom, z, 0, 0}, {x, ridge(x), z, 0, 0}, {x + 30, ridge(x + 30), z, 0, 0}, {x + 30, bottom, z, 0, 0}},
                      material, {0, 0, -1});
    };
    MqoObject hills("yama");
    range(hills, 0, 20, 90, 0.0, 1);
    range(hills, -60, 4, 50, 1.7, 2);

    // Veils from far to near, each drawn over what lies behind it.
    MqoObject haze("kiri");
    const struct {
        double z, top;
    } veils[] = {{-40, 70}, {-150, 48}, {-290, 30}, {-430, 18}};
    for (const auto& v : veils)
        haze.addFace({{-half, bottom, v.z, 0, 0}, {half, bottom, v.z, 0, 0}, {half, v.top, v.z, 0, 0}, {-half, v.top, v.z, 0, 0}},
                     3, {0, 0, -1});

    const std::string text = mqoDocument(materials, {plainObject, hills, haze});
    return Bytes(text.begin(), text.end());
}

// ---- the driver's panel ------------------------------------------------------------

constexpr int kPanelW = 640;
constexpr int kPanelH = 104;
// The eleven lamps are drawn at x = 200 + 22·k, y = 40, 20 × 50 each.
constexpr double kLampX = 200, kLampY = 40, kLampStep = 22, kLampW = 20, kLampH = 50;
const Rgb kLampBed = hex(0x4B4A66);

// One lamp in a 20 × 50 cell at (x, y): a rounded glass on the dark bed.
void drawLamp(cairo_t* cr, double x, double y, int state) {
    setColour(cr, kLampBed);
    cairo_rectangle(cr, x, y, kLampW, kLampH);
    cairo_fill(cr);
    const Rgb glass[3] = {hex(0x6E6A88), hex(0x8BF0B8), hex(0xFF8DA6)};
    const Rgb rim[3] = {hex(0x5A5775), pal::mintDeep, pal::sakuraDeep};
    fillRounded(cr, x + 2, y + 3, 16, 44, 6, rim[state]);
    fillRounded(cr, x + 4, y + 5, 12, 40, 5, glass[state]);
    fillRounded(cr, x + 6, y + 8, 4, 14, 2, pal::white, state == 0 ? 0.18 : 0.7);
}

// The board behind the texts: four read-outs on the left, the notch lamps
// in a dark frame with their marks, and the line's name on the right.
Bytes panelPicture() {
    Canvas canvas(kPanelW, kPanelH);
    cairo_t* cr = canvas.cr();
    setVerticalGradient(cr, 0, hex(0xFFFBF3), kPanelH, hex(0xF2EAF9));
    cairo_paint(cr);
    setColour(cr, pal::lavenderDeep);
    cairo_rectangle(cr, 0, kPanelH - 4, kPanelW, 4);
    cairo_fill(cr);
    setColour(cr, pal::lavender);
    cairo_rectangle(cr, 0, kPanelH - 7, kPanelW, 3);
    cairo_fill(cr);

    // Read-out wells under the texts at x = 10 (y 10, 30, 50, 70) and x = 250 (y 10).
    for (int k = 0; k < 4; ++k) fillRounded(cr, 5, 8 + 20 * k, 188, 20, 6, hex(0xE4F4EA));
    fillRounded(cr, 245, 8, 200, 20, 6, hex(0xE4F4EA));

    // The lamp frame and the marks under the lamps: emergency, B5 … B1, P1 … P5.
    const double fx = kLampX - 5, fy = kLampY - 6, fw = 10 * kLampStep + kLampW + 10;
    fillRounded(cr, fx, fy, fw, kLampH + 12 + 14, 7, kLampBed);
    for (int k = 0; k <= 10; ++k) drawLamp(cr, kLampX + kLampStep * k, kLampY, 0);
    const char* marks[11] = {"非", "B5", "B4", "B3", "B2", "B1", "P1", "P2", "P3", "P4", "P5"};
    TextStyle mark;
    mark.px = 10;
    mark.weight = 700;
    mark.align = Align::Centre;
    for (int k = 0; k <= 10; ++k) {
        mark.colour = k == 0 ? pal::sakura : k <= 5 ? hex(0xF3C8D3) : hex(0xC6EED8);
        drawTextMiddle(cr, marks[k], kLampX + kLampStep * k + kLampW / 2, kLampY + kLampH + 7, mark);
    }

    // The line's name and its emblem.
    drawGameIcon(cr, 3, 492, 50, 34);
    TextStyle line;
    line.px = 18;
    line.weight = 800;
    line.colour = pal::ink;
    drawTextMiddle(cr, "みるてか線", 534, 40, line);
    line.px = 11;
    line.weight = 600;
    line.colour = pal::inkSoft;
    drawTextMiddle(cr, "MIRUTEKA LINE", 536, 62, line);
    return canvas.jpeg();
}

// The three lamp tiles, side by side: off, power on, brake on.
Bytes lampTiles() {
    Canvas canvas(3 * static_cast<int>(kLampW), static_cast<int>(kLampH));
    for (int state = 0; state < 3; ++state) drawLamp(canvas.cr(), kLampW * state, 0, state);
    return canvas.png();
}

} // namespace

void makeTrainArt(Output& out) {
    out.write("dat\\senro.mqo", trackModel());
    out.write("dat\\eki.mqo", stationModel());
    out.write("dat\\ekimei.png", stationBoard());
    out.write("dat\\kiri.mqo", landModel());
    out.write("image\\densya\\keiziban.jpg", panelPicture());
    out.write("image\\densya\\aku.png", lampTiles());
}

} // namespace assetgen
