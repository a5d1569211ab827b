// Medal pusher: the machine, the pusher, the medals, the lamps, the reels
// and the panel.
//
// The game places the machine's models at (320, -300, 600), the pusher at
// (320, -300, pusherPos + 600) and each reel at (x, -350, 600), every one
// turned a quarter about y: a model point (mx, my, mz) lands at
// (x + mz, y + my, z - mx). The shapes are written here in world units,
// where the game's rules put things, and turned into model units on the way
// out:
//   the playfield top at y -292, where medals of layer 1 lie (a medal is
//     6 thick with its origin at the middle of its underside, so layer 2 at
//     -286 lies on layer 1 and layer 3 at -280 on layer 2);
//   open sides at x 60 and 575, the front edge at z 370, the back wall at
//     z 915 (a medal's centre stops at 900);
//   the centre pocket between x 290 and 360 in front of the edge, the tray
//     below, the rails at the front corners (medals beyond x 90 or 540 stop
//     at z 420);
//   the pusher's lane between x 150 and 485 (medal centres), the pusher's
//     top at y -238 ending at z pusherPos + 600, its face at pusherPos + 620;
//   reels, stock lamps and jackpot lamps on the back wall above the pusher.
#include "art.h"
#include "mqo_writer.h"

#include <cmath>
#include <string>
#include <vector>

