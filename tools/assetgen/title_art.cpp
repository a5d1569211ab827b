// Title pictures: the scrolling banner, the games' descriptions, the result
// banner and the window icon, plus the games' emblems they share.
#include "art.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace assetgen {

// The index wraps by remainder, so game 5 gets the colour of game 0 again. A negative number would
// give a negative index outside the table, so callers must pass 0 or more.
Rgb gameColour(int game) {
    static const Rgb c[5] = {pal::sakura, pal::mint, pal::lavender, pal::sky, pal::peach};
    return c[game % 5];
}

// Same order as the table in gameColour(), because the two are used as a pair: fill from one, rim
// or text from the other. Change both together.
Rgb gameDeepColour(int game) {
    static const Rgb c[5] = {pal::sakuraDeep, pal::mintDeep, pal::lavenderDeep, pal::skyDeep, pal::peachDeep};
    return c[game % 5];
}

namespace {

// Everything is a multiple of s, the half width, measured from (cx, cy). The body runs from 1.05 s
// above the centre to 0.95 s below it. With the emblem's s of 26 its corners lie about 38 units
// from the centre, still inside the coloured disc of radius 41.
void trainFront(cairo_t* cr, double cx, double cy, double s, Rgb body, Rgb deep) {
    // A rounded commuter train seen from the front, about 2·s wide.
    fillRounded(cr, cx - s, cy - s * 1.05, 2 * s, 2 * s, s * 0.45, body);
    strokeRounded(cr, cx - s, cy - s * 1.05, 2 * s, 2 * s, s * 0.45, deep, s * 0.08);
    fillRounded(cr, cx - s * 0.72, cy - s * 0.8, s * 1.44, s * 0.75, s * 0.18, hex(0xE8F6FF));
    strokeRounded(cr, cx - s * 0.72, cy - s * 0.8, s * 1.44, s * 0.75, s * 0.18, deep, s * 0.06);
    fillRounded(cr, cx - s, cy + s * 0.12, 2 * s, s * 0.2, s * 0.05, pal::white);
    fillCircle(cr, cx - s * 0.55, cy + s * 0.55, s * 0.16, pal::lemon);
    fillCircle(cr, cx + s * 0.55, cy + s * 0.55, s * 0.16, pal::lemon);
    fillRounded(cr, cx - s * 0.25, cy + s * 0.45, s * 0.5, s * 0.22, s * 0.08, deep);
}

// Painted from the outside in: the dark disc stays visible as a rim because the lighter one on top
// has 0.86 of its radius. The thin ring and the star scale with r too, so the medal keeps its look
// at any size.
void medal(cairo_t* cr, double cx, double cy, double r) {
    fillCircle(cr, cx, cy, r, pal::goldDeep);
    fillCircle(cr, cx, cy, r * 0.86, pal::gold);
    circle(cr, cx, cy, r * 0.68);
    setColour(cr, pal::goldDeep);
    cairo_set_line_width(cr, r * 0.07);
    cairo_stroke(cr);
    fillStar(cr, cx, cy + r * 0.03, r * 0.45, pal::white, 0.95);
}

} // namespace

