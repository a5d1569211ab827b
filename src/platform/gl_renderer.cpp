/*
 * Records a frame's boxes, images, text and models as a list of commands, then draws that list
 * with OpenGL, either straight into the window or into an off-screen picture that is copied or
 * scaled into it. Opaque model copies first wait in groups, which closeModels turns into commands
 * before anything that depends on order is recorded. present draws the record but leaves the swap
 * to finishPresent at the next frame or draw, so that readPresented can still read the picture. GL
 * state is cached in members, so code that changes it directly must correct the cache.
 */
#include "gl_renderer.h"

#include "gl_api.h"
#include "gl_objects.h"
#include "sdl_text.h"
#include "sdl_util.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace kit {

namespace {

// The shaders below spell the screen size out as 320, 240, 640 and 480, so a change of size has to
// be made there too.
constexpr int kWidth = sdl::kScreenWidth;
constexpr int kHeight = sdl::kScreenHeight;
// Once this many strings are held, drawText throws out the least recently drawn one for each new
// one.
constexpr std::size_t kTextCacheSize = 256;
// createModel fills vertices in this order and points attributes 0 to 6 at offsets 0, 3, 6, 8, 12,
// 15 and 18. The array, the offsets and the locations in kVertex3D have to change together.
constexpr int kVertexFloats = 22;   // position 3, normal 3, uv 2, diffuse 4, ambient 3, emissive 3, specular 3 + power
constexpr int kInstanceFloats = 25; // model matrix 16, normal matrix 9
constexpr float kAmbientLight = 0.33f;

// Positions are screen pixels with y running down, turned into GL's range with y running up: x 0
// gives -1 and 640 gives 1, while y 0 gives 1 and 480 gives -1.
const char* const kVertex2D = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aTextureAlpha;
out vec2 vUv;
out vec4 vColor;
out float vTextureAlpha;
void main() {
    vUv = aUv;
    vColor = aColor;
    vTextureAlpha = aTextureAlpha;
    gl_Position = vec4(aPosition.x / 320.0 - 1.0, 1.0 - aPosition.y / 240.0, 0.0, 1.0);
}
)";

// A texture alpha flag of 0 makes the texel's own alpha count as 1, so an image drawn without
// transparency covers its whole rectangle. The alpha in vColor still fades it.
const char* const kFragment2D = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in float vTextureAlpha;
uniform sampler2D uTexture;
out vec4 oColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    if (vTextureAlpha < 0.5) t.a = 1.0;
    oColor = t * vColor;
}
)";

// Lit per vertex, as fixed-function lighting does: one directional light,
// emissive + ambient + diffuse (clamped, later times the texture) plus the
// Blinn-Phong specular towards the eye. Built in kinds (see program3D):
// SPECULAR leaves the highlight in, TEXTURED the texture, DISCARD the test
// that leaves out wholly transparent pixels.
const char* const kVertex3D = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aDiffuse;
layout(location = 4) in vec3 aAmbient;
layout(location = 5) in vec3 aEmissive;
layout(location = 6) in vec4 aSpecular;
layout(location = 7) in vec4 iModel0;
layout(location = 8) in vec4 iModel1;
layout(location = 9) in vec4 iModel2;
layout(location = 10) in vec4 iModel3;
layout(location = 11) in vec3 iNormal0;
layout(location = 12) in vec3 iNormal1;
layout(location = 13) in vec3 iNormal2;
uniform mat4 uViewProjection;
uniform vec3 uEye;
uniform vec3 uLight;
uniform float uAmbientLight;
#if TEXTURED
out vec2 vUv;
#endif
out vec4 vColor;
#if SPECULAR
out vec3 vSpecular;
#endif
void main() {
    vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
    vec3 n = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0);
    vec3 toLight = -uLight;
    float nl = max(dot(n, toLight), 0.0);
    vColor = vec4(clamp(aEmissive + uAmbientLight * aAmbient + aDiffuse.rgb * nl, 0.0, 1.0), aDiffuse.a);
#if SPECULAR
    vSpecular = vec3(0.0);
    if (nl > 0.0) {
        vec3 toEye = uEye - world.xyz;
        float eyeLen = length(toEye);
        vec3 h = toLight + (eyeLen > 0.0 ? toEye / eyeLen : vec3(0.0));
        float hLen = length(h);
        float nh = hLen > 0.0 ? max(dot(n, h / hLen), 0.0) : 0.0;
        vSpecular = aSpecular.rgb * (aSpecular.a > 0.0 ? pow(nh, aSpecular.a) : 1.0);
    }
#endif
#if TEXTURED
    vUv = aUv;
#endif
    gl_Position = uViewProjection * world;
}
)";

// The highlight is added after the texture is multiplied in, so a dark texture does not dim it.
// Discarding matters beyond colour: blended models write depth too, and an invisible pixel that
// wrote depth would hide what is drawn behind it later.
const char* const kFragment3D = R"(
#if TEXTURED
in vec2 vUv;
uniform sampler2D uTexture;
#endif
in vec4 vColor;
#if SPECULAR
in vec3 vSpecular;
#endif
uniform float uAlpha;
out vec4 oColor;
void main() {
#if TEXTURED
    vec4 t = texture(uTexture, vUv);
#else
    const vec4 t = vec4(1.0); // what a white texture gives
#endif
#if SPECULAR
    oColor = vec4(clamp(vColor.rgb * t.rgb + vSpecular, 0.0, 1.0), vColor.a * t.a * uAlpha);
#else
    oColor = vec4(clamp(vColor.rgb * t.rgb, 0.0, 1.0), vColor.a * t.a * uAlpha);
#endif
#if DISCARD
    if (oColor.a <= 0.0) discard;
#endif
}
)";

// The picture scaled into the window in one pass. Each window pixel covers
// a small square of picture pixels; where that square straddles the edge
// between two picture pixels, both count by the share they cover (the
// linear filter does the mixing), elsewhere the one picture pixel it lies in
// is taken as it is. Picture pixels so keep their sharp edges at any size.
const char* const kVertexSharp = R"(#version 330 core
void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// At a scale of 1.5, h is 1/3. Window pixel centre 0.5 gives t = 0.33, edge 0, share 1 and so the
// centre of picture pixel 0. Centre 1.5 gives t = 1, edge 1, share 0.5, an even mix of pixels 0
// and 1. Centre 2.5 gives edge 2, share 0, the centre of pixel 1.
const char* const kFragmentSharp = R"(#version 330 core
uniform sampler2D uPicture;
uniform vec2 uOrigin; // the picture's lower left corner in the window
uniform vec2 uScale;  // window pixels per picture pixel
out vec4 oColor;
void main() {
    vec2 size = vec2(640.0, 480.0);
    vec2 t = (gl_FragCoord.xy - uOrigin) / uScale;
    vec2 h = 0.5 / uScale;
    vec2 edge = floor(t + h);
    vec2 share = clamp((t + h - edge) / (2.0 * h), 0.0, 1.0);
    oColor = texture(uPicture, (edge - 0.5 + share) / size);
}
)";

