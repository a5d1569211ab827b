// The renderer's models: their upload, the copies recorded for a frame
// (opaque ones grouped into instanced draws, copies outside the view left
// out), the camera and the light.
#include "gl_renderer.h"

#include "gl_api.h"
#include "gl_objects.h"
#include "shader_sources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace kit {

// Turns parsed models into vertex and index buffers with bounding spheres, then records which
// copies a frame draws. drawModel gathers opaque copies in groups_ and appends blended ones
// straight to frame_; closeModels turns the groups into commands. Groups carry no camera or light
// of their own, so a change of either must close them first, while stateIndex_ still names the
// state they were gathered under. A negative stateIndex_ makes the next recorded copy push a fresh
// state.
GlModel::~GlModel() {
    for (unsigned b : {vbo, ebo, flatVbo, flatEbo})
        if (b) gl.DeleteBuffers(1, &b);
    for (unsigned a : {vao, flatVao})
        if (a) gl.DeleteVertexArrays(1, &a);
}

// The matrices are rebuilt only while dirty is set, so a change of position, scale or rotation
// shows only once dirty is set too. The normal matrix starts at float 16, behind the model matrix.
const float* GlModelInstance::instanceData() {
    if (dirty) {
        math::Mat4 m = math::modelMatrix(position, scale, rotation);
        std::memcpy(transform, m.m, sizeof m.m);
        math::normalMatrix(scale, rotation, transform + 16);
        dirty = false;
    }
    return transform;
}

// ---- 3D ------------------------------------------------------------------------------------

