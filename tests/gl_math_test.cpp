// The kit's 3D conventions on numbers: camera, depth, view culling and model
// placement, as the renderer computes them.
#include "gl_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace km = kit::math;

// The expected pixels follow from a 640 by 480 screen centred on (320, 240), where y grows
// downwards while the world's y grows upwards.
TEST(KitMath, CameraLooksWhereItsAnglesSay) {
    // At depth d one world unit covers one pixel, so {1, 0, d} must land on x 321 and {0, 1, d} on
    // y 239.
    const float d = km::kEyeDistance;
    const float pi = 3.14159265f;
    struct Case {
        const char* what;
        km::Camera camera;
        km::Vec3 point;
        float x, y;
    };
    auto cam = [](float x, float y, float z, float v, float h, float t) {
        km::Camera c;
        c.position = {x, y, z};
        c.vertical = v;
        c.horizontal = h;
        c.twist = t;
        return c;
    };
    // The moved eye at (100, 50, -d) sees (101, 50, 0) as (1, 0, d), so x is 321 again. With V at
    // 30 degrees the point is 1000 times the looking direction (0, -sin 30, cos 30) and has to
    // fall on the centre.
    const Case cases[] = {
        {"straight ahead", cam(0, 0, 0, 0, 0, 0), {0, 0, 1000}, 320, 240},
        {"+x lies right", cam(0, 0, 0, 0, 0, 0), {1, 0, d}, 321, 240},
        {"+y lies up", cam(0, 0, 0, 0, 0, 0), {0, 1, d}, 320, 239},
        {"moved eye", cam(100, 50, -d, 0, 0, 0), {101, 50, 0}, 321, 240},
        {"H 90 looks along +x", cam(0, 0, 0, 0, pi / 2, 0), {1000, 0, 0}, 320, 240},
        {"H 90: -z lies right", cam(0, 0, 0, 0, pi / 2, 0), {d, 0, -1}, 321, 240},
        {"positive V looks down", cam(0, 0, 0, pi / 6, 0, 0), {0, -500, 866.0254f}, 320, 240},
        {"twist 90: +y lies right", cam(0, 0, 0, 0, 0, pi / 2), {0, 1, d}, 321, 240},
    };
    for (const Case& c : cases) {
        // Products apply from right to left: the view matrix first brings the point into the
        // camera's space, then the projection acts on it.
        const km::Mat4 vp = km::projectionMatrix() * km::viewMatrix(c.camera);
        float x = 0, y = 0, depth = 0;
        ASSERT_TRUE(km::projectToScreen(vp, c.point, x, y, depth)) << c.what;
        EXPECT_NEAR(x, c.x, 1e-3f) << c.what;
        EXPECT_NEAR(y, c.y, 1e-3f) << c.what;
    }
    // V 30 and H 90 degrees together: cos 30 = 0.866 goes along +x, y is -sin 30 = -0.5, and
    // nothing is left for z.
    const km::Vec3 down = km::viewDirection(cam(0, 0, 0, pi / 6, pi / 2, 0));
    EXPECT_NEAR(down.x, 0.8660254f, 1e-6f);
    EXPECT_NEAR(down.y, -0.5f, 1e-6f);
    EXPECT_NEAR(down.z, 0.0f, 1e-6f);
}

TEST(KitMath, DepthRunsFromTheNearToTheFarPlane) {
    const km::Mat4 vp = km::projectionMatrix() * km::viewMatrix(km::Camera{});
    float x, y, depth;
    ASSERT_TRUE(km::projectToScreen(vp, {0, 0, km::kNearPlane}, x, y, depth));
    EXPECT_NEAR(depth, 0.0f, 1e-5f);
    ASSERT_TRUE(km::projectToScreen(vp, {0, 0, km::kFarPlane}, x, y, depth));
    EXPECT_NEAR(depth, 1.0f, 1e-5f);
    // Floats near 20415 lie about 0.002 apart, so the far plane needs a wider tolerance than the
    // near one.
    EXPECT_NEAR(km::kNearPlane, 41.569f, 1e-3f);
    EXPECT_NEAR(km::kFarPlane, 20415.69f, 1e-2f);
    EXPECT_FALSE(km::projectToScreen(vp, {0, 0, -10}, x, y, depth));  // behind the eye
}

