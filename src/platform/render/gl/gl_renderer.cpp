// The renderer's set-up, its shader programs, the start of a frame and the
// drawing of a recorded frame (gl_renderer.h tells the whole).
#include "gl_renderer.h"

#include "gl_api.h"
#include "gl_objects.h"
#include "screen_fit.h"
#include "shader_sources.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kit {

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

// The colour is packed as 0xRRGGBB: 0xFF8000 gives 1, about 0.5 and 0. Alpha is fixed at 1.
void clearColorOf(int color) {
    gl.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f, 1.0f);
}

} // namespace

void GlRenderer::Frame::reset() {
    clearColor = 0;
    commands.clear();
    vertices.clear();
    instances.clear();
    states.clear();
}

// Compares vertices, copies and states bit by bit, so 0.0 and -0.0 count as different. Sizes are
// compared first, and empty arrays never reach memcmp, whose pointers might be null.
bool GlRenderer::Frame::sameAs(const Frame& o) const {
    auto sameBytes = [](const auto& a, const auto& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    };
    return clearColor == o.clearColor && commands == o.commands && sameBytes(vertices, o.vertices) &&
           sameBytes(instances, o.instances) && sameBytes(states, o.states);
}

// ---- Set-up -----------------------------------------------------------------------

bool GlRenderer::init(TextSource* text, Window window, std::string programCacheFolder) {
    // Frees what an earlier init made before its names are overwritten; on a renderer that is not
    // ready it returns at once.
    shutdown();
    text_ = text;
    window_ = std::move(window);
    programs_.open(std::move(programCacheFolder));
    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxTextureSize_ = maxSize;

    gl.GenVertexArrays(1, &vao2D_);
    gl.GenBuffers(1, &vbo2D_);
    gl.BindVertexArray(vao2D_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo2D_);
    // Vertex2D values are uploaded as raw bytes, so the struct must be exactly as long as the
    // stride that pointQuadVertices gives.
    static_assert(sizeof(Vertex2D) == shaders::kQuadVertexFloats * sizeof(float));
    // The vertex array now remembers vbo2D_, so runQuads needs to bind only vao2D_.
    pointQuadVertices();
    gl.BindVertexArray(0);
    gl.GenBuffers(1, &instanceVbo_);

    // State that never changes: blending by the source's alpha (when on),
    // depth by "less", both sides of a face drawn (the back side takes the
    // light of the front side's normal, as fixed-function lighting without
    // culling does).
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthFunc(GL_LESS);
    gl.DepthMask(GL_TRUE);
    gl.ClearDepth(1);
    gl.Disable(GL_CULL_FACE);
    gl.ActiveTexture(GL_TEXTURE0);
    // These members mirror GL's state so that repeated settings can be skipped. ~0u and -1 match
    // no real request, which makes the first bind or switch reach GL.
    currentProgram_ = 0;
    currentTexture_ = ~0u;
    blending_ = depthTest_ = scissor_ = -1;

    // One opaque white texel: multiplying by it leaves a colour as it is.
    Pixels white;
    white.width = white.height = 1;
    white.rgba = {255, 255, 255, 255};
    ready_ = true;
    whiteTexture_ = createTexture(white, false);

    // Until the game sets a camera: the eye d in front of the screen's middle,
    // so the plane z = 0 shows one world unit per pixel.
    camera_ = math::Camera{};
    camera_.position = {kWidth / 2.0f, kHeight / 2.0f, -math::kEyeDistance};
    // With this camera the point (420, 240, 0) lands 100 pixels right of the middle.
    viewProjection_ = math::projectionMatrix() * math::viewMatrix(camera_);
    setLightDirection(1, -1, 1);
    blendAlpha_ = 1.0f;
    presented_ = presentPending_ = swapNeeded_ = false;
    keepPictures_ = kept_ = shownValid_ = false;
    frame_.reset();
    executed_ = 0;
    // No frame has asked for a clear yet, so drawRecord would leave the picture alone.
    cleared_ = true;
    depthCleared_ = false;
    return true;
}

// The programs are made when first needed: the first frame waits only for
// the one it uses.
bool GlRenderer::makeProgram2D() {
    // A failure is remembered, so a program that cannot be built is tried once and not again for
    // every command.
    if (program2D_ || program2DFailed_) return program2D_ != 0;
    const std::string vertex = shaders::kVersion + shaders::quadVertex();
    const std::string fragment = shaders::kVersion + shaders::quadFragment();
    program2D_ = programs_.link(vertex.c_str(), fragment.c_str());
    program2DFailed_ = !program2D_;
    if (!program2D_) return false;
    useProgram(program2D_);
    // A sampler is set on the program in use, hence useProgram first. The value stays with the
    // program; 0 is the unit that bindTexture works on.
    gl.Uniform1i(gl.GetUniformLocation(program2D_, "uTexture"), 0);
    return true;
}

