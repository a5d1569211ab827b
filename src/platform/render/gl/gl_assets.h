// What the OpenGL backends (desktop and browser) load and place alike: the
// images with their sizes and the tiles cut from them, the model copies with
// their placement, and the model textures read once per asset path. Each
// backend hands in its own way of decoding an image file's bytes (the
// desktop decodes on worker threads, the browser when first drawn).
#pragma once

#include "backend.h"
#include "gl_renderer.h"
#include "image_codec.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace archive {
class AssetFileTable;
}

namespace kit {

class GlAssets {
public:
    // Takes an image file's bytes and gives what waits for their pixels
    // (false when the bytes are no picture after all).
    using Pixels = std::function<bool(kit::Pixels&)>;
    using Decode = std::function<Pixels(std::vector<unsigned char> bytes)>;

    GlAssets(GlRenderer& renderer, Decode decode) : renderer_(renderer), decode_(std::move(decode)) {}
    GlAssets(const GlAssets&) = delete;
    GlAssets& operator=(const GlAssets&) = delete;

    // Where files are read from (the start options' table).
    void setFiles(archive::AssetFileTable* files) { files_ = files; }
    // Lets go of everything (before the renderer shuts down).
    void clear();

    void drawImage(int x, int y, int image, bool transparent);
    int loadImage(const char* path);
    int cutImage(int image, int x, int y, int width, int height);

    int loadModel(const char* path);
    int duplicateModel(int model);
    int drawModel(int model, int frame);
    void setModelPosition(int model, float x, float y, float z);
    void setModelScale(int model, float x, float y, float z);
    void setModelRotation(int model, float x, float y, float z);
    void setCamera(float x, float y, float z, float vertical, float horizontal, float twist);

private:
    struct Image {
        std::shared_ptr<LazyTexture> texture; // shared by the tiles cut from one image
        int textureWidth = 0, textureHeight = 0;
        int x = 0, y = 0, width = 0, height = 0; // the part of the texture drawn
    };

    GlModelInstance* model(int id) {
        return id >= 0 && id < static_cast<int>(models_.size()) ? &models_[static_cast<std::size_t>(id)] : nullptr;
    }
    std::shared_ptr<LazyTexture> lazyTexture(std::vector<unsigned char> bytes, bool forModel, const char* path);
    std::shared_ptr<LazyTexture> modelTexture(const std::string& path);

    GlRenderer& renderer_;
    Decode decode_;
    archive::AssetFileTable* files_ = nullptr;
    std::vector<Image> images_;
    std::deque<GlModelInstance> models_; // thousands of copies: grown without moving them
    std::unordered_map<std::string, std::shared_ptr<LazyTexture>> modelTextures_; // by asset path
};

// A backend that draws with the renderer and loads with GlAssets: the calls
// both OpenGL backends answer alike (nothing is drawn or loaded while the
// backend is not running). Base is Backend or an interface made from it.
template <class Base>
class GlAssetBackend : public Base {
public:
    void drawBox(int x1, int y1, int x2, int y2, int color, bool fill) override {
        if (running_) renderer_.drawBox(x1, y1, x2, y2, color, fill);
    }
    void drawImage(int x, int y, int image, bool transparent) override {
        if (running_) gl_.drawImage(x, y, image, transparent);
    }
    void setBlend(int mode, int value) override {
        if (running_) renderer_.setBlend(mode, value);
    }
    void drawText(int x, int y, int color, const char* utf8) override {
        if (running_) renderer_.drawText(x, y, color, utf8);
    }

    int loadImage(const char* path) override { return running_ ? gl_.loadImage(path) : -1; }
    int cutImage(int image, int x, int y, int width, int height) override {
        return gl_.cutImage(image, x, y, width, height);
    }
    int loadModel(const char* path) override { return running_ ? gl_.loadModel(path) : -1; }
    int duplicateModel(int model) override { return gl_.duplicateModel(model); }

    int drawModel(int model, int frame) override { return gl_.drawModel(model, frame); }
    void setModelPosition(int model, float x, float y, float z) override { gl_.setModelPosition(model, x, y, z); }
    void setModelScale(int model, float x, float y, float z) override { gl_.setModelScale(model, x, y, z); }
    void setModelRotation(int model, float x, float y, float z) override { gl_.setModelRotation(model, x, y, z); }
    void setCamera(float x, float y, float z, float vertical, float horizontal, float twist) override {
        if (running_) gl_.setCamera(x, y, z, vertical, horizontal, twist);
    }
    void setLightDirection(float x, float y, float z) override {
        if (running_) renderer_.setLightDirection(x, y, z);
    }

    int saveScreenshot(const char* pngPath) override {
        kit::Pixels pixels;
        if (!running_ || !pngPath || !renderer_.readPresented(pixels)) return -1;
        return kit::writePng(pngPath, pixels, false) ? 0 : -1;
    }

protected:
    explicit GlAssetBackend(GlAssets::Decode decode) : gl_(renderer_, std::move(decode)) {}

    bool running_ = false;
    GlRenderer renderer_;
    GlAssets gl_;
};

} // namespace kit
