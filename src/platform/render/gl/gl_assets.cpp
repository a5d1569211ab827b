/*
 * Loads pictures and models and hands out numbers for them, which are positions in its two lists;
 * the draw and placement calls take those numbers back, and a failed load gives -1. Files are read
 * at once, but pixels sit behind a lazy texture that yields them when asked, so some decoding
 * errors surface only after the load has succeeded. Entries share what is costly: tiles share
 * their image's texture, duplicates their model's data, and materials naming the same path one
 * texture.
 */
#include "gl_assets.h"

#include "image_codec.h"
#include "image_header.h"
#include "mqo.h"
#include "report.h"

#include <optional>

namespace kit {

// Numbers handed out earlier are void after this: counting starts again at 0, so an old one may
// name a different picture or model.
void GlAssets::clear() {
    images_.clear();
    models_.clear();
    modelTextures_.clear();
}

// ---- Images ---------------------------------------------------------------------------

// A texture whose pixels come from the backend's decoding; it goes to the GPU
// when first drawn.
std::shared_ptr<LazyTexture> GlAssets::lazyTexture(std::vector<unsigned char> bytes, bool forModel,
                                                   const char* path) {
    auto texture = std::make_shared<LazyTexture>();
    texture->forModel = forModel;
    // decode_ is called here, once, and its result is kept for later. The path is copied into a
    // string because the caller's pointer may be gone by the time a failure is reported.
    texture->pixels = [decoded = decode_(std::move(bytes)), name = std::string(path)](kit::Pixels& out) {
        if (decoded(out)) return true;
        reportAssetProblem(name.c_str(), kNotAnImage);
        return false;
    };
    return texture;
}

void GlAssets::drawImage(int x, int y, int image, bool transparent) {
    // A -1 from a failed load ends here too, so a missing picture draws nothing.
    if (image < 0 || image >= static_cast<int>(images_.size())) return;
    const Image& i = images_[static_cast<std::size_t>(image)];
    renderer_.drawImage(x, y, *i.texture, i.textureWidth, i.textureHeight, i.x, i.y, i.width, i.height, transparent);
}

int GlAssets::loadImage(const char* path) {
    if (!path) return -1;
    std::vector<unsigned char> bytes;
    if (!readAsset(files_, path, bytes)) return -1;
    Image image;
    int width = 0, height = 0;
    if (checkImageHeader(bytes, width, height)) {
        // Its headers promise a picture of this size: the backend decodes it
        // in its own time, and it goes to the GPU when first drawn.
        image.texture = lazyTexture(std::move(bytes), false, path);
    } else {
        // Without a usable header the size is known only by decoding now, so here a bad picture
        // fails the load itself.
        kit::Pixels pixels;
        if (!kit::decodeImage(bytes, pixels)) {
            reportAssetProblem(path, kNotAnImage);
            return -1;
        }
        width = pixels.width;
        height = pixels.height;
        image.texture = std::make_shared<LazyTexture>();
        // The pixels are moved out, so they can be had once. The shared pointer lets the closure
        // move from them although its own captures are const.
        image.texture->pixels = [p = std::make_shared<kit::Pixels>(std::move(pixels))](kit::Pixels& out) {
            out = std::move(*p);
            return true;
        };
    }
    // Tested now because the texture is made only at the first draw, when the caller already holds
    // a number.
    if (width > renderer_.maxTextureSize() || height > renderer_.maxTextureSize()) {
        reportAssetProblem(path, "the picture could not be made a texture");
        return -1;
    }
    image.textureWidth = image.width = width;
    image.textureHeight = image.height = height;
    images_.push_back(std::move(image));
    return static_cast<int>(images_.size()) - 1;
}

// The bounds are compared by subtraction, as x + width could overflow: in an image 100 wide, a
// tile 30 wide may start at 70 at most.
int GlAssets::cutImage(int image, int x, int y, int width, int height) {
    if (image < 0 || image >= static_cast<int>(images_.size())) return -1;
    const Image& from = images_[static_cast<std::size_t>(image)];
    // The tile must lie inside the image it is cut from.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > from.width - width || y > from.height - height) return -1;
    Image tile = from;
    // Offsets add up, so a tile can be cut again: x 10 within a tile that starts at 32 gives 42 in
    // the texture.
    tile.x = from.x + x;
    tile.y = from.y + y;
    tile.width = width;
    tile.height = height;
    images_.push_back(tile);
    return static_cast<int>(images_.size()) - 1;
}

// ---- Models ---------------------------------------------------------------------------

std::shared_ptr<LazyTexture> GlAssets::modelTexture(const std::string& path) {
    auto it = modelTextures_.find(path);
    if (it != modelTextures_.end()) return it->second;
    std::vector<unsigned char> bytes;
    // Read now (one thread reads files); decoded as the backend decodes, made when first drawn.
    std::shared_ptr<LazyTexture> texture =
        readAsset(files_, path.c_str(), bytes) ? lazyTexture(std::move(bytes), true, path.c_str()) : nullptr;
    // A null is remembered as well, so an unreadable file is not tried again until clear().
    modelTextures_.emplace(path, texture);
    return texture;
}

int GlAssets::loadModel(const char* path) {
    if (!path) return -1;
    std::vector<unsigned char> bytes;
    if (!readAsset(files_, path, bytes)) return -1;
    std::optional<mqo::Model> parsed = mqo::parseModel(bytes);
    if (!parsed) {
        reportAssetProblem(path, kNotModel);
        return -1;
    }
    // Textures sit beside the model; one that cannot be read leaves its
    // material untextured.
    std::vector<std::shared_ptr<LazyTexture>> textures;
    // Each material adds exactly one entry, null included, so positions in `textures` match those
    // in the model's materials.
    for (const mqo::Material& m : parsed->materials) {
        const std::string texture = mqo::texturePath(path, m.texture);
        textures.push_back(texture.empty() ? nullptr : modelTexture(texture));
    }
    GlModelInstance instance;
    instance.data = renderer_.createModel(*parsed, textures);
    if (!instance.data) {
        reportAssetProblem(path, "its triangles could not be made");
        return -1;
    }
    models_.push_back(std::move(instance));
    return static_cast<int>(models_.size()) - 1;
}

int GlAssets::duplicateModel(int id) {
    GlModelInstance* from = model(id);
    if (!from) return -1;
    GlModelInstance copy;
    copy.data = from->data; // shared; the placement starts afresh
    models_.push_back(std::move(copy));
    return static_cast<int>(models_.size()) - 1;
}

int GlAssets::drawModel(int id, int frame) {
    GlModelInstance* m = model(id);
    // For a model with 3 frames, -1 to 2 pass; with none, only -1 does.
    if (!m || frame < -1 || (frame >= 0 && frame >= static_cast<int>(m->data->frames.size()))) return -1;
    renderer_.drawModel(*m, frame);
    return 0;
}

void GlAssets::setModelPosition(int id, float x, float y, float z) {
    if (GlModelInstance* m = model(id)) {
        m->position = {x, y, z};
        // Each placement setter must raise this mark, or the change cannot be noticed from it.
        m->dirty = true;
    }
}

void GlAssets::setModelScale(int id, float x, float y, float z) {
    if (GlModelInstance* m = model(id)) {
        m->scale = {x, y, z};
        m->dirty = true;
    }
}

void GlAssets::setModelRotation(int id, float x, float y, float z) {
    if (GlModelInstance* m = model(id)) {
        m->rotation = {x, y, z};
        m->dirty = true;
    }
}

// The camera is built anew on each call, so nothing carries over from the one before.
void GlAssets::setCamera(float x, float y, float z, float vertical, float horizontal, float twist) {
    math::Camera camera;
    camera.position = {x, y, z};
    camera.vertical = vertical;
    camera.horizontal = horizontal;
    camera.twist = twist;
    renderer_.setCamera(camera);
}

} // namespace kit