// Draws the emblem on a fixed grid of radius 50 around the origin and lets the transform bring it
// to the wanted place and size. The save and restore pair also keeps the line caps, widths and
// colours set in here from reaching the caller's later strokes. The two gameColour() calls wrap
// the number, but the switch does not: whatever is not 0 to 3 gets the medals.
void drawGameIcon(cairo_t* cr, int game, double cx, double cy, double radius) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Line widths scale along with the shapes: at radius 30 the factor is 0.6, so the road's width
    // of 12 comes out as 7.2 pixels.
    cairo_scale(cr, radius / 50.0, radius / 50.0);
    const Rgb c = gameColour(game), deep = gameDeepColour(game);
    fillCircle(cr, 0, 0, 50, deep);
    fillCircle(cr, 0, 0, 46, pal::white);
    fillCircle(cr, 0, 0, 41, c);
    switch (game) {
    case 0:  // two cards
        cairo_save(cr);
        // The origin is already the emblem's centre, so each card tilts about that point and not
        // about its own corner. The second card is drawn later and lies over the first.
        cairo_rotate(cr, -0.25);
        drawCardBack(cr, -36, -32, 2);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_rotate(cr, 0.2);
        drawCardFace(cr, -14, -36, 2, 1);
        cairo_restore(cr);
        break;
    case 1: {  // a fork in the road and a block on it
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColour(cr, pal::white);
        cairo_set_line_width(cr, 12);
        // The stem, the crossbar with its two legs and the short link from y = -2 to 8 are
        // collected as one path and stroked once. The round caps and joins hide the seams where
        // the pieces meet.
        cairo_move_to(cr, 0, -26);
        cairo_line_to(cr, 0, -2);
        cairo_move_to(cr, -22, 26);
        cairo_line_to(cr, -22, 8);
        cairo_line_to(cr, 22, 8);
        cairo_line_to(cr, 22, 26);
        cairo_move_to(cr, 0, -2);
        cairo_line_to(cr, 0, 8);
        cairo_stroke(cr);
        cairo_save(cr);
        // Halves the block together with its offset, so (-25, -80) lands at (-12.5, -40) on the
        // emblem's grid, near the top of the road.
        cairo_scale(cr, 0.5, 0.5);
        drawBlock(cr, -25, -80, 0);
        cairo_restore(cr);
        break;
    }
    case 2: {  // a little maze
        fillRounded(cr, -28, -28, 56, 56, 8, pal::white);
        setColour(cr, deep);
        cairo_set_line_width(cr, 5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // Each row is one wall as x1, y1, x2, y2. The right wall stops at y = -8, short of the top
        // wall at -20, which leaves the opening beside the dot at (14, -14).
        const double lines[][4] = {{-20, -20, 20, -20}, {-20, -20, -20, 20}, {-20, 20, 20, 20}, {20, 20, 20, -8},
                                   {-8, -20, -8, 6},    {-8, 6, 8, 6},       {8, -8, 8, 6}};
        for (const auto& l : lines) {
            cairo_move_to(cr, l[0], l[1]);
            cairo_line_to(cr, l[2], l[3]);
        }
        cairo_stroke(cr);
        fillCircle(cr, 14, -14, 4, pal::sakuraDeep);
        break;
    }
    case 3: trainFront(cr, 0, 0, 26, pal::white, deep); break;
    default:
        medal(cr, -10, 8, 20);
        medal(cr, 12, -6, 20);
        break;
    }
    cairo_restore(cr);
}

