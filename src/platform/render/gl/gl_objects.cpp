/*
 * Creates and frees shader programs, textures and off-screen targets, and describes vertex data to
 * GL. The calls need a current GL context, and the caller owns the names it gets. Attribute
 * positions come from the layout tables in shader_sources.h, so buffers, vertex arrays and shaders
 * agree as long as fillModelVertex writes its floats in that same order. Pointing attributes acts
 * on whatever vertex array and array buffer are bound, so both must be bound beforehand.
 */
#include "gl_objects.h"

#include "gl_api.h"
#include "screen_fit.h"
#include "shader_sources.h"

#include <algorithm>

namespace kit {

namespace {

// A shader that does not compile is deleted here, so 0 means there is nothing left to free.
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

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

// Stride and offset come in floats and go to GL in bytes: offset 3 becomes 12. GL notes the array
// buffer bound at this moment, not at the draw.
void pointAttribute(unsigned location, int floats, int stride, std::size_t offset) {
    gl.EnableVertexAttribArray(location);
    gl.VertexAttribPointer(location, floats, GL_FLOAT, GL_FALSE, stride * static_cast<int>(sizeof(float)),
                           reinterpret_cast<const void*>(offset * sizeof(float)));
}

template <std::size_t n>
void pointVertices(const shaders::Attribute (&layout)[n], int stride) {
    for (const shaders::Attribute& a : layout) pointAttribute(a.location, a.floats, stride, static_cast<std::size_t>(a.offset));
}

} // namespace

unsigned linkProgram(const char* vertex, const char* fragment, bool keepBinary) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    GLuint p = 0;
    if (vs && fs) {
        p = gl.CreateProgram();
        gl.AttachShader(p, vs);
        gl.AttachShader(p, fs);
        // The hint counts only when set before linking. Where the driver lacks the function the
        // program still links, just without the hint.
        if (keepBinary && gl.ProgramParameteri) gl.ProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
        gl.LinkProgram(p);
        GLint ok = 0;
        gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl.DeleteProgram(p);
            p = 0;
        }
    }
    // This also frees the one shader that compiled when the other did not. For a linked program
    // the deletion takes effect once the program itself is deleted.
    if (vs) gl.DeleteShader(vs);
    if (fs) gl.DeleteShader(fs);
    return p;
}

unsigned makeTexture(const Pixels& pixels, bool forModel) {
    GLuint t = 0;
    gl.GenTextures(1, &t);
    gl.BindTexture(GL_TEXTURE_2D, t);
    // Alignment is context state that other uploads change, so it is set for each texture; 1 means
    // rows without padding.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width, pixels.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels.rgba.data());
    if (forModel) {
        // The smaller levels are computed from level 0, so this has to follow the upload.
        gl.GenerateMipmap(GL_TEXTURE_2D);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    } else {
        // GL's default minifying filter wants mipmaps; without this line a texture with a single
        // level would be incomplete.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return t;
}

bool makeTarget(unsigned& fbo, unsigned& texture, unsigned* depth) {
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // A null pointer reserves storage only; the contents are undefined until something clears or
    // draws them.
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

// Zeroed names make a second call harmless, and names that are still 0 are skipped.
void freeTarget(unsigned& fbo, unsigned& texture, unsigned* depth) {
    if (fbo) gl.DeleteFramebuffers(1, &fbo);
    if (texture) gl.DeleteTextures(1, &texture);
    if (depth && *depth) gl.DeleteRenderbuffers(1, depth);
    fbo = texture = 0;
    if (depth) *depth = 0;
}

void pointQuadVertices() { pointVertices(shaders::kQuadVertex, shaders::kQuadVertexFloats); }

void pointModelVertices() { pointVertices(shaders::kModelVertex, shaders::kModelVertexFloats); }

// A copy starts with its 16 matrix floats, followed by the 9 of the normal matrix. An attribute
// holds at most four floats, so each column takes its own location; normal column 2 starts at base
// + 22. Moving the pointers is what makes a draw begin at copy `first`.
void pointCopies(std::size_t first) {
    const std::size_t base = first * shaders::kCopyFloats;
    for (unsigned c = 0; c < 4; ++c) pointAttribute(shaders::kCopyModelColumn0 + c, 4, shaders::kCopyFloats, base + 4 * c);
    for (unsigned c = 0; c < 3; ++c)
        pointAttribute(shaders::kCopyNormalColumn0 + c, 3, shaders::kCopyFloats, base + 16 + 3 * c);
}

// The divisor belongs to the vertex array and survives new pointers, so once per vertex array is
// enough, however often pointCopies runs.
void stepCopiesPerInstance() {
    for (unsigned c = 0; c < 4; ++c) gl.VertexAttribDivisor(shaders::kCopyModelColumn0 + c, 1);
    for (unsigned c = 0; c < 3; ++c) gl.VertexAttribDivisor(shaders::kCopyNormalColumn0 + c, 1);
}

// Missing ambient and emissive colours fall back to the material's own colour, a missing specular
// colour to white. A colour of 0.5 with diffuse 0.8 gives 0.4; the alpha in m.color[3] is passed
// on unscaled.
void fillModelVertex(const mqo::MeshVertex& v, const mqo::Material& m, float* out) {
    const mqo::Vec3 col{m.color[0], m.color[1], m.color[2]};
    const mqo::Vec3 amb = m.ambientColor.value_or(col);
    const mqo::Vec3 emi = m.emissiveColor.value_or(col);
    const mqo::Vec3 spc = m.specularColor.value_or(mqo::Vec3{1, 1, 1});
    // The order of these 22 values has to match the offsets in shaders::kModelVertex.
    const float vertex[shaders::kModelVertexFloats] = {
        v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z, v.uv.u, v.uv.v,
        col.x * m.diffuse, col.y * m.diffuse, col.z * m.diffuse, m.color[3],
        amb.x * m.ambient, amb.y * m.ambient, amb.z * m.ambient,
        emi.x * m.emissive, emi.y * m.emissive, emi.z * m.emissive,
        spc.x * m.specular, spc.y * m.specular, spc.z * m.specular, m.power,
    };
    std::copy(vertex, vertex + shaders::kModelVertexFloats, out);
}

} // namespace kit
