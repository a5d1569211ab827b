#include "gl_renderer.h"

#include "gl_api.h"
#include "sdl_text.h"
#include "sdl_util.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace kit {

namespace {

constexpr int kWidth = sdl::kScreenWidth;
constexpr int kHeight = sdl::kScreenHeight;
constexpr std::size_t kTextCacheSize = 256;
constexpr std::size_t kMaxBatchInstances = 4096;
constexpr int kVertexFloats = 22;   // position 3, normal 3, uv 2, diffuse 4, ambient 3, emissive 3, specular 3 + power
constexpr int kInstanceFloats = 25; // model matrix 16, normal matrix 9
constexpr float kAmbientLight = 0.33f;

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
// Blinn-Phong specular towards the eye.
const char* const kVertex3D = R"(#version 330 core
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
out vec2 vUv;
out vec4 vColor;
out vec3 vSpecular;
void main() {
    vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
    vec3 n = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0);
    vec3 toLight = -uLight;
    float nl = max(dot(n, toLight), 0.0);
    vColor = vec4(clamp(aEmissive + uAmbientLight * aAmbient + aDiffuse.rgb * nl, 0.0, 1.0), aDiffuse.a);
    vSpecular = vec3(0.0);
    if (nl > 0.0) {
        vec3 toEye = uEye - world.xyz;
        float eyeLen = length(toEye);
        vec3 h = toLight + (eyeLen > 0.0 ? toEye / eyeLen : vec3(0.0));
        float hLen = length(h);
        float nh = hLen > 0.0 ? max(dot(n, h / hLen), 0.0) : 0.0;
        vSpecular = aSpecular.rgb * (aSpecular.a > 0.0 ? pow(nh, aSpecular.a) : 1.0);
    }
    vUv = aUv;
    gl_Position = uViewProjection * world;
}
)";

const char* const kFragment3D = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec3 vSpecular;
uniform sampler2D uTexture;
uniform float uAlpha;
out vec4 oColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    oColor = vec4(clamp(vColor.rgb * t.rgb + vSpecular, 0.0, 1.0), vColor.a * t.a * uAlpha);
    if (oColor.a <= 0.0) discard;
}
)";

unsigned compile(GLenum type, const char* source) {
    GLuint s = gl.CreateShader(type);
    gl.ShaderSource(s, 1, &source, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

unsigned link(const char* vertex, const char* fragment) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    GLuint p = 0;
    if (vs && fs) {
        p = gl.CreateProgram();
        gl.AttachShader(p, vs);
        gl.AttachShader(p, fs);
        gl.LinkProgram(p);
        GLint ok = 0;
        gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl.DeleteProgram(p);
            p = 0;
        }
    }
    if (vs) gl.DeleteShader(vs);
    if (fs) gl.DeleteShader(fs);
    return p;
}

void attribute(GLuint index, int floats, int stride, int offset) {
    gl.EnableVertexAttribArray(index);
    gl.VertexAttribPointer(index, floats, GL_FLOAT, GL_FALSE, stride * sizeof(float),
                           reinterpret_cast<const void*>(static_cast<std::size_t>(offset) * sizeof(float)));
}

} // namespace

GlModel::~GlModel() {
    if (vbo) gl.DeleteBuffers(1, &vbo);
    if (ebo) gl.DeleteBuffers(1, &ebo);
    if (vao) gl.DeleteVertexArrays(1, &vao);
}

const float* GlModelInstance::instanceData() {
    if (dirty) {
        math::Mat4 m = math::modelMatrix(position, scale, rotation);
        std::memcpy(transform, m.m, sizeof m.m);
        math::normalMatrix(scale, rotation, transform + 16);
        dirty = false;
    }
    return transform;
}

bool GlRenderer::makeTarget(unsigned& fbo, unsigned& texture, unsigned* depth, int width, int height) {
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (depth) {
        gl.GenRenderbuffers(1, depth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, *depth);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth);
    }
    bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1);
    gl.Clear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0));
    return ok;
}

