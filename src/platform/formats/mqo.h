// Metasequoia MQO text models: the parser and the triangle mesh built from
// a parsed model. Pure C++: both backends use it (the real one to draw, the
// headless one to know a model's frames and textures).
//
// A model's frames are its objects in file order, counted from 0.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mqo {

struct Vec2 {
    float u = 0, v = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Material {
    std::string name;
    float color[4] = {1, 1, 1, 1}; // col(r g b a)
    float diffuse = 0.8f;           // dif
    float ambient = 0.6f;           // amb
    float emissive = 0.0f;          // emi
    float specular = 0.0f;          // spc
    float power = 5.0f;             // power
    // Optional per-channel colours (amb_col, emi_col, spc_col); when absent
    // the channel is the material colour (ambient, emissive) or white
    // (specular) times its factor.
    std::optional<Vec3> ambientColor, emissiveColor, specularColor;
    std::string texture; // tex("…"), as written in the file; empty when none
};

// One polygon: `count` corners starting at `firstCorner` in the object's
// corner arrays. material -1: no material.
struct Face {
    int material = -1;
    int firstCorner = 0;
    int count = 0;
};

struct Object {
    std::string name;
    bool visible = true;       // visible 0 hides the object from whole-model draws
    bool smooth = true;        // shading 1 (smooth within the facet angle) or 0 (flat)
    float facetDegrees = 59.5f;
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    std::vector<int> cornerVertex; // vertex index of each corner
    std::vector<Vec2> cornerUv;    // texture coordinate of each corner
};

struct Model {
    std::vector<Material> materials;
    std::vector<Object> objects;

    std::size_t frameCount() const { return objects.size(); }
    // Texture name of each material in material order ("" when it has none).
    std::vector<std::string> textureNames() const;
};

// Parses a Metasequoia text document ("Format Text Ver 1.x"). Any fault
// (wrong header, truncation, a count that does not match its list, an index
// out of range, an unreadable number) gives no model. Nothing is sized from a
// count in the file: every list grows only by the entries actually read.
std::optional<Model> parseModel(std::span<const unsigned char> bytes);
inline std::optional<Model> parseModel(const std::vector<unsigned char>& bytes) {
    return parseModel(std::span<const unsigned char>(bytes.data(), bytes.size()));
}

// The asset path of a texture that a model names: the name taken inside the
// model's own folder ("dat\\p_dai.mqo" and "wood.png" give "dat\\wood.png").
// Empty for an empty name and for one that would leave that folder (an
// absolute name, a drive, a ".." step).
std::string texturePath(const std::string& modelPath, std::string textureName);

// ---- Triangles for drawing ---------------------------------------------------

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
    int material = -1;
};

// Triangles of a model, three vertices each, object after object and within
// an object face after face (a polygon of n corners becomes the fan
// (0, i, i + 1)). Faces of fewer than three corners are lines or points and
// give no triangles.
struct Mesh {
    std::vector<MeshVertex> vertices;
    struct Range {
        std::size_t first = 0, count = 0; // in vertices
    };
    std::vector<Range> objects; // one per object, in file order
};

// Normals follow the left-handed world: a face whose corners run clockwise
// as seen from its front gets a normal towards the viewer, that is
// n = (v1 - v0) x (v2 - v0). Flat objects use the face normal; smooth ones
// average the normals of the faces around a vertex whose angle to this face
// stays within the object's facet angle.
Mesh buildMesh(const Model& model);

} // namespace mqo
