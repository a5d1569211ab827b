// The MQO model parser and the triangles built from it.
#include "mqo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The optional is empty when the parser refuses the text, so tests check it before they look
// inside.
std::optional<mqo::Model> parse(const std::string& s) { return mqo::parseModel(bytesOf(s)); }

// Two objects: a textured quad facing -z and an untextured triangle, with a
// Scene chunk and an object sub-chunk the parser skips.
const std::string kFixture = R"(Metasequoia Document
Format Text Ver 1.0

Scene {
	pos 0.0000 0.0000 1500.0000
	lookat 0.0000 0.0000 0.0000
	dirlights 1 {
		light {
			dir 0.408 0.408 0.816
		}
	}
}
Material 2 {
	"face" shader(3) col(1.000 0.500 0.250 0.750) dif(0.800) amb(0.600) emi(0.100) spc(0.200) power(30.00) tex("face.png")
	"plain" col(0.000 1.000 0.000 1.000) dif(1.000) amb(0.000) emi(0.000) spc(0.000) power(5.00)
}
Object "quad" {
	depth 0
	folding 0
	visible 15
	shading 0
	facet 59.5
	color 0.898 0.498 0.698
	vertex 4 {
		-100.0000 100.0000 0.0000
		100.0000 100.0000 0.0000
		100.0000 -100.0000 0.0000
		-100.0000 -100.0000 0.0000
	}
	face 1 {
		4 V(0 1 2 3) M(0) UV(0.00000 0.00000 1.00000 0.00000 1.00000 1.00000 0.00000 1.00000)
	}
	vertexattr {
		uid {
			1
		}
	}
}
Object "tri" {
	visible 0
	shading 1
	vertex 3 {
		0 0 500
		10 0 500
		0 10 500
	}
	face 1 {
		3 V(0 1 2) M(1)
	}
}
Eof
)";

// Expected values are read straight off kFixture, so a change to the fixture's numbers or to the
// order of its materials and objects has to be followed here.
TEST(MqoParse, ReadsMaterialsObjectsFacesAndUvs) {
    auto model = parse(kFixture);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->frameCount(), 2u);
    // There is one name per material, in material order. The second material has no tex(), and its
    // empty name keeps the positions in step with the material indices that faces use.
    EXPECT_EQ(model->textureNames(), (std::vector<std::string>{"face.png", ""}));

    const mqo::Material& m = model->materials[0];
    EXPECT_EQ(m.name, "face");
    // Indices 1 and 3 are the second and fourth numbers of col(1.000 0.500 0.250 0.750), which
    // differ from their neighbours, so a shifted read would show.
    EXPECT_FLOAT_EQ(m.color[1], 0.5f);
    EXPECT_FLOAT_EQ(m.color[3], 0.75f);
    EXPECT_FLOAT_EQ(m.diffuse, 0.8f);
    EXPECT_FLOAT_EQ(m.ambient, 0.6f);
    EXPECT_FLOAT_EQ(m.emissive, 0.1f);
    EXPECT_FLOAT_EQ(m.specular, 0.2f);
    EXPECT_FLOAT_EQ(m.power, 30.0f);

    const mqo::Object& quad = model->objects[0];
    EXPECT_EQ(quad.name, "quad");
    // The file holds numbers where the model holds flags: visible 15 reads as true, and visible 0
    // in the other object as false.
    EXPECT_TRUE(quad.visible);
    EXPECT_FALSE(quad.smooth);
    ASSERT_EQ(quad.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(quad.vertices[2].x, 100.0f);
    EXPECT_FLOAT_EQ(quad.vertices[2].y, -100.0f);
    ASSERT_EQ(quad.faces.size(), 1u);
    EXPECT_EQ(quad.faces[0].count, 4);
    EXPECT_EQ(quad.faces[0].material, 0);
    // Corners lie in one flat list per object, with cornerUv running parallel to it: entry i of
    // both belongs to the same corner.
    EXPECT_EQ(quad.cornerVertex, (std::vector<int>{0, 1, 2, 3}));
    // UV() lists a u and a v for each corner, so corner 2 takes the fifth and sixth numbers, 1.0
    // and 1.0.
    EXPECT_FLOAT_EQ(quad.cornerUv[2].u, 1.0f);
    EXPECT_FLOAT_EQ(quad.cornerUv[2].v, 1.0f);

    const mqo::Object& tri = model->objects[1];
    EXPECT_EQ(tri.name, "tri");
    EXPECT_FALSE(tri.visible);
    EXPECT_EQ(tri.faces[0].material, 1);
    EXPECT_FLOAT_EQ(tri.cornerUv[1].u, 0.0f); // no UV given
}

