/*
 * Decodes image bytes with SDL_image to tightly packed RGBA rows, and writes such pixels as PNG.
 * Decoding goes from a read-only memory stream to a surface, which is converted if needed, copied
 * into Pixels and freed. Writing goes the other way: a surface is filled, encoded into a vector
 * through a hand-made SDL_RWops, and only a complete encoding is handed to replaceFileContents.
 */
#include "image_codec.h"

#include "file_replace.h"
#include "image_header.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace kit {

namespace {

// The pixels of a surface in RGBA32, copied once.
bool copyRgba(SDL_Surface* rgba, Pixels& out) {
    if (rgba->w <= 0 || rgba->h <= 0 || SDL_LockSurface(rgba) != 0) return false;
    out.width = rgba->w;
    out.height = rgba->h;
    const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
    const auto* pixels = static_cast<const unsigned char*>(rgba->pixels);
    out.rgba.clear();
    out.rgba.reserve(row * static_cast<std::size_t>(rgba->h));
    for (int y = 0; y < rgba->h; ++y) {
        // Rows start pitch bytes apart, which can be more than the pixels take, so each is copied
        // alone and the result has no padding.
        const unsigned char* from = pixels + static_cast<std::size_t>(y) * rgba->pitch;
        out.rgba.insert(out.rgba.end(), from, from + row);
    }
    SDL_UnlockSurface(rgba);
    return true;
}

// Takes over `loaded` and frees it whether or not the copy succeeds. A surface with a colour key
// is converted even when it is RGBA32 already, so that the key becomes alpha.
bool fromSurface(SDL_Surface* loaded, Pixels& out) {
    if (!loaded) return false;
    // Converted only when the decoder gave another format.
    SDL_Surface* rgba = loaded->format->format == SDL_PIXELFORMAT_RGBA32 && !SDL_HasColorKey(loaded)
                            ? loaded
                            : SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    const bool ok = rgba && copyRgba(rgba, out);
    if (rgba && rgba != loaded) SDL_FreeSurface(rgba);
    SDL_FreeSurface(loaded);
    return ok;
}

} // namespace

bool decodeImage(std::span<const unsigned char> bytes, Pixels& out) {
    // The stream below takes its length as an int, so 0x7FFFFFFF is the most it can be told.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return false;
    static const unsigned char pngSignature[4] = {0x89, 'P', 'N', 'G'};
    if (bytes.size() >= 4 && std::equal(pngSignature, pngSignature + 4, bytes.begin()) && !pngChunksIntact(bytes))
        return false;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return false;
    // The 1 has SDL_image close the stream, also when loading fails.
    return fromSurface(IMG_Load_RW(rw, 1), out);
}

bool writePng(const std::string& path, const Pixels& pixels, bool withAlpha) {
    if (!pixels.whole()) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pixels.width, pixels.height, withAlpha ? 32 : 24,
                                                    withAlpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    if (!s) return false;
    SDL_LockSurface(s);
    for (int y = 0; y < pixels.height; ++y) {
        auto* row = static_cast<unsigned char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch;
        const unsigned char* src = &pixels.rgba[static_cast<std::size_t>(y) * pixels.width * 4];
        if (withAlpha) {
            std::memcpy(row, src, static_cast<std::size_t>(pixels.width) * 4);
        } else {
            for (int x = 0; x < pixels.width; ++x) {
                // Leaves out the alpha byte: pixel x = 2 goes from bytes 8 to 10 into bytes 6 to
                // 8.
                row[x * 3] = src[x * 4];
                row[x * 3 + 1] = src[x * 4 + 1];
                row[x * 3 + 2] = src[x * 4 + 2];
            }
        }
    }
    SDL_UnlockSurface(s);
    // Made in memory, then put in the file's place whole, as the save is
    // (links only of the user's own followed): a picture is never seen half
    // written, and no link of another account's is written through.
    std::vector<unsigned char> png;
    SDL_RWops* out = SDL_AllocRW();
    bool ok = out != nullptr;
    if (ok) {
        out->type = SDL_RWOPS_UNKNOWN;
        out->hidden.unknown.data1 = &png;
        out->size = [](SDL_RWops* rw) -> Sint64 {
            return static_cast<Sint64>(static_cast<std::vector<unsigned char>*>(rw->hidden.unknown.data1)->size());
        };
        // Writing only appends, so the position is the vector's size: a request for offset 0 from
        // the current place or the end gets it, and any other seek fails with -1.
        out->seek = [](SDL_RWops* rw, Sint64 offset, int whence) -> Sint64 {
            // Only where the writing stands is asked for.
            const auto size = static_cast<Sint64>(static_cast<std::vector<unsigned char>*>(rw->hidden.unknown.data1)->size());
            return offset == 0 && whence != RW_SEEK_SET ? size : -1;
        };
        out->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
        out->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) -> size_t {
            auto* bytes = static_cast<std::vector<unsigned char>*>(rw->hidden.unknown.data1);
            const auto* from = static_cast<const unsigned char*>(data);
            bytes->insert(bytes->end(), from, from + size * count);
            return count;
        };
        // Frees the stream alone; the vector belongs to writePng, which still needs it after the
        // close.
        out->close = [](SDL_RWops* rw) -> int {
            SDL_FreeRW(rw);
            return 0;
        };
        // The 1 closes `out` after saving, failed or not, so it is not freed again here.
        ok = IMG_SavePNG_RW(s, out, 1) == 0;
    }
    SDL_FreeSurface(s);
    return ok && replaceFileContents(path.c_str(), png.data(), png.size());
}

} // namespace kit