// Stride and offset are counted in floats, not bytes. The call ties the attribute to the buffer
// bound to GL_ARRAY_BUFFER at that moment and stores this in the bound vertex array, so both must
// be bound beforehand.
void attribute(GLuint index, int floats, int stride, int offset) {
    gl.EnableVertexAttribArray(index);
    gl.VertexAttribPointer(index, floats, GL_FLOAT, GL_FALSE, stride * static_cast<int>(sizeof(float)),
                           reinterpret_cast<const void*>(static_cast<std::size_t>(offset) * sizeof(float)));
}

// Points the instance attributes (7..13) at the instance data from `first` on.
void pointInstances(std::size_t first) {
    // The start is moved by re-pointing the attributes, as GL 3.3 has no draw call that takes a
    // first instance. For first = 2 the base is float 50: the matrix columns start at 50, 54, 58
    // and 62, the normal columns at 66, 69 and 72.
    const std::size_t base = first * kInstanceFloats;
    for (int c = 0; c < 4; ++c) attribute(7 + c, 4, kInstanceFloats, static_cast<int>(base) + 4 * c);
    for (int c = 0; c < 3; ++c) attribute(11 + c, 3, kInstanceFloats, static_cast<int>(base) + 16 + 3 * c);
}

// Makes a colour texture of the screen's size with a framebuffer around it, and a depth buffer
// when `depth` is given. On false the objects still exist, and the caller hands them to
// freeTarget. The texture is bound past bindTexture, so callers also reset currentTexture_.
bool makeTarget(unsigned& fbo, unsigned& texture, unsigned* depth) {
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (depth) {
        gl.GenRenderbuffers(1, depth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, *depth);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth);
    }
    return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void freeTarget(unsigned& fbo, unsigned& texture, unsigned* depth) {
    if (fbo) gl.DeleteFramebuffers(1, &fbo);
    if (texture) gl.DeleteTextures(1, &texture);
    if (depth && *depth) gl.DeleteRenderbuffers(1, depth);
    // Zeroed names make a second call harmless and tell makePicture and keepPicture that the
    // target has to be made anew.
    fbo = texture = 0;
    if (depth) *depth = 0;
}

// The colour is packed as 0xRRGGBB: 0xFF8000 gives red 1, green 0.502 and blue 0. Bits above the
// lowest 24 are ignored, and alpha is 1.
void clearColorOf(int color) {
    gl.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f, 1.0f);
}

// Looks at every fourth byte from index 3, the alpha of each RGBA pixel. One value below 255 is
// enough for false.
bool allOpaque(const sdl::Pixels& pixels) {
    for (std::size_t i = 3; i < pixels.rgba.size(); i += 4)
        if (pixels.rgba[i] != 255) return false;
    return true;
}

} // namespace

// Needs the GL context to be current. The instance buffer that the vertex array also refers to
// belongs to the renderer and stays.
GlModel::~GlModel() {
    if (vbo) gl.DeleteBuffers(1, &vbo);
    if (ebo) gl.DeleteBuffers(1, &ebo);
    if (vao) gl.DeleteVertexArrays(1, &vao);
}

// The 25 floats are rebuilt only while `dirty` is set, so whoever changes position, scale or
// rotation has to set it. The model matrix fills floats 0 to 15 and the normal matrix 16 to 24,
// the order pointInstances expects. The pointer leads into the instance itself, and drawModel
// copies the floats out.
const float* GlModelInstance::instanceData() {
    if (dirty) {
        math::Mat4 m = math::modelMatrix(position, scale, rotation);
        std::memcpy(transform, m.m, sizeof m.m);
        math::normalMatrix(scale, rotation, transform + 16);
        dirty = false;
    }
    return transform;
}

// Clearing a vector keeps its storage, so frames of similar size soon record without allocating.
void GlRenderer::Frame::reset() {
    clearColor = 0;
    commands.clear();
    vertices.clear();
    instances.clear();
    states.clear();
}

bool GlRenderer::Frame::sameAs(const Frame& o) const {
    auto sameBytes = [](const auto& a, const auto& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    };
    return clearColor == o.clearColor && commands == o.commands && sameBytes(vertices, o.vertices) &&
           sameBytes(instances, o.instances) && sameBytes(states, o.states);
}

// ---- Set-up -----------------------------------------------------------------------

bool GlRenderer::init(sdl::TextRasterizer* text, Window window, std::string programCacheFolder) {
    // A repeated init first releases what the earlier one made. On a renderer that is not ready
    // this does nothing.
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
    // Nine floats per corner: position 2, texture coordinate 2, colour 4 and the texture alpha
    // flag. Vertex2D and the locations in kVertex2D have to agree with this.
    attribute(0, 2, 9, 0);
    attribute(1, 2, 9, 2);
    attribute(2, 4, 9, 4);
    attribute(3, 1, 9, 8);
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
    currentProgram_ = 0;
    // Values that match no real state: ~0u is no texture in use and -1 is neither on nor off. The
    // first bindTexture and the first switch of each capability therefore reach GL whatever its
    // state was.
    currentTexture_ = ~0u;
    blending_ = depthTest_ = scissor_ = -1;

    sdl::Pixels white;
    white.width = white.height = 1;
    white.rgba = {255, 255, 255, 255};
    // Has to be set before the white texture is made, since createTexture gives 0 while the
    // renderer is not ready.
    ready_ = true;
    whiteTexture_ = createTexture(white, false);

    // Until the game sets a camera: the eye d in front of the screen's middle,
    // so the plane z = 0 shows one world unit per pixel.
    camera_ = math::Camera{};
    camera_.position = {kWidth / 2.0f, kHeight / 2.0f, -math::kEyeDistance};
    viewProjection_ = math::projectionMatrix() * math::viewMatrix(camera_);
    // Goes through the normalising setter, so the stored direction is about (0.577, -0.577,
    // 0.577).
    setLightDirection(1, -1, 1);
    blendAlpha_ = 1.0f;
    presented_ = presentPending_ = swapNeeded_ = false;
    keepPictures_ = kept_ = shownValid_ = false;
    frame_.reset();
    executed_ = 0;
    // True here means that no clear is owed. startFrame sets it to false for a frame that begins
    // with clear().
    cleared_ = true;
    depthCleared_ = false;
    return true;
}

// The programs are made when first needed: the first frame waits only for
// the one it uses.
bool GlRenderer::makeProgram2D() {
    // A failed link is remembered, so it is not tried again on every quad. shutdown forgets the
    // failure.
    if (program2D_ || program2DFailed_) return program2D_ != 0;
    program2D_ = programs_.link(kVertex2D, kFragment2D);
    program2DFailed_ = !program2D_;
    if (!program2D_) return false;
    // Uniform1i acts on the program in use, so this comes first. Sampler value 0 is the texture
    // unit that init made active.
    useProgram(program2D_);
    gl.Uniform1i(gl.GetUniformLocation(program2D_, "uTexture"), 0);
    return true;
}