TEST(MqoMesh, QuadsBecomeTwoTrianglesFacingTheirClockwiseSide) {
    auto model = parse(kFixture);
    ASSERT_TRUE(model);
    mqo::Mesh mesh = mqo::buildMesh(*model);
    ASSERT_EQ(mesh.objects.size(), 2u);
    // Each object is a run of the shared vertex list, three vertices to a triangle: the quad gives
    // 2 * 3 = 6 from position 0, so the triangle's 3 begin at position 6.
    EXPECT_EQ(mesh.objects[0].first, 0u);
    EXPECT_EQ(mesh.objects[0].count, 6u);
    EXPECT_EQ(mesh.objects[1].first, 6u);
    EXPECT_EQ(mesh.objects[1].count, 3u);
    // The quad runs clockwise as seen from -z: its front faces the viewer.
    for (std::size_t i = 0; i < 6; ++i) {
        // Corners 0, 1 and 2 give edges (200, 0, 0) and (200, -200, 0) from corner 0. Their cross
        // product is (0, 0, -40000), which scales to a normal of -1 along z.
        EXPECT_NEAR(mesh.vertices[i].normal.z, -1.0f, 1e-6f);
        EXPECT_EQ(mesh.vertices[i].material, 0);
    }
    EXPECT_FLOAT_EQ(mesh.vertices[4].uv.u, 1.0f); // second triangle (0, 2, 3): corner 2
    EXPECT_FLOAT_EQ(mesh.vertices[4].uv.v, 1.0f);
}

