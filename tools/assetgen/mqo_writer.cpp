/*
 * Builds the text of a model from faces given as loose corners. Each object merges equal corner
 * positions into its own vertex list while faces are added, and keeps faces as indices into that
 * list. mqoDocument then writes the materials followed by every object's text, so a face's
 * material number is a position in the list passed there.
 */
#include "mqo_writer.h"

#include <charconv>
#include <stdexcept>

namespace assetgen {

namespace {

// Fixed-point numbers without the locale's say: "-250.0000".
std::string num(double v, int decimals) {
    if (v == 0) v = 0;  // no "-0.0000"
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // The buffer has no terminating zero; the string's length comes from the end pointer.
    if (ec != std::errc()) throw std::runtime_error("number too long for a model file");
    return std::string(buf, end);
}

} // namespace

// Positions must match exactly to be shared. Texture coordinates stay with the face, so a box
// corner where three sides meet is one vertex even if each side maps it differently. Vertices are
// never removed, which keeps earlier indices valid.
int MqoObject::vertexIndex(double x, double y, double z) {
    for (std::size_t i = 0; i < vertices_.size(); ++i)
        if (vertices_[i].x == x && vertices_[i].y == y && vertices_[i].z == z) return static_cast<int>(i);
    vertices_.push_back({x, y, z});
    return static_cast<int>(vertices_.size() - 1);
}

void MqoObject::addFace(std::vector<MqoCorner> corners, int material, Vec3d front) {
    if (corners.size() < 3 || corners.size() > 4) throw std::runtime_error("a model face needs 3 or 4 corners");
    const MqoCorner &a = corners[0], &b = corners[1], &c = corners[2];
    const Vec3d e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
    // The cross product of two edges from the first corner. A wall face with edges (500, 0, 0) and
    // (500, -400, 0) gives (0, 0, -200000), which agrees with a front of (0, 0, -1), so its order
    // stays. Only the first three corners count, so a fourth should lie in their plane.
    const Vec3d n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    if (n.x * front.x + n.y * front.y + n.z * front.z < 0) {
        // Keep the first corner, reverse the others: same polygon, other side.
        std::vector<MqoCorner> turned{corners[0]};
        // Corners a b c d become a d c b, each taking its texture coordinates along.
        for (std::size_t i = corners.size() - 1; i > 0; --i) turned.push_back(corners[i]);
        corners = turned;
    }
    Face face{{}, {}, material};
    for (const MqoCorner& k : corners) {
        face.vertex.push_back(vertexIndex(k.x, k.y, k.z));
        face.uv.push_back(k.u);
        face.uv.push_back(k.v);
    }
    faces_.push_back(std::move(face));
}

std::string MqoObject::text() const {
    std::string s = "Object \"" + name_ + "\" {\n";
    s += "\tvertex " + std::to_string(vertices_.size()) + " {\n";
    for (const Vec3d& v : vertices_) s += "\t\t" + num(v.x, 4) + " " + num(v.y, 4) + " " + num(v.z, 4) + "\n";
    s += "\t}\n";
    s += "\tface " + std::to_string(faces_.size()) + " {\n";
    for (const Face& f : faces_) {
        s += "\t\t" + std::to_string(f.vertex.size()) + " V(";
        for (std::size_t i = 0; i < f.vertex.size(); ++i) s += (i ? " " : "") + std::to_string(f.vertex[i]);
        s += ") M(" + std::to_string(f.material) + ") UV(";
        // Two numbers per corner, in the same order as the indices in V.
        for (std::size_t i = 0; i < f.uv.size(); ++i) s += (i ? " " : "") + num(f.uv[i], 5);
        s += ")\n";
    }
    s += "\t}\n}\n";
    return s;
}

std::string mqoDocument(const std::vector<MqoMaterial>& materials, const std::vector<MqoObject>& objects) {
    std::string s = "Metasequoia Document\nFormat Text Ver 1.0\n\n";
    s += "Material " + std::to_string(materials.size()) + " {\n";
    for (const MqoMaterial& m : materials) {
        s += "\t\"" + m.name + "\" col(" + num(m.colour.r, 3) + " " + num(m.colour.g, 3) + " " + num(m.colour.b, 3) +
             " " + num(m.alpha, 3) + ") dif(" + num(m.diffuse, 3) + ") amb(" + num(m.ambient, 3) + ") emi(" +
             num(m.emissive, 3) + ") spc(" + num(m.specular, 3) + ") power(" + num(m.power, 2) + ")";
        // Materials without a texture leave the tex entry out altogether.
        if (!m.texture.empty()) s += " tex(\"" + m.texture + "\")";
        s += "\n";
    }
    s += "}\n";
    for (const MqoObject& o : objects) s += o.text();
    s += "Eof\n";
    return s;
}

} // namespace assetgen