bool GlRenderer::init(sdl::TextRasterizer* text) {
    shutdown();
    text_ = text;
    bool ok = makeTarget(sceneFbo_, sceneTexture_, &sceneDepth_, kWidth, kHeight) &&
              makeTarget(shownFbo_, shownTexture_, nullptr, kWidth, kHeight);
    program2D_ = link(kVertex2D, kFragment2D);
    program3D_ = link(kVertex3D, kFragment3D);
    ok = ok && program2D_ && program3D_;
    if (!ok) {
        ready_ = true; // so shutdown frees what was made
        shutdown();
        return false;
    }
    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    GLint maxRender = 0;
    gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRender);
    maxScaleFactor_ = std::clamp(std::min(maxSize, maxRender) / kWidth, 1, 8);

    gl.UseProgram(program2D_);
    gl.Uniform1i(gl.GetUniformLocation(program2D_, "uTexture"), 0);
    gl.UseProgram(program3D_);
    gl.Uniform1i(gl.GetUniformLocation(program3D_, "uTexture"), 0);
    uViewProjection_ = gl.GetUniformLocation(program3D_, "uViewProjection");
    uEye_ = gl.GetUniformLocation(program3D_, "uEye");
    uLight_ = gl.GetUniformLocation(program3D_, "uLight");
    uAmbientLight_ = gl.GetUniformLocation(program3D_, "uAmbientLight");
    uAlpha3D_ = gl.GetUniformLocation(program3D_, "uAlpha");

    gl.GenVertexArrays(1, &vao2D_);
    gl.GenBuffers(1, &vbo2D_);
    gl.BindVertexArray(vao2D_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo2D_);
    attribute(0, 2, 9, 0);
    attribute(1, 2, 9, 2);
    attribute(2, 4, 9, 4);
    attribute(3, 1, 9, 8);
    gl.BindVertexArray(0);
    gl.GenBuffers(1, &instanceVbo_);

    sdl::Pixels white;
    white.width = white.height = 1;
    white.rgba = {255, 255, 255, 255};
    ready_ = true;
    whiteTexture_ = createTexture(white, false);

    // Until the game sets a camera: the eye d in front of the screen's middle,
    // so the plane z = 0 shows one world unit per pixel.
    camera_ = math::Camera{};
    camera_.position = {kWidth / 2.0f, kHeight / 2.0f, -math::kEyeDistance};
    viewProjection_ = math::projectionMatrix() * math::viewMatrix(camera_);
    setLightDirection(1, -1, 1);
    blendAlpha_ = 1.0f;
    presented_ = false;
    useBackBuffer();
    return true;
}

void GlRenderer::shutdown() {
    if (!ready_) return;
    batch2D_.clear();
    batchInstances_.clear();
    batchModel_ = nullptr;
    batchRuns_ = nullptr;
    dropText();
    if (!textures_.empty()) gl.DeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
    textures_.clear();
    unsigned fbos[] = {sceneFbo_, shownFbo_, scaleFbo_};
    unsigned textures[] = {sceneTexture_, shownTexture_, scaleTexture_};
    for (unsigned f : fbos)
        if (f) gl.DeleteFramebuffers(1, &f);
    for (unsigned t : textures)
        if (t) gl.DeleteTextures(1, &t);
    if (sceneDepth_) gl.DeleteRenderbuffers(1, &sceneDepth_);
    if (program2D_) gl.DeleteProgram(program2D_);
    if (program3D_) gl.DeleteProgram(program3D_);
    if (vbo2D_) gl.DeleteBuffers(1, &vbo2D_);
    if (vao2D_) gl.DeleteVertexArrays(1, &vao2D_);
    if (instanceVbo_) gl.DeleteBuffers(1, &instanceVbo_);
    sceneFbo_ = shownFbo_ = scaleFbo_ = sceneTexture_ = shownTexture_ = scaleTexture_ = sceneDepth_ = 0;
    program2D_ = program3D_ = vbo2D_ = vao2D_ = instanceVbo_ = whiteTexture_ = 0;
    scaleFactor_ = 0;
    ready_ = false;
}

// ---- Frame -------------------------------------------------------------------

void GlRenderer::useBackBuffer() {
    if (!ready_) return;
    flush();
    gl.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Both sides of a face are drawn; the back side takes the light of the
    // front side's normal, as fixed-function lighting without culling does.
    gl.Disable(GL_CULL_FACE);
    gl.DepthFunc(GL_LESS);
    gl.ActiveTexture(GL_TEXTURE0);
}

