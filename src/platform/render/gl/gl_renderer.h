// The renderer both backends draw through: OpenGL 3.3 core on the desktop,
// WebGL 2 in the browser (gl_api.h).
//
// A frame is recorded first: 2D quads and boxes in painter's order, lit 3D
// models as instanced draws (copies outside the view left out), each with
// the camera and light of its call. Presenting draws the record at once:
// with the window at 640 x 480 straight into its back buffer, otherwise into
// an off-screen picture that one pass scales into the window (nearest
// neighbour at whole factors, a sharp filter between, mipmaps below 1). The swap comes after,
// at the next thing the backend does, so that the presented picture can
// still be read for a screenshot; a screenshot of models is drawn once more
// into the off-screen picture (see readPresented).
//
// Needs a current OpenGL 3.3 core or WebGL 2 context with the functions
// loaded.
#pragma once

#include "gl_math.h"
#include "image_codec.h"
#include "mqo.h"
#include "program_cache.h"
#include "text_source.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {

// How the copies of a model reach the lighting program. On the desktop as
// instances of one instanced draw. In the browser from a float texture of
// their matrices, all copies of a run in one plain draw over the model's
// vertices repeated once per copy: the software WebGL there draws every
// instance of an instanced draw as a draw of its own, so 2000 copies cost
// 2000 draws. The same copies in the same order either way.
#if defined(__EMSCRIPTEN__)
inline constexpr bool kCopiesInTexture = true;
#else
inline constexpr bool kCopiesInTexture = false;
#endif

// A texture whose pixels may still be on their way (decoded elsewhere); it
// is made when first drawn.
struct LazyTexture {
    // Waits for the pixels and hands them over; false when there are none.
    std::function<bool(Pixels&)> pixels;
    bool forModel = false; // model textures repeat and are filtered; images sample exactly
    bool made = false;     // tried already
    unsigned texture = 0;  // 0: not made yet, or the pixels could not be had
    bool opaque = false;   // every pixel's alpha is 255
    // An image texture with transparent pixels: for each square of
    // kShowBlock x kShowBlock pixels (row by row, those at the right and
    // bottom edges cut short), whether any of its pixels shows (alpha
    // above 0). Empty until the texture is made.
    static constexpr int kShowBlock = 16;
    std::vector<bool> shows;
    int blocksWide = 0, blocksHigh = 0;
};

// A model's data on the GPU, shared by all its copies.
struct GlModel {
    unsigned vao = 0, vbo = 0, ebo = 0;
    // Triangles in one texture: first index, index count, texture (none: white).
    struct Run {
        int first = 0, count = 0;
        std::shared_ptr<LazyTexture> texture;
        bool opaqueMaterial = true; // the materials' alpha is 1
    };
    // A list of runs drawn together, and the sphere around its triangles.
    struct Part {
        std::vector<Run> runs;
        math::Vec3 centre;
        float radius = 0;
        int opaque = -1; // -1 not known yet (its textures are not made); 0 or 1
        bool specular = false; // some material has a specular highlight
    };
    Part whole;               // the visible objects, in file order
    std::vector<Part> frames; // one per object
    // Where the copies come from a texture (the browser): the vertices
    // repeated once per copy, for up to flatCopies copies, and every run's
    // triangles the same, copy after copy, in a block of their own.
    std::vector<float> vertexData;   // the vertices, once
    std::vector<unsigned> indexData; // the triangles
    int vertexCount = 0;
    unsigned flatVao = 0, flatVbo = 0, flatEbo = 0;
    int flatCopies = 0;
    std::vector<std::pair<int, int>> flatRuns; // (first, count) of each run of every part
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

    struct Window {
        std::function<void()> swap;       // shows the back buffer
        bool hasDepth = false;            // the window's buffer has a depth buffer
        bool swapWaitsForRetrace = false; // presenting is paced by the display
    };
    // Linked programs are kept in programCacheFolder between runs ("": none).
    bool init(TextSource* text, Window window, std::string programCacheFolder = {});
    void shutdown();

