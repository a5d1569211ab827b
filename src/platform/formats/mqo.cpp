/*
 * Reads a Metasequoia text document into a Model and turns a Model into a triangle list with
 * normals. parseModel cuts the text into lines and passes one shared line reader down through the
 * chunk parsers, each of which consumes its chunk up to the closing brace. A failure anywhere
 * rejects the whole document, so a partly filled Model never gets out. Indices are checked once
 * their targets are known: vertices at the end of an object, materials at the end of the document.
 * buildMesh relies on those checks and indexes without testing again.
 */
#include "mqo.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace mqo {

// One entry per material in the same order, empty names included, so a face's material number also
// indexes this list.
std::vector<std::string> Model::textureNames() const {
    std::vector<std::string> names;
    names.reserve(materials.size());
    for (const Material& m : materials) names.push_back(m.texture);
    return names;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The whole of s as a decimal number, read the way from_chars reads it: no
// blanks, no sign but a minus, no hexadecimal; nothing when it overflows or
// underflows to zero.
bool readDecimal(std::string_view s, float& v) {
#if defined(__cpp_lib_to_chars)
    // Success needs the end pointer to reach the end of s, so trailing characters as in 12abc are
    // refused.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
#else
    // A standard library without the floating-point from_chars (the browser
    // build's): strtof, held to the characters from_chars takes here.
    if (s.empty() || s.front() == '+') return false;
    // strtof alone would also accept leading blanks, hexadecimal, inf and nan; this filter keeps
    // them out.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    // strtof needs a terminating zero, which a view into the document lacks.
    const std::string text(s);
    char* end = nullptr;
    errno = 0;
    const float read = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    // ERANGE may also be set for a tiny but nonzero result, which is kept; only a zero or an
    // infinity counts as a failure.
    if (errno == ERANGE && (read == 0 || std::isinf(read))) return false;
    v = read;
    return true;
#endif
}

// Drops one leading plus, which from_chars does not take. The output is written only on success,
// so a caller's default survives a failure.
bool parseFloat(std::string_view s, float& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    float v = 0;
    // from_chars reads inf and nan as numbers, so the finite test is what refuses them.
    if (!readDecimal(s, v) || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Like parseFloat: one leading plus is dropped, the whole word must be digits after an optional
// minus, and overflow is a failure.
bool parseInt(std::string_view s, long long& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

// The document split into lines (without their line ends).
class Lines {
public:
    // The lines are views into the text, which must outlive this object and the words cut from it.
    // Text that ends in a line feed yields one last empty line; a carriage return stays on its
    // line and is trimmed later.
    explicit Lines(std::string_view text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            lines_.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    bool next(std::string_view& line) {
        if (pos_ >= lines_.size()) return false;
        line = lines_[pos_++];
        return true;
    }

private:
    std::vector<std::string_view> lines_;
    std::size_t pos_ = 0;
};

// Whitespace-separated words of a line; a quoted string is one word.
std::vector<std::string_view> words(std::string_view line) {
    // Unlike parseItems, this keeps the quotes on a quoted word, and parseModel tests for them on
    // an object's name.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i >= line.size()) break;
        std::size_t start = i;
        if (line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            // Without a closing quote the word takes the rest of the line.
            i = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            while (i < line.size() && !isSpace(line[i])) ++i;
        }
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

// One `key(args)` item of a material or face line. A quoted argument keeps
// its quotes stripped; numbers stay as text.
struct Item {
    std::string_view key;
    std::vector<std::string_view> args;
};

// Parses `items` from the rest of a line: key(arg arg …) key(…) …
bool parseItems(std::string_view rest, std::vector<Item>& items) {
    // Works through the line with one index. For V(0 1 2) M(0) it yields key V with three
    // arguments, then key M with one. An empty or blank rest gives no items and succeeds.
    std::size_t i = 0;
    while (true) {
        while (i < rest.size() && isSpace(rest[i])) ++i;
        if (i >= rest.size()) return true;
        std::size_t keyStart = i;
        while (i < rest.size() && rest[i] != '(' && !isSpace(rest[i])) ++i;
        // The bracket must follow the key directly; a blank between them or a missing key is an
        // error.
        if (i >= rest.size() || rest[i] != '(' || i == keyStart) return false;
        Item item;
        item.key = rest.substr(keyStart, i - keyStart);
        ++i; // '('
        while (true) {
            while (i < rest.size() && isSpace(rest[i])) ++i;
            if (i >= rest.size()) return false; // no closing ')'
            if (rest[i] == ')') {
                ++i;
                break;
            }
            if (rest[i] == '"') {
                std::size_t close = rest.find('"', i + 1);
                if (close == std::string_view::npos) return false;
                // A quoted argument may hold blanks and brackets, as file names do.
                item.args.push_back(rest.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                std::size_t start = i;
                while (i < rest.size() && !isSpace(rest[i]) && rest[i] != ')' && rest[i] != '(') ++i;
                // Brackets do not nest, so an opening one inside an unquoted argument is an error.
                if (i < rest.size() && rest[i] == '(') return false;
                item.args.push_back(rest.substr(start, i - start));
            }
        }
        items.push_back(std::move(item));
    }
}

// Demands exactly count numbers. Values before a bad one are already stored by then, which does no
// harm because the callers give up the document.
bool floatsOf(const Item& item, float* out, std::size_t count) {
    if (item.args.size() != count) return false;
    for (std::size_t k = 0; k < count; ++k)
        if (!parseFloat(item.args[k], out[k])) return false;
    return true;
}

// "name N {" with N a count >= 0.
bool chunkHeader(const std::vector<std::string_view>& w, long long& count) {
    return w.size() == 3 && w[2] == "{" && parseInt(w[1], count) && count >= 0;
}

bool endsChunk(std::string_view line) { return trim(line) == "}"; }
// Tests only the last character, so a chunk is recognised whatever words stand before its brace.
bool opensChunk(std::string_view line) {
    std::string_view t = trim(line);
    return !t.empty() && t.back() == '{';
}

// Skips a chunk whose opening line was just read, nested chunks included.
bool skipChunk(Lines& lines) {
    // Starts at 1 for the brace the caller has read. A line that is just a closing brace lowers
    // the depth, one that ends in an opening brace raises it; running out of lines is a failure.
    int depth = 1;
    std::string_view line;
    while (depth > 0) {
        if (!lines.next(line)) return false;
        if (endsChunk(line))
            --depth;
        else if (opensChunk(line))
            ++depth;
    }
    return true;
}

// The quoted name comes first and is cut off by hand, since parseItems expects a key before each
// bracket. Keys that are absent leave the Material's initial values, and a repeated key overwrites
// the earlier one.
bool parseMaterialLine(std::string_view line, Material& m) {
    line = trim(line);
    if (line.empty() || line.front() != '"') return false;
    std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return false;
    m.name = std::string(line.substr(1, close - 1));
    std::vector<Item> items;
    if (!parseItems(line.substr(close + 1), items)) return false;
    for (const Item& it : items) {
        if (it.key == "col") {
            if (!floatsOf(it, m.color, 4)) return false;
        } else if (it.key == "dif") {
            if (!floatsOf(it, &m.diffuse, 1)) return false;
        } else if (it.key == "amb") {
            if (!floatsOf(it, &m.ambient, 1)) return false;
        } else if (it.key == "emi") {
            if (!floatsOf(it, &m.emissive, 1)) return false;
        } else if (it.key == "spc") {
            if (!floatsOf(it, &m.specular, 1)) return false;
        } else if (it.key == "power") {
            if (!floatsOf(it, &m.power, 1)) return false;
        } else if (it.key == "amb_col" || it.key == "emi_col" || it.key == "spc_col") {
            // Read into a plain array first, because floatsOf fills consecutive floats and the
            // target is a Vec3.
            float c[3];
            if (!floatsOf(it, c, 3)) return false;
            Vec3 v{c[0], c[1], c[2]};
            (it.key == "amb_col" ? m.ambientColor : it.key == "emi_col" ? m.emissiveColor : m.specularColor) = v;
        } else if (it.key == "tex") {
            if (it.args.size() != 1) return false;
            m.texture = std::string(it.args[0]);
        }
        // shader, vcol, aplane, bump, proj_*, reflect, refract, … are not used.
    }
    return true;
}

// The entries of a counted chunk up to its closing brace, one per non-blank
// line, each handed to parseEntry; exactly `count` of them, or the chunk fails.
template <class ParseEntry> bool parseCountedChunk(Lines& lines, long long count, ParseEntry parseEntry) {
    // The announced count is only compared, never used to reserve memory, so an absurd count in
    // the file costs nothing.
    std::string_view line;
    long long read = 0;
    while (true) {
        if (!lines.next(line)) return false;
        if (endsChunk(line)) break;
        if (trim(line).empty()) continue;
        if (read >= count) return false; // more entries than announced
        if (!parseEntry(line)) return false;
        ++read;
    }
    return read == count;
}

bool parseMaterials(Lines& lines, long long count, std::vector<Material>& out) {
    return parseCountedChunk(lines, count, [&](std::string_view line) {
        Material m;
        if (!parseMaterialLine(line, m)) return false;
        out.push_back(std::move(m));
        return true;
    });
}

// A vertex line is exactly three numbers. Its place in the list is the index that faces use.
bool parseVertices(Lines& lines, long long count, std::vector<Vec3>& out) {
    return parseCountedChunk(lines, count, [&](std::string_view line) {
        std::vector<std::string_view> w = words(line);
        Vec3 v;
        if (w.size() != 3 || !parseFloat(w[0], v.x) || !parseFloat(w[1], v.y) || !parseFloat(w[2], v.z))
            return false;
        out.push_back(v);
        return true;
    });
}

// Reads a line such as 3 V(0 1 2) M(0) UV(0 0 1 0 0 1): the corner count, then the items in any
// order. Corners are appended to the object's shared corner lists, and the Face keeps only where
// its run starts and how long it is.
bool parseFaceLine(std::string_view line, Object& obj) {
    line = trim(line);
    std::size_t i = 0;
    while (i < line.size() && !isSpace(line[i])) ++i;
    long long n = 0;
    if (!parseInt(line.substr(0, i), n) || n < 1) return false;
    std::vector<Item> items;
    if (!parseItems(line.substr(i), items)) return false;
    // These point into items, which must not grow after the loop that sets them.
    const Item* vItem = nullptr;
    const Item* uvItem = nullptr;
    Face face;
    for (const Item& it : items) {
        if (it.key == "V") {
            vItem = &it;
        } else if (it.key == "M") {
            long long mat = 0;
            // -1 is accepted as a face without a material; the upper limit here only protects the
            // cast, and parseModel compares with the real count later.
            if (it.args.size() != 1 || !parseInt(it.args[0], mat) || mat < -1 || mat > INT32_MAX) return false;
            face.material = static_cast<int>(mat);
        } else if (it.key == "UV") {
            uvItem = &it;
        }
        // COL, CRS, UID … are not used.
    }
    if (!vItem || static_cast<long long>(vItem->args.size()) != n) return false;
    // Two texture coordinates per corner, so a triangle needs six.
    if (uvItem && static_cast<long long>(uvItem->args.size()) != 2 * n) return false;
    face.firstCorner = static_cast<int>(obj.cornerVertex.size());
    face.count = static_cast<int>(n);
    for (long long k = 0; k < n; ++k) {
        long long index = 0;
        // Whether the vertex exists is not tested yet, since the face chunk may stand before the
        // vertex chunk; parseObject does it at the end.
        if (!parseInt(vItem->args[k], index) || index < 0 || index > INT32_MAX) return false;
        obj.cornerVertex.push_back(static_cast<int>(index));
        Vec2 uv;
        if (uvItem && (!parseFloat(uvItem->args[2 * k], uv.u) || !parseFloat(uvItem->args[2 * k + 1], uv.v)))
            return false;
        // Pushed even when the face has no UV item, so that cornerUv and cornerVertex stay the
        // same length and share one index.
        obj.cornerUv.push_back(uv);
    }
    obj.faces.push_back(face);
    return true;
}

bool parseFaces(Lines& lines, long long count, Object& obj) {
    return parseCountedChunk(lines, count, [&](std::string_view line) { return parseFaceLine(line, obj); });
}

// Reads up to the object's closing brace. The vertex and face chunks may come in either order,
// each at most once; an object lacking them is accepted as empty.
bool parseObject(Lines& lines, Object& obj) {
    bool haveVertices = false, haveFaces = false;
    std::string_view line;
    while (true) {
        if (!lines.next(line)) return false;
        if (endsChunk(line)) break;
        std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;
        long long count = 0;
        if (w[0] == "vertex") {
            if (haveVertices || !chunkHeader(w, count) || !parseVertices(lines, count, obj.vertices)) return false;
            haveVertices = true;
        } else if (w[0] == "face") {
            if (haveFaces || !chunkHeader(w, count) || !parseFaces(lines, count, obj)) return false;
            haveFaces = true;
        } else if (w[0] == "BVertex") {
            return false; // binary vertex data is not supported
        } else if (w[0] == "visible" || w[0] == "shading") {
            long long v = 0;
            if (w.size() != 2 || !parseInt(w[1], v)) return false;
            (w[0] == "visible" ? obj.visible : obj.smooth) = v != 0;
        } else if (w[0] == "facet") {
            if (w.size() != 2 || !parseFloat(w[1], obj.facetDegrees)) return false;
        } else if (opensChunk(line)) {
            // An unknown nested chunk has to be consumed whole, or its closing brace would be
            // taken for the object's own.
            if (!skipChunk(lines)) return false;
        }
        // depth, folding, scale, rotation, translation, color, mirror, patch …
        // describe the editor's view of the object and are not used.
    }
    // With all chunks read the vertex count is final. Negative indices were refused in
    // parseFaceLine, so the upper bound is enough.
    for (int v : obj.cornerVertex)
        if (v >= static_cast<int>(obj.vertices.size())) return false;
    return true;
}

} // namespace

// Joins a texture name to the folder of the model: a name tex/a.png beside model\wall.mqo becomes
// model\tex\a.png. An empty result means there is no usable name.
std::string texturePath(const std::string& modelPath, std::string name) {
    std::size_t slash = modelPath.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : modelPath.substr(0, slash + 1);
    for (char& c : name)
        if (c == '/') c = '\\';
    // Refuses absolute names, those that start at a root or carry a drive letter. The slashes were
    // unified just before, so one comparison covers both kinds.
    if (name.empty() || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return {};
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('\\', start);
        if (end == std::string::npos) end = name.size();
        // Compares whole path parts, so a part named exactly .. is refused while a name like a..b
        // passes.
        if (name.compare(start, end - start, "..") == 0) return {};
        start = end + 1;
    }
    return folder + name;
}

// Returns a Model only for a document that is well formed through its Eof line. The bytes need to
// live only during the call, as names are copied into strings.
std::optional<Model> parseModel(std::span<const unsigned char> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A UTF-8 byte order mark would otherwise stick to the first line and break the comparison
    // with the title.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Lines lines(text);
    std::string_view line;
    if (!lines.next(line) || trim(line) != "Metasequoia Document") return std::nullopt;
    if (!lines.next(line)) return std::nullopt;
    {
        std::vector<std::string_view> w = words(line);
        // "Format Text Ver 1.0"; compressed or binary documents are not read.
        if (w.size() != 4 || w[0] != "Format" || w[1] != "Text" || w[2] != "Ver" || w[3].substr(0, 2) != "1.")
            return std::nullopt;
    }

    Model model;
    bool haveMaterials = false;
    bool sawEof = false;
    // Each branch that recognises a chunk reads it to its end, so this loop sees top-level lines
    // only; other lines that open no chunk are passed over.
    while (lines.next(line)) {
        std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;
        if (w[0] == "Eof") {
            sawEof = true;
            break;
        }
        if (w[0] == "Material") {
            long long count = 0;
            if (haveMaterials || !chunkHeader(w, count) || !parseMaterials(lines, count, model.materials))
                return std::nullopt;
            haveMaterials = true;
        } else if (w[0] == "Object") {
            // The size test keeps a lone quote character from serving as both the opening and the
            // closing quote.
            if (w.size() != 3 || w[1].size() < 2 || w[1].front() != '"' || w[1].back() != '"' || w[2] != "{")
                return std::nullopt;
            Object obj;
            obj.name = std::string(w[1].substr(1, w[1].size() - 2));
            if (!parseObject(lines, obj)) return std::nullopt;
            model.objects.push_back(std::move(obj));
        } else if (opensChunk(line)) {
            if (!skipChunk(lines)) return std::nullopt; // Scene, BackImage, Thumbnail, …
        } else if (endsChunk(line)) {
            // A closing brace at this level matches no opened chunk.
            return std::nullopt;
        }
    }
    if (!sawEof) return std::nullopt; // truncated

    // Done last because the Material chunk may follow the objects. The signed type lets -1 pass:
    // as an unsigned number it would compare as huge.
    const long long materialCount = static_cast<long long>(model.materials.size());
    for (const Object& obj : model.objects)
        for (const Face& f : obj.faces)
            if (f.material >= materialCount) return std::nullopt;
    return model;
}

// ---- Mesh -----------------------------------------------------------------------

namespace {

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Gives the zero vector when there is no usable length. Callers take a zero dot product of the
// result with itself as the sign for no direction. The negated comparison also catches a NaN
// length.
Vec3 normalised(Vec3 v) {
    float len = std::sqrt(dot(v, v));
    if (!(len > 0) || !std::isfinite(len)) return {0, 0, 0};
    return {v.x / len, v.y / len, v.z / len};
}

// Newell's normal of a polygon: for a planar one it points along
// (v1 - v0) x (v2 - v0), and it stays sound for slightly bent quads.
Vec3 faceNormal(const Object& obj, const Face& f) {
    // For the triangle (0,0,0), (1,0,0), (0,1,0) only the middle edge adds to z, (1 - 0) * (0 + 1)
    // = 1, which gives the normal (0,0,1). Corners that enclose no area sum to zero and give the
    // zero vector.
    Vec3 n;
    for (int k = 0; k < f.count; ++k) {
        Vec3 a = obj.vertices[obj.cornerVertex[f.firstCorner + k]];
        // The remainder joins the last corner back to the first.
        Vec3 b = obj.vertices[obj.cornerVertex[f.firstCorner + (k + 1) % f.count]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return normalised(n);
}

// A vertex shared by more faces than this has its smooth normals worked
// out from its faces' normals grouped by direction, so that the work stays
// linear in the faces (a fan of thousands of triangles around one vertex).
constexpr std::size_t kExactSmoothingFaces = 128;

// Groups of directions for the many faces around one vertex: the cells of
// a cube map of 8 x 8 cells on each side.
constexpr int kCellsPerSide = 8;
// 6 * 8 * 8 = 384 cells, numbered by directionCell from 0 to 383.
constexpr int kDirectionCells = 6 * kCellsPerSide * kCellsPerSide;

// The largest component picks the side, the other two the cell on it: (0,0,1) is side 4 with both
// coordinates in cell 4, so (4 * 8 + 4) * 8 + 4 = 292. The vector must not be zero, as it is
// divided by its largest component; buildMesh skips such normals first.
int directionCell(Vec3 n) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int side;
    float u, v, major;
    if (ax >= ay && ax >= az) {
        side = n.x >= 0 ? 0 : 1, major = ax, u = n.y, v = n.z;
    } else if (ay >= az) {
        side = n.y >= 0 ? 2 : 3, major = ay, u = n.x, v = n.z;
    } else {
        side = n.z >= 0 ? 4 : 5, major = az, u = n.x, v = n.y;
    }
    auto cell = [&](float t) {
        // The quotient runs from -1 to 1 and is mapped onto 0 to 8; exactly 1 lands on 8, which
        // the clamp brings back to 7.
        int c = static_cast<int>((t / major + 1.0f) * 0.5f * kCellsPerSide);
        return std::clamp(c, 0, kCellsPerSide - 1);
    };
    return (side * kCellsPerSide + cell(u)) * kCellsPerSide + cell(v);
}

Vec3 added(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

} // namespace

// Handles each object by itself in three steps: face normals, corner normals, then triangles. It
// expects a Model whose indices are sound, as parseModel delivers.
Mesh buildMesh(const Model& model) {
    Mesh mesh;
    for (const Object& obj : model.objects) {
        Mesh::Range range;
        range.first = mesh.vertices.size();

        // One normal per face, at the face's own index; a face without area gets the zero vector,
        // which the later steps test for.
        std::vector<Vec3> normals(obj.faces.size());
        for (std::size_t f = 0; f < obj.faces.size(); ++f) normals[f] = faceNormal(obj, obj.faces[f]);

        // The normal of every corner: its face's, or for smooth objects the
        // average of the normals of the faces around its vertex whose angle
        // to its face stays within the facet angle.
        std::vector<Vec3> cornerNormals(obj.cornerVertex.size());
        for (std::size_t f = 0; f < obj.faces.size(); ++f)
            for (int k = 0; k < obj.faces[f].count; ++k) cornerNormals[obj.faces[f].firstCorner + k] = normals[f];
        if (obj.smooth) {
            const float facet = std::clamp(obj.facetDegrees, 0.0f, 180.0f);
            // The small allowance absorbs rounding: with a facet angle of 0 the limit is 0.99999
            // instead of 1, so a unit normal still matches itself and faces in the same plane are
            // still averaged.
            const float cosFacet = std::cos(facet * 3.14159265f / 180.0f) - 1e-5f;
            // The corners around each vertex, in face order.
            std::vector<std::size_t> start(obj.vertices.size() + 1, 0);
            // A counting sort by vertex. Counts go one place up, so that after the running sum
            // vertex v owns the slots start[v] to start[v + 1] - 1. Corners 0 1 2 0 2 3 give
            // counts 2 1 2 1 and starts 0 2 3 5 6.
            for (int v : obj.cornerVertex) ++start[v + 1];
            for (std::size_t v = 0; v < obj.vertices.size(); ++v) start[v + 1] += start[v];
            std::vector<std::size_t> aroundFace(obj.cornerVertex.size()), aroundCorner(obj.cornerVertex.size());
            // A copy to advance while the slots are filled; start itself must stay as it is for
            // the loop over the vertices.
            std::vector<std::size_t> fill(start.begin(), start.end() - 1);
            for (std::size_t f = 0; f < obj.faces.size(); ++f)
                for (int k = 0; k < obj.faces[f].count; ++k) {
                    const std::size_t corner = obj.faces[f].firstCorner + k;
                    const std::size_t slot = fill[obj.cornerVertex[corner]]++;
                    aroundFace[slot] = f;
                    aroundCorner[slot] = corner;
                }
            // Normals that cancel out leave no direction, and the corner then falls back to its
            // face's own normal.
            auto smoothed = [&](Vec3 sum, std::size_t f) {
                Vec3 n = normalised(sum);
                return dot(n, n) > 0 ? n : normals[f];
            };
            // Work space shared by the vertices of this object. Between vertices cellSum,
            // cellResult and cellInUse must be back at zero, which the last loop of the many-faces
            // branch sees to.
            std::vector<Vec3> cellSum(kDirectionCells), cellDirection(kDirectionCells), cellResult(kDirectionCells);
            std::vector<char> cellInUse(kDirectionCells, 0);
            std::vector<int> cellsUsed;
            for (std::size_t v = 0; v < obj.vertices.size(); ++v) {
                const std::size_t first = start[v], end = start[v + 1];
                // Comparing every pair costs the square of the count, at most 128 * 128 = 16384
                // comparisons per vertex here.
                if (end - first <= kExactSmoothingFaces) {
                    for (std::size_t a = first; a < end; ++a) {
                        const Vec3 own = normals[aroundFace[a]];
                        Vec3 sum;
                        for (std::size_t b = first; b < end; ++b) {
                            const Vec3 n = normals[aroundFace[b]];
                            // Each corner is compared with its own face's normal and not with a
                            // running average, so the result does not hinge on which neighbour
                            // comes first.
                            if (dot(n, own) >= cosFacet) sum = added(sum, n);
                        }
                        cornerNormals[aroundCorner[a]] = smoothed(sum, aroundFace[a]);
                    }
                    continue;
                }
                // Many faces: their normals summed per direction cell, and each
                // cell takes the cells whose direction lies within the angle.
                cellsUsed.clear();
                for (std::size_t a = first; a < end; ++a) {
                    const Vec3 n = normals[aroundFace[a]];
                    if (dot(n, n) == 0) continue; // no area, no direction
                    const int c = directionCell(n);
                    // Noting a cell on first use keeps the following loops to the occupied cells.
                    if (!cellInUse[c]) cellsUsed.push_back(c);
                    cellInUse[c] = 1;
                    cellSum[c] = added(cellSum[c], n);
                }
                for (int c : cellsUsed) cellDirection[c] = normalised(cellSum[c]);
                for (int c : cellsUsed) {
                    Vec3 sum;
                    for (int d : cellsUsed)
                        if (dot(cellDirection[d], cellDirection[c]) >= cosFacet) sum = added(sum, cellSum[d]);
                    // Kept apart from cellSum, because cells later in this loop still need the
                    // plain sums.
                    cellResult[c] = sum;
                }
                for (std::size_t a = first; a < end; ++a) {
                    const Vec3 n = normals[aroundFace[a]];
                    if (dot(n, n) == 0) continue;
                    // Uses the same cell as in the summing loop, since the same normal gives the
                    // same cell. The faces skipped above keep the zero normal they were given at
                    // the start.
                    cornerNormals[aroundCorner[a]] = smoothed(cellResult[directionCell(n)], aroundFace[a]);
                }
                // Clears only the cells that were touched. cellDirection can stay, as it is
                // written anew for each used cell before it is read.
                for (int c : cellsUsed) {
                    cellSum[c] = cellResult[c] = Vec3{};
                    cellInUse[c] = 0;
                }
            }
        }

        for (std::size_t f = 0; f < obj.faces.size(); ++f) {
            const Face& face = obj.faces[f];
            // One or two corners make a point or a line; such faces are valid in the file but give
            // no triangles.
            if (face.count < 3) continue;
            Vec3 n = normals[f];
            if (dot(n, n) == 0) continue; // no area: nothing to draw
            // Assembles one output vertex from lists that share the corner index; the position
            // alone goes through the vertex index. Vertices are not shared between triangles, so
            // each can carry its own normal and texture coordinates.
            auto corner = [&](int k) {
                MeshVertex mv;
                mv.position = obj.vertices[obj.cornerVertex[face.firstCorner + k]];
                mv.normal = cornerNormals[face.firstCorner + k];
                mv.uv = obj.cornerUv[face.firstCorner + k];
                mv.material = face.material;
                return mv;
            };
            // A fan from corner 0: a quad gives 0 1 2 and 0 2 3, and n corners give n - 2
            // triangles in the file's winding.
            for (int k = 1; k + 1 < face.count; ++k) {
                mesh.vertices.push_back(corner(0));
                mesh.vertices.push_back(corner(k));
                mesh.vertices.push_back(corner(k + 1));
            }
        }
        range.count = mesh.vertices.size() - range.first;
        // Added even when the object gave no triangles, so that ranges and model objects keep the
        // same numbering.
        mesh.objects.push_back(range);
    }
    return mesh;
}

} // namespace mqo