// The lighting shaders in eight kinds: with the specular highlight or
// (for models whose materials have none: it adds 0) without it; with the
// texture or (triangles without one) without; with the transparency test or
// (opaque models: their hidden pixels are then left out before they are
// shaded) without.
GlRenderer::Program3D* GlRenderer::program3D(bool specular, bool textured, bool blends) {
    // The three choices index the table directly. The pointer returned leads into it and stays
    // valid, but shutdown resets the entry behind it.
    Program3D& p = programs3D_[specular ? 1 : 0][textured ? 1 : 0][blends ? 1 : 0];
    if (p.id || p.failed) return p.id ? &p : nullptr;
    // Both stages get the same head, so they are built for the same kind.
    const std::string head = shaders::kVersion + shaders::modelKind(specular, textured, blends, kCopiesInTexture);
    const std::string vertex = head + shaders::modelVertex(), fragment = head + shaders::modelFragment();
    p.id = programs_.link(vertex.c_str(), fragment.c_str());
    p.failed = !p.id;
    if (!p.id) return nullptr;
    useProgram(p.id);
    if (textured) gl.Uniform1i(gl.GetUniformLocation(p.id, "uTexture"), 0);
    gl.Uniform1f(gl.GetUniformLocation(p.id, "uAmbientLight"), shaders::kAmbientLight);
    p.uViewProjection = gl.GetUniformLocation(p.id, "uViewProjection");
    p.uEye = gl.GetUniformLocation(p.id, "uEye");
    p.uLight = gl.GetUniformLocation(p.id, "uLight");
    p.uAlpha = gl.GetUniformLocation(p.id, "uAlpha");
    if (kCopiesInTexture) {
        // uploadCopies keeps its texture on unit 1, clear of the model textures on unit 0.
        gl.Uniform1i(gl.GetUniformLocation(p.id, "uCopies"), 1);
        p.uCopyBase = gl.GetUniformLocation(p.id, "uCopyBase");
        p.uModelVertices = gl.GetUniformLocation(p.id, "uModelVertices");
    }
    return &p;
}

// Needs the GL context still current. The records are emptied first because their commands point
// at models and textures, and ready_ falls last; a second call then does nothing.
void GlRenderer::shutdown() {
    if (!ready_) return;
    frame_.reset();
    shown_.reset();
    groupUsed_ = 0;
    presentPending_ = false;
    dropText();
    if (!textures_.empty()) gl.DeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
    textures_.clear();
    freeTarget(pictureFbo_, pictureTexture_, &pictureDepth_);
    freeTarget(keptFbo_, keptTexture_, nullptr);
    for (unsigned p : {program2D_, sharpProgram_})
        if (p) gl.DeleteProgram(p);
    for (auto& bySpecular : programs3D_)
        for (auto& byTexture : bySpecular)
            for (Program3D& p : byTexture) {
                if (p.id) gl.DeleteProgram(p.id);
                // Besides the name this drops the failed mark and the notes of what was uploaded,
                // which would be wrong for a program made after the next init.
                p = Program3D{};
            }
    for (unsigned b : {vbo2D_, instanceVbo_})
        if (b) gl.DeleteBuffers(1, &b);
    if (copyTexture_) gl.DeleteTextures(1, &copyTexture_);
    copyTexture_ = 0;
    // A new texture has no storage, so the row count must drop to 0 or uploadCopies would skip
    // allocating it.
    copyTextureRows_ = 0;
    for (unsigned a : {vao2D_, sharpVao_})
        if (a) gl.DeleteVertexArrays(1, &a);
    program2D_ = sharpProgram_ = vbo2D_ = vao2D_ = sharpVao_ = instanceVbo_ = whiteTexture_ = 0;
    program2DFailed_ = false;
    // The same holds for the buffers: a stale capacity would make upload write into a buffer
    // without storage.
    vbo2DCapacity_ = instanceCapacity_ = 0;
    ready_ = false;
}

// ---- Frame ----------------------------------------------------------------------