namespace {

// ---- Banner ----------------------------------------------------------------

Bytes banner() {
    Canvas canvas(1040, 480);
    cairo_t* cr = canvas.cr();
    // The seed is fixed and numbers are taken in sequence, so one more or one fewer draw inside
    // the loop shifts all the confetti after it. Each argument list below holds at most one draw
    // from rng, because C++ does not fix the order in which arguments are evaluated.
    Lcg rng(0x68616e);

    // Confetti and sparkles scattered around the plate.
    for (int i = 0; i < 70; ++i) {
        const double x = rng.range(20, 1020), y = rng.range(20, 460);
        // Leaves out pieces that would fall on the plate, the ribbon above it or the emblems
        // below, which reach down to y = 428. A skipped piece is not replaced, so 70 is an upper
        // limit. For example (500, 240) is dropped and (60, 240) is kept.
        if (x > 90 && x < 950 && y > 56 && y < 444) continue;
        const Rgb c = gameColour(static_cast<int>(rng.next() % 5));
        switch (rng.next() % 3) {
        case 0: fillCircle(cr, x, y, rng.range(4, 9), c); break;
        case 1: fillStar(cr, x, y, rng.range(7, 13), c); break;
        default: fillSparkle(cr, x, y, rng.range(8, 15), mix(c, gameDeepColour(0), 0.15)); break;
        }
    }

    // The plate: a wide pill with a stitched rim.
    roundedRect(cr, 110, 100, 820, 280, 140);
    cairo_set_source_rgba(cr, 0.35, 0.25, 0.45, 0.18);
    cairo_save(cr);
    cairo_translate(cr, 0, 8);
    cairo_fill(cr);
    cairo_restore(cr);
    roundedRect(cr, 110, 100, 820, 280, 140);
    setVerticalGradient(cr, 100, hex(0xFFFDF8), 380, hex(0xFFEAF0));
    // Keeps the path so the rim below can stroke the same outline. A plain cairo_fill() would
    // clear it and leave nothing to stroke.
    cairo_fill_preserve(cr);
    setColour(cr, pal::lavenderDeep);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    // Inset by 16 on each side, with the radius cut by the same 16 to 124. That is half the height
    // of 248, so the ends stay fully round and run parallel to the plate's edge.
    roundedRect(cr, 126, 116, 788, 248, 124);
    setColour(cr, pal::lavender);
    cairo_set_line_width(cr, 2.5);
    const double dash[] = {10, 8};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_stroke(cr);
    // The dash pattern is part of the cairo state and would carry over to the strokes drawn later
    // on this canvas, the emblems' lines among them. A count of 0 turns it off.
    cairo_set_dash(cr, nullptr, 0, 0);

    // The name, one bouncy coloured letter at a time.
    const char* letters[] = {"ミ", "ル", "テ", "カ"};
    const Rgb fills[] = {pal::sakura, pal::lemon, pal::mint, pal::sky};
    const Rgb deeps[] = {pal::sakuraDeep, pal::lemonDeep, pal::mintDeep, pal::skyDeep};
    for (int i = 0; i < 4; ++i) {
        TextStyle ts;
        ts.px = 168;
        ts.weight = 900;
        ts.colour = fills[i];
        ts.outline = 9;
        ts.outlineColour = pal::white;
        ts.outerOutline = 16;
        ts.outerColour = deeps[i];
        ts.shadowDy = 9;
        ts.shadowAlpha = 0.22;
        ts.align = Align::Centre;
        cairo_save(cr);
        // Spreads four letters evenly about x = 520, at 253, 431, 609 and 787. Even ones sit 8
        // higher and odd ones 8 lower, and the tilt below alternates with them.
        const double cx = 520 + (i - 1.5) * 178, cy = 236 + (i % 2 == 0 ? -8 : 8);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, (i % 2 == 0 ? -1 : 1) * 0.06);
        // Drawn at (0, 0) because the origin has been moved to the letter's centre, so the letter
        // turns in place. The shine comes after the restore and uses canvas coordinates, so it is
        // not tilted.
        drawTextMiddle(cr, letters[i], 0, 0, ts);
        cairo_restore(cr);
        // A shine on each letter.
        fillSparkle(cr, cx + 52, cy - 62, 11, pal::white);
    }

    // The ribbon on top: "a little game collection".
    fillRounded(cr, 370, 72, 300, 50, 25, pal::lavenderDeep);
    // Six pixels smaller on every side than the pill beneath, which shows around it as a border.
    fillRounded(cr, 376, 78, 288, 38, 19, pal::lavender);
    TextStyle rs;
    rs.px = 24;
    rs.weight = 800;
    rs.colour = pal::white;
    rs.outline = 3;
    rs.outlineColour = pal::lavenderDeep;
    rs.align = Align::Centre;
    rs.letterSpacing = 2;
    drawTextMiddle(cr, "ミニゲーム　コレクション", 520, 97, rs);

    // The games along the bottom.
    for (int g = 0; g < kGameCount; ++g) drawGameIcon(cr, g, 520 + (g - (kGameCount - 1) / 2.0) * 92, 392, 36);
    return canvas.png();
}

// ---- Result banner ---------------------------------------------------------