    // ---- Frame
    // Both start drawing into the picture for a window of drawableWidth x
    // drawableHeight; clear also starts a new frame: black, depth reset.
    void useBackBuffer(int drawableWidth, int drawableHeight);
    void clear(int drawableWidth, int drawableHeight);
    // Draws the frame into the window. The swap follows at finishPresent
    // (called by every later step); until then the picture can be read.
    void present(int drawableWidth, int drawableHeight);
    void finishPresent();
    // The window lost its picture (exposed, resized): the next frame is shown
    // even when it looks like the last one.
    void windowChanged() { shownValid_ = false; }
    bool hasPresented() const { return presented_; }
    // The last presented picture, top row first. From the first call on,
    // every presented picture is kept until the next one.
    bool readPresented(Pixels& out);
    // Largest texture side the context takes.
    int maxTextureSize() const { return maxTextureSize_; }

    // ---- 2D
    // A texture of the pixels, made now; 0 on failure. Image textures sample
    // exactly (nearest); model textures repeat and are filtered.
    unsigned createTexture(const Pixels& pixels, bool forModel);
    void deleteTexture(unsigned texture);
    // The lazy texture made (at its first use); 0 when it has none.
    unsigned textureOf(LazyTexture& texture);
    void drawBox(int x1, int y1, int x2, int y2, int color, bool fill);
    // Draws the sub-rectangle (sx, sy, w, h) of a texture of texW x texH at (x, y).
    void drawImage(int x, int y, LazyTexture& texture, int texW, int texH, int sx, int sy, int w, int h,
                   bool transparent);
    void setBlend(int mode, int value);
    void drawText(int x, int y, int color, const char* utf8);

    // ---- 3D
    // The model's triangles with each material's texture (null: none).
    std::shared_ptr<GlModel> createModel(const mqo::Model& model,
                                         const std::vector<std::shared_ptr<LazyTexture>>& materialTextures);
    void drawModel(GlModelInstance& instance, int frame); // frame -1: whole
    void setCamera(const math::Camera& camera);
    void setLightDirection(float x, float y, float z);

private:
    struct Vertex2D {
        float x, y, u, v;
        float r, g, b, a;
        float textureAlpha; // 1 keeps the texture's alpha, 0 draws it opaque
    };
    // The camera and light models of a command are drawn with.
    struct ModelState {
        math::Mat4 viewProjection;
        math::Vec3 eye, light;
    };
    struct Command {
        enum class Kind : std::uint8_t { Fill, Quads, Models };
        Kind kind = Kind::Fill;
        bool blend = false;
        int color = 0;                 // Fill: 0xRRGGBB
        int x = 0, y = 0, w = 0, h = 0; // Fill: pixels, origin top left
        unsigned texture = 0;          // Quads: a texture made already,
        LazyTexture* lazy = nullptr;   // or one made when the quads are drawn
        bool transparent = false;      // Quads of lazy: blended unless it is opaque
        int first = 0, count = 0;      // Quads: vertices; Models: instances
        const GlModel* model = nullptr; // Models
        const GlModel::Part* part = nullptr;
        int state = 0;                 // Models: index into the frame's states
        float alpha = 1;               // Models
        bool operator==(const Command&) const = default;
    };
    struct Frame {
        int clearColor = 0; // what the picture starts from
        std::vector<Command> commands;
        std::vector<Vertex2D> vertices;
        std::vector<float> instances;
        std::vector<ModelState> states;
        void reset();
        bool sameAs(const Frame& other) const;
    };
    struct TextEntry {
        unsigned texture = 0;
        int width = 0, height = 0;
        std::list<std::string>::iterator age;
    };

    void startFrame(int drawableWidth, int drawableHeight, bool clearPicture);
    void quad(unsigned texture, LazyTexture* lazy, bool blend, float x, float y, float w, float h, float u0, float v0,
              float u1, float v1, int color, bool textureAlpha);
    void fill(int x, int y, int w, int h, int color);
    void drawShowingParts(int x, int y, LazyTexture& texture, int texW, int texH, int sx, int sy, int w, int h);
    void closeModels();
    int modelState(); // the index of the current camera and light in the frame
    bool partOpaque(GlModel::Part& part);
    bool outsideView(const GlModel::Part& part, const float* transform) const;