void GlRenderer::clear() {
    if (!ready_) return;
    flush();
    gl.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlRenderer::present(int drawableWidth, int drawableHeight) {
    if (!ready_) return;
    flush();
    // Keep the picture for screenshots.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, shownFbo_);
    gl.BlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    presented_ = true;

    if (drawableWidth > 0 && drawableHeight > 0) {
        const sdl::Rect fit = sdl::letterbox(drawableWidth, drawableHeight);
        const int k = sdl::prescaleFactor(fit, maxScaleFactor_);
        GLuint source = sceneFbo_;
        int sourceW = kWidth, sourceH = kHeight;
        if (k > 1) {
            // Sharp scaling: enlarge by a whole factor with nearest
            // neighbour, then fit the rest smoothly.
            if (k != scaleFactor_) {
                if (scaleFbo_) gl.DeleteFramebuffers(1, &scaleFbo_);
                if (scaleTexture_) gl.DeleteTextures(1, &scaleTexture_);
                scaleFbo_ = scaleTexture_ = 0;
                scaleFactor_ = makeTarget(scaleFbo_, scaleTexture_, nullptr, kWidth * k, kHeight * k) ? k : 0;
            }
            if (scaleFactor_ == k) {
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
                gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, scaleFbo_);
                gl.BlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth * k, kHeight * k, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
                source = scaleFbo_;
                sourceW = kWidth * k;
                sourceH = kHeight * k;
            }
        }
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, drawableWidth, drawableHeight);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
        const int bottom = drawableHeight - (fit.y + fit.h);
        gl.BlitFramebuffer(0, 0, sourceW, sourceH, fit.x, bottom, fit.x + fit.w, bottom + fit.h, GL_COLOR_BUFFER_BIT,
                           sourceW == fit.w && sourceH == fit.h ? GL_NEAREST : GL_LINEAR);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    gl.Viewport(0, 0, kWidth, kHeight);
}

bool GlRenderer::readPresented(sdl::Pixels& out) {
    if (!ready_ || !presented_) return false;
    std::vector<unsigned char> raw(static_cast<std::size_t>(kWidth) * kHeight * 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, shownFbo_);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    out.width = kWidth;
    out.height = kHeight;
    out.rgba.resize(raw.size());
    const std::size_t row = static_cast<std::size_t>(kWidth) * 4;
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row], &raw[static_cast<std::size_t>(kHeight - 1 - y) * row],
                    row);
    return true;
}

// ---- 2D ----------------------------------------------------------------------------

unsigned GlRenderer::createTexture(const sdl::Pixels& pixels, bool forModel) {
    if (!ready_ || pixels.width <= 0 || pixels.height <= 0) return 0;
    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (pixels.width > maxSize || pixels.height > maxSize) return 0;
    GLuint t = 0;
    gl.GenTextures(1, &t);
    gl.BindTexture(GL_TEXTURE_2D, t);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width, pixels.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels.rgba.data());
    if (forModel) {
        gl.GenerateMipmap(GL_TEXTURE_2D);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    } else {
        // Images are drawn pixel for pixel.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    textures_.push_back(t);
    return t;
}

void GlRenderer::deleteTexture(unsigned texture) {
    if (!ready_ || !texture) return;
    auto it = std::find(textures_.begin(), textures_.end(), texture);
    if (it == textures_.end()) return;
    flush();
    textures_.erase(it);
    gl.DeleteTextures(1, &texture);
}

void GlRenderer::quad(unsigned texture, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                      int color, bool textureAlpha) {
    flush3D();
    if (texture != batchTexture_) {
        flush2D();
        batchTexture_ = texture;
    }
    const float r = ((color >> 16) & 0xFF) / 255.0f, g = ((color >> 8) & 0xFF) / 255.0f, b = (color & 0xFF) / 255.0f;
    const float ta = textureAlpha ? 1.0f : 0.0f;
    const Vertex2D tl{x, y, u0, v0, r, g, b, blendAlpha_, ta};
    const Vertex2D tr{x + w, y, u1, v0, r, g, b, blendAlpha_, ta};
    const Vertex2D bl{x, y + h, u0, v1, r, g, b, blendAlpha_, ta};
    const Vertex2D br{x + w, y + h, u1, v1, r, g, b, blendAlpha_, ta};
    batch2D_.insert(batch2D_.end(), {tl, tr, bl, tr, br, bl});
}