std::shared_ptr<GlModel> GlRenderer::createModel(const mqo::Model& model,
                                                 const std::vector<std::shared_ptr<LazyTexture>>& materialTextures) {
    if (!ready_) return nullptr;
    const mqo::Mesh mesh = mqo::buildMesh(model);
    auto out = std::make_shared<GlModel>();
    const mqo::Material plain;

    // Vertices with all their attributes, each kept once; triangles index them.
    std::vector<float> data;
    // One index for each mesh vertex, in mesh order: a range of mesh vertices is therefore also a
    // range of indices, which the runs below rely on.
    std::vector<GLuint> indices;
    indices.reserve(mesh.vertices.size());
    // Keyed by the raw bytes, so only bit-identical vertices merge (0.0 and -0.0 stay apart).
    // Vertices A, B, C, C, B, D give the indices 0, 1, 2, 2, 1, 3 and four kept vertices.
    std::unordered_map<std::string, GLuint> seen;
    for (const mqo::MeshVertex& v : mesh.vertices) {
        const mqo::Material& m = v.material >= 0 ? model.materials[v.material] : plain;
        float vertex[shaders::kModelVertexFloats];
        fillModelVertex(v, m, vertex);
        auto [it, added] = seen.emplace(std::string(reinterpret_cast<const char*>(vertex), sizeof vertex),
                                        static_cast<GLuint>(data.size() / shaders::kModelVertexFloats));
        if (added) data.insert(data.end(), vertex, vertex + shaders::kModelVertexFloats);
        indices.push_back(it->second);
    }

    auto textureOfMaterial = [&](int material) -> std::shared_ptr<LazyTexture> {
        return material >= 0 && material < static_cast<int>(materialTextures.size()) ? materialTextures[material]
                                                                                     : nullptr;
    };
    auto opaqueMaterial = [&](int material) { return material < 0 || model.materials[material].color[3] >= 1.0f; };
    // A missing specular colour counts as white, so the material's specular factor then decides
    // alone.
    auto shines = [&](int material) {
        if (material < 0) return false; // no material: the plain one, without a highlight
        const mqo::Material& m = model.materials[material];
        const mqo::Vec3 spc = m.specularColor.value_or(mqo::Vec3{1, 1, 1});
        return spc.x * m.specular != 0 || spc.y * m.specular != 0 || spc.z * m.specular != 0;
    };
    // Joins a run to the last one when both have the same texture and their ranges touch: {0, 3}
    // and {3, 3} become {0, 6}. A joined run counts as opaque only if both halves are.
    auto append = [](GlModel::Part& part, const GlModel::Run& run) {
        std::vector<GlModel::Run>& runs = part.runs;
        if (!runs.empty() && runs.back().texture == run.texture && runs.back().first + runs.back().count == run.first) {
            runs.back().count += run.count;
            runs.back().opaqueMaterial = runs.back().opaqueMaterial && run.opaqueMaterial;
        } else {
            runs.push_back(run);
        }
    };
    // The sphere around a part's triangles: the middle of their box and the
    // farthest corner from it.
    auto bound = [&](GlModel::Part& part, const std::vector<mqo::Mesh::Range>& ranges) {
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (const mqo::Mesh::Range& r : ranges)
            for (std::size_t i = r.first; i < r.first + r.count; ++i) {
                const float p[3] = {mesh.vertices[i].position.x, mesh.vertices[i].position.y,
                                    mesh.vertices[i].position.z};
                for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
            }
        // Without vertices the box is still inside out; centre and radius then keep the values the
        // part came with.
        if (lo[0] > hi[0]) return;
        part.centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
        float r2 = 0;
        for (const mqo::Mesh::Range& r : ranges)
            for (std::size_t i = r.first; i < r.first + r.count; ++i) {
                const mqo::Vec3& p = mesh.vertices[i].position;
                const float dx = p.x - part.centre.x, dy = p.y - part.centre.y, dz = p.z - part.centre.z;
                r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
            }
        part.radius = std::sqrt(r2);
    };
    std::vector<mqo::Mesh::Range> visible;
    for (std::size_t o = 0; o < mesh.objects.size(); ++o) {
        GlModel::Part part;
        const mqo::Mesh::Range range = mesh.objects[o];
        for (std::size_t i = range.first; i < range.first + range.count; i += 3) {
            // The triangle's first vertex decides the material for all three.
            const int material = mesh.vertices[i].material;
            append(part, GlModel::Run{static_cast<int>(i), 3, textureOfMaterial(material), opaqueMaterial(material)});
            part.specular = part.specular || shines(material);
        }
        bound(part, {range});
        // Hidden objects still get an entry in frames, so that a frame number equals the object's
        // index; they are only left out of the whole. With objects at 0-5, 6-8 (hidden) and 9-11,
        // the whole keeps {0, 6} and {9, 3} apart, since 0 + 6 is not 9.
        if (model.objects[o].visible) {
            for (const GlModel::Run& run : part.runs) append(out->whole, run);
            out->whole.specular = out->whole.specular || part.specular;
            visible.push_back(range);
        }
        out->frames.push_back(std::move(part));
    }
    bound(out->whole, visible);
    if (kCopiesInTexture) {
        out->vertexData = data;
        out->indexData = indices;
        out->vertexCount = static_cast<int>(data.size() / shaders::kModelVertexFloats);
        // Lists each distinct range once: in a model of one visible object, the whole and frame 0
        // have the same runs.
        auto addRuns = [&](const GlModel::Part& part) {
            for (const GlModel::Run& run : part.runs)
                if (std::find(out->flatRuns.begin(), out->flatRuns.end(), std::pair{run.first, run.count}) ==
                    out->flatRuns.end())
                    out->flatRuns.emplace_back(run.first, run.count);
        };
        addRuns(out->whole);
        for (const GlModel::Part& part : out->frames) addRuns(part);
    }

    // A model without vertices gets no vertex array, and drawModel skips it for that.
    if (!data.empty()) {
        gl.GenVertexArrays(1, &out->vao);
        gl.GenBuffers(1, &out->vbo);
        gl.GenBuffers(1, &out->ebo);
        gl.BindVertexArray(out->vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, out->vbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                      GL_STATIC_DRAW);
        // The vertex array records this binding, so it must be made while the vertex array is
        // bound.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, out->ebo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                      indices.data(), GL_STATIC_DRAW);
        pointModelVertices();
        // Attribute pointers take the buffer bound when they are set, so the instance buffer is
        // bound only after the model's own vertices are pointed at.
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        pointCopies(0);
        stepCopiesPerInstance();
        gl.BindVertexArray(0);
    }
    // present() may skip a frame equal to the shown one only while this number is unchanged.
    ++contentVersion_;
    return out;
}

// Worked out at the first call and kept: negative means not yet known, then 0 or 1. A texture's
// opaque flag is read only after textureOf has returned a texture for it.
bool GlRenderer::partOpaque(GlModel::Part& part) {
    if (part.opaque < 0) {
        bool opaque = true;
        for (GlModel::Run& run : part.runs) {
            if (run.texture && textureOf(*run.texture) && !run.texture->opaque) opaque = false;
            if (!run.opaqueMaterial) opaque = false;
        }
        part.opaque = opaque;
    }
    return part.opaque == 1;
}

bool GlRenderer::outsideView(const GlModel::Part& part, const float* m) const {
    // The part's sphere in the world: its middle moved with the model, its
    // radius grown by the largest scale (the matrix's columns are the
    // turned axes, each as long as its scale).
    const math::Vec3 c = part.centre;
    const math::Vec3 centre{m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12], m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13],
                            m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14]};
    // Radius 2 under the scale (1, 3, 1) becomes 6. The sphere may be larger than the stretched
    // part, which at worst keeps a copy that shows nothing.
    float grow = 0;
    for (int col = 0; col < 3; ++col)
        grow = std::max(grow, std::sqrt(m[4 * col] * m[4 * col] + m[4 * col + 1] * m[4 * col + 1] +
                                        m[4 * col + 2] * m[4 * col + 2]));
    return math::sphereOutsideView(viewProjection_, centre, part.radius * grow);
}

