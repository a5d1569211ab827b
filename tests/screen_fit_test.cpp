// How the 640 x 480 picture fits a window, and window points map back to it.
#include "screen_fit.h"

#include <gtest/gtest.h>


namespace {

TEST(Letterbox, FitsTheFourToThreePictureAndMapsPointsBack) {
    struct Case {
        int width, height;
        kit::Rect fit;
        int factor; // integer prescale
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}, 1},
        {1280, 960, {0, 0, 1280, 960}, 2},
        {1920, 1080, {240, 0, 1440, 1080}, 3},  // bars left and right
        {800, 1000, {0, 200, 800, 600}, 2},     // bars above and below
        {641, 481, {0, 0, 641, 481}, 2},
        {320, 240, {0, 0, 320, 240}, 1},
    };
    for (const Case& c : cases) {
        kit::Rect r = kit::letterbox(c.width, c.height);
        EXPECT_EQ(r.x, c.fit.x) << c.width << "x" << c.height;
        EXPECT_EQ(r.y, c.fit.y) << c.width << "x" << c.height;
        EXPECT_EQ(r.w, c.fit.w) << c.width << "x" << c.height;
        EXPECT_EQ(r.h, c.fit.h) << c.width << "x" << c.height;
        EXPECT_EQ(kit::prescaleFactor(r, 8), c.factor) << c.width << "x" << c.height;
    }
    EXPECT_EQ(kit::prescaleFactor(kit::letterbox(6400, 4800), 4), 4);

    struct Point {
        int wx, wy, windowW, windowH, sx, sy;
    };
    const Point points[] = {
        {0, 0, 640, 480, 0, 0},
        {639, 479, 640, 480, 639, 479},
        {1919, 1079, 1920, 1080, 639, 479},
        {240, 0, 1920, 1080, 0, 0},         // left edge of the picture
        {960, 540, 1920, 1080, 320, 240},   // middle
        {100, 500, 1920, 1080, 0, 222},     // on the left bar: clamped
        {1900, 500, 1920, 1080, 639, 222},  // on the right bar
        {400, 150, 800, 1000, 320, 0},      // on the top bar
        {3, 3, 1280, 960, 1, 1},
    };
    for (const Point& p : points) {
        int sx = -1, sy = -1;
        kit::windowToScreen(p.wx, p.wy, p.windowW, p.windowH, sx, sy);
        EXPECT_EQ(sx, p.sx) << p.wx << "," << p.wy << " in " << p.windowW << "x" << p.windowH;
        EXPECT_EQ(sy, p.sy) << p.wx << "," << p.wy << " in " << p.windowW << "x" << p.windowH;
    }
}

} // namespace
