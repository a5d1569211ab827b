// What the medal pass's searches and push kernels share: the reach and the
// step of a push, the three push rules, and the direction of a push as the
// maths library gives it.
#pragma once

#include <cmath>

namespace medal {

constexpr double kReachSquared = 900;   // 30 squared
constexpr double kPushStep = 3;
constexpr double kRuleL12Back = 600;

inline float sum(float a, double b) { return static_cast<float>(static_cast<double>(a) + b); }

enum class PushRule { Dropping, Layers12, Layer3 };

// The direction from one medal to another as a push uses it: the cosine and
// sine of atan2(dz, dx) in single precision, and the three comparisons that
// the rules make with the double-precision cosine.
struct Direction {
    float cosine, sine;
    bool cosineAtLeastOne, cosineNonNegative, cosineAtLeastThird;
};

// Through the maths library's atan2, cos and sin, as the rules are written.
inline Direction libraryDirection(double dx, double dz) {
    const double theta = std::atan2(dz, dx);
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    return {static_cast<float>(cosine), static_cast<float>(sine), cosine >= 1, cosine >= 0, 3 * cosine >= 1};
}

// Where dx or dz is zero, atan2 answers exactly +-0, +-pi/2 or +-pi by the
// signs alone, so the library's direction there is asked once per sign.
inline Direction exactDirection(float dx, float dz) {
    static const Direction zeroZ[2][2] = {
        {libraryDirection(1, 0), libraryDirection(-1, 0)},  // +0: dx from +0 up, dx from -0 down
        {libraryDirection(1, -0.0), libraryDirection(-1, -0.0)}};
    static const Direction zeroX[2] = {libraryDirection(0, 1), libraryDirection(0, -1)};
    if (dz == 0) return zeroZ[std::signbit(dz)][std::signbit(dx)];
    if (dx == 0) return zeroX[std::signbit(dz)];
    return libraryDirection(dx, dz);
}

} // namespace medal