Bytes resultBanner() {
    Canvas canvas(640, 480);
    cairo_t* cr = canvas.cr();
    // The band's shapes and its text are all derived from these two. The band covers y = 178 to
    // 302, so its middle is 240, half the canvas height; a new height needs a new top to stay
    // centred.
    const double top = 178, h = 124;

    // Folded ribbon tails behind the band.
    for (int side = 0; side < 2; ++side) {
        // The factor dir mirrors one outline for both tails: the left one runs from x = 58 out to
        // 6, the right one from 582 out to 634. The inner edges lie 18 inside the band, which is
        // painted afterwards and covers them. The notch is at y = 260, midway between the tail's
        // top at 204 and its bottom at 316.
        const double dir = side == 0 ? -1 : 1, edge = side == 0 ? 58 : 582;
        cairo_move_to(cr, edge, top + 26);
        cairo_line_to(cr, edge + dir * 52, top + 26);
        cairo_line_to(cr, edge + dir * 30, top + h / 2 + 20);
        cairo_line_to(cr, edge + dir * 52, top + h + 14);
        cairo_line_to(cr, edge, top + h + 14);
        cairo_close_path(cr);
        setColour(cr, pal::sakuraDeep);
        cairo_fill(cr);
    }
    // The band.
    roundedRect(cr, 40, top + 6, 560, h, 30);
    // The shadow is the band's own shape built 6 pixels lower, so a strip of it shows beneath once
    // the band is painted over it.
    cairo_set_source_rgba(cr, 0.3, 0.2, 0.35, 0.25);
    cairo_fill(cr);
    roundedRect(cr, 40, top, 560, h, 30);
    setVerticalGradient(cr, top, hex(0xFFC2D0), top + h, pal::sakura);
    cairo_fill_preserve(cr);
    setColour(cr, pal::sakuraDeep);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    roundedRect(cr, 50, top + 10, 540, h - 20, 22);
    setColour(cr, pal::white, 0.9);
    cairo_set_line_width(cr, 2.5);
    const double dash[] = {9, 7};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_stroke(cr);
    // Back to solid lines, so that later strokes on this canvas are not dashed.
    cairo_set_dash(cr, nullptr, 0, 0);

    TextStyle ts;
    ts.px = 64;
    ts.weight = 900;
    ts.colour = pal::white;
    ts.outline = 7;
    ts.outlineColour = pal::sakuraDeep;
    ts.shadowDy = 5;
    ts.shadowAlpha = 0.25;
    ts.align = Align::Centre;
    ts.letterSpacing = 3;
    drawTextMiddle(cr, "おつかれさま！", 320, top + h / 2, ts);

    // Stars bursting off the band.
    const struct {
        double x, y, r;
        Rgb c;
    } stars[] = {{70, 160, 16, pal::lemon}, {110, 318, 11, pal::mint}, {540, 150, 13, pal::sky},
                 {585, 320, 17, pal::lemon}, {320, 150, 10, pal::lavender}, {250, 328, 9, pal::sky},
                 {410, 330, 12, pal::mint}};
    for (const auto& s : stars) {
        // The larger white star goes first and remains visible as a rim around the coloured one.
        fillStar(cr, s.x, s.y, s.r + 3, pal::white);
        fillStar(cr, s.x, s.y, s.r, s.c);
    }
    fillSparkle(cr, 160, 172, 10, pal::lemonDeep);
    fillSparkle(cr, 470, 312, 10, pal::lavenderDeep);
    return canvas.png();
}

// ---- Window icon -----------------------------------------------------------

