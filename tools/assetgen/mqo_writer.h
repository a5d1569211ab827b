// A small writer of Metasequoia text models ("Metasequoia Document",
// "Format Text Ver 1.0"): materials, then objects with vertex and face lists.
//
// Winding: the game's world is left-handed with y up; a face is seen from the
// side towards which (v1 - v0) x (v2 - v0) points, i.e. its corners run
// clockwise as seen from its front. addFace takes the side a face must be
// seen from and orders the corners to match.
#pragma once

#include "draw.h"

#include <string>
#include <vector>

namespace assetgen {

struct MqoMaterial {
    std::string name;
    Rgb colour{1, 1, 1};
    double alpha = 1.0;
    double diffuse = 0.8, ambient = 0.6, emissive = 0.0, specular = 0.0, power = 5.0;
    std::string texture;  // file name relative to the model's folder; empty for none
};

struct MqoCorner {
    double x, y, z;
    double u, v;  // texture coordinates, v = 0 at the top of the picture
};

struct Vec3d {
    double x, y, z;
};

class MqoObject {
public:
    explicit MqoObject(std::string name) : name_(std::move(name)) {}

    // A polygon of 3 or 4 corners in material `material`, turned to face `front`.
    void addFace(std::vector<MqoCorner> corners, int material, Vec3d front);

    const std::string& name() const { return name_; }
    std::size_t vertexCount() const { return vertices_.size(); }
    std::size_t faceCount() const { return faces_.size(); }
    std::string text() const;

private:
    struct Face {
        std::vector<int> vertex;
        std::vector<double> uv;
        int material;
    };
    int vertexIndex(double x, double y, double z);

    std::string name_;
    std::vector<Vec3d> vertices_;
    std::vector<Face> faces_;
};

std::string mqoDocument(const std::vector<MqoMaterial>& materials, const std::vector<MqoObject>& objects);

} // namespace assetgen