TEST(KitMath, OnlySpheresWhollyOutsideTheViewAreOutside) {
    // The eye at the origin looking along +z: at depth z the view reaches
    // z * 320 / d sideways and z * 240 / d up and down.
    const km::Mat4 vp = km::projectionMatrix() * km::viewMatrix(km::Camera{});
    const float d = km::kEyeDistance;
    struct Case {
        const char* what;
        km::Vec3 centre;
        float radius;
        bool outside;
    };
    // The side planes slant, so a sphere is nearer to them than its sideways offset tells: 5 off
    // the edge surely touches with radius 10, and 50 leaves room to spare. The sphere around the
    // eye has its centre behind it but reaches z = 100, past the near plane at about 41.6, so it
    // must be kept.
    const Case cases[] = {
        {"straight ahead", {0, 0, 1000}, 10, false},
        {"left of the view", {-1000 * 320 / d - 50, 0, 1000}, 10, true},
        {"across the left edge", {-1000 * 320 / d - 5, 0, 1000}, 10, false},
        {"right of the view", {1000 * 320 / d + 50, 0, 1000}, 10, true},
        {"above the view", {0, 1000 * 240 / d + 50, 1000}, 10, true},
        {"across the bottom edge", {0, -1000 * 240 / d - 5, 1000}, 10, false},
        {"behind the eye", {0, 0, -100}, 10, true},
        {"around the eye", {0, 0, -100}, 200, false},
        {"before the near plane", {0, 0, km::kNearPlane - 20}, 10, true},
        {"across the near plane", {0, 0, km::kNearPlane - 5}, 10, false},
        {"beyond the far plane", {0, 0, km::kFarPlane + 50}, 10, true},
        {"across the far plane", {0, 0, km::kFarPlane + 5}, 10, false},
        {"no size, just inside", {0, 0, 500}, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(km::sphereOutsideView(vp, c.centre, c.radius), c.outside) << c.what;
}

TEST(KitMath, ModelsAreScaledThenTurnedAboutXYZThenMoved) {
    const float h = 3.14159265f / 2;
    struct Case {
        const char* what;
        km::Vec3 position, scale, rotation, point, expected;
    };
    // Two-turn cases pin the order: +y turned about x becomes +z, then about y becomes +x; the
    // other way round it would end at +z. In the last case (1, 0, 0) is scaled to (2, 0, 0),
    // turned to (0, 0, -2) and moved to (10, 0, -2).
    const Case cases[] = {
        {"y by 90: +z to +x", {0, 0, 0}, {1, 1, 1}, {0, h, 0}, {0, 0, 1}, {1, 0, 0}},
        {"x by 90: +y to +z", {0, 0, 0}, {1, 1, 1}, {h, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"z by 90: +x to +y", {0, 0, 0}, {1, 1, 1}, {0, 0, h}, {1, 0, 0}, {0, 1, 0}},
        {"x before y", {0, 0, 0}, {1, 1, 1}, {h, h, 0}, {0, 1, 0}, {1, 0, 0}},
        {"y before z", {0, 0, 0}, {1, 1, 1}, {0, h, h}, {0, 0, 1}, {0, 1, 0}},
        {"scale, turn, move", {10, 0, 0}, {2, 1, 1}, {0, h, 0}, {1, 0, 0}, {10, 0, -2}},
    };
    for (const Case& c : cases) {
        const km::Vec4 p = km::modelMatrix(c.position, c.scale, c.rotation) * km::Vec4{c.point.x, c.point.y, c.point.z, 1};
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(p.z, c.expected.z, 1e-5f) << c.what;
    }
    // A model turned by an angle faces where a camera turned by it looks.
    km::Camera camera;
    camera.horizontal = 0.7f;
    // With w = 0 this is a direction, which a model's position cannot shift.
    const km::Vec4 front = km::modelMatrix({0, 0, 0}, {1, 1, 1}, {0, 0.7f, 0}) * km::Vec4{0, 0, 1, 0};
    const km::Vec3 look = km::viewDirection(camera);
    EXPECT_NEAR(front.x, look.x, 1e-6f);
    EXPECT_NEAR(front.z, look.z, 1e-6f);

    float n[9];
    // Scale (2, 1, 0) without a turn leaves the reciprocals 1/2 and 1 on the diagonal, and 0 for
    // the flat axis instead of a division by zero.
    km::normalMatrix({2, 1, 0}, {0, 0, 0}, n);
    EXPECT_FLOAT_EQ(n[0], 0.5f);  // normals shrink where the model stretches
    EXPECT_FLOAT_EQ(n[4], 1.0f);
    EXPECT_FLOAT_EQ(n[8], 0.0f);  // a flattened axis gives no normal part
}

} // namespace