// Drawn on a 64 x 64 grid and scaled to `size` pixels, so every size is sharp.
Bytes windowIcon(int size) {
    Canvas canvas(size, size);
    cairo_t* cr = canvas.cr();
    // Dividing by 64.0 keeps the fraction: 48 / 64 in integers would be 0 and the icon would
    // collapse, while here it is 0.75. Line widths follow, so a width of 2.5 becomes 1.25 pixels
    // at size 32.
    cairo_scale(cr, size / 64.0, size / 64.0);
    roundedRect(cr, 2, 2, 60, 60, 15);
    cairo_pattern_t* p = cairo_pattern_create_linear(2, 2, 62, 62);
    cairo_pattern_add_color_stop_rgb(p, 0, pal::sakura.r, pal::sakura.g, pal::sakura.b);
    cairo_pattern_add_color_stop_rgb(p, 1, pal::lavender.r, pal::lavender.g, pal::lavender.b);
    cairo_set_source(cr, p);
    // cairo_set_source() has taken its own reference, so this gives up just the one held here and
    // the gradient stays alive for the fill below.
    cairo_pattern_destroy(p);
    cairo_fill_preserve(cr);
    setColour(cr, pal::lavenderDeep);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    // The katakana "ミ" drawn as three slanting strokes: a font's nearly
    // level strokes would read as "三" at this size.
    const double strokes[][4] = {{21, 13, 40, 22}, {21, 27, 38, 35}, {17, 41, 46, 54}};
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // All three strokes are drawn wide and dark first, then all again narrower in white, which
    // leaves a rim of (12 - 6.5) / 2 = 2.75 units. Finishing one stroke at a time could let the
    // next dark rim run over white already drawn.
    for (int pass = 0; pass < 2; ++pass) {
        setColour(cr, pass == 0 ? pal::sakuraDeep : pal::white);
        cairo_set_line_width(cr, pass == 0 ? 12 : 6.5);
        for (const auto& st : strokes) {
            cairo_move_to(cr, st[0], st[1]);
            cairo_line_to(cr, st[2], st[3]);
        }
        cairo_stroke(cr);
    }
    fillSparkle(cr, 50, 14, 7, pal::lemon);
    return canvas.png();
}

// ---- Descriptions ----------------------------------------------------------

enum Key { kNone, kUp, kDown, kLeft, kRight };

// One cap shows one of three things. drawKeyCap() tests for the mouse first, then the arrow, and
// falls back to the label, so set just one of them; the three helpers below do that.
struct KeyCap {
    std::string label;  // text on the cap, or "" for an arrow / the mouse
    Key arrow = kNone;
    bool mouse = false;
};

// The keys are drawn from left to right and the text follows the last of them, so several keys can
// share one explanation.
struct ControlRow {
    std::vector<KeyCap> keys;
    std::string what;
};

// The plain pointers refer to string literals, which live as long as the program, so copies of
// this struct stay valid. Text built at run time would need an owner that outlives it.
struct GameText {
    const char* title;
    const char* reading;
    const char* howTo;
    std::vector<ControlRow> controls;
    const char* tip;
};

// The text goes straight into a std::string, so it must not be null.
KeyCap cap(const char* s) { return KeyCap{s, kNone, false}; }
KeyCap arrow(Key k) { return KeyCap{"", k, false}; }
KeyCap mouseButton() { return KeyCap{"", kNone, true}; }

