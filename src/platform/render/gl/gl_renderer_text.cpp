// The renderer's text: each text drawn as a texture, the last 256 kept.
#include "gl_renderer.h"

#include <cstddef>
#include <string>

namespace kit {

namespace {

// Draws strings as textured quads and keeps their textures in textCache_, keyed by the UTF-8
// bytes. textAge_ holds the same keys, latest used first, and each entry remembers its place
// there, so both containers must change together.
constexpr std::size_t kTextCacheSize = 256;

} // namespace

// ---- Text ---------------------------------------------------------------------------------

void GlRenderer::drawText(int x, int y, int color, const char* utf8) {
    if (!ready_ || !text_ || !text_->available() || !utf8 || !*utf8) return;
    std::string key(utf8);
    auto it = textCache_.find(key);
    if (it == textCache_.end()) {
        Pixels pixels;
        if (!text_->render(key, pixels)) return;
        // Makes room only once the text has rendered, so a failed render evicts nothing.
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
        // Splicing moves the list node itself, so the iterator stored in the entry stays valid.
        textAge_.splice(textAge_.begin(), textAge_, it->second.age);
    }
    const TextEntry& e = it->second;
    // The colour is applied here and is not in the key: one texture serves a text in every colour.
    quad(e.texture, nullptr, true, static_cast<float>(x), static_cast<float>(y), static_cast<float>(e.width),
         static_cast<float>(e.height), 0, 0, 1, 1, color & 0xFFFFFF, true);
}

void GlRenderer::dropText() {
    for (auto& [key, entry] : textCache_) deleteTexture(entry.texture);
    textCache_.clear();
    textAge_.clear();
}

} // namespace kit