// The lighting shaders in eight kinds: with the specular highlight or
// (for models whose materials have none: it adds 0) without it; with the
// texture or (triangles without one) without; with the transparency test or
// (opaque models: their hidden pixels are then left out before they are
// shaded) without.
GlRenderer::Program3D* GlRenderer::program3D(bool specular, bool textured, bool blends) {
    // One slot per kind: a shining, textured, opaque draw uses [1][1][0]. A slot that failed gives
    // nullptr from then on, and runModels leaves out the runs that need it.
    Program3D& p = programs3D_[specular ? 1 : 0][textured ? 1 : 0][blends ? 1 : 0];
    if (p.id || p.failed) return p.id ? &p : nullptr;
    // GLSL wants #version ahead of everything but blanks and comments. That is why kVertex3D and
    // kFragment3D carry no version line and get it here, with the three switches after it.
    const std::string head = std::string("#version 330 core\n#define SPECULAR ") + (specular ? "1" : "0") +
                             "\n#define TEXTURED " + (textured ? "1" : "0") + "\n#define DISCARD " +
                             (blends ? "1" : "0") + "\n";
    const std::string vertex = head + kVertex3D, fragment = head + kFragment3D;
    p.id = programs_.link(vertex.c_str(), fragment.c_str());
    p.failed = !p.id;
    if (!p.id) return nullptr;
    useProgram(p.id);
    // The sampler is declared only in the textured kinds. The ambient light is constant and is set
    // once here, while the locations fetched below serve values that useProgram3D changes between
    // draws.
    if (textured) gl.Uniform1i(gl.GetUniformLocation(p.id, "uTexture"), 0);
    gl.Uniform1f(gl.GetUniformLocation(p.id, "uAmbientLight"), kAmbientLight);
    p.uViewProjection = gl.GetUniformLocation(p.id, "uViewProjection");
    p.uEye = gl.GetUniformLocation(p.id, "uEye");
    p.uLight = gl.GetUniformLocation(p.id, "uLight");
    p.uAlpha = gl.GetUniformLocation(p.id, "uAlpha");
    return &p;
}

bool GlRenderer::makeSharpProgram() {
    if (sharpProgram_) return true;
    sharpProgram_ = programs_.link(kVertexSharp, kFragmentSharp);
    if (!sharpProgram_) return false;
    useProgram(sharpProgram_);
    gl.Uniform1i(gl.GetUniformLocation(sharpProgram_, "uPicture"), 0);
    uSharpOrigin_ = gl.GetUniformLocation(sharpProgram_, "uOrigin");
    uSharpScale_ = gl.GetUniformLocation(sharpProgram_, "uScale");
    // The core profile refuses to draw without a bound vertex array, even here, where the shader
    // makes its three corners from gl_VertexID and reads no attribute.
    gl.GenVertexArrays(1, &sharpVao_);
    return true;
}

bool GlRenderer::makePicture() {
    if (pictureFbo_) return true;
    if (makeTarget(pictureFbo_, pictureTexture_, &pictureDepth_)) {
        // makeTarget has bound the new texture directly, so the cached binding is out of date.
        currentTexture_ = ~0u;
        // A clear obeys the scissor test, so one left on by runFill would leave part of the new
        // picture undefined.
        setScissor(false);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); // black, as a frame never drawn
        return true;
    }
    // Afterwards pictureFbo_ is 0 again, so a later call makes a new attempt. chooseTarget draws
    // into the window in the meantime.
    freeTarget(pictureFbo_, pictureTexture_, &pictureDepth_);
    currentTexture_ = ~0u;
    return false;
}

void GlRenderer::shutdown() {
    if (!ready_) return;
    // The record, the waiting groups and the pending swap are dropped before any texture goes.
    // dropText calls deleteTexture, which runs execute, and that would otherwise draw the old
    // commands and swap the window.
    frame_.reset();
    shown_.reset();
    groupUsed_ = 0;
    presentPending_ = false;
    dropText();
    // What is left after dropText: createTexture lists each texture it makes, so the white one and
    // those of images and models are freed here too.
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
                // A fresh Program3D also forgets a failed link and the uniform values uploaded
                // last, so that the next init starts with neither.
                p = Program3D{};
            }
    for (unsigned b : {vbo2D_, instanceVbo_})
        if (b) gl.DeleteBuffers(1, &b);
    for (unsigned a : {vao2D_, sharpVao_})
        if (a) gl.DeleteVertexArrays(1, &a);
    program2D_ = sharpProgram_ = vbo2D_ = vao2D_ = sharpVao_ = instanceVbo_ = whiteTexture_ = 0;
    program2DFailed_ = false;
    // New buffers have no storage. With the old capacities left in place, upload would skip
    // BufferData and write into a buffer of size 0.
    vbo2DCapacity_ = instanceCapacity_ = 0;
    // Cleared last, because deleteTexture does nothing once the renderer is not ready.
    ready_ = false;
}

// ---- Frame ----------------------------------------------------------------------

void GlRenderer::startFrame(int drawableWidth, int drawableHeight, bool clearPicture) {
    // The picture presented before is swapped in now, before this frame can draw over it.
    finishPresent();
    groupUsed_ = 0;
    fits_ = drawableWidth == kWidth && drawableHeight == kHeight;
    target_ = Target::Undecided;
    frame_.reset();
    executed_ = 0;
    // The clear is only noted here, and drawRecord carries it out. Until then a fill of the whole
    // screen can still replace its colour at no cost.
    cleared_ = !clearPicture;
    depthCleared_ = false;
    stateIndex_ = -1;
    ++frameNumber_; // the state indices of the frame before mean nothing now
}

void GlRenderer::useBackBuffer(int drawableWidth, int drawableHeight) {
    if (ready_) startFrame(drawableWidth, drawableHeight, false);
}

void GlRenderer::clear(int drawableWidth, int drawableHeight) {
    if (ready_) startFrame(drawableWidth, drawableHeight, true);
}

