/*
 * Turns placements and camera angles into column-major matrices and tests world points and spheres
 * against the result. A model's matrix and its normal matrix start from the same rotation, so
 * shape and lighting turn together. The camera's matrix goes on the right of the projection, and
 * projectToScreen and sphereOutsideView expect that product. No state is kept between calls, and
 * the builders rely on a default Mat4 being the identity, writing just the entries that differ.
 */
#include "gl_math.h"

#include <cmath>
#include <initializer_list>

namespace kit::math {

// An entry is a row of a times a column of b, so the product applies b first: translation *
// scaling scales, then moves.
Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

Vec4 operator*(const Mat4& a, Vec4 v) {
    float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = a.at(row, 0) * in[0] + a.at(row, 1) * in[1] + a.at(row, 2) * in[2] + a.at(row, 3) * in[3];
    return {out[0], out[1], out[2], out[3]};
}

Mat4 translation(float x, float y, float z) {
    Mat4 r;
    r.at(0, 3) = x;
    r.at(1, 3) = y;
    r.at(2, 3) = z;
    return r;
}

Mat4 scaling(float x, float y, float z) {
    Mat4 r;
    r.at(0, 0) = x;
    r.at(1, 1) = y;
    r.at(2, 2) = z;
    return r;
}

Mat4 rotationX(float a) {
    Mat4 r;
    float c = std::cos(a), s = std::sin(a);
    r.at(1, 1) = c;
    r.at(1, 2) = -s;
    r.at(2, 1) = s;
    r.at(2, 2) = c;
    return r;
}

Mat4 rotationY(float a) {
    Mat4 r;
    float c = std::cos(a), s = std::sin(a);
    r.at(0, 0) = c;
    r.at(0, 2) = s;
    r.at(2, 0) = -s;
    r.at(2, 2) = c;
    return r;
}

Mat4 rotationZ(float a) {
    Mat4 r;
    float c = std::cos(a), s = std::sin(a);
    r.at(0, 0) = c;
    r.at(0, 1) = -s;
    r.at(1, 0) = s;
    r.at(1, 1) = c;
    return r;
}

namespace {

// The rightmost factor acts first, hence the reversed order: x, then y, then z.
Mat4 rotationXYZ(Vec3 rotation) {
    return rotationZ(rotation.z) * rotationY(rotation.y) * rotationX(rotation.x);
}

} // namespace

Mat4 modelMatrix(Vec3 position, Vec3 scale, Vec3 rotation) {
    Mat4 r = rotationXYZ(rotation);
    // r * scaling(scale), then the translation in the last column.
    const float s[3] = {scale.x, scale.y, scale.z};
    // Scaling from the right multiplies whole columns: a scale.x of 2 doubles column 0. This must
    // precede the translation, which is not scaled.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r.at(row, c) *= s[c];
    r.at(0, 3) = position.x;
    r.at(1, 3) = position.y;
    r.at(2, 3) = position.z;
    return r;
}

void normalMatrix(Vec3 scale, Vec3 rotation, float out[9]) {
    Mat4 r = rotationXYZ(rotation);
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int c = 0; c < 3; ++c) {
        // A scale of 2 halves the normal's part on that axis, so the results are not of unit
        // length; the zero case avoids an infinite factor.
        float inv = s[c] != 0 ? 1.0f / s[c] : 0.0f;
        for (int row = 0; row < 3; ++row) out[c * 3 + row] = r.at(row, c) * inv;
    }
}

// This is the z column of Ry(H) Rx(V); twist turns about that same axis and so does not appear.
Vec3 viewDirection(const Camera& camera) {
    float cv = std::cos(camera.vertical), sv = std::sin(camera.vertical);
    return {cv * std::sin(camera.horizontal), -sv, cv * std::cos(camera.horizontal)};
}

Mat4 viewMatrix(const Camera& camera) {
    // The camera's own axes in the world: R = Ry(H) Rx(V) Rz(twist); the view
    // matrix is its inverse (the transpose) after moving the eye to the origin.
    Mat4 r = rotationY(camera.horizontal) * rotationX(camera.vertical) * rotationZ(camera.twist);
    Mat4 v;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) v.at(row, c) = r.at(c, row);
    const Vec3 p = camera.position;
    // The last column is minus the rotated eye position, read from the rows filled just above. An
    // unturned camera at (320, 240, -d) gets (-320, -240, d).
    for (int row = 0; row < 3; ++row)
        v.at(row, 3) = -(v.at(row, 0) * p.x + v.at(row, 1) * p.y + v.at(row, 2) * p.z);
    return v;
}

Mat4 projectionMatrix() {
    // f is about 1.732, so a point 240 above the view axis at distance 415.69 gets y / w = 1, the
    // top edge.
    const float f = 1.0f / std::tan(kFieldOfViewY / 2);
    const float aspect = kScreenWidth / kScreenHeight;
    const float n = kNearPlane, fa = kFarPlane;
    Mat4 p;
    p.at(0, 0) = f / aspect;
    p.at(1, 1) = f;
    // Left-handed: the eye looks along +z, so w is +z.
    p.at(2, 2) = (fa + n) / (fa - n);
    // With the entry above, z = n gives clip z = -n and z = fa gives +fa, which are -1 and 1 after
    // the division by w.
    p.at(2, 3) = -2 * fa * n / (fa - n);
    p.at(3, 2) = 1;
    // The identity's 1 has to go, or w would be z + 1.
    p.at(3, 3) = 0;
    return p;
}

bool projectToScreen(const Mat4& viewProjection, Vec3 point, float& x, float& y, float& depth) {
    Vec4 c = viewProjection * Vec4{point.x, point.y, point.z, 1};
    // Written as a negation so that a NaN is refused too; x, y and depth then keep their old
    // values.
    if (!(c.w > 0)) return false;
    x = (c.x / c.w + 1) * 0.5f * kScreenWidth;
    y = (1 - c.y / c.w) * 0.5f * kScreenHeight;
    depth = (c.z / c.w + 1) * 0.5f;
    return true;
}

bool sphereOutsideView(const Mat4& vp, Vec3 c, float radius) {
    // Clip space keeps -w <= x, y, z <= w; each plane is row 3 plus or minus
    // row 0, 1 or 2 of the matrix.
    for (int row = 0; row < 3; ++row)
        for (float sign : {1.0f, -1.0f}) {
            // Row 0 with sign +1 gives w + x >= 0, the left plane; sign -1 gives the right one.
            const float a = vp.at(3, 0) + sign * vp.at(row, 0), b = vp.at(3, 1) + sign * vp.at(row, 1);
            const float cz = vp.at(3, 2) + sign * vp.at(row, 2), d = vp.at(3, 3) + sign * vp.at(row, 3);
            const float length = std::sqrt(a * a + b * b + cz * cz);
            if (!(length > 0)) continue;
            // Dividing by the normal's length gives world units, comparable with the radius: at
            // radius 10 a sphere is out beyond -11.01.
            const float distance = (a * c.x + b * c.y + cz * c.z + d) / length;
            // A little slack for rounding: only what is surely outside is out.
            if (distance < -(radius * 1.001f + 1.0f)) return true;
        }
    return false;
}

} // namespace kit::math