// The state is pushed at the first copy that needs it, so setting the camera and then the light
// before drawing makes one state, not two.
int GlRenderer::modelState() {
    if (stateIndex_ < 0) {
        frame_.states.push_back({viewProjection_, camera_.position, light_});
        stateIndex_ = static_cast<int>(frame_.states.size()) - 1;
    }
    return stateIndex_;
}

void GlRenderer::closeModels() {
    for (std::size_t g = 0; g < groupUsed_; ++g) {
        Group& group = groups_[g];
        Command c;
        c.kind = Command::Kind::Models;
        c.model = group.model;
        c.part = group.part;
        c.state = stateIndex_;
        // Counted in copies, not floats, and taken before the group is appended. With 5 copies
        // recorded, groups of 3 and 2 become first 5, count 3 and first 8, count 2.
        c.first = static_cast<int>(frame_.instances.size() / shaders::kCopyFloats);
        c.count = static_cast<int>(group.instances.size() / shaders::kCopyFloats);
        frame_.instances.insert(frame_.instances.end(), group.instances.begin(), group.instances.end());
        frame_.commands.push_back(c);
    }
    // The groups themselves stay, so their storage serves the next ones; entries from groupUsed_
    // on are stale.
    groupUsed_ = 0;
}

void GlRenderer::drawModel(GlModelInstance& instance, int frame) {
    if (!ready_ || !instance.data) return;
    GlModel& model = *instance.data;
    GlModel::Part* part = nullptr;
    if (frame < 0)
        part = &model.whole;
    else if (frame < static_cast<int>(model.frames.size()))
        part = &model.frames[frame];
    if (!part || part->runs.empty() || !model.vao) return;
    const float* t = instance.instanceData();
    // A copy wholly outside the view would give no pixel.
    if (outsideView(*part, t)) return;
    // Must come before any grouping, as closeModels stamps stateIndex_ on every group.
    const int state = modelState();
    if (partOpaque(*part) && blendAlpha_ >= 1.0f) {
        // Opaque copies under one camera and light: depth alone decides what
        // is seen, so they are drawn part by part, each part's copies as one
        // instanced draw per texture run, in the order the parts came.
        std::size_t g = 0;
        while (g < groupUsed_ && groups_[g].part != part) ++g;
        if (g == groupUsed_) {
            if (groupUsed_ == groups_.size()) groups_.emplace_back();
            Group& fresh = groups_[groupUsed_++];
            fresh.model = &model;
            fresh.part = part;
            fresh.instances.clear();
        }
        groups_[g].instances.insert(groups_[g].instances.end(), t, t + shaders::kCopyFloats);
        return;
    }
    // Blended: in call order, after the opaque ones before it. Consecutive
    // copies of a one-run part still share a draw.
    closeModels();
    // Looked up only after closeModels, which may append commands and so move the vector's
    // storage.
    Command* last = frame_.commands.empty() ? nullptr : &frame_.commands.back();
    const int end = static_cast<int>(frame_.instances.size() / shaders::kCopyFloats);
    // Parts with several runs may not share a draw: all copies of the first run would come before
    // the second, changing the blending order. The copies must also lie side by side (first 4,
    // count 2, end 6), and the command must not have been executed yet, or the added copy would be
    // missed.
    if (last && last->kind == Command::Kind::Models && last->part == part && part->runs.size() == 1 &&
        last->state == state && last->alpha == blendAlpha_ && last->first + last->count == end &&
        frame_.commands.size() > executed_) {
        ++last->count;
    } else {
        Command c;
        c.kind = Command::Kind::Models;
        c.model = &model;
        c.part = part;
        c.state = state;
        c.alpha = blendAlpha_;
        c.blend = true;
        c.first = end;
        c.count = 1;
        frame_.commands.push_back(c);
    }
    frame_.instances.insert(frame_.instances.end(), t, t + shaders::kCopyFloats);
}

void GlRenderer::setCamera(const math::Camera& camera) {
    closeModels(); // draws made so far keep the camera they were made with
    camera_ = camera;
    // Kept ready here because outsideView tests each copy against it.
    viewProjection_ = math::projectionMatrix() * math::viewMatrix(camera_);
    stateIndex_ = -1;
}

void GlRenderer::setLightDirection(float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    // Written so that NaN fails as well; a zero vector, or one whose squares overflow, leaves the
    // light as it was. (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
    if (!(len > 0) || !std::isfinite(len)) return;
    closeModels();
    light_ = {x / len, y / len, z / len};
    stateIndex_ = -1;
}

} // namespace kit
