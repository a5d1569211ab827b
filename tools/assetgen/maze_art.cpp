// Maze: the wall block and the corridor floor, as Metasequoia models with
// their textures. A cell is 500 × 500 world units; the game draws a cell's
// model at the cell's corner coordinates (500·i, 0, 500·j), where the walker
// also stands, so both models are centred on their origin: x and z from -250
// to 250. The eye is at y = 200, so the walls rise from 0 to 400.
#include "art.h"
#include "mqo_writer.h"

#include <cmath>

namespace assetgen {

namespace {

constexpr double kHalf = 250;
constexpr double kWallHeight = 400;

} // namespace

void drawWallTexture(Canvas& canvas) {
    // Drawn on a 320 × 256 plan (the 5 : 4 of a wall face) squeezed into the canvas.
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    cairo_scale(cr, canvas.width() / 320.0, canvas.height() / 256.0);
    setColour(cr, hex(0xFFF1E4));
    cairo_paint(cr);

    Lcg rng(0x6b616265);  // fixed seed: the same bricks every run
    const double top = 18, bottom = 214, rowH = 28;
    int row = 0;
    for (double y = top; y < bottom - 1; y += rowH, ++row) {
        const double shift = (row % 2) * 32;
        for (double x = -64 + shift; x < 320; x += 64) {
            const double t = rng.unit();
            Rgb c = mix(hex(0xF8CBB2), hex(0xFBDDC8), t);
            if (rng.unit() < 0.18) c = mix(c, pal::sakura, 0.35);
            fillRounded(cr, x + 2, y + 2, 60, rowH - 4, 5, c);
            fillRounded(cr, x + 6, y + 4, 22, 3, 1.5, pal::white, 0.45);
        }
    }
    // Trim along the top, skirting along the bottom.
    setVerticalGradient(cr, 0, hex(0xFFFBF4), top, hex(0xF3E6DA));
    cairo_rectangle(cr, 0, 0, 320, top - 2);
    cairo_fill(cr);
    setVerticalGradient(cr, bottom, pal::lavender, 256, hex(0xA996D8));
    cairo_rectangle(cr, 0, bottom, 320, 256 - bottom);
    cairo_fill(cr);
    setColour(cr, hex(0xE3D9F7));
    cairo_rectangle(cr, 0, bottom, 320, 4);
    cairo_fill(cr);
    for (double x = 16; x < 320; x += 32) fillCircle(cr, x, 236, 3, hex(0xE3D9F7));
    cairo_restore(cr);
}

void drawFloorTexture(Canvas& canvas) {
    // 4 × 4 soft tiles; the edges line up with the next cell's floor.
    cairo_t* cr = canvas.cr();
    const double s = canvas.width() / 4.0;
    setColour(cr, hex(0xCFE7DB));
    cairo_paint(cr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const Rgb tile = (r + c) % 2 == 0 ? hex(0xF4FBF7) : hex(0xE4F4EC);
            fillRounded(cr, c * s + 2, r * s + 2, s - 4, s - 4, s * 0.12, tile);
        }
}

namespace {

Bytes wallModel() {
    std::vector<MqoMaterial> materials(2);
    // Lit faces come out at about full brightness under the game's light
    // (1, -1, 1), the faces turned away from it at about four fifths.
    materials[0].name = "kabe";
    materials[0].diffuse = 0.45;
    materials[0].ambient = 0.6;
    materials[0].emissive = 0.6;
    materials[0].texture = "kabe.png";
    materials[1].name = "kabe_ue";
    materials[1].colour = hex(0xFFF1E4);
    materials[1].emissive = 0.3;

    const double h = kHalf, t = kWallHeight;
    MqoObject wall("kabe");
    // Each side: the texture's left edge on the viewer's left, its top at the top.
    wall.addFace({{-h, t, -h, 0, 0}, {h, t, -h, 1, 0}, {h, 0, -h, 1, 1}, {-h, 0, -h, 0, 1}}, 0, {0, 0, -1});
    wall.addFace({{h, t, h, 0, 0}, {-h, t, h, 1, 0}, {-h, 0, h, 1, 1}, {h, 0, h, 0, 1}}, 0, {0, 0, 1});
    wall.addFace({{-h, t, h, 0, 0}, {-h, t, -h, 1, 0}, {-h, 0, -h, 1, 1}, {-h, 0, h, 0, 1}}, 0, {-1, 0, 0});
    wall.addFace({{h, t, -h, 0, 0}, {h, t, h, 1, 0}, {h, 0, h, 1, 1}, {h, 0, -h, 0, 1}}, 0, {1, 0, 0});
    wall.addFace({{-h, t, -h, 0, 0}, {h, t, -h, 0, 0}, {h, t, h, 0, 0}, {-h, t, h, 0, 0}}, 1, {0, 1, 0});
    const std::string text = mqoDocument(materials, {wall});
    return Bytes(text.begin(), text.end());
}

void addDisc(MqoObject& object, double y, double radius, int material, int segments) {
    for (int i = 0; i < segments; ++i) {
        const double a0 = 2 * M_PI * i / segments, a1 = 2 * M_PI * (i + 1) / segments;
        object.addFace({{0, y, 0, 0, 0},
                        {radius * std::cos(a0), y, radius * std::sin(a0), 0, 0},
                        {radius * std::cos(a1), y, radius * std::sin(a1), 0, 0}},
                       material, {0, 1, 0});
    }
}

Bytes floorModel() {
    std::vector<MqoMaterial> materials(3);
    materials[0].name = "yuka";
    materials[0].diffuse = 0.45;
    materials[0].ambient = 0.6;
    materials[0].emissive = 0.6;
    materials[0].texture = "yuka.png";
    materials[1].name = "ten_fuchi";
    materials[1].colour = pal::white;
    materials[1].emissive = 0.4;
    materials[2].name = "ten";
    materials[2].colour = pal::sakura;
    materials[2].emissive = 0.4;

    const double h = kHalf;
    MqoObject floor("yuka");
    floor.addFace({{-h, 0, h, 0, 0}, {h, 0, h, 1, 0}, {h, 0, -h, 1, 1}, {-h, 0, -h, 0, 1}}, 0, {0, 1, 0});
    // The marker in the middle of the cell: a white-rimmed pink dot lying a
    // little above the floor so it never fights with it for depth.
    MqoObject dot("ten");
    addDisc(dot, 3, 44, 1, 20);
    addDisc(dot, 6, 32, 2, 20);
    const std::string text = mqoDocument(materials, {floor, dot});
    return Bytes(text.begin(), text.end());
}

} // namespace

void makeMazeArt(Output& out) {
    {
        Canvas canvas(256, 256);
        drawWallTexture(canvas);
        out.write("image\\meiro\\kabe.png", canvas.png());
    }
    {
        Canvas canvas(256, 256);
        drawFloorTexture(canvas);
        out.write("image\\meiro\\yuka.png", canvas.png());
    }
    out.write("image\\meiro\\kabe.mqo", wallModel());
    out.write("image\\meiro\\ten.mqo", floorModel());
}

} // namespace assetgen