void GlRenderer::startFrame(int drawableWidth, int drawableHeight, bool clearPicture) {
    // Runs while frame_ still holds the earlier frame; the reset below wipes that record.
    finishPresent();
    groupUsed_ = 0;
    fits_ = drawableWidth == kWidth && drawableHeight == kHeight;
    target_ = Target::Undecided;
    frame_.reset();
    executed_ = 0;
    // False means a clear is still owed. It waits for drawRecord, which takes the colour from the
    // record at that time.
    cleared_ = !clearPicture;
    depthCleared_ = false;
    stateIndex_ = -1;
    ++frameNumber_; // the state indices of the frame before mean nothing now
}

// Draws on over the picture as it stands; clear differs only in wiping it first.
void GlRenderer::useBackBuffer(int drawableWidth, int drawableHeight) {
    if (ready_) startFrame(drawableWidth, drawableHeight, false);
}

void GlRenderer::clear(int drawableWidth, int drawableHeight) {
    if (ready_) startFrame(drawableWidth, drawableHeight, true);
}

// ---- Drawing the record ----------------------------------------------------------------

void GlRenderer::upload(unsigned buffer, std::size_t& capacity, const void* data, std::size_t bytes) {
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    // Capacity at least doubles: with 1000 bytes, a need of 1200 allocates 2000 and a need of 3000
    // allocates 3000. The old contents are lost, which does no harm as each upload starts again at
    // byte 0.
    if (bytes > capacity) {
        capacity = std::max(bytes, capacity * 2);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// drawRecord takes the record as it finds it, so whatever the two calls before it change has to be
// finished by then.
void GlRenderer::execute() {
    finishPresent();
    closeModels();
    drawRecord();
}

// May run several times in one frame: executed_ marks where to go on. After five commands are
// drawn and three more recorded, the next call runs just those three, and cleared_ keeps the clear
// from wiping the first five.
void GlRenderer::drawRecord() {
    // The clear below goes to the framebuffer that is bound, so the target has to be settled
    // first.
    chooseTarget();
    if (!cleared_) {
        // GL limits clears to the scissor box too; one left on by a fill would leave the rest of
        // the picture uncleared.
        setScissor(false);
        clearColorOf(frame_.clearColor);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        cleared_ = true;
    }
    if (executed_ >= frame_.commands.size()) return;
    // Every vertex and copy of the frame goes up at once (again, in the rare
    // frame that is drawn in parts).
    if (!frame_.vertices.empty())
        upload(vbo2D_, vbo2DCapacity_, frame_.vertices.data(), frame_.vertices.size() * sizeof(Vertex2D));
    if (!frame_.instances.empty()) {
        if (kCopiesInTexture)
            uploadCopies();
        else
            upload(instanceVbo_, instanceCapacity_, frame_.instances.data(), frame_.instances.size() * sizeof(float));
    }
    // Commands run strictly in recorded order, since later ones are drawn over earlier ones.
    for (; executed_ < frame_.commands.size(); ++executed_) {
        const Command& c = frame_.commands[executed_];
        switch (c.kind) {
        case Command::Kind::Fill: runFill(c); break;
        case Command::Kind::Quads: runQuads(c); break;
        case Command::Kind::Models: runModels(c); break;
        }
    }
    // Binding an index buffer changes the bound vertex array, so none is left bound for later code
    // to alter by accident.
    gl.BindVertexArray(0);
}

// A fill is a clear confined to a rectangle, so it needs no program or vertices and overwrites
// without blending.
void GlRenderer::runFill(const Command& c) {
    setScissor(true);
    // The record counts y from the top, GL from the bottom: y = 10 with h = 20 becomes 480 - 10 -
    // 20 = 450.
    gl.Scissor(c.x, kHeight - c.y - c.h, c.w, c.h);
    clearColorOf(c.color);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

void GlRenderer::runQuads(const Command& c) {
    if (!makeProgram2D()) return;
    // An image's texture is made now, when its pixels are most likely decoded.
    const unsigned texture = c.lazy ? textureOf(*c.lazy) : c.texture;
    // With no texture to show, these quads are skipped and the rest of the frame goes on.
    if (!texture) return;
    useProgram(program2D_);
    setScissor(false);
    setDepthTest(false);
    // A transparent image whose pixels are all opaque is drawn without blending. A command with
    // transparent set must carry lazy, which is read here unless blend is on.
    setBlending(c.blend || (c.transparent && !c.lazy->opaque));
    gl.BindVertexArray(vao2D_);
    bindTexture(texture);
    gl.DrawArrays(GL_TRIANGLES, c.first, c.count);
}

void GlRenderer::runModels(const Command& c) {
    // Off before the depth clear as well, which the scissor box would otherwise cut down.
    setScissor(false);
    setDepthTest(true);
    if (!depthCleared_) { // the first models of the frame: depth starts afresh
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        depthCleared_ = true;
    }
    setBlending(c.blend);
    if (kCopiesInTexture) {
        runModelsFlat(c);
        return;
    }
    gl.BindVertexArray(c.model->vao);
    // All models share this buffer, so the copy attributes are pointed anew for each command, at
    // its first copy. The model's own vertex attributes keep the buffer they were given.
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    pointCopies(static_cast<std::size_t>(c.first));
    for (const GlModel::Run& run : c.part->runs) {
        const unsigned texture = run.texture ? run.texture->texture : 0;
        // Texture 0 selects the untextured program. If that kind failed to build, only the runs
        // that need it are left out.
        if (!useProgram3D(c, texture != 0)) continue;
        if (texture) bindTexture(texture);
        gl.DrawElementsInstanced(GL_TRIANGLES, run.count, GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(static_cast<std::size_t>(run.first) * sizeof(GLuint)),
                                 c.count);
    }
}

// ---- The browser's copies ---------------------------------------------------------------

void GlRenderer::uploadCopies() {
    const std::size_t copies = frame_.instances.size() / shaders::kCopyFloats;
    // Rounds up to whole rows: if a row held 100 copies, 250 copies would take 3.
    const int rows = static_cast<int>((copies + shaders::kCopiesPerRow - 1) / shaders::kCopiesPerRow);
    const int width = shaders::kCopiesPerRow * shaders::kCopyTexels;
    // Working on unit 1 leaves the binding that currentTexture_ mirrors untouched. Unit 0 has to
    // be active again at the end, because bindTexture never selects a unit.
    gl.ActiveTexture(GL_TEXTURE1);
    if (!copyTexture_) gl.GenTextures(1, &copyTexture_);
    gl.BindTexture(GL_TEXTURE_2D, copyTexture_);
    if (rows > copyTextureRows_) {
        copyTextureRows_ = std::max(rows, 2 * copyTextureRows_);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, copyTextureRows_, 0, GL_RGBA, GL_FLOAT, nullptr);
        // Nearest filtering is needed here: the texture has one level, and OpenGL ES 3 does not
        // promise filtering for 32-bit floats.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    // A copy fills whole texels of four floats, and what its data leaves over stays zero. A row
    // holds a whole number of copies with no gap, so copy i starts at i times this stride
    // whichever row it falls in.
    constexpr std::size_t kCopyStride = 4 * shaders::kCopyTexels;
    copyTexels_.assign(static_cast<std::size_t>(rows) * width * 4, 0.0f);
    for (std::size_t i = 0; i < copies; ++i)
        std::memcpy(&copyTexels_[i * kCopyStride], &frame_.instances[i * shaders::kCopyFloats],
                    shaders::kCopyFloats * sizeof(float));
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, rows, GL_RGBA, GL_FLOAT, copyTexels_.data());
    gl.ActiveTexture(GL_TEXTURE0);
}

// Writes a model's vertices and indices out many times over, so that one plain draw shows several
// copies. Returns true at once when enough copies exist, and false for a model without vertices.
bool GlRenderer::makeFlat(GlModel& model, int copies) {
    if (model.flatCopies >= copies) return true;
    if (model.vertexCount <= 0) return false;
    // Grows at least twofold to keep rebuilds rare: from 4 copies, a need for 5 builds 8.
    const int want = std::max(copies, 2 * model.flatCopies);
    const std::size_t perCopy = model.vertexData.size();
    std::vector<float> vertices(perCopy * static_cast<std::size_t>(want));
    for (int k = 0; k < want; ++k)
        std::copy(model.vertexData.begin(), model.vertexData.end(), vertices.begin() + static_cast<std::ptrdiff_t>(perCopy * k));
    std::vector<GLuint> indices;
    // Runs are the outer loop and copies the inner one, so a run's triangles for all copies lie
    // together and the first few copies are simply the front of that block. Indices shift by whole
    // models: vertex 5 of copy 2 in a model of 100 vertices becomes 205.
    for (const auto& [first, count] : model.flatRuns)
        for (int k = 0; k < want; ++k)
            for (int i = first; i < first + count; ++i)
                indices.push_back(model.indexData[static_cast<std::size_t>(i)] +
                                  static_cast<GLuint>(k * model.vertexCount));
    if (!model.flatVao) {
        gl.GenVertexArrays(1, &model.flatVao);
        gl.GenBuffers(1, &model.flatVbo);
        gl.GenBuffers(1, &model.flatEbo);
    }
    // Bound before the index buffer, whose binding is stored in the vertex array.
    gl.BindVertexArray(model.flatVao);
    gl.BindBuffer(GL_ARRAY_BUFFER, model.flatVbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                  GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, model.flatEbo);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                  GL_STATIC_DRAW);
    // Needs flatVbo still bound as the array buffer.
    pointModelVertices();
    model.flatCopies = want;
    return true;
}

void GlRenderer::runModelsFlat(const Command& c) {
    // The command holds the model as const, but its repeated buffers are built on demand and grow
    // here.
    GlModel& model = const_cast<GlModel&>(*c.model);
    if (!makeFlat(model, c.count)) return;
    gl.BindVertexArray(model.flatVao);
    for (const GlModel::Run& run : c.part->runs) {
        const unsigned texture = run.texture ? run.texture->texture : 0;
        if (!useProgram3D(c, texture != 0)) continue;
        if (texture) bindTexture(texture);
        // The same three choices as in useProgram3D, so this is the entry just put to use; its
        // locations are needed below.
        const Program3D* p = &programs3D_[c.part->specular ? 1 : 0][texture ? 1 : 0][c.blend ? 1 : 0];
        // The draw below has a single instance, so the instance number cannot tell copies apart.
        // The vertex numbers can: copy k begins at k * vertexCount.
        gl.Uniform1i(p->uCopyBase, c.first);
        gl.Uniform1i(p->uModelVertices, model.vertexCount);
        // The run's block: its triangles for every copy, copy after copy.
        std::size_t at = 0;
        // Blocks are sized by flatCopies, the copies built, not by c.count, the copies drawn.
        // After a run of 30 indices built for 8 copies, the next block starts at index 240.
        for (const auto& [first, count] : model.flatRuns) {
            if (first == run.first && count == run.count) break;
            at += static_cast<std::size_t>(count) * static_cast<std::size_t>(model.flatCopies);
        }
        // Takes the front of the block: 3 copies of a 60-index run are 180 indices.
        gl.DrawElementsInstanced(GL_TRIANGLES, run.count * c.count, GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(at * sizeof(GLuint)), 1);
    }
}

// Uniforms belong to a program, so each entry notes what it last received and only changes are
// sent. False means this kind could not be built and the run is skipped.
bool GlRenderer::useProgram3D(const Command& c, bool textured) {
    Program3D* p = program3D(c.part->specular, textured, c.blend);
    if (!p) return false;
    useProgram(p->id);
    // The index alone is not enough: states are numbered afresh in each frame, so state 0 may now
    // be another camera.
    if (c.state != p->uploadedState || frameNumber_ != p->uploadedFrame) {
        const ModelState& s = frame_.states[static_cast<std::size_t>(c.state)];
        gl.UniformMatrix4fv(p->uViewProjection, 1, GL_FALSE, s.viewProjection.m);
        gl.Uniform3f(p->uEye, s.eye.x, s.eye.y, s.eye.z);
        gl.Uniform3f(p->uLight, s.light.x, s.light.y, s.light.z);
        p->uploadedState = c.state;
        p->uploadedFrame = frameNumber_;
    }
    // Alpha is compared by value, so it stays valid from one frame to the next.
    if (c.alpha != p->uploadedAlpha) {
        gl.Uniform1f(p->uAlpha, c.alpha);
        p->uploadedAlpha = c.alpha;
    }
    return true;
}

// Program changes have to go through here, or currentProgram_ no longer matches GL and a needed
// switch is skipped.
void GlRenderer::useProgram(unsigned program) {
    if (program == currentProgram_) return;
    gl.UseProgram(program);
    currentProgram_ = program;
}

namespace {

// A capability switched on or off, told GL only when it changes.
void setCapability(int& now, GLenum capability, bool on) {
    // The starting value -1 equals neither 0 nor 1, so the first call always gets through.
    if (now == static_cast<int>(on)) return;
    on ? gl.Enable(capability) : gl.Disable(capability);
    now = on;
}

} // namespace

void GlRenderer::setBlending(bool on) { setCapability(blending_, GL_BLEND, on); }
void GlRenderer::setDepthTest(bool on) { setCapability(depthTest_, GL_DEPTH_TEST, on); }
void GlRenderer::setScissor(bool on) { setCapability(scissor_, GL_SCISSOR_TEST, on); }

// Acts on unit 0, the active one outside uploadCopies. Code that binds directly, as makeTexture
// does, leaves currentTexture_ behind, so it has to be brought into line before the next call
// here.
void GlRenderer::bindTexture(unsigned texture) {
    if (texture == currentTexture_) return;
    gl.BindTexture(GL_TEXTURE_2D, texture);
    currentTexture_ = texture;
}

} // namespace kit