void GlRenderer::drawBox(int x1, int y1, int x2, int y2, int color, bool fill) {
    if (!ready_) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2) return;
    auto box = [&](int ax, int ay, int bx, int by) {
        if (bx > ax && by > ay)
            quad(whiteTexture_, static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(bx - ax),
                 static_cast<float>(by - ay), 0, 0, 1, 1, color, false);
    };
    if (fill) {
        box(x1, y1, x2, y2);
        return;
    }
    // The outline as four pieces that do not overlap, so a blended outline
    // is even all round.
    box(x1, y1, x2, y1 + 1);
    if (y2 - 1 > y1) box(x1, y2 - 1, x2, y2);
    box(x1, y1 + 1, x1 + 1, y2 - 1);
    if (x2 - 1 > x1) box(x2 - 1, y1 + 1, x2, y2 - 1);
}

void GlRenderer::drawImage(int x, int y, unsigned texture, int texW, int texH, int sx, int sy, int w, int h,
                           bool transparent) {
    if (!ready_ || !texture || texW <= 0 || texH <= 0) return;
    quad(texture, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h),
         static_cast<float>(sx) / texW, static_cast<float>(sy) / texH, static_cast<float>(sx + w) / texW,
         static_cast<float>(sy + h) / texH, 0xFFFFFF, transparent);
}

void GlRenderer::setBlend(int mode, int value) {
    const float alpha = mode == 1 ? std::clamp(value, 0, 255) / 255.0f : 1.0f;
    if (alpha == blendAlpha_) return;
    flush3D(); // 2D vertices carry their own alpha; models take it as a uniform
    blendAlpha_ = alpha;
}

void GlRenderer::drawText(int x, int y, int color, const char* utf8) {
    if (!ready_ || !text_ || !text_->available() || !utf8 || !*utf8) return;
    std::string key(utf8);
    auto it = textCache_.find(key);
    if (it == textCache_.end()) {
        sdl::Pixels pixels;
        if (!text_->render(key, pixels)) return;
        flush(); // an old text's texture may go below
        while (textCache_.size() >= kTextCacheSize) {
            auto oldest = textCache_.find(textAge_.back());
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
        textAge_.splice(textAge_.begin(), textAge_, it->second.age);
    }
    const TextEntry& e = it->second;
    quad(e.texture, static_cast<float>(x), static_cast<float>(y), static_cast<float>(e.width),
         static_cast<float>(e.height), 0, 0, 1, 1, color & 0xFFFFFF, true);
}

void GlRenderer::dropText() {
    for (auto& [key, entry] : textCache_) deleteTexture(entry.texture);
    textCache_.clear();
    textAge_.clear();
}

// ---- Batches ----------------------------------------------------------------------------

void GlRenderer::flush() {
    flush2D();
    flush3D();
}

void GlRenderer::flush2D() {
    if (batch2D_.empty()) return;
    gl.UseProgram(program2D_);
    gl.Disable(GL_DEPTH_TEST);
    gl.BindVertexArray(vao2D_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo2D_);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch2D_.size() * sizeof(Vertex2D)), batch2D_.data(),
                  GL_STREAM_DRAW);
    gl.BindTexture(GL_TEXTURE_2D, batchTexture_);
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch2D_.size()));
    batch2D_.clear();
}

void GlRenderer::flush3D() {
    if (batchInstances_.empty()) return;
    const GLsizei count = static_cast<GLsizei>(batchInstances_.size() / kInstanceFloats);
    gl.UseProgram(program3D_);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthMask(GL_TRUE);
    gl.UniformMatrix4fv(uViewProjection_, 1, GL_FALSE, viewProjection_.m);
    gl.Uniform3f(uEye_, camera_.position.x, camera_.position.y, camera_.position.z);
    gl.Uniform3f(uLight_, light_.x, light_.y, light_.z);
    gl.Uniform1f(uAmbientLight_, kAmbientLight);
    gl.Uniform1f(uAlpha3D_, blendAlpha_);
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batchInstances_.size() * sizeof(float)),
                  batchInstances_.data(), GL_STREAM_DRAW);
    gl.BindVertexArray(batchModel_->vao);
    for (const GlModel::Run& run : *batchRuns_) {
        gl.BindTexture(GL_TEXTURE_2D, run.texture ? run.texture : whiteTexture_);
        gl.DrawElementsInstanced(GL_TRIANGLES, run.count, GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(static_cast<std::size_t>(run.first) * sizeof(GLuint)),
                                 count);
    }
    gl.BindVertexArray(0);
    gl.Disable(GL_DEPTH_TEST);
    batchInstances_.clear();
    batchModel_ = nullptr;
    batchRuns_ = nullptr;
}