TEST(MqoMesh, SmoothNormalsStayWithinTheFacetAngle) {
    // Two faces meeting at 90 degrees along the edge of vertices 0 and 1.
    auto source = [](const char* facet) {
        // The first face lies in the plane z = 0 and the second in x = 0. They run along the
        // shared edge in opposite directions, 0 to 1 and 1 to 0, so their normals, -z and -x,
        // belong to one continuous surface. Only the facet angle differs between the two
        // documents.
        return std::string("Metasequoia Document\nFormat Text Ver 1.0\nObject \"o\" {\n shading 1\n facet ") + facet +
               "\n vertex 6 {\n 0 0 0\n 0 10 0\n 10 10 0\n 10 0 0\n 0 10 10\n 0 0 10\n }\n"
               " face 2 {\n 4 V(0 1 2 3)\n 4 V(1 0 5 4)\n }\n}\nEof\n";
    };
    auto sharp = parse(source("59.5"));
    auto soft = parse(source("120"));
    ASSERT_TRUE(sharp);
    ASSERT_TRUE(soft);
    // Vertex 0 of the mesh is the first face's corner on the shared edge, so it is a place where
    // the second face can pull the normal round.
    const mqo::Vec3 hard = mqo::buildMesh(*sharp).vertices[0].normal;
    const mqo::Vec3 blended = mqo::buildMesh(*soft).vertices[0].normal;
    // 90 degrees is more than 59.5, so the corner keeps its own face's normal, with nothing along
    // x.
    EXPECT_NEAR(std::fabs(hard.z), 1.0f, 1e-6f);
    EXPECT_NEAR(hard.x, 0.0f, 1e-6f);
    // 90 degrees is less than 120, so -z and -x are averaged to equal parts, and at unit length
    // each part is the square root of 0.5, about 0.707.
    EXPECT_NEAR(std::fabs(blended.x), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(std::fabs(blended.z), std::sqrt(0.5f), 1e-5f);
}

// A fan of many triangles around one vertex (here 400, a cone): the normals
// at its centre are worked out from the faces grouped by direction, and
// still come out as the average of the faces within the facet angle.
TEST(MqoMesh, ManyFacesAroundOneVertexStillSmoothWithinTheFacetAngle) {
    constexpr int kFaces = 400;
    // A rise of 0 is a flat disc where all the normals agree. At 60 over a radius of 100 the faces
    // tilt about 31 degrees, so opposite ones are about 62 degrees apart and the 59.5 degree limit
    // really leaves some out.
    for (float rise : {0.0f, 60.0f}) {
        SCOPED_TRACE(rise);
        std::string text = "Metasequoia Document\nFormat Text Ver 1.0\nObject \"fan\" {\n shading 1\n facet 59.5\n";
        // Vertex 0 is the centre and the rim takes 1 to 400, hence the one extra in the count.
        text += " vertex " + std::to_string(kFaces + 1) + " {\n 0 " + std::to_string(rise) + " 0\n";
        for (int i = 0; i < kFaces; ++i) {
            const double a = 6.283185307179586 * i / kFaces;
            text += " " + std::to_string(100 * std::cos(a)) + " 0 " + std::to_string(100 * std::sin(a)) + "\n";
        }
        text += " }\n face " + std::to_string(kFaces) + " {\n";
        // The next rim vertex comes before the current one so that the faces look up, along +y.
        // The remainder closes the ring: the last face, i = 399, uses rim vertices 1 and 400.
        for (int i = 0; i < kFaces; ++i)
            text += " 3 V(0 " + std::to_string(1 + (i + 1) % kFaces) + " " + std::to_string(1 + i) + ")\n";
        text += " }\n}\nEof\n";
        auto model = parse(text);
        ASSERT_TRUE(model);
        const mqo::Mesh mesh = mqo::buildMesh(*model);
        // The loops below find face f at 3 * f, with the centre as its first corner. This stops
        // the test before they could read past the end.
        ASSERT_EQ(mesh.vertices.size(), 3u * kFaces);

        // Each face's own normal, and by brute force the smooth normal at the
        // centre: the sum of the normals within 59.5 degrees of the face's.
        std::vector<mqo::Vec3> own(kFaces);
        for (int f = 0; f < kFaces; ++f) {
            const mqo::Vec3 a = mesh.vertices[3 * f].position, b = mesh.vertices[3 * f + 1].position,
                            c = mesh.vertices[3 * f + 2].position;
            const mqo::Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
            // The edges are crossed in the same order as the face's corners, so this normal points
            // to the side the mesh is expected to face.
            mqo::Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            own[f] = {n.x / len, n.y / len, n.z / len};
        }
        // A cosine falls as its angle grows, so a dot product of at least cosFacet (about 0.51)
        // means two unit normals are at most 59.5 degrees apart.
        const float cosFacet = std::cos(59.5f * 3.14159265f / 180.0f);
        // Steps of 37 check eleven faces spread round the ring, 0 to 370, as each check adds up
        // all 400 normals.
        for (int f = 0; f < kFaces; f += 37) {
            mqo::Vec3 sum;
            for (const mqo::Vec3& n : own)
                if (n.x * own[f].x + n.y * own[f].y + n.z * own[f].z >= cosFacet) sum.x += n.x, sum.y += n.y, sum.z += n.z;
            const float len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
            const mqo::Vec3 got = mesh.vertices[3 * f].normal; // the centre corner
            // Only the sum is divided by its length, so this is a true cosine as long as the
            // mesh's normal has unit length.
            const float cosine = (got.x * sum.x + got.y * sum.y + got.z * sum.z) / len;
            EXPECT_GT(cosine, std::cos(3.0f * 3.14159265f / 180.0f)) << "face " << f; // within 3 degrees
            EXPECT_GT(got.y, 0.0f) << "face " << f; // the fan faces up
        }
    }
}

TEST(MqoModel, TexturesAreLookedForInTheModelsFolderOnly) {
    struct Case {
        const char* model;
        const char* texture;
        const char* path;
    };
    // An expected path of "" means that no texture is to be loaded: none was named, or the name
    // leads out of the model's folder by "..", a leading slash or a drive letter. In
    // "sub\..\..\x.png" the first ".." only undoes "sub", and the second one leaves. With a
    // backslash model path, "sub/x.png" comes out with backslashes as well.
    const Case cases[] = {
        {"dat\\p_dai.mqo", "wood.png", "dat\\wood.png"},
        {"image/meiro/kabe.mqo", "kabe.png", "image/meiro/kabe.png"},
        {"dat\\p_dai.mqo", "sub/x.png", "dat\\sub\\x.png"},
        {"kabe.mqo", "kabe.png", "kabe.png"},
        {"dat\\p_dai.mqo", "", ""},
        {"dat\\p_dai.mqo", "../x.png", ""},
        {"dat\\p_dai.mqo", "sub\\..\\..\\x.png", ""},
        {"dat\\p_dai.mqo", "/etc/passwd", ""},
        {"dat\\p_dai.mqo", "C:\\x.png", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(mqo::texturePath(c.model, c.texture), c.path) << c.model << " + " << c.texture;
}

TEST(MqoParse, EveryTruncationFails) {
    const std::size_t end = kFixture.find("Eof");
    // The longest prefix tried ends in "Eo", as the bound itself would take in the whole "Eof".
    // Even a text that lacks only part of that closing word has to be refused.
    for (std::size_t n = 0; n < end + 3; ++n)
        EXPECT_FALSE(mqo::parseModel(std::span<const unsigned char>(
            reinterpret_cast<const unsigned char*>(kFixture.data()), n)))
            << "prefix of " << n << " bytes";
}

// Changes only the first match, so "face 1 {" alters the quad and leaves the triangle as it was.
// The copy in s keeps kFixture whole for the next case.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    std::size_t at = s.find(from);
    // A text that is not found would leave the fixture intact and the case would test nothing, so
    // it counts as a failure. ASSERT_NE cannot be used here, because it returns without a value.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

TEST(MqoParse, MalformedDocumentsGiveNoModel) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Each row but the first makes one change to a document that parses, so a refusal can be put
    // down to that change. The short UV list, for example, leaves seven numbers where four corners
    // need eight, and M(2) is one past the last of two materials.
    const Case cases[] = {
        {"empty", ""},
        {"other header", replaced(kFixture, "Metasequoia Document", "Metasequoia Documents")},
        {"compressed format", replaced(kFixture, "Format Text Ver 1.0", "Format Compress Ver 1.0")},
        {"more vertices than counted", replaced(kFixture, "vertex 4 {", "vertex 3 {")},
        {"fewer vertices than counted", replaced(kFixture, "vertex 4 {", "vertex 5 {")},
        {"huge vertex count", replaced(kFixture, "vertex 4 {", "vertex 4000000000 {")},
        {"count beyond 64 bits", replaced(kFixture, "face 1 {", "face 99999999999999999999999 {")},
        {"negative count", replaced(kFixture, "face 1 {", "face -1 {")},
        {"fewer materials than counted", replaced(kFixture, "Material 2 {", "Material 3 {")},
        {"vertex index out of range", replaced(kFixture, "3 V(0 1 2)", "3 V(0 1 3)")},
        {"negative vertex index", replaced(kFixture, "3 V(0 1 2)", "3 V(0 -1 2)")},
        {"material index out of range", replaced(kFixture, "M(1)", "M(2)")},
        {"corner count unlike V", replaced(kFixture, "3 V(0 1 2)", "4 V(0 1 2)")},
        {"short UV list", replaced(kFixture, "1.00000 1.00000 0.00000 1.00000)", "1.00000 1.00000 0.00000)")},
        {"word for a number", replaced(kFixture, "10 0 500", "10 zero 500")},
        {"not a finite number", replaced(kFixture, "10 0 500", "10 nan 500")},
        {"unclosed item", replaced(kFixture, "dif(1.000)", "dif(1.000")},
        {"unclosed quote", replaced(kFixture, "tex(\"face.png\")", "tex(\"face.png)")},
        {"binary vertices", replaced(kFixture, "vertex 3 {", "BVertex {")},
        {"stray closing brace", replaced(kFixture, "Eof", "}\nEof")},
        {"no Eof", replaced(kFixture, "Eof", "")},
    };
    for (const Case& c : cases) EXPECT_FALSE(parse(c.text)) << c.what;
}

// Every byte of the fixture replaced by a few characters that matter to the
// parser: whatever comes out, nothing crashes and a model that comes out is
// consistent.
TEST(MqoParse, DamagedBytesNeverGiveAnInconsistentModel) {
    for (std::size_t i = 0; i < kFixture.size(); ++i) {
        // Each character overwrites one byte, so the length stays the same while a number, a
        // nesting level, a quote or a line end changes.
        for (char c : {'9', '{', '}', '"', '\n', '-'}) {
            std::string damaged = kFixture;
            damaged[i] = c;
            auto model = parse(damaged);
            // Refusing the damaged text is a good outcome. Some changes, such as another digit in
            // a coordinate, still leave a valid document, and those models are checked below.
            if (!model) continue;
            for (const mqo::Object& o : model->objects) {
                ASSERT_EQ(o.cornerVertex.size(), o.cornerUv.size());
                for (int v : o.cornerVertex) ASSERT_LT(v, static_cast<int>(o.vertices.size()));
                for (const mqo::Face& f : o.faces) {
                    ASSERT_LT(f.material, static_cast<int>(model->materials.size()));
                    // A face's corners are the count entries from firstCorner on, so their end may
                    // reach the size of the list but not pass it.
                    ASSERT_LE(static_cast<std::size_t>(f.firstCorner + f.count), o.cornerVertex.size());
                }
            }
            // The mesh itself is not looked at; building it just has to get through. A failed
            // ASSERT above leaves the test first, so this runs only on models that passed those
            // checks.
            mqo::buildMesh(*model);
        }
    }
}

} // namespace