void GlRenderer::present(int drawableWidth, int drawableHeight) {
    if (!ready_) return;
    // Covers a second present without a new frame between: the first one's swap is still due.
    finishPresent();
    // Waiting model copies have to be in the record before it is compared with the one shown, or a
    // moved model could go unnoticed.
    closeModels();
    fits_ = drawableWidth == kWidth && drawableHeight == kHeight;
    // The undecided target shows that nothing of this frame has been drawn yet, and a clear still
    // owed shows that the frame does not build on older contents. The content version stands for
    // what the record cannot show, such as a texture name that now carries other pixels.
    if (!fits_ && !window_.swapWaitsForRetrace && shownValid_ && target_ == Target::Undecided && !cleared_ &&
        shownWidth_ == drawableWidth && shownHeight_ == drawableHeight && shownVersion_ == contentVersion_ &&
        frame_.sameAs(shown_)) {
        // A scaled window already shows this very picture, and the picture
        // still holds it: nothing to draw, nothing to swap (where swapping
        // does not pace the frames anyway).
        target_ = Target::Picture;
        swapNeeded_ = false;
    } else {
        execute();
        if (target_ == Target::Picture && fits_) {
            // Drawn off-screen (models, once screenshots are asked for):
            // copied into the window as it is.
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, pictureFbo_);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            // Blits are cut by the scissor test as well, and the last command may have been a
            // fill.
            setScissor(false);
            gl.BlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            shownValid_ = false;
        } else if (target_ == Target::Picture && drawableWidth > 0 && drawableHeight > 0) {
            scaleIntoWindow(drawableWidth, drawableHeight);
            // The record is copied, not moved, since frame_ stays in use until the next
            // startFrame. Assigning reuses the storage that shown_ already has.
            shown_.clearColor = frame_.clearColor;
            shown_.commands.assign(frame_.commands.begin(), frame_.commands.end());
            shown_.vertices.assign(frame_.vertices.begin(), frame_.vertices.end());
            shown_.instances.assign(frame_.instances.begin(), frame_.instances.end());
            shown_.states.assign(frame_.states.begin(), frame_.states.end());
            shownValid_ = true;
            shownWidth_ = drawableWidth;
            shownHeight_ = drawableHeight;
            shownVersion_ = contentVersion_;
        } else {
            // Drawn straight into the window, or the window has no area: there is no scaled
            // picture that a later frame could be compared with.
            shownValid_ = false;
        }
        swapNeeded_ = true;
    }
    presented_ = presentPending_ = true;
}

void GlRenderer::finishPresent() {
    if (!presentPending_) return;
    presentPending_ = false;
    // The copy is taken before the swap, after which the back buffer's contents are undefined.
    // When present found the picture unchanged, the copy kept earlier still holds and only a
    // missing one is made.
    if (keepPictures_ && (swapNeeded_ || !kept_)) keepPicture();
    if (swapNeeded_ && window_.swap) window_.swap();
}

void GlRenderer::keepPicture() {
    if (!keptFbo_ && !makeTarget(keptFbo_, keptTexture_, nullptr)) {
        freeTarget(keptFbo_, keptTexture_, nullptr);
        currentTexture_ = ~0u;
        return;
    }
    currentTexture_ = ~0u;
    // The source is wherever this frame was drawn: framebuffer 0 or the off-screen picture.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, target_ == Target::Window ? 0 : pictureFbo_);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, keptFbo_);
    setScissor(false);
    gl.BlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    kept_ = true;
}

// Gives the last presented picture, top row first. Before the swap it is read from where it was
// drawn, afterwards from the kept copy. Pictures are kept only from the first call on, so a first
// call made after the swap returns false.
bool GlRenderer::readPresented(sdl::Pixels& out) {
    if (!ready_ || !presented_) return false;
    keepPictures_ = true; // from now on every presented picture is kept until the next
    if (presentPending_ && target_ == Target::Window && modelsDrawn() && makePicture()) {
        // The window's own buffer may round the edges of models one step
        // apart from an off-screen picture: the frame is drawn once more, in
        // the picture, as every screenshot of models is made.
        target_ = Target::Picture;
        // Going back to the start makes drawRecord replay the whole record, clear and depth clear
        // included. This relies on frame_ staying untouched between present and the next
        // startFrame.
        executed_ = 0;
        cleared_ = false;
        depthCleared_ = false;
        ++frameNumber_;
        // Not execute: that begins with finishPresent, which would swap the window before the
        // picture has been read.
        drawRecord();
    }
    if (presentPending_) return readTarget(target_ == Target::Window ? 0 : pictureFbo_, out);
    return kept_ && readTarget(keptFbo_, out);
}

// Sees recorded commands only. Copies still waiting in groups do not count, but present has closed
// those before this is asked.
bool GlRenderer::modelsDrawn() const {
    for (const Command& c : frame_.commands)
        if (c.kind == Command::Kind::Models) return true;
    return false;
}

bool GlRenderer::readTarget(unsigned framebuffer, sdl::Pixels& out) {
    std::vector<unsigned char> raw(static_cast<std::size_t>(kWidth) * kHeight * 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    if (framebuffer != 0) {
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        // The window's own buffer: the one drawn into (the back buffer, or
        // the only one of a single-buffered surface).
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        GLint drawn = GL_BACK;
        gl.GetIntegerv(GL_DRAW_BUFFER, &drawn);
        gl.ReadBuffer(static_cast<GLenum>(drawn));
    }
    // Rows are packed without padding, which the size of `raw` assumes.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    out.width = kWidth;
    out.height = kHeight;
    out.rgba.resize(raw.size());
    const std::size_t row = static_cast<std::size_t>(kWidth) * 4;
    // GL returns the bottom row first. With 480 rows, output row 0 comes from raw row 479 and
    // output row 479 from raw row 0.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row], &raw[static_cast<std::size_t>(kHeight - 1 - y) * row],
                    row);
    return true;
}