// ---- 3D ------------------------------------------------------------------------------------

std::shared_ptr<GlModel> GlRenderer::createModel(const mqo::Model& model,
                                                 const std::vector<unsigned>& materialTextures) {
    if (!ready_) return nullptr;
    const mqo::Mesh mesh = mqo::buildMesh(model);
    auto out = std::make_shared<GlModel>();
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
        auto [it, added] = seen.emplace(std::string(reinterpret_cast<const char*>(vertex), sizeof vertex),
                                        static_cast<GLuint>(data.size() / kVertexFloats));
        if (added) data.insert(data.end(), vertex, vertex + kVertexFloats);
        indices.push_back(it->second);
    }

    auto textureOf = [&](int material) -> unsigned {
        return material >= 0 && material < static_cast<int>(materialTextures.size()) ? materialTextures[material] : 0;
    };
    auto append = [](std::vector<GlModel::Run>& runs, GlModel::Run run) {
        if (!runs.empty() && runs.back().texture == run.texture && runs.back().first + runs.back().count == run.first)
            runs.back().count += run.count;
        else
            runs.push_back(run);
    };
    for (std::size_t o = 0; o < mesh.objects.size(); ++o) {
        std::vector<GlModel::Run> runs;
        const mqo::Mesh::Range range = mesh.objects[o];
        for (std::size_t i = range.first; i < range.first + range.count; i += 3)
            append(runs, GlModel::Run{static_cast<int>(i), 3, textureOf(mesh.vertices[i].material)});
        if (model.objects[o].visible)
            for (const GlModel::Run& run : runs) append(out->whole, run);
        out->frames.push_back(std::move(runs));
    }

    if (!data.empty()) {
        gl.GenVertexArrays(1, &out->vao);
        gl.GenBuffers(1, &out->vbo);
        gl.GenBuffers(1, &out->ebo);
        gl.BindVertexArray(out->vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, out->vbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                      GL_STATIC_DRAW);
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
        for (int c = 0; c < 4; ++c) {
            attribute(7 + c, 4, kInstanceFloats, 4 * c);
            gl.VertexAttribDivisor(7 + c, 1);
        }
        for (int c = 0; c < 3; ++c) {
            attribute(11 + c, 3, kInstanceFloats, 16 + 3 * c);
            gl.VertexAttribDivisor(11 + c, 1);
        }
        gl.BindVertexArray(0);
    }
    return out;
}

void GlRenderer::drawModel(GlModelInstance& instance, int frame) {
    if (!ready_ || !instance.data) return;
    GlModel& model = *instance.data;
    const std::vector<GlModel::Run>* runs = nullptr;
    if (frame < 0)
        runs = &model.whole;
    else if (frame < static_cast<int>(model.frames.size()))
        runs = &model.frames[frame];
    if (!runs || runs->empty()) return;
    flush2D();
    // Consecutive draws of one single-texture run list become one instanced
    // draw: instances are drawn in order, so the picture is the same as
    // drawing them one by one. Lists of several textures are drawn one
    // copy at a time to keep their order.
    if (batchRuns_ != runs || runs->size() > 1 || batchInstances_.size() >= kMaxBatchInstances * kInstanceFloats)
        flush3D();
    const float* t = instance.instanceData();
    batchInstances_.insert(batchInstances_.end(), t, t + kInstanceFloats);
    batchModel_ = &model;
    batchRuns_ = runs;
}

void GlRenderer::setCamera(const math::Camera& camera) {
    flush3D(); // draws made so far keep the camera they were made with
    camera_ = camera;
    viewProjection_ = math::projectionMatrix() * math::viewMatrix(camera_);
}

void GlRenderer::setLightDirection(float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    if (!(len > 0) || !std::isfinite(len)) return;
    flush3D();
    light_ = {x / len, y / len, z / len};
}

} // namespace kit
