// The OpenGL side of the SDL backend: the 640 x 480 picture in an off-screen
// target, 2D quads and text batched in painter's order, lit 3D models with
// depth testing, and the letterboxed presentation into the window.
//
// Needs a current OpenGL 3.3 core context with the functions loaded.
#pragma once

#include "gl_math.h"
#include "mqo.h"
#include "sdl_png.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit::sdl {
class TextRasterizer;
}

namespace kit {

// A model's data on the GPU, shared by all its copies.
struct GlModel {
    unsigned vao = 0, vbo = 0, ebo = 0;
    // Triangles in one texture: first index, index count, texture (0: none).
    struct Run {
        int first = 0, count = 0;
        unsigned texture = 0;
    };
    std::vector<Run> whole;                // the visible objects, in file order
    std::vector<std::vector<Run>> frames;  // one list per object
    ~GlModel();
};

// One drawable model: shared data and its own placement.
struct GlModelInstance {
    std::shared_ptr<GlModel> data;
    math::Vec3 position{0, 0, 0}, scale{1, 1, 1}, rotation{0, 0, 0};
    // model matrix (16 floats) and normal matrix (9), refreshed when the
    // placement changes.
    float transform[25] = {};
    bool dirty = true;
    const float* instanceData();
};

class GlRenderer {
public:
    GlRenderer() = default;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;
    ~GlRenderer() { shutdown(); }

    bool init(sdl::TextRasterizer* text); // false when the off-screen target or the shaders fail
    void shutdown();

    // ---- Frame
    void useBackBuffer(); // binds the picture, sets the 2D and 3D state
    void clear();         // black, depth reset
    // Draws the picture letterboxed into the window's framebuffer of
    // drawableWidth x drawableHeight and keeps a copy as the last presented
    // picture; the caller swaps the buffers. Drawing then goes on into the picture.
    void present(int drawableWidth, int drawableHeight);
    bool hasPresented() const { return presented_; }
    bool readPresented(sdl::Pixels& out); // the last presented picture, top row first

    // ---- 2D
    // A texture of the pixels; 0 on failure. Image textures sample exactly
    // (nearest); model textures repeat and are filtered.
    unsigned createTexture(const sdl::Pixels& pixels, bool forModel);
    void deleteTexture(unsigned texture);
    void drawBox(int x1, int y1, int x2, int y2, int color, bool fill);
    // Draws the sub-rectangle (sx, sy, w, h) of a texture of texW x texH at (x, y).
    void drawImage(int x, int y, unsigned texture, int texW, int texH, int sx, int sy, int w, int h,
                   bool transparent);
    void setBlend(int mode, int value);
    void drawText(int x, int y, int color, const char* utf8);

    // ---- 3D
    // The model's triangles with each material's texture (0: none).
    std::shared_ptr<GlModel> createModel(const mqo::Model& model, const std::vector<unsigned>& materialTextures);
    void drawModel(GlModelInstance& instance, int frame); // frame -1: whole
    void setCamera(const math::Camera& camera);
    void setLightDirection(float x, float y, float z);

private:
    struct Vertex2D {
        float x, y, u, v;
        float r, g, b, a;
        float textureAlpha; // 1 keeps the texture's alpha, 0 draws it opaque
    };
    struct TextEntry {
        unsigned texture = 0;
        int width = 0, height = 0;
        std::list<std::string>::iterator age;
    };

    void quad(unsigned texture, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
              int color, bool textureAlpha);
    void flush();      // draws whatever is batched
    void flush2D();
    void flush3D();
    bool makeTarget(unsigned& fbo, unsigned& texture, unsigned* depth, int width, int height);
    void dropText();

    bool ready_ = false;
    sdl::TextRasterizer* text_ = nullptr;

    unsigned sceneFbo_ = 0, sceneTexture_ = 0, sceneDepth_ = 0;
    unsigned shownFbo_ = 0, shownTexture_ = 0; // the last presented picture
    unsigned scaleFbo_ = 0, scaleTexture_ = 0; // the integer prescale
    int scaleFactor_ = 0;
    int maxScaleFactor_ = 1;
    bool presented_ = false;

    std::vector<unsigned> textures_; // every texture made, freed at shutdown
    unsigned whiteTexture_ = 0;
    unsigned program2D_ = 0, vao2D_ = 0, vbo2D_ = 0;
    unsigned program3D_ = 0, instanceVbo_ = 0;
    int uViewProjection_ = -1, uEye_ = -1, uLight_ = -1, uAmbientLight_ = -1, uAlpha3D_ = -1;

    // 2D batch: quads of one texture.
    std::vector<Vertex2D> batch2D_;
    unsigned batchTexture_ = 0;
    float blendAlpha_ = 1.0f;

    // 3D batch: copies of one model's run list, drawn as instances in call order.
    GlModel* batchModel_ = nullptr;
    const std::vector<GlModel::Run>* batchRuns_ = nullptr;
    std::vector<float> batchInstances_;

    math::Camera camera_;
    math::Mat4 viewProjection_;
    math::Vec3 light_;

    // Rendered texts by string, the least recently used dropped first.
    std::unordered_map<std::string, TextEntry> textCache_;
    std::list<std::string> textAge_;
};

} // namespace kit