// The position in this list is the game's number, the same one that picks its colours and emblem,
// so the order must match theirs. makeTitleArt() needs an entry for each of kGameCount games. The
// long instructions hold no line breaks, since description() wraps them to the panel; the tip is
// drawn without a wrap width and has to fit on one line.
std::vector<GameText> gameTexts() {
    return {
        {"神経衰弱", "しんけいすいじゃく",
         "ふせてある66まいのカードを2まいずつめくろう。おなじ数字ならペアになって、とりのぞけるよ。ぜんぶとるまでのタイムがきろくになる！",
         {{{mouseButton()}, "左ボタンで カードをめくる"}, {{cap("Space")}, "タイトルへもどる"}},
         "ベストタイムは 自動でセーブされるよ"},
        {"わかれみち", "ブロック しわけゲーム",
         "流れてくるブロックを、おなじ色の土管へとどけよう。分かれ道のスイッチで行き先がかわるよ。ちがう土管に入ったらおしまい！",
         {{{cap("Z"), cap("X")}, "上の分かれ道を 右／左へ"},
          {{cap("C"), cap("V")}, "下の分かれ道を 右／左へ"},
          {{cap("Space")}, "タイトルへもどる"}},
         "300こ ぜんぶ とどけたら 大成功！"},
        {"3Dめいろ", "りったい めいろ",
         "かべにかこまれた めいろの中を歩いて、出口をさがそう。めいろは3つの中から えらばれるよ。",
         {{{arrow(kUp)}, "前へすすむ"},
          {{arrow(kDown)}, "うしろへさがる"},
          {{arrow(kLeft), arrow(kRight)}, "左／右を向く"},
          {{cap("Space")}, "タイトルへもどる"}},
         "ゆかの ピンクの点が 通れる道のしるし"},
        {"電車うんてん", "でんしゃ うんてん",
         "レバーで電車の速さをかえて、駅の停止位置に ぴったり止めよう。ぴったりなほど高得点！駅の近くでの加速や 行きすぎは減点。スコアが0より下になるとおしまい。",
         {{{arrow(kUp), arrow(kRight)}, "加速（力行）"},
          {{arrow(kDown), arrow(kLeft)}, "ブレーキ"},
          {{cap("Space")}, "うんてんをおえる"}},
         "ぴったり 0cmで止まると 2000点！"},
        {"メダルおとし", "メダル プッシャー",
         "メダルを打ち出して、プッシャーに押されて落ちたメダルをゲットしよう。ポケットに入るとスロットが回るよ！台のようすは そのままセーブ。",
         {{{arrow(kUp), arrow(kDown), arrow(kLeft), arrow(kRight)}, "発射位置を動かす"},
          {{cap("Z"), cap("X")}, "メダルを発射"},
          {{cap("Space")}, "セーブしてもどる"}},
         "メダルがなくなっても つぎは1000まいから"},
    };
}

// Builds an arrow pointing up and turns it into the wanted direction; with y running downwards a
// positive angle turns clockwise, so kRight is a quarter turn. It just adds the path, and the
// caller sets the colour and fills it. The restore undoes the rotation but keeps the path, whose
// points were transformed as they were added. kNone would come out as a left arrow, so callers
// test for it first.
void arrowPath(cairo_t* cr, Key k, double cx, double cy, double s) {
    const double angle = k == kUp ? 0 : k == kRight ? M_PI / 2 : k == kDown ? M_PI : -M_PI / 2;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 0, -s);
    cairo_line_to(cr, s * 0.85, -s * 0.05);
    cairo_line_to(cr, s * 0.3, -s * 0.05);
    cairo_line_to(cr, s * 0.3, s);
    cairo_line_to(cr, -s * 0.3, s);
    cairo_line_to(cr, -s * 0.3, -s * 0.05);
    cairo_line_to(cr, -s * 0.85, -s * 0.05);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Draws one key cap with its top-left at (x, y); returns its width.