void GlRenderer::scaleIntoWindow(int drawableWidth, int drawableHeight) {
    const sdl::Rect fit = sdl::letterbox(drawableWidth, drawableHeight);
    // The fitted rectangle is measured from the top of the window, GL measures from the bottom.
    // With a window 1000 high, y 10 and h 960 give bottom 30.
    const int bottom = drawableHeight - (fit.y + fit.h);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, drawableWidth, drawableHeight);
    // Black bars where the picture does not reach.
    if (fit.w < drawableWidth || fit.h < drawableHeight) {
        setScissor(true);
        gl.ClearColor(0, 0, 0, 1);
        // The left and right bars take the full height, while the lower and upper ones span just
        // the picture's width, so no two overlap. Bars without area are skipped below, also
        // because GL rejects a negative scissor size.
        const sdl::Rect bars[4] = {{0, 0, fit.x, drawableHeight},
                                   {fit.x + fit.w, 0, drawableWidth - fit.x - fit.w, drawableHeight},
                                   {fit.x, 0, fit.w, bottom},
                                   {fit.x, bottom + fit.h, fit.w, drawableHeight - bottom - fit.h}};
        for (const sdl::Rect& bar : bars) {
            if (bar.w <= 0 || bar.h <= 0) continue;
            gl.Scissor(bar.x, bar.y, bar.w, bar.h);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
    }
    setScissor(false);
    // Integer division rounds down, so the width is checked again: 1280 by 960 gives 2 and fits
    // exactly, while 960 by 720 gives 1, and 640 is not 960, so the shader does the scaling.
    const int factor = fit.w / kWidth;
    if (factor >= 1 && fit.w == kWidth * factor && fit.h == kHeight * factor) {
        // A whole factor: every picture pixel becomes a square of window pixels.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, pictureFbo_);
        // The draw side is still the window, bound before the bars were cleared.
        gl.BlitFramebuffer(0, 0, kWidth, kHeight, fit.x, bottom, fit.x + fit.w, bottom + fit.h, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    } else if (makeSharpProgram()) {
        gl.Viewport(fit.x, bottom, fit.w, fit.h);
        useProgram(sharpProgram_);
        gl.Uniform2f(uSharpOrigin_, static_cast<float>(fit.x), static_cast<float>(bottom));
        gl.Uniform2f(uSharpScale_, static_cast<float>(fit.w) / kWidth, static_cast<float>(fit.h) / kHeight);
        // The picture replaces what is in the window, so its stored alpha must not mix it with the
        // old contents.
        setBlending(false);
        setDepthTest(false);
        bindTexture(pictureTexture_);
        // makeTarget sets the picture to nearest, but the shader relies on the linear filter to
        // mix two neighbouring pixels by their share. Blits name their own filter and are not
        // affected by this setting.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.BindVertexArray(sharpVao_);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
    }
}

// ---- Drawing the record ----------------------------------------------------------------

void GlRenderer::chooseTarget() {
    // Only commands not yet drawn count, as what was drawn earlier in the frame already has its
    // place.
    bool models = false;
    for (std::size_t i = executed_; i < frame_.commands.size() && !models; ++i)
        models = frame_.commands[i].kind == Command::Kind::Models;
    // A window of the picture's size takes the frame straight into its back
    // buffer, models too where it has a depth buffer. Once screenshots are
    // asked for, frames with models are drawn in the picture (see
    // readPresented).
    const bool modelsInWindow = window_.hasDepth && !keepPictures_;
    // The choice is made at the first drawing of a frame and then kept, apart from the move below.
    // If the picture cannot be made, the window serves whatever its size.
    if (target_ == Target::Undecided) {
        target_ = fits_ && (!models || modelsInWindow) ? Target::Window : Target::Picture;
        if (target_ == Target::Picture && !makePicture()) target_ = Target::Window;
    } else if (target_ == Target::Window && models && !modelsInWindow && makePicture()) {
        // Models after a part drawn into the window: what is there moves over.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, pictureFbo_);
        setScissor(false);
        gl.BlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        target_ = Target::Picture;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, target_ == Target::Window ? 0 : pictureFbo_);
    // Set on each call, since scaleIntoWindow changes the viewport to fit the window.
    gl.Viewport(0, 0, kWidth, kHeight);
}

void GlRenderer::upload(unsigned buffer, std::size_t& capacity, const void* data, std::size_t bytes) {
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    if (bytes > capacity) {
        // At least doubling keeps reallocations rare: from 1000 bytes, a need for 1100 gives 2000
        // and a need for 5000 gives 5000. The buffer keeps its name, so vertex arrays that point
        // at it stay valid.
        capacity = std::max(bytes, capacity * 2);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Draws what is recorded so far, at present and before a texture is deleted. A swap still due is
// done first, so that the new drawing does not land on the picture presented before.
void GlRenderer::execute() {
    finishPresent();
    closeModels();
    drawRecord();
}

void GlRenderer::drawRecord() {
    chooseTarget();
    // The clear comes before the early return below, so a frame without any commands still shows
    // its clear colour.
    if (!cleared_) {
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
    if (!frame_.instances.empty())
        upload(instanceVbo_, instanceCapacity_, frame_.instances.data(), frame_.instances.size() * sizeof(float));
    // The member itself is the counter. If a deleted texture forces drawing halfway through a
    // frame, the next call goes on with the first command not yet drawn.
    for (; executed_ < frame_.commands.size(); ++executed_) {
        const Command& c = frame_.commands[executed_];
        switch (c.kind) {
        case Command::Kind::Fill: runFill(c); break;
        case Command::Kind::Quads: runQuads(c); break;
        case Command::Kind::Models: runModels(c); break;
        }
    }
    gl.BindVertexArray(0);
}

// A clear limited by the scissor box fills without a shader or blending. The y axis is turned
// over: with 480 rows, a box at y 10 of height 20 starts at GL row 450.
void GlRenderer::runFill(const Command& c) {
    setScissor(true);
    gl.Scissor(c.x, kHeight - c.y - c.h, c.w, c.h);
    clearColorOf(c.color);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

void GlRenderer::runQuads(const Command& c) {
    if (!makeProgram2D()) return;
    // An image's texture is made now, when its pixels are most likely decoded.
    const unsigned texture = c.lazy ? textureOf(*c.lazy) : c.texture;
    // Without a texture, for instance when its pixels could not be loaded, the quads are left out.
    if (!texture) return;
    useProgram(program2D_);
    setScissor(false);
    setDepthTest(false);
    // Whether an image is opaque is known only once textureOf has run, so the choice waits until
    // here. quad sets `transparent` only together with `lazy`, so the pointer is valid where it is
    // read.
    setBlending(c.blend || (c.transparent && !c.lazy->opaque));
    gl.BindVertexArray(vao2D_);
    bindTexture(texture);
    gl.DrawArrays(GL_TRIANGLES, c.first, c.count);
}

void GlRenderer::runModels(const Command& c) {
    setScissor(false);
    setDepthTest(true);
    if (!depthCleared_) { // the first models of the frame: depth starts afresh
        // Only once a frame, so models of later commands are hidden by earlier ones. The 2D
        // drawing between them leaves depth alone, because GL writes none while the depth test is
        // off.
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        depthCleared_ = true;
    }
    setBlending(c.blend);
    gl.BindVertexArray(c.model->vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // The model's vertex array still holds the pointers of its last draw, so they are moved to
    // this command's first copy.
    pointInstances(static_cast<std::size_t>(c.first));
    for (const GlModel::Run& run : c.part->runs) {
        // partOpaque has already made the texture when the copy was recorded. A run whose texture
        // failed is drawn by the untextured kind.
        const unsigned texture = run.texture ? run.texture->texture : 0;
        if (!useProgram3D(c, texture != 0)) continue;
        if (texture) bindTexture(texture);
        // The last-but-one argument is a byte offset into the index buffer, hence the factor of
        // the index size.
        gl.DrawElementsInstanced(GL_TRIANGLES, run.count, GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(static_cast<std::size_t>(run.first) * sizeof(GLuint)),
                                 c.count);
    }
}

bool GlRenderer::useProgram3D(const Command& c, bool textured) {
    Program3D* p = program3D(c.part->specular, textured, c.blend);
    if (!p) return false;
    useProgram(p->id);
    // Uniforms belong to a program, so each kind remembers what it was given last. The index alone
    // is not enough: state 0 of this frame and state 0 of the frame before may hold different
    // cameras, which the frame number tells apart.
    if (c.state != p->uploadedState || frameNumber_ != p->uploadedFrame) {
        const ModelState& s = frame_.states[static_cast<std::size_t>(c.state)];
        gl.UniformMatrix4fv(p->uViewProjection, 1, GL_FALSE, s.viewProjection.m);
        gl.Uniform3f(p->uEye, s.eye.x, s.eye.y, s.eye.z);
        gl.Uniform3f(p->uLight, s.light.x, s.light.y, s.light.z);
        p->uploadedState = c.state;
        p->uploadedFrame = frameNumber_;
    }
    // Alpha is compared by value, so it needs no frame number and stays valid across frames.
    if (c.alpha != p->uploadedAlpha) {
        gl.Uniform1f(p->uAlpha, c.alpha);
        p->uploadedAlpha = c.alpha;
    }
    return true;
}

void GlRenderer::useProgram(unsigned program) {
    if (program == currentProgram_) return;
    gl.UseProgram(program);
    currentProgram_ = program;
}

namespace {

// A capability switched on or off, told GL only when it changes.
void setCapability(int& now, GLenum capability, bool on) {
    if (now == static_cast<int>(on)) return;
    on ? gl.Enable(capability) : gl.Disable(capability);
    now = on;
}

} // namespace

void GlRenderer::setBlending(bool on) { setCapability(blending_, GL_BLEND, on); }
void GlRenderer::setDepthTest(bool on) { setCapability(depthTest_, GL_DEPTH_TEST, on); }
void GlRenderer::setScissor(bool on) { setCapability(scissor_, GL_SCISSOR_TEST, on); }

// The skip is right only while currentTexture_ is true to GL. Code that binds directly either
// stores the new name, as createTexture does, or resets the member to ~0u.
void GlRenderer::bindTexture(unsigned texture) {
    if (texture == currentTexture_) return;
    gl.BindTexture(GL_TEXTURE_2D, texture);
    currentTexture_ = texture;
}

// ---- 2D ----------------------------------------------------------------------------

unsigned GlRenderer::createTexture(const sdl::Pixels& pixels, bool forModel) {
    if (!ready_ || pixels.width <= 0 || pixels.height <= 0) return 0;
    // The driver would refuse a larger image, so the caller gets 0 as for an empty one.
    if (pixels.width > maxTextureSize_ || pixels.height > maxTextureSize_) return 0;
    const unsigned t = makeTexture(pixels, forModel);
    currentTexture_ = t;
    textures_.push_back(t);
    // The raised version keeps present from taking an equal record for an equal picture: GL may
    // give the name of a deleted texture to a new one.
    ++contentVersion_;
    return t;
}

void GlRenderer::deleteTexture(unsigned texture) {
    if (!ready_ || !texture) return;
    auto it = std::find(textures_.begin(), textures_.end(), texture);
    // Names that createTexture did not list, or that are already deleted, are ignored.
    if (it == textures_.end()) return;
    execute(); // what is recorded may still draw it
    textures_.erase(it);
    gl.DeleteTextures(1, &texture);
    // GL drops the binding of a deleted texture and may reuse its name. With the old value left
    // here, bindTexture would skip binding the new texture of that name.
    if (currentTexture_ == texture) currentTexture_ = ~0u;
    ++contentVersion_;
}

unsigned GlRenderer::textureOf(LazyTexture& t) {
    if (!t.made && ready_) {
        // Set before loading, so a failed load is not repeated on each draw; the texture then
        // stays 0.
        t.made = true;
        sdl::Pixels pixels;
        if (t.pixels && t.pixels(pixels)) {
            t.texture = createTexture(pixels, t.forModel);
            t.opaque = allOpaque(pixels);
        }
        // Releases the loader along with whatever it holds, as it is not called again.
        t.pixels = nullptr;
    }
    return t.texture;
}

void GlRenderer::quad(unsigned texture, LazyTexture* lazy, bool blend, float x, float y, float w, float h, float u0,
                      float v0, float u1, float v1, int color, bool textureAlpha) {
    // Model copies recorded before this quad have to be drawn before it, or they would appear on
    // top.
    closeModels();
    const int first = static_cast<int>(frame_.vertices.size());
    const bool transparent = lazy && textureAlpha;
    Command* last = frame_.commands.empty() ? nullptr : &frame_.commands.back();
    // A quad joins the last command when both need the same GL state and their vertices adjoin:
    // after first 0 and count 6, a quad starting at 6 makes the count 12. The last test keeps a
    // command that has already been drawn from growing, since its new part would be passed over.
    if (last && last->kind == Command::Kind::Quads && last->texture == texture && last->lazy == lazy &&
        last->blend == blend && last->transparent == transparent && last->first + last->count == first &&
        frame_.commands.size() > executed_) {
        last->count += 6;
    } else {
        Command c;
        c.kind = Command::Kind::Quads;
        c.texture = texture;
        c.lazy = lazy;
        c.transparent = transparent;
        c.blend = blend;
        c.first = first;
        c.count = 6;
        frame_.commands.push_back(c);
    }
    const float r = ((color >> 16) & 0xFF) / 255.0f, g = ((color >> 8) & 0xFF) / 255.0f, b = (color & 0xFF) / 255.0f;
    const float ta = textureAlpha ? 1.0f : 0.0f;
    // Colour and fade are stored per corner, so quads that differ only in these can share a
    // command.
    const Vertex2D tl{x, y, u0, v0, r, g, b, blendAlpha_, ta};
    const Vertex2D tr{x + w, y, u1, v0, r, g, b, blendAlpha_, ta};
    const Vertex2D bl{x, y + h, u0, v1, r, g, b, blendAlpha_, ta};
    const Vertex2D br{x + w, y + h, u1, v1, r, g, b, blendAlpha_, ta};
    frame_.vertices.insert(frame_.vertices.end(), {tl, tr, bl, tr, br, bl});
}

// An opaque box: the pixels take its colour as they are.
void GlRenderer::fill(int x, int y, int w, int h, int color) {
    closeModels();
    // The far edges are taken before x and y are clamped: x -5 and w 20 give x2 = 15 and then x =
    // 0, a width of 15. Clamping first would give 20.
    const int x2 = std::min(x + w, kWidth), y2 = std::min(y + h, kHeight);
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x2 <= x || y2 <= y) return;
    // The unused high bits are dropped, so two records that differ only there compare as equal.
    color &= 0xFFFFFF;
    // Covering the whole screen before anything else: the frame starts from it.
    if (frame_.commands.empty() && !cleared_ && x == 0 && y == 0 && x2 == kWidth && y2 == kHeight) {
        frame_.clearColor = color;
        return;
    }
    Command c;
    c.kind = Command::Kind::Fill;
    c.color = color;
    c.x = x;
    c.y = y;
    c.w = x2 - x;
    c.h = y2 - y;
    frame_.commands.push_back(c);
}

// The corners may come in either order, and the right and lower edges are exclusive: (10, 10) to
// (12, 12) covers two by two pixels. Opaque boxes become fills, faded ones quads of the white
// texture in the box's colour.
void GlRenderer::drawBox(int x1, int y1, int x2, int y2, int color, bool fill) {
    if (!ready_) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2) return;
    const bool opaque = blendAlpha_ >= 1.0f;
    auto box = [&](int ax, int ay, int bx, int by) {
        if (bx <= ax || by <= ay) return;
        if (opaque)
            this->fill(ax, ay, bx - ax, by - ay, color);
        else
            quad(whiteTexture_, nullptr, true, static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(bx - ax),
                 static_cast<float>(by - ay), 0, 0, 1, 1, color, false);
    };
    if (fill) {
        box(x1, y1, x2, y2);
        return;
    }
    // The outline as four pieces that do not overlap, so a blended outline
    // is even all round.
    box(x1, y1, x2, y1 + 1);
    // A box from (0, 0) to (4, 3) gets row 0, row 2 and one pixel at each end of row 1. At a
    // height of one pixel the lower piece is skipped and the side pieces come out empty, so no
    // pixel is covered twice.
    if (y2 - 1 > y1) box(x1, y2 - 1, x2, y2);
    box(x1, y1 + 1, x1 + 1, y2 - 1);
    if (x2 - 1 > x1) box(x2 - 1, y1 + 1, x2, y2 - 1);
}

void GlRenderer::drawImage(int x, int y, LazyTexture& texture, int texW, int texH, int sx, int sy, int w, int h,
                           bool transparent) {
    // An image that has not been loaded yet passes and is loaded when drawn; one whose load has
    // failed is dropped here. The size test protects the divisions below: sx 32 and w 32 in a
    // texture 128 wide give u from 0.25 to 0.5.
    if (!ready_ || texW <= 0 || texH <= 0 || (texture.made && !texture.texture)) return;
    // Blended when faded, or (decided when drawn) when its transparency shows.
    quad(0, &texture, blendAlpha_ < 1.0f, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h),
         static_cast<float>(sx) / texW, static_cast<float>(sy) / texH, static_cast<float>(sx + w) / texW,
         static_cast<float>(sy + h) / texH, 0xFFFFFF, transparent);
}

void GlRenderer::setBlend(int mode, int value) {
    // Only mode 1 fades, with 128 giving about 0.502. Each other mode means fully opaque, whatever
    // the value.
    const float alpha = mode == 1 ? std::clamp(value, 0, 255) / 255.0f : 1.0f;
    if (alpha != blendAlpha_) closeModels(); // what came before keeps its place
    blendAlpha_ = alpha;
}

void GlRenderer::drawText(int x, int y, int color, const char* utf8) {
    if (!ready_ || !text_ || !text_->available() || !utf8 || !*utf8) return;
    // The text alone is the key. The colour is put in by the quad's corners, so one string drawn
    // in several colours shares a texture.
    std::string key(utf8);
    auto it = textCache_.find(key);
    if (it == textCache_.end()) {
        sdl::Pixels pixels;
        if (!text_->render(key, pixels)) return;
        while (textCache_.size() >= kTextCacheSize) {
            auto oldest = textCache_.find(textAge_.back());
            // deleteTexture first draws what is recorded, so text of this frame that uses the
            // oldest texture still appears. The age entry is removed last because its key is
            // needed to find the cache entry.
            deleteTexture(oldest->second.texture);
            textCache_.erase(oldest);
            textAge_.pop_back();
        }
        TextEntry entry;
        entry.texture = createTexture(pixels, false);
        if (!entry.texture) return;
        entry.width = pixels.width;
        entry.height = pixels.height;
        textAge_.push_front(key);
        entry.age = textAge_.begin();
        it = textCache_.emplace(std::move(key), entry).first;
    } else {
        // Splicing moves the list node to the front without copying it, so the iterator kept in
        // the entry stays valid.
        textAge_.splice(textAge_.begin(), textAge_, it->second.age);
    }
    const TextEntry& e = it->second;
    quad(e.texture, nullptr, true, static_cast<float>(x), static_cast<float>(y), static_cast<float>(e.width),
         static_cast<float>(e.height), 0, 0, 1, 1, color & 0xFFFFFF, true);
}

void GlRenderer::dropText() {
    for (auto& [key, entry] : textCache_) deleteTexture(entry.texture);
    textCache_.clear();
    textAge_.clear();
}

// ---- 3D ------------------------------------------------------------------------------------

std::shared_ptr<GlModel> GlRenderer::createModel(const mqo::Model& model,
                                                 const std::vector<std::shared_ptr<LazyTexture>>& materialTextures) {
    if (!ready_) return nullptr;
    const mqo::Mesh mesh = mqo::buildMesh(model);
    auto out = std::make_shared<GlModel>();
    // Faces without a material take the default values of mqo::Material.
    const mqo::Material plain;

    // Vertices with all their attributes, each kept once; triangles index them.
    std::vector<float> data;
    std::vector<GLuint> indices;
    indices.reserve(mesh.vertices.size());
    std::unordered_map<std::string, GLuint> seen;
    for (const mqo::MeshVertex& v : mesh.vertices) {
        const mqo::Material& m = v.material >= 0 ? model.materials[v.material] : plain;
        const mqo::Vec3 col{m.color[0], m.color[1], m.color[2]};
        const mqo::Vec3 amb = m.ambientColor.value_or(col);
        const mqo::Vec3 emi = m.emissiveColor.value_or(col);
        const mqo::Vec3 spc = m.specularColor.value_or(mqo::Vec3{1, 1, 1});
        const float vertex[kVertexFloats] = {
            v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z, v.uv.u, v.uv.v,
            col.x * m.diffuse, col.y * m.diffuse, col.z * m.diffuse, m.color[3],
            amb.x * m.ambient, amb.y * m.ambient, amb.z * m.ambient,
            emi.x * m.emissive, emi.y * m.emissive, emi.z * m.emissive,
            spc.x * m.specular, spc.y * m.specular, spc.z * m.specular, m.power,
        };
        // The raw bytes of a vertex are its key, so only exact equals are merged. A flat square of
        // one material gives six mesh vertices but four stored ones, provided its corners carry
        // the same normal.
        auto [it, added] = seen.emplace(std::string(reinterpret_cast<const char*>(vertex), sizeof vertex),
                                        static_cast<GLuint>(data.size() / kVertexFloats));
        if (added) data.insert(data.end(), vertex, vertex + kVertexFloats);
        // One index is added per mesh vertex, so position i in the index buffer stands for mesh
        // vertex i. The ranges of the mesh can therefore be used directly as index ranges.
        indices.push_back(it->second);
    }

    auto textureOfMaterial = [&](int material) -> std::shared_ptr<LazyTexture> {
        return material >= 0 && material < static_cast<int>(materialTextures.size()) ? materialTextures[material]
                                                                                     : nullptr;
    };
    auto opaqueMaterial = [&](int material) { return material < 0 || model.materials[material].color[3] >= 1.0f; };
    auto shines = [&](int material) {
        if (material < 0) return false; // no material: the plain one, without a highlight
        const mqo::Material& m = model.materials[material];
        const mqo::Vec3 spc = m.specularColor.value_or(mqo::Vec3{1, 1, 1});
        return spc.x * m.specular != 0 || spc.y * m.specular != 0 || spc.z * m.specular != 0;
    };
    auto append = [](GlModel::Part& part, const GlModel::Run& run) {
        std::vector<GlModel::Run>& runs = part.runs;
        // Only a change of texture or a gap in the indices starts a new run, since colours and
        // shine are stored in the vertices. Triangles at 0 and 3 with one texture become a run of
        // first 0 and count 6.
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
        // Without any vertex the limits are still infinite, and the part keeps its default sphere.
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
            const int material = mesh.vertices[i].material;
            append(part, GlModel::Run{static_cast<int>(i), 3, textureOfMaterial(material), opaqueMaterial(material)});
            part.specular = part.specular || shines(material);
        }
        bound(part, {range});
        // Hidden objects are left out of the whole model, though they stay drawable as frames of
        // their own. In `whole` they leave a gap in the indices, which append answers with a new
        // run.
        if (model.objects[o].visible) {
            for (const GlModel::Run& run : part.runs) append(out->whole, run);
            out->whole.specular = out->whole.specular || part.specular;
            visible.push_back(range);
        }
        // Comes after the runs have been copied into the whole model, because the move empties
        // `part`. Hidden and empty objects are added too, so that frame numbers match the file's
        // order.
        out->frames.push_back(std::move(part));
    }
    bound(out->whole, visible);

    if (!data.empty()) {
        gl.GenVertexArrays(1, &out->vao);
        gl.GenBuffers(1, &out->vbo);
        gl.GenBuffers(1, &out->ebo);
        gl.BindVertexArray(out->vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, out->vbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                      GL_STATIC_DRAW);
        // The index buffer's binding is part of the vertex array, so it is bound while that array
        // is, and not unbound before it.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, out->ebo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                      indices.data(), GL_STATIC_DRAW);
        attribute(0, 3, kVertexFloats, 0);
        attribute(1, 3, kVertexFloats, 3);
        attribute(2, 2, kVertexFloats, 6);
        attribute(3, 4, kVertexFloats, 8);
        attribute(4, 3, kVertexFloats, 12);
        attribute(5, 3, kVertexFloats, 15);
        attribute(6, 4, kVertexFloats, 18);
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        pointInstances(0);
        // A divisor of 1 moves these attributes on once per copy instead of once per vertex.
        for (int a = 7; a <= 13; ++a) gl.VertexAttribDivisor(a, 1);
        gl.BindVertexArray(0);
    }
    ++contentVersion_;
    return out;
}

bool GlRenderer::partOpaque(GlModel::Part& part) {
    if (part.opaque < 0) {
        bool opaque = true;
        // Worked out once per part and then remembered. The loop does not stop at the first
        // transparent run, because asking textureOf is also what makes the textures that runModels
        // uses later.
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
    float grow = 0;
    for (int col = 0; col < 3; ++col)
        grow = std::max(grow, std::sqrt(m[4 * col] * m[4 * col] + m[4 * col + 1] * m[4 * col + 1] +
                                        m[4 * col + 2] * m[4 * col + 2]));
    // With scales 1, 3 and 2 a radius of 2 grows to 6. The result may be larger than needed, which
    // at worst lets through a copy that shows no pixel.
    return math::sphereOutsideView(viewProjection_, centre, part.radius * grow);
}

int GlRenderer::modelState() {
    // A camera and light are stored only when a model is drawn under them, so changes between
    // draws that no model uses take no space.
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
        // All waiting copies share one state, which holds because setCamera and setLightDirection
        // close the groups before they reset stateIndex_.
        c.state = stateIndex_;
        c.first = static_cast<int>(frame_.instances.size() / kInstanceFloats);
        c.count = static_cast<int>(group.instances.size() / kInstanceFloats);
        frame_.instances.insert(frame_.instances.end(), group.instances.begin(), group.instances.end());
        frame_.commands.push_back(c);
    }
    // The Group objects stay in place, and drawModel fills them again without allocating new ones.
    groupUsed_ = 0;
}

void GlRenderer::drawModel(GlModelInstance& instance, int frame) {
    if (!ready_ || !instance.data) return;
    GlModel& model = *instance.data;
    GlModel::Part* part = nullptr;
    // A negative frame means all visible objects together. A number past the last object draws
    // nothing.
    if (frame < 0)
        part = &model.whole;
    else if (frame < static_cast<int>(model.frames.size()))
        part = &model.frames[frame];
    if (!part || part->runs.empty() || !model.vao) return;
    const float* t = instance.instanceData();
    // A copy wholly outside the view would give no pixel.
    if (outsideView(*part, t)) return;
    const int state = modelState();
    if (partOpaque(*part) && blendAlpha_ >= 1.0f) {
        // Opaque copies under one camera and light: depth alone decides what
        // is seen, so they are drawn part by part, each part's copies as one
        // instanced draw per texture run, in the order the parts came.
        std::size_t g = 0;
        while (g < groupUsed_ && groups_[g].part != part) ++g;
        // A part not waiting yet gets a group, taken from an earlier use if there is one. Its old
        // copies are cleared at this point.
        if (g == groupUsed_) {
            if (groupUsed_ == groups_.size()) groups_.emplace_back();
            Group& fresh = groups_[groupUsed_++];
            fresh.model = &model;
            fresh.part = part;
            fresh.instances.clear();
        }
        groups_[g].instances.insert(groups_[g].instances.end(), t, t + kInstanceFloats);
        return;
    }
    // Blended: in call order, after the opaque ones before it. Consecutive
    // copies of a one-run part still share a draw.
    closeModels();
    Command* last = frame_.commands.empty() ? nullptr : &frame_.commands.back();
    const int end = static_cast<int>(frame_.instances.size() / kInstanceFloats);
    // Only parts of one run may share, because an instanced draw handles all copies of one run
    // before the next run. Two copies with two runs would come out as A1 B1 A2 B2 instead of A1 A2
    // B1 B2, which shows when blended.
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
    frame_.instances.insert(frame_.instances.end(), t, t + kInstanceFloats);
}

void GlRenderer::setCamera(const math::Camera& camera) {
    closeModels(); // draws made so far keep the camera they were made with
    camera_ = camera;
    viewProjection_ = math::projectionMatrix() * math::viewMatrix(camera_);
    stateIndex_ = -1;
}

void GlRenderer::setLightDirection(float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    // The negated test also catches NaN. For a zero, NaN or infinite length the light stays as it
    // was.
    if (!(len > 0) || !std::isfinite(len)) return;
    closeModels();
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). kVertex3D depends on the unit length, as
    // it does not normalise uLight.
    light_ = {x / len, y / len, z / len};
    // Reset after closeModels, which still needs the index for the waiting copies. The next model
    // drawn then records a new state.
    stateIndex_ = -1;
}

} // namespace kit
