// The renderer's shader programs as text, and the vertex attributes they
// read. Each attribute's location is named here once: the shader text is
// built from these names, and the vertex set-up (gl_objects.h) points the
// same locations at the data. The measuring floor draws its models with the
// same lighting program.
//
// Every text here is a body without a version line: a program's text is a
// version line (kVersion: kDesktopVersion for desktop OpenGL 3.3, kEsVersion
// for WebGL 2), for the lighting program its kind, then the body. The bodies
// are written in the part of GLSL that 3.30 and ES 3.00 share.
#pragma once

#include <string>

namespace kit::shaders {

// The first line of every program on desktop OpenGL 3.3 (GLSL 3.30).
inline constexpr const char* kDesktopVersion = "#version 330 core\n";
// The first lines of every program on WebGL 2 (GLSL ES 3.00): floats as
// precise as the desktop's, in both stages alike (the varyings must agree).
inline constexpr const char* kEsVersion = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#if defined(__EMSCRIPTEN__)
inline constexpr const char* kVersion = kEsVersion;
#else
inline constexpr const char* kVersion = kDesktopVersion;
#endif

// Where a vertex attribute lies in a vertex: its location, its floats and
// the first of them.
struct Attribute {
    unsigned location;
    int floats;
    int offset;
};

// The 2D quads' vertices: position in screen pixels, texture coordinates,
// colour, and whether the texture's alpha counts (1) or not (0).
inline constexpr unsigned kQuadPosition = 0, kQuadUv = 1, kQuadColor = 2, kQuadTextureAlpha = 3;
inline constexpr int kQuadVertexFloats = 9;
inline constexpr Attribute kQuadVertex[] = {
    {kQuadPosition, 2, 0}, {kQuadUv, 2, 2}, {kQuadColor, 4, 4}, {kQuadTextureAlpha, 1, 8}};

// The models' vertices: position, normal, texture coordinates, and the
// material's diffuse (with its alpha), ambient, emissive and specular
// colours (the specular with its power), each already times its strength.
inline constexpr unsigned kModelPosition = 0, kModelNormal = 1, kModelUv = 2, kModelDiffuse = 3, kModelAmbient = 4,
                          kModelEmissive = 5, kModelSpecular = 6;
inline constexpr int kModelVertexFloats = 22;
inline constexpr Attribute kModelVertex[] = {{kModelPosition, 3, 0}, {kModelNormal, 3, 3},  {kModelUv, 2, 6},
                                             {kModelDiffuse, 4, 8},  {kModelAmbient, 3, 12}, {kModelEmissive, 3, 15},
                                             {kModelSpecular, 4, 18}};

// Each copy of a model: its model matrix (16 floats, one location per
// column) and its normal matrix (9 floats, one location per column).
inline constexpr unsigned kCopyModelColumn0 = 7;  // 7 .. 10
inline constexpr unsigned kCopyNormalColumn0 = 11; // 11 .. 13
inline constexpr int kCopyFloats = 25;
// In the browser the copies are read from a float texture instead (see
// modelVertex): each copy kCopyTexels texels of four floats (its 25 floats
// and 3 unused), kCopiesPerRow copies to a row.
inline constexpr int kCopyTexels = 7;
inline constexpr int kCopiesPerRow = 64;

// The share of the ambient colour that the scene's ambient light lights
// (uniform uAmbientLight).
inline constexpr float kAmbientLight = 0.33f;

// The 2D program: textured, coloured quads in screen pixels (uTexture).
std::string quadVertex();
std::string quadFragment();

// The lighting program: lit per vertex, as fixed-function lighting does.
// Its kind goes between the version line and the body: with the specular
// highlight, with the texture, with the test that leaves out wholly
// transparent pixels.
// COPIES_IN_TEXTURE (copiesInTexture) takes each copy's matrices from a
// texture instead of per-instance attributes.
std::string modelKind(bool specular, bool textured, bool discard, bool copiesInTexture = false);
std::string modelVertex();
std::string modelFragment();

// The pass that scales the picture into the window (uPicture, uOrigin, uScale).
std::string sharpVertex();
std::string sharpFragment();

} // namespace kit::shaders