namespace assetgen {

namespace {

// Where the game puts a model (the pusher at pusherPos 0, a reel at x 0).
struct Placement {
    double x, y, z;
};
constexpr Placement kMachine{320, -300, 600};
constexpr Placement kReel{0, -350, 600};

MqoCorner at(const Placement& p, double x, double y, double z, double u = 0, double v = 0) {
    return {p.z - z, y - p.y, x - p.x, u, v};
}

// A direction of the world in model units.
Vec3d facing(double x, double y, double z) { return {-z, y, x}; }

const Vec3d kUp = facing(0, 1, 0), kDown = facing(0, -1, 0);
const Vec3d kFront = facing(0, 0, -1), kBack = facing(0, 0, 1);
const Vec3d kLeft = facing(-1, 0, 0), kRight = facing(1, 0, 0);

struct Box {
    double x0, x1, y0, y1, z0, z1;
};

// A box's faces that can be seen (all but its underside), turned outwards.
void addBox(MqoObject& o, const Placement& p, const Box& b, int material, int topMaterial = -1) {
    const int top = topMaterial >= 0 ? topMaterial : material;
    o.addFace({at(p, b.x0, b.y1, b.z0), at(p, b.x1, b.y1, b.z0), at(p, b.x1, b.y1, b.z1), at(p, b.x0, b.y1, b.z1)}, top, kUp);
    o.addFace({at(p, b.x0, b.y0, b.z0), at(p, b.x1, b.y0, b.z0), at(p, b.x1, b.y1, b.z0), at(p, b.x0, b.y1, b.z0)}, material, kFront);
    o.addFace({at(p, b.x0, b.y0, b.z1), at(p, b.x1, b.y0, b.z1), at(p, b.x1, b.y1, b.z1), at(p, b.x0, b.y1, b.z1)}, material, kBack);
    o.addFace({at(p, b.x0, b.y0, b.z0), at(p, b.x0, b.y0, b.z1), at(p, b.x0, b.y1, b.z1), at(p, b.x0, b.y1, b.z0)}, material, kLeft);
    o.addFace({at(p, b.x1, b.y0, b.z0), at(p, b.x1, b.y0, b.z1), at(p, b.x1, b.y1, b.z1), at(p, b.x1, b.y1, b.z0)}, material, kRight);
}

// The game lights the machine from the front and a little above
// (direction (0, -1, 5)), so tops get little of the light: the colours
// glow on their own and the light adds shape to the faces towards the player.
MqoMaterial material(const std::string& name, Rgb colour, const std::string& texture = "", double emissive = 0.55) {
    MqoMaterial m;
    m.name = name;
    m.colour = colour;
    m.diffuse = 0.6;
    m.ambient = 0.6;
    m.emissive = emissive;
    m.texture = texture;
    return m;
}

Bytes text(const std::vector<MqoMaterial>& materials, const std::vector<MqoObject>& objects) {
    const std::string s = mqoDocument(materials, objects);
    return Bytes(s.begin(), s.end());
}

// ---- textures -------------------------------------------------------------------

constexpr double kFieldLeft = 60, kFieldRight = 575, kFieldFront = 370, kBackWall = 915;
constexpr double kWallLeft = -160, kWallRight = 800, kWallTop = 60, kWallBottom = -300;

// The playfield: soft sky tiles, a band that marks the pusher's lane, and
// arrows that show the pocket.
void drawField(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double sx = canvas.width() / (kFieldRight - kFieldLeft), sz = canvas.height() / (kBackWall - kFieldFront);
    auto px = [&](double x) { return (x - kFieldLeft) * sx; };
    auto py = [&](double z) { return (kBackWall - z) * sz; };
    setColour(cr, hex(0xB9E4F7));
    cairo_paint(cr);
    Lcg rng(0x6d656431);
    for (double z = kFieldFront; z < kBackWall; z += 26)
        for (double x = kFieldLeft + (static_cast<int>((z - kFieldFront) / 26) % 2) * 13; x < kFieldRight; x += 26)
            fillCircle(cr, px(x), py(z), 2.2 * sx, pal::white, 0.35 + 0.2 * rng.unit());
    // The lane behind the line at 620.
    setColour(cr, pal::white, 0.35);
    cairo_rectangle(cr, px(135), py(kBackWall), px(500) - px(135), py(620) - py(kBackWall));
    cairo_fill(cr);
    setColour(cr, pal::skyDeep, 0.5);
    cairo_rectangle(cr, px(135), py(620) - 2, px(500) - px(135), 4);
    cairo_fill(cr);
    // Arrows towards the pocket, and a border along the front edge.
    for (double x : {325.0 - 26, 325.0, 325.0 + 26}) {
        cairo_move_to(cr, px(x) - 8 * sx, py(412));
        cairo_line_to(cr, px(x) + 8 * sx, py(412));
        cairo_line_to(cr, px(x), py(396));
        cairo_close_path(cr);
        setColour(cr, pal::lemon, 0.9);
        cairo_fill(cr);
    }
    setColour(cr, pal::peach);
    cairo_rectangle(cr, 0, py(kFieldFront) - 6 * sz, canvas.width(), 6 * sz);
    cairo_fill(cr);
    setColour(cr, pal::lemon);
    cairo_rectangle(cr, px(290), py(kFieldFront) - 6 * sz, px(360) - px(290), 6 * sz);
    cairo_fill(cr);
}

// The back wall: a deep lavender panel with the reel window, the places of
// the lamps and a few sparkles.
void drawBackWall(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double sx = canvas.width() / (kWallRight - kWallLeft), sy = canvas.height() / (kWallTop - kWallBottom);
    auto px = [&](double x) { return (x - kWallLeft) * sx; };
    auto py = [&](double y) { return (kWallTop - y) * sy; };
    setVerticalGradient(cr, 0, hex(0x4E4378), canvas.height(), hex(0x8A76C9));
    cairo_paint(cr);
    Lcg rng(0x6b616265);
    for (int i = 0; i < 40; ++i) {
        const double x = rng.range(kWallLeft, kWallRight), y = rng.range(-230, kWallTop);
        if (x > 170 && x < 470) continue;
        fillSparkle(cr, px(x), py(y), rng.range(3, 7), pal::white, rng.range(0.3, 0.7));
    }
    // The jackpot lamps' plate.
    fillRounded(cr, px(232), py(-22), px(408) - px(232), py(-58) - py(-22), 18 * sx, hex(0x3C335E));
    strokeRounded(cr, px(232), py(-22), px(408) - px(232), py(-58) - py(-22), 18 * sx, pal::gold, 3);
    // The reel window.
    fillRounded(cr, px(184), py(-62), px(456) - px(184), py(-182) - py(-62), 16 * sx, pal::peachDeep);
    fillRounded(cr, px(194), py(-70), px(446) - px(194), py(-172) - py(-70), 10 * sx, hex(0x4B4A66));
    // The stock lamps' plate.
    fillRounded(cr, px(268), py(-189), px(372) - px(268), py(-211) - py(-189), 10 * sx, hex(0x3C335E));
    // Where the pusher runs in.
    fillRounded(cr, px(125), py(-226), px(510) - px(125), py(-300) - py(-226), 8 * sx, hex(0x2E2748));
}

// The reels' strip: twelve symbols from top to bottom, symbol k in cell k.
void drawReelStrip(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double cell = canvas.width();
    setColour(cr, pal::white);
    cairo_paint(cr);
    TextStyle big;
    big.px = 40;
    big.weight = 900;
    big.align = Align::Centre;
    big.outline = 3;
    big.outlineColour = pal::white;
    for (int k = 0; k < 12; ++k) {
        const double cx = cell / 2, cy = cell * k + cell / 2;
        fillRounded(cr, 3, cell * k + 3, cell - 6, cell - 6, 8, k % 2 ? hex(0xFFF6EE) : hex(0xF4FBFF));
        switch (k) {
        case 0: heartPath(cr, cx, cy, 34); setColour(cr, pal::sakuraDeep); cairo_fill(cr); break;
        case 1: fillSuit(cr, 1, cx, cy, 34, pal::skyDeep); break;
        case 2: fillSuit(cr, 0, cx, cy, 34, pal::mintDeep); break;
        case 3: fillSuit(cr, 3, cx, cy, 34, pal::lavenderDeep); break;
        case 4: fillStar(cr, cx, cy + 1, 20, pal::lemonDeep); break;
        case 5:
            fillCircle(cr, cx, cy, 18, pal::goldDeep);
            fillCircle(cr, cx, cy, 15, pal::gold);
            fillStar(cr, cx, cy + 1, 8, pal::white);
            break;
        case 6:
            fillSparkle(cr, cx - 8, cy - 6, 12, pal::peachDeep);
            fillSparkle(cr, cx + 9, cy + 8, 10, pal::peach);
            break;
        case 7: big.colour = hex(0xE8384F); drawTextMiddle(cr, "7", cx, cy, big); break;
        case 8: {
            TextStyle bar = big;
            bar.px = 20;
            bar.colour = pal::ink;
            fillRounded(cr, cx - 24, cy - 12, 48, 24, 6, pal::lemon);
            drawTextMiddle(cr, "BAR", cx, cy, bar);
            break;
        }
        case 9:
            fillStar(cr, cx - 9, cy - 5, 12, pal::sakuraDeep);
            fillStar(cr, cx + 9, cy + 7, 12, pal::skyDeep);
            break;
        case 10: {
            TextStyle bonus = big;
            bonus.px = 15;
            bonus.colour = pal::white;
            bonus.outline = 0;
            fillRounded(cr, 6, cy - 13, cell - 12, 26, 10, pal::mintDeep);
            drawTextMiddle(cr, "BONUS", cx, cy, bonus);
            break;
        }
        default: {
            // A crown: the jackpot.
            cairo_move_to(cr, cx - 20, cy + 12);
            cairo_line_to(cr, cx - 22, cy - 10);
            cairo_line_to(cr, cx - 10, cy);
            cairo_line_to(cr, cx, cy - 16);
            cairo_line_to(cr, cx + 10, cy);
            cairo_line_to(cr, cx + 22, cy - 10);
            cairo_line_to(cr, cx + 20, cy + 12);
            cairo_close_path(cr);
            setColour(cr, pal::gold);
            cairo_fill_preserve(cr);
            setColour(cr, pal::goldDeep);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            fillCircle(cr, cx, cy + 5, 3.5, pal::sakuraDeep);
            break;
        }
        }
    }
}

// A medal's face: gold with a white star, as on the title.
void drawMedalFace(Canvas& canvas, Rgb face, Rgb deep) {
    cairo_t* cr = canvas.cr();
    const double c = canvas.width() / 2.0, r = canvas.width() / 2.0;
    setColour(cr, deep);
    cairo_paint(cr);
    fillCircle(cr, c, c, r * 0.9, face);
    circle(cr, c, c, r * 0.66);
    setColour(cr, deep);
    cairo_set_line_width(cr, r * 0.08);
    cairo_stroke(cr);
    fillStar(cr, c, c + r * 0.03, r * 0.46, pal::white, 0.95);
    fillCircle(cr, c - r * 0.42, c - r * 0.5, r * 0.12, pal::white, 0.7);
}

// The panel over the picture: a thin frame, and a plate in the top left
// corner for the red texts; the rest, the bonus texts' place at the top
// right included, stays clear.
Bytes panel() {
    Canvas canvas(640, 480);
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, 640, 480);
    roundedRect(cr, 5, 5, 630, 470, 16);
    setColour(cr, pal::lavenderDeep);
    cairo_fill(cr);
    cairo_restore(cr);
    strokeRounded(cr, 6, 6, 628, 468, 15, pal::white, 1.5);
    for (double x : {18.0, 622.0})
        for (double y : {462.0}) fillSparkle(cr, x, y, 7, pal::lemon);
    // The plate under the texts at (10, 10), (10, 30) and (10, 50).
    fillRounded(cr, 4, 4, 238, 70, 12, pal::white, 0.88);
    strokeRounded(cr, 5, 5, 236, 68, 11, pal::peachDeep, 2);
    fillCircle(cr, 226, 20, 7, pal::gold);
    fillStar(cr, 226, 20.5, 4, pal::white);
    return canvas.png();
}

// ---- models -----------------------------------------------------------------------

Bytes machineModel() {
    std::vector<MqoMaterial> materials = {
        material("dai_field", pal::white, "p_dai.png"),
        material("dai_side", pal::lavender),
        material("dai_front", hex(0xE9865E), "", 0.3),
        material("dai_back", pal::white, "p_dai_back.png", 0.75),
        material("dai_pocket", hex(0x4B4A66), "", 0.4),
        material("dai_rail", pal::gold, "", 0.5),
        material("dai_tray", hex(0xFFF6EE)),
        material("dai_trim", hex(0xC96A45), "", 0.3),
        material("dai_cabinet", hex(0xA996D8)),
    };
    const Placement& p = kMachine;
    MqoObject table("dai");

    // The body under the playfield: its top is the field, its front the edge.
    const double top = -292;
    {
        const Box b{kFieldLeft, kFieldRight, -610, top, kFieldFront, kBackWall};
        table.addFace({at(p, b.x0, top, b.z0, 0, 1), at(p, b.x1, top, b.z0, 1, 1), at(p, b.x1, top, b.z1, 1, 0),
                       at(p, b.x0, top, b.z1, 0, 0)},
                      0, kUp);
        table.addFace({at(p, b.x0, b.y0, b.z0), at(p, b.x1, b.y0, b.z0), at(p, b.x1, top, b.z0), at(p, b.x0, top, b.z0)},
                      2, kFront);
        table.addFace({at(p, b.x0, b.y0, b.z0), at(p, b.x0, b.y0, b.z1), at(p, b.x0, top, b.z1), at(p, b.x0, top, b.z0)},
                      1, kLeft);
        table.addFace({at(p, b.x1, b.y0, b.z0), at(p, b.x1, b.y0, b.z1), at(p, b.x1, top, b.z1), at(p, b.x1, top, b.z0)},
                      1, kRight);
    }
    // Beside the pusher's lane the field is raised: medals behind 620 stay in the lane.
    addBox(table, p, {kFieldLeft, 135, top, -226, 620, kBackWall}, 1, 8);
    addBox(table, p, {500, kFieldRight, top, -226, 620, kBackWall}, 1, 8);
    // The rails at the front corners.
    addBox(table, p, {44, 104, top, -283, 396, 405}, 5);
    addBox(table, p, {531, 591, top, -283, 396, 405}, 5);
    // The centre pocket in front of the edge: a dark well with a gold rim.
    addBox(table, p, {282, 290, -420, -297, 326, kFieldFront}, 7, 5);
    addBox(table, p, {360, 368, -420, -297, 326, kFieldFront}, 7, 5);
    addBox(table, p, {282, 368, -420, -297, 318, 326}, 7, 5);
    table.addFace({at(p, 290, -330, 326), at(p, 360, -330, 326), at(p, 360, -330, kFieldFront), at(p, 290, -330, kFieldFront)},
                  4, kUp);
    // The tray below the edge and the gutters along the open sides.
    addBox(table, p, {-160, 800, -640, -612, 230, 960}, 6);
    addBox(table, p, {-160, 800, -640, -470, 222, 236}, 7);
    addBox(table, p, {-160, 22, -640, -250, 236, kBackWall}, 8);
    addBox(table, p, {613, 800, -640, -250, 236, kBackWall}, 8);
    // The back wall with the reel window and the lamps' places.
    {
        const double z = kBackWall;
        table.addFace({at(p, kWallLeft, kWallTop, z, 0, 0), at(p, kWallRight, kWallTop, z, 1, 0),
                       at(p, kWallRight, kWallBottom, z, 1, 1), at(p, kWallLeft, kWallBottom, z, 0, 1)},
                      3, kFront);
        addBox(table, p, {kWallLeft, kWallRight, kWallBottom - 340, kWallBottom, z, z + 40}, 8);
    }
    return text(materials, {table});
}

Bytes pusherModel() {
    std::vector<MqoMaterial> materials = {
        material("push_body", hex(0xF7F3FF)),
        material("push_top", hex(0xFFF1E4)),
        material("push_band", pal::lavenderDeep),
    };
    const Placement& p = kMachine; // at pusherPos 0
    MqoObject pusher("push");
    // The body behind the face at 620 reaches far back, through the back wall.
    addBox(pusher, p, {136, 499, -292, -244, 620, 1060}, 0);
    // The top plate where medals ride, 20 over the face, its edge at 600.
    addBox(pusher, p, {132, 503, -244, -238, 600, 1060}, 2, 1);
    // A band along the face.
    addBox(pusher, p, {136, 499, -272, -262, 618, 620}, 2);
    return text(materials, {pusher});
}

// A medal: 30 across, 6 thick, a ten-sided prism as the pusher's camera
// (in front of the machine and above every medal) sees it: no underside and
// no back of the rim, whose outsides face away from the camera and lie
// behind the top. The top is a wide quad across the middle with the four
// caps around it, so that no triangle is a long sliver: 8 triangles on top,
// 12 on the six faces of the rim that face the front or the sides, 20 in all.
MqoObject medalObject(const std::string& name, int topMaterial, int rimMaterial) {
    constexpr int kSides = 10;
    constexpr double kRadius = 15, kThickness = 6;
    MqoObject o(name);
    std::vector<MqoCorner> ring; // counter-clockwise from above, corner k at 18 + 36 k degrees
    for (int k = 0; k < kSides; ++k) {
        const double a = 2 * M_PI * (k + 0.5) / kSides;
        const double x = kRadius * std::cos(a), z = kRadius * std::sin(a);
        ring.push_back({x, kThickness, z, 0.5 + 0.5 * std::cos(a), 0.5 - 0.5 * std::sin(a)});
    }
    // The quad between corners 1, 3, 6 and 8; the caps beside it (8, 9, 0, 1
    // and 3, 4, 5, 6) and behind and in front of it (1, 2, 3 and 6, 7, 8).
    constexpr int kTop[8][3] = {{1, 3, 6}, {1, 6, 8}, {8, 9, 0}, {8, 0, 1}, {3, 4, 5}, {3, 5, 6}, {1, 2, 3}, {6, 7, 8}};
    for (const auto& t : kTop) o.addFace({ring[t[0]], ring[t[1]], ring[t[2]]}, topMaterial, {0, 1, 0});
    for (int k = 0; k < kSides; ++k) {
        const double mid = 2 * M_PI * (k + 1.0) / kSides;
        if (std::sin(mid) > 1e-9) continue; // faces the back (+z)
        const MqoCorner& a = ring[k];
        const MqoCorner& b = ring[(k + 1) % kSides];
        o.addFace({{a.x, 0, a.z, 0, 0}, {b.x, 0, b.z, 0, 0}, {b.x, kThickness, b.z, 0, 0}, {a.x, kThickness, a.z, 0, 0}},
                  rimMaterial, {std::cos(mid), 0, std::sin(mid)});
    }
    return o;
}

Bytes medalModel(bool onShooter) {
    std::vector<MqoMaterial> materials;
    if (onShooter) {
        // The medal waiting on the shooter glows a little pinker.
        materials = {material("med2_face", hex(0xFFE0EA), "p_med.png", 0.9), material("med2_rim", pal::sakuraDeep, "", 0.8)};
    } else {
        materials = {material("med_face", pal::white, "p_med.png", 0.7), material("med_rim", pal::goldDeep, "", 0.6)};
    }
    return text(materials, {medalObject(onShooter ? "med2" : "med", 0, 1)});
}

// A round lamp facing the player, lying on the back wall.
void addLamp(MqoObject& o, double x, double y, double radius, int material) {
    constexpr int kSides = 10;
    const double z = kBackWall - 3;
    std::vector<MqoCorner> ring;
    for (int k = 0; k < kSides; ++k) {
        const double a = 2 * M_PI * k / kSides;
        ring.push_back(at(kMachine, x + radius * std::cos(a), y + radius * std::sin(a), z));
    }
    for (int k = 1; k + 1 < kSides; ++k) o.addFace({ring[0], ring[k], ring[k + 1]}, material, kFront);
}

// A five-pointed star lamp facing the player.
void addStarLamp(MqoObject& o, double x, double y, double radius, int material) {
    const double z = kBackWall - 3;
    const MqoCorner centre = at(kMachine, x, y, z - 1);
    for (int k = 0; k < 10; ++k) {
        auto point = [&](int i) {
            const double a = M_PI / 2 + M_PI * i / 5;
            const double r = i % 2 ? radius * 0.45 : radius;
            return at(kMachine, x + r * std::cos(a), y + r * std::sin(a), z);
        };
        o.addFace({centre, point(k), point(k + 1)}, material, kFront);
    }
}

// The stock lamps: objects 0..3 off, 4..7 the same lamps lit.
Bytes stockLampModel() {
    std::vector<MqoMaterial> materials = {material("ranp_off", hex(0xCFC4E6), "", 0.45),
                                          material("ranp_on", pal::lemon, "", 1.0)};
    std::vector<MqoObject> objects;
    for (int lit = 0; lit < 2; ++lit)
        for (int k = 0; k < 4; ++k) {
            MqoObject o("ranp" + std::to_string(4 * lit + k));
            addLamp(o, 284 + 24 * k, -200, 8, lit);
            objects.push_back(std::move(o));
        }
    return text(materials, objects);
}

// The jackpot counter: objects 0..4 the five lamps lit, 5..9 the same off.
Bytes jackpotLampModel() {
    std::vector<MqoMaterial> materials = {material("hr_on", hex(0xFF6F91), "", 1.0),
                                          material("hr_off", hex(0x6E6396), "", 0.5)};
    std::vector<MqoObject> objects;
    for (int off = 0; off < 2; ++off)
        for (int k = 0; k < 5; ++k) {
            MqoObject o("hr" + std::to_string(5 * off + k));
            addStarLamp(o, 256 + 32 * k, -40, 14, off);
            objects.push_back(std::move(o));
        }
    return text(materials, objects);
}

// A reel: object k shows symbol k in front, with the symbols before and
// after turning away above and below, as on a drum.
Bytes reelModel() {
    std::vector<MqoMaterial> materials = {material("ret", pal::white, "p_ret.png", 0.8),
                                          material("ret_shade", hex(0xB8B0D0), "p_ret.png", 0.6)};
    const Placement& p = kReel;
    const double half = 30, z = kBackWall - 10, centreY = -120, h = 56;
    std::vector<MqoObject> objects;
    for (int k = 0; k < 12; ++k) {
        MqoObject o("ret" + std::to_string(k));
        auto v = [](int symbol, double part) { return (symbol + part) / 12.0; };
        const int above = (k + 1) % 12, below = (k + 11) % 12;
        const double top = centreY + h / 2, bottom = centreY - h / 2;
        o.addFace({at(p, -half, top, z, 0, v(k, 0)), at(p, half, top, z, 1, v(k, 0)), at(p, half, bottom, z, 1, v(k, 1)),
                   at(p, -half, bottom, z, 0, v(k, 1))},
                  0, kFront);
        // The lower half of the next symbol above, leaning back.
        o.addFace({at(p, -half, top + 22, z + 9, 0, v(above, 0.5)), at(p, half, top + 22, z + 9, 1, v(above, 0.5)),
                   at(p, half, top, z, 1, v(above, 1)), at(p, -half, top, z, 0, v(above, 1))},
                  1, facing(0, 0.4, -1));
        // The upper half of the one before, below.
        o.addFace({at(p, -half, bottom, z, 0, v(below, 0)), at(p, half, bottom, z, 1, v(below, 0)),
                   at(p, half, bottom - 22, z + 9, 1, v(below, 0.5)), at(p, -half, bottom - 22, z + 9, 0, v(below, 0.5))},
                  1, facing(0, -0.4, -1));
        objects.push_back(std::move(o));
    }
    return text(materials, objects);
}

} // namespace

void makePusherArt(Output& out) {
    {
        Canvas canvas(512, 512);
        drawField(canvas);
        out.write("dat\\p_dai.png", canvas.png());
    }
    {
        Canvas canvas(1024, 384);
        drawBackWall(canvas);
        out.write("dat\\p_dai_back.png", canvas.png());
    }
    {
        Canvas canvas(64, 768);
        drawReelStrip(canvas);
        out.write("dat\\p_ret.png", canvas.png());
    }
    {
        Canvas canvas(64, 64);
        drawMedalFace(canvas, pal::gold, pal::goldDeep);
        out.write("dat\\p_med.png", canvas.png());
    }
    out.write("dat\\p_sukoa3.png", panel());
    out.write("dat\\p_dai.mqo", machineModel());
    out.write("dat\\p_push.mqo", pusherModel());
    out.write("dat\\p_med.mqo", medalModel(false));
    out.write("dat\\p_med2.mqo", medalModel(true));
    out.write("dat\\p_ranp.mqo", stockLampModel());
    out.write("dat\\p_hr.mqo", jackpotLampModel());
    out.write("dat\\p_ret.mqo", reelModel());
}

} // namespace assetgen