    // Drawing the record.
    void execute();
    void drawRecord();
    bool modelsDrawn() const;
    void chooseTarget();
    void runFill(const Command& c);
    void runQuads(const Command& c);
    void runModels(const Command& c);
    void keepPicture();
    bool readTarget(unsigned framebuffer, Pixels& out);
    void scaleIntoWindow(int drawableWidth, int drawableHeight);
    bool makePicture();
    struct Program3D {
        unsigned id = 0;
        bool failed = false;
        int uViewProjection = -1, uEye = -1, uLight = -1, uAlpha = -1;
        int uCopyBase = -1, uModelVertices = -1;
        int uploadedState = -1;           // the frame's camera and light last set
        std::uint64_t uploadedFrame = 0;  // in this frame
        float uploadedAlpha = -1;
    };
    bool makeProgram2D();
    Program3D* program3D(bool specular, bool textured, bool blends); // made when first needed; null when it cannot be
    bool useProgram3D(const Command& c, bool textured); // with the command's camera, light and fade
    bool makeSharpProgram();
    void upload(unsigned buffer, std::size_t& capacity, const void* data, std::size_t bytes);
    // The frame's copies into the copy texture (the browser's way).
    void uploadCopies();
    // The model's vertices and triangles repeated for at least `copies` copies.
    bool makeFlat(GlModel& model, int copies);
    void runModelsFlat(const Command& c);
    // GL state, set only when it changes.
    void useProgram(unsigned program);
    void setBlending(bool on);
    void setDepthTest(bool on);
    void setScissor(bool on);
    void bindTexture(unsigned texture);
    void dropText();

    bool ready_ = false;
    TextSource* text_ = nullptr;
    Window window_;
    int maxTextureSize_ = 0;

    // Where the frame goes: the window (at 640 x 480) or the off-screen
    // picture; decided when the frame is first drawn.
    enum class Target { Undecided, Window, Picture };
    Target target_ = Target::Undecided;
    bool fits_ = true; // the window is 640 x 480
    unsigned pictureFbo_ = 0, pictureTexture_ = 0, pictureDepth_ = 0;
    unsigned keptFbo_ = 0, keptTexture_ = 0; // the last presented picture, for screenshots
    bool keepPictures_ = false, kept_ = false;
    bool presented_ = false, presentPending_ = false, swapNeeded_ = false;

    // The frame being made, and (scaled window) the one the window shows.
    Frame frame_, shown_;
    bool shownValid_ = false;
    int shownWidth_ = 0, shownHeight_ = 0;
    std::uint64_t contentVersion_ = 0, shownVersion_ = 0; // moves when a texture or model is made or freed
    std::size_t executed_ = 0;          // commands of the frame drawn so far
    bool cleared_ = false, depthCleared_ = false;

    // Opaque model copies drawn since the last 2D draw or change of camera,
    // light or fade, gathered by part (entries past groupUsed_ are spares).
    struct Group {
        const GlModel* model = nullptr;
        const GlModel::Part* part = nullptr;
        std::vector<float> instances;
    };
    std::vector<Group> groups_;
    std::size_t groupUsed_ = 0;

    std::vector<unsigned> textures_; // every texture made, freed at shutdown
    unsigned whiteTexture_ = 0;
    ProgramCache programs_;
    unsigned program2D_ = 0, vao2D_ = 0, vbo2D_ = 0;
    std::size_t vbo2DCapacity_ = 0;
    Program3D programs3D_[2][2][2]; // [with the specular highlight][with the texture][blending]
    unsigned instanceVbo_ = 0;
    std::size_t instanceCapacity_ = 0;
    unsigned copyTexture_ = 0;   // the browser's copies: kCopyTexels texels each
    int copyTextureRows_ = 0;
    std::vector<float> copyTexels_;
    bool program2DFailed_ = false;
    unsigned sharpProgram_ = 0, sharpVao_ = 0;
    int uSharpOrigin_ = -1, uSharpScale_ = -1;

    // GL state as last set.
    unsigned currentProgram_ = 0, currentTexture_ = ~0u;
    int blending_ = -1, depthTest_ = -1, scissor_ = -1;
    std::uint64_t frameNumber_ = 0;

    float blendAlpha_ = 1.0f;
    math::Camera camera_;
    math::Mat4 viewProjection_;
    math::Vec3 light_;
    int stateIndex_ = -1; // the current camera and light in frame_.states; -1 when not there yet

    // Rendered texts by string, the least recently used dropped first.
    std::unordered_map<std::string, TextEntry> textCache_;
    std::list<std::string> textAge_;
};

} // namespace kit
