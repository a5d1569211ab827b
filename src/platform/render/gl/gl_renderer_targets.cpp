// The renderer's targets: the off-screen picture and the window, the
// present and its swap, screenshots, and the scaling of the picture into
// the window.
#include "gl_renderer.h"

#include "gl_api.h"
#include "gl_objects.h"
#include "screen_fit.h"
#include "shader_sources.h"

#include <cstring>
#include <vector>

namespace kit {

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

} // namespace

// ---- The picture, presenting and scaling ---------------------------------------------

bool GlRenderer::makePicture() {
    if (pictureFbo_) return true;
    if (makeTarget(pictureFbo_, pictureTexture_, &pictureDepth_)) {
        currentTexture_ = ~0u;
        setScissor(false);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); // black, as a frame never drawn
        return true;
    }
    freeTarget(pictureFbo_, pictureTexture_, &pictureDepth_);
    currentTexture_ = ~0u;
    return false;
}

bool GlRenderer::makeSharpProgram() {
    if (sharpProgram_) return true;
    const std::string vertex = shaders::kVersion + shaders::sharpVertex();
    const std::string fragment = shaders::kVersion + shaders::sharpFragment();
    sharpProgram_ = programs_.link(vertex.c_str(), fragment.c_str());
    if (!sharpProgram_) return false;
    useProgram(sharpProgram_);
    gl.Uniform1i(gl.GetUniformLocation(sharpProgram_, "uPicture"), 0);
    uSharpOrigin_ = gl.GetUniformLocation(sharpProgram_, "uOrigin");
    uSharpScale_ = gl.GetUniformLocation(sharpProgram_, "uScale");
    gl.GenVertexArrays(1, &sharpVao_);
    return true;
}

void GlRenderer::chooseTarget() {
    bool models = false;
    for (std::size_t i = executed_; i < frame_.commands.size() && !models; ++i)
        models = frame_.commands[i].kind == Command::Kind::Models;
    // A window of the picture's size takes the frame straight into its back
    // buffer, models too where it has a depth buffer. Once screenshots are
    // asked for, frames with models are drawn in the picture (see
    // readPresented).
    const bool modelsInWindow = window_.hasDepth && !keepPictures_;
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
    gl.Viewport(0, 0, kWidth, kHeight);
}

void GlRenderer::present(int drawableWidth, int drawableHeight) {
    if (!ready_) return;
    finishPresent();
    closeModels();
    fits_ = drawableWidth == kWidth && drawableHeight == kHeight;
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
            setScissor(false);
            gl.BlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            shownValid_ = false;
        } else if (target_ == Target::Picture && drawableWidth > 0 && drawableHeight > 0) {
            scaleIntoWindow(drawableWidth, drawableHeight);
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
            shownValid_ = false;
        }
        swapNeeded_ = true;
    }
    presented_ = presentPending_ = true;
}

void GlRenderer::finishPresent() {
    if (!presentPending_) return;
    presentPending_ = false;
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
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, target_ == Target::Window ? 0 : pictureFbo_);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, keptFbo_);
    setScissor(false);
    gl.BlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    kept_ = true;
}

bool GlRenderer::readPresented(Pixels& out) {
    if (!ready_ || !presented_) return false;
    keepPictures_ = true; // from now on every presented picture is kept until the next
    if (presentPending_ && target_ == Target::Window && modelsDrawn() && makePicture()) {
        // The window's own buffer may round the edges of models one step
        // apart from an off-screen picture: the frame is drawn once more, in
        // the picture, as every screenshot of models is made.
        target_ = Target::Picture;
        executed_ = 0;
        cleared_ = false;
        depthCleared_ = false;
        ++frameNumber_;
        drawRecord();
    }
    if (presentPending_) return readTarget(target_ == Target::Window ? 0 : pictureFbo_, out);
    return kept_ && readTarget(keptFbo_, out);
}

bool GlRenderer::modelsDrawn() const {
    for (const Command& c : frame_.commands)
        if (c.kind == Command::Kind::Models) return true;
    return false;
}

bool GlRenderer::readTarget(unsigned framebuffer, Pixels& out) {
    std::vector<unsigned char> raw(static_cast<std::size_t>(kWidth) * kHeight * 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    if (framebuffer != 0) {
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        // The window's own buffer: the one drawn into (the back buffer, or
        // the only one of a single-buffered surface). WebGL's is always GL_BACK.
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        GLint drawn = GL_BACK;
        if constexpr (!kGlEs) {
#if !defined(__EMSCRIPTEN__)
            gl.GetIntegerv(GL_DRAW_BUFFER, &drawn);
#endif
        }
        gl.ReadBuffer(static_cast<GLenum>(drawn));
    }
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    out.width = kWidth;
    out.height = kHeight;
    out.rgba.resize(raw.size());
    const std::size_t row = static_cast<std::size_t>(kWidth) * 4;
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row], &raw[static_cast<std::size_t>(kHeight - 1 - y) * row],
                    row);
    return true;
}

void GlRenderer::scaleIntoWindow(int drawableWidth, int drawableHeight) {
    const Rect fit = letterbox(drawableWidth, drawableHeight);
    const int bottom = drawableHeight - (fit.y + fit.h);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, drawableWidth, drawableHeight);
    // Black bars where the picture does not reach.
    if (fit.w < drawableWidth || fit.h < drawableHeight) {
        setScissor(true);
        gl.ClearColor(0, 0, 0, 1);
        const Rect bars[4] = {{0, 0, fit.x, drawableHeight},
                                   {fit.x + fit.w, 0, drawableWidth - fit.x - fit.w, drawableHeight},
                                   {fit.x, 0, fit.w, bottom},
                                   {fit.x, bottom + fit.h, fit.w, drawableHeight - bottom - fit.h}};
        for (const Rect& bar : bars) {
            if (bar.w <= 0 || bar.h <= 0) continue;
            gl.Scissor(bar.x, bar.y, bar.w, bar.h);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
    }
    setScissor(false);
    const int factor = fit.w / kWidth;
    if (factor >= 1 && fit.w == kWidth * factor && fit.h == kHeight * factor) {
        // A whole factor: every picture pixel becomes a square of window pixels.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, pictureFbo_);
        gl.BlitFramebuffer(0, 0, kWidth, kHeight, fit.x, bottom, fit.x + fit.w, bottom + fit.h, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    } else if (makeSharpProgram()) {
        gl.Viewport(fit.x, bottom, fit.w, fit.h);
        useProgram(sharpProgram_);
        gl.Uniform2f(uSharpOrigin_, static_cast<float>(fit.x), static_cast<float>(bottom));
        gl.Uniform2f(uSharpScale_, static_cast<float>(fit.w) / kWidth, static_cast<float>(fit.h) / kHeight);
        setBlending(false);
        setDepthTest(false);
        bindTexture(pictureTexture_);
        // Smaller than the picture: its mipmaps, so that every picture pixel
        // has its share of the window's (no row of a glyph left out).
        const bool smaller = fit.w < kWidth;
        if (smaller) gl.GenerateMipmap(GL_TEXTURE_2D);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smaller ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.BindVertexArray(sharpVao_);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
    }
}

} // namespace kit
