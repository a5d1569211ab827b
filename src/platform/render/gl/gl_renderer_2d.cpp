// The renderer's 2D recording: textures, quads, boxes and images.
#include "gl_renderer.h"

#include "gl_api.h"
#include "gl_objects.h"
#include "screen_fit.h"

#include <algorithm>
#include <cstddef>

namespace kit {

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

bool allOpaque(const Pixels& pixels) {
    for (std::size_t i = 3; i < pixels.rgba.size(); i += 4)
        if (pixels.rgba[i] != 255) return false;
    return true;
}

// Which squares of the texture show a pixel (see LazyTexture::shows).
void findShowingBlocks(const Pixels& pixels, LazyTexture& t) {
    const int b = LazyTexture::kShowBlock;
    t.blocksWide = (pixels.width + b - 1) / b;
    t.blocksHigh = (pixels.height + b - 1) / b;
    t.shows.assign(static_cast<std::size_t>(t.blocksWide) * t.blocksHigh, false);
    for (int y = 0; y < pixels.height; ++y) {
        const unsigned char* row = &pixels.rgba[static_cast<std::size_t>(y) * pixels.width * 4];
        for (int x = 0; x < pixels.width; ++x)
            if (row[4 * x + 3] != 0) t.shows[static_cast<std::size_t>(y / b) * t.blocksWide + x / b] = true;
    }
}

} // namespace

// ---- 2D ----------------------------------------------------------------------------

unsigned GlRenderer::createTexture(const Pixels& pixels, bool forModel) {
    if (!ready_ || pixels.width <= 0 || pixels.height <= 0) return 0;
    if (pixels.width > maxTextureSize_ || pixels.height > maxTextureSize_) return 0;
    const unsigned t = makeTexture(pixels, forModel);
    currentTexture_ = t;
    textures_.push_back(t);
    ++contentVersion_;
    return t;
}

void GlRenderer::deleteTexture(unsigned texture) {
    if (!ready_ || !texture) return;
    auto it = std::find(textures_.begin(), textures_.end(), texture);
    if (it == textures_.end()) return;
    execute(); // what is recorded may still draw it
    textures_.erase(it);
    gl.DeleteTextures(1, &texture);
    if (currentTexture_ == texture) currentTexture_ = ~0u;
    ++contentVersion_;
}

unsigned GlRenderer::textureOf(LazyTexture& t) {
    if (!t.made && ready_) {
        t.made = true;
        Pixels pixels;
        if (t.pixels && t.pixels(pixels)) {
            t.texture = createTexture(pixels, t.forModel);
            t.opaque = allOpaque(pixels);
            if (t.texture && !t.opaque && !t.forModel) findShowingBlocks(pixels, t);
        }
        t.pixels = nullptr;
    }
    return t.texture;
}

void GlRenderer::quad(unsigned texture, LazyTexture* lazy, bool blend, float x, float y, float w, float h, float u0,
                      float v0, float u1, float v1, int color, bool textureAlpha) {
    closeModels();
    const int first = static_cast<int>(frame_.vertices.size());
    const bool transparent = lazy && textureAlpha;
    Command* last = frame_.commands.empty() ? nullptr : &frame_.commands.back();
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
    const Vertex2D tl{x, y, u0, v0, r, g, b, blendAlpha_, ta};
    const Vertex2D tr{x + w, y, u1, v0, r, g, b, blendAlpha_, ta};
    const Vertex2D bl{x, y + h, u0, v1, r, g, b, blendAlpha_, ta};
    const Vertex2D br{x + w, y + h, u1, v1, r, g, b, blendAlpha_, ta};
    frame_.vertices.insert(frame_.vertices.end(), {tl, tr, bl, tr, br, bl});
}

// An opaque box: the pixels take its colour as they are.
void GlRenderer::fill(int x, int y, int w, int h, int color) {
    closeModels();
    const int x2 = std::min(x + w, kWidth), y2 = std::min(y + h, kHeight);
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x2 <= x || y2 <= y) return;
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
    if (y2 - 1 > y1) box(x1, y2 - 1, x2, y2);
    box(x1, y1 + 1, x1 + 1, y2 - 1);
    if (x2 - 1 > x1) box(x2 - 1, y1 + 1, x2, y2 - 1);
}

void GlRenderer::drawImage(int x, int y, LazyTexture& texture, int texW, int texH, int sx, int sy, int w, int h,
                           bool transparent) {
    if (!ready_ || texW <= 0 || texH <= 0 || (texture.made && !texture.texture)) return;
    if (transparent && !texture.shows.empty() && w > 0 && h > 0) {
        drawShowingParts(x, y, texture, texW, texH, sx, sy, w, h);
        return;
    }
    // Blended when faded, or (decided when drawn) when its transparency shows.
    quad(0, &texture, blendAlpha_ < 1.0f, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h),
         static_cast<float>(sx) / texW, static_cast<float>(sy) / texH, static_cast<float>(sx + w) / texW,
         static_cast<float>(sy + h) / texH, 0xFFFFFF, transparent);
}

// A transparent image as the runs of its squares that show a pixel: a pixel
// of alpha 0 leaves the picture as it was, so the squares without any other
// are not drawn at all. Each run samples the very texels the whole image
// would at the same places.
void GlRenderer::drawShowingParts(int x, int y, LazyTexture& texture, int texW, int texH, int sx, int sy, int w,
                                  int h) {
    const int b = LazyTexture::kShowBlock;
    // Blocks outside the texture repeat nothing: they are drawn, as the whole
    // image would be.
    auto drawn = [&](int bx, int by) {
        if (bx < 0 || by < 0 || bx >= texture.blocksWide || by >= texture.blocksHigh) return true;
        return static_cast<bool>(texture.shows[static_cast<std::size_t>(by) * texture.blocksWide + bx]);
    };
    auto floorDiv = [](int a, int d) { return a >= 0 ? a / d : -((-a + d - 1) / d); };
    for (int by = floorDiv(sy, b); by * b < sy + h; ++by) {
        const int top = std::max(by * b, sy), bottom = std::min((by + 1) * b, sy + h);
        for (int bx = floorDiv(sx, b); bx * b < sx + w; ++bx) {
            if (!drawn(bx, by)) continue;
            const int first = bx;
            while ((bx + 1) * b < sx + w && drawn(bx + 1, by)) ++bx;
            const int left = std::max(first * b, sx), right = std::min((bx + 1) * b, sx + w);
            quad(0, &texture, blendAlpha_ < 1.0f, static_cast<float>(x + left - sx), static_cast<float>(y + top - sy),
                 static_cast<float>(right - left), static_cast<float>(bottom - top), static_cast<float>(left) / texW,
                 static_cast<float>(top) / texH, static_cast<float>(right) / texW, static_cast<float>(bottom) / texH,
                 0xFFFFFF, true);
        }
    }
}

void GlRenderer::setBlend(int mode, int value) {
    const float alpha = mode == 1 ? std::clamp(value, 0, 255) / 255.0f : 1.0f;
    if (alpha != blendAlpha_) closeModels(); // what came before keeps its place
    blendAlpha_ = alpha;
}

} // namespace kit
