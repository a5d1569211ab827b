// The kit's 3D conventions as plain matrix math (no OpenGL here).
//
// The world is left-handed: x right, y up, z into the screen. Matrices are
// column-major and act on column vectors (p' = M p), as OpenGL takes them.
#pragma once

namespace kit::math {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // m[column * 4 + row]
    float at(int row, int column) const { return m[column * 4 + row]; }
    float& at(int row, int column) { return m[column * 4 + row]; }
};

Mat4 operator*(const Mat4& a, const Mat4& b);
Vec4 operator*(const Mat4& a, Vec4 v);

Mat4 translation(float x, float y, float z);
Mat4 scaling(float x, float y, float z);
// Rotations by an angle in radians, in the sense of the left-handed world:
// about x, +y turns towards +z: y' = y cos a - z sin a, z' = y sin a + z cos a;
// about y, +z turns towards +x: x' = x cos a + z sin a, z' = -x sin a + z cos a;
// about z, +x turns towards +y: x' = x cos a - y sin a, y' = x sin a + y cos a.
Mat4 rotationX(float a);
Mat4 rotationY(float a);
Mat4 rotationZ(float a);

// A model's placement: scale, then rotation about x, then y, then z, then
// translation.
Mat4 modelMatrix(Vec3 position, Vec3 scale, Vec3 rotation);
// The matrix that turns the model's normals into the world: the inverse
// transpose of the model matrix's 3 x 3 part (rotation times 1/scale), as
// nine floats column-major. A zero scale flattens the normals on that axis.
void normalMatrix(Vec3 scale, Vec3 rotation, float out[9]);

// The camera by position and vertical V, horizontal H and twist angles: it
// looks along (cos V sin H, -sin V, cos V cos H), so H = 0 looks along +z,
// H = 90 degrees along +x and a positive V looks down. Twist turns the
// picture about the view direction (a positive twist rolls the camera's
// up side towards its left).
struct Camera {
    Vec3 position;
    float vertical = 0, horizontal = 0, twist = 0;
};
Vec3 viewDirection(const Camera& camera);
Mat4 viewMatrix(const Camera& camera);

// The projection of the 640 x 480 screen: vertical field of view 60 degrees,
// near plane 0.1 d and far plane d + 20000 with d = 240 sqrt 3 (at distance d
// one world unit is one pixel), to OpenGL clip space.
constexpr float kScreenWidth = 640, kScreenHeight = 480;
constexpr float kFieldOfViewY = 1.0471976f;
constexpr float kEyeDistance = 240.0f * 1.7320509f;
constexpr float kNearPlane = 0.1f * kEyeDistance;
constexpr float kFarPlane = kEyeDistance + 20000.0f;
Mat4 projectionMatrix();

// Where a world point lands on the screen, in pixels (origin top left, y
// down), with its depth 0..1 between the planes. False when the point lies
// behind the eye.
bool projectToScreen(const Mat4& viewProjection, Vec3 point, float& x, float& y, float& depth);

// True when a sphere lies wholly outside the view of the projection: beyond
// one of its six planes (left, right, bottom, top, near, far) by more than
// its radius. A sphere that only might touch the view is inside.
bool sphereOutsideView(const Mat4& viewProjection, Vec3 centre, float radius);

} // namespace kit::math