double drawKeyCap(cairo_t* cr, const KeyCap& key, double x, double y, Rgb accent) {
    const double h = 28;
    TextStyle ts;
    ts.px = 14;
    ts.weight = 800;
    ts.colour = pal::ink;
    ts.align = Align::Centre;
    double w = h;
    // A label gets 9 pixels of room on each side, but the cap is at least as wide as it is high: a
    // text 8 wide gives 28, one 40 wide gives 58.
    if (!key.label.empty()) w = std::max(h, measureText(cr, key.label, ts).width + 18);
    // The mouse body is 22 wide and starts at x + 2, so this leaves 2 pixels free on both sides.
    if (key.mouse) w = 26;
    if (key.mouse) {
        // A mouse with its left button lit.
        roundedRect(cr, x + 2, y - 2, 22, 32, 11);
        setColour(cr, pal::white);
        cairo_fill_preserve(cr);
        setColour(cr, pal::inkSoft);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_save(cr);
        roundedRect(cr, x + 2, y - 2, 22, 32, 11);
        // Limits the coloured rectangle to the mouse's outline, so the lit button follows the
        // rounded corner. The restore below lifts the clip again; without it, everything drawn
        // later would be cut to this small shape.
        cairo_clip(cr);
        cairo_rectangle(cr, x + 2, y - 2, 11, 13);
        setColour(cr, accent);
        cairo_fill(cr);
        cairo_restore(cr);
        // The lines between the buttons come after the colour, which would otherwise cover half of
        // their width.
        setColour(cr, pal::inkSoft);
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, x + 13, y - 2);
        cairo_line_to(cr, x + 13, y + 11);
        cairo_move_to(cr, x + 2, y + 11);
        cairo_line_to(cr, x + 24, y + 11);
        cairo_stroke(cr);
        return w;
    }
    // The same shape 3 pixels lower shows under the white cap as the key's side and gives it
    // depth.
    fillRounded(cr, x, y + 3, w, h, 7, mix(pal::inkSoft, pal::white, 0.35));
    fillRounded(cr, x, y, w, h, 7, pal::white);
    // Moved in by half the line width of 1.5, so the border stays within the cap's edge.
    strokeRounded(cr, x + 0.75, y + 0.75, w - 1.5, h - 1.5, 6.5, mix(pal::inkSoft, pal::white, 0.2), 1.5);
    if (key.arrow != kNone) {
        arrowPath(cr, key.arrow, x + w / 2, y + h / 2, 7.5);
        setColour(cr, pal::ink);
        cairo_fill(cr);
    } else {
        drawTextMiddle(cr, key.label, x + w / 2, y + h / 2, ts);
    }
    return w;
}

// Lays the page out from top to bottom: the height of the instructions decides where the controls
// start, and the number of control rows decides where the tip goes. For example, a text 100 high
// gives a first panel of 144, a second panel at 98 + 144 + 22 = 264, three rows ending at 408, and
// the tip at 438.
Bytes description(int game, const GameText& text) {
    Canvas canvas(320, 480);
    cairo_t* cr = canvas.cr();
    const Rgb c = gameColour(game), deep = gameDeepColour(game);
    const Rgb tint = mix(c, pal::white, 0.82);

    // Heading: the game's emblem, its name and its reading.
    drawGameIcon(cr, game, 38, 48, 30);
    char number[8];
    std::snprintf(number, sizeof number, "%d", game + 1);
    fillCircle(cr, 62, 22, 12, deep);
    fillCircle(cr, 62, 22, 10, pal::white);
    TextStyle ns;
    ns.px = 15;
    ns.weight = 900;
    ns.colour = deep;
    ns.align = Align::Centre;
    drawTextMiddle(cr, number, 62, 22, ns);

    TextStyle ts;
    ts.px = 32;
    ts.weight = 900;
    ts.colour = deep;
    ts.outline = 3;
    ts.outlineColour = pal::white;
    ts.shadowDy = 3;
    ts.shadowAlpha = 0.15;
    const double titleWidth = measureText(cr, text.title, ts).width;
    // Shrinks a title that is too wide in proportion to its excess: one measuring 295 is set at 32
    // * 236 / 295 = 25.6 pixels. Starting at x = 78, a width of 236 ends at 314, just inside the
    // 320 wide canvas.
    if (titleWidth > 236) ts.px = 32 * 236 / titleWidth;
    drawTextMiddle(cr, text.title, 78, 42, ts);
    TextStyle rs;
    rs.px = 14;
    rs.weight = 700;
    rs.colour = pal::inkSoft;
    rs.letterSpacing = 1;
    drawTextMiddle(cr, text.reading, 80, 72, rs);

    // Draws a pill centred on the given y, which is the panel's top edge, so that it straddles the
    // border. It must be called after the panel is painted, or the panel would cover its lower
    // half. The extra 28 is split into 14 on each side of the text, hence the text's x of 32.
    auto panelHeading = [&](const char* label, double y) {
        TextStyle hs;
        hs.px = 15;
        hs.weight = 900;
        hs.colour = pal::white;
        hs.letterSpacing = 1;
        const double w = measureText(cr, label, hs).width + 28;
        fillRounded(cr, 18, y - 13, w, 26, 13, deep);
        drawTextMiddle(cr, label, 32, y, hs);
    };

    // How to play.
    TextStyle bs;
    bs.px = 15.5;
    bs.weight = 500;
    bs.colour = pal::ink;
    bs.wrapWidth = 276;
    bs.lineSpacing = 1.3;
    // Measured before anything is drawn, because the panel has to lie under the text and its
    // height depends on how the text wraps. Measuring and drawing must use the same style or the
    // two would disagree. The 44 added below is 24 above the text and 20 beneath it.
    const TextSize body = measureText(cr, text.howTo, bs);
    const double p1 = 98, p1h = body.height + 44;
    fillRounded(cr, 6, p1, 308, p1h, 16, tint);
    strokeRounded(cr, 7, p1 + 1, 306, p1h - 2, 15, c, 2);
    panelHeading("あそびかた", p1);
    drawText(cr, text.howTo, 22, p1 + 24, bs);

    // Controls.
    const double p2 = p1 + p1h + 22, rowH = 38;
    // The extra 30 covers the gap of 24 above the first row and some room at the foot: with two
    // rows the panel is 106 high and the last cap ends 16 above its lower edge.
    const double p2h = 30 + rowH * static_cast<double>(text.controls.size());
    fillRounded(cr, 6, p2, 308, p2h, 16, tint);
    strokeRounded(cr, 7, p2 + 1, 306, p2h - 2, 15, c, 2);
    panelHeading("そうさ", p2);
    TextStyle ws;
    ws.px = 15;
    ws.weight = 700;
    ws.colour = pal::ink;
    double y = p2 + 24;
    for (const ControlRow& row : text.controls) {
        double x = 20;
        // drawKeyCap() returns the width it used, so caps of different widths line up with 5
        // between them. Two caps of 28 take x from 20 to 86, and the text starts at 93.
        for (const KeyCap& k : row.keys) x += drawKeyCap(cr, k, x, y, deep) + 5;
        drawTextMiddle(cr, row.what, x + 7, y + 14, ws);
        y += rowH;
    }

    // A one-line tip at the foot.
    TextStyle tipStyle;
    tipStyle.px = 14;
    tipStyle.weight = 700;
    tipStyle.colour = deep;
    // Normally 30 below the controls, but no lower than 458, so that long instructions cannot push
    // the tip off the canvas, which is 480 high.
    const double tipY = std::min(458.0, p2 + p2h + 30);
    fillSparkle(cr, 20, tipY, 9, pal::lemonDeep);
    drawTextMiddle(cr, text.tip, 34, tipY, tipStyle);
    return canvas.png();
}

} // namespace

// Draws the icon anew for each size instead of resizing one picture. The folder is named after the
// size, so 32 goes to 32x32.
void makeIcons(Output& out) {
    for (int size : kIconSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        out.write(folder + "\\apps\\miruteka.png", windowIcon(size));
    }
}

void makeTitleArt(Output& out) {
    out.write("image\\title\\han.png", banner());
    for (int g = 0; g < kGameCount; ++g) {
        char name[64];
        // Files count from 01 while games count from 0, so game 0 becomes screen_01. The
        // descriptions below use the same numbering, which keeps a game's two pictures paired.
        std::snprintf(name, sizeof name, "image\\title\\screen_%02d.jpg", g + 1);
        out.write(name, gameScreen(g));
    }
    const std::vector<GameText> texts = gameTexts();
    for (int g = 0; g < kGameCount; ++g) {
        char name[64];
        std::snprintf(name, sizeof name, "image\\title\\setumei_%02d.png", g + 1);
        // at() checks the index, so if kGameCount grows without a new entry in gameTexts(), this
        // throws instead of reading past the end.
        out.write(name, description(g, texts.at(static_cast<std::size_t>(g))));
    }
    out.write("image\\title\\cr.png", resultBanner());
    out.write("icon.png", windowIcon(64));
}

} // namespace assetgen
