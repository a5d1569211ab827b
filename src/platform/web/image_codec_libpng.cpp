// Image files in the web build: PNG through libpng and JPEG through
// libjpeg, decoded on the spot (the page has no threads), to the same RGBA
// pixels as the desktop's SDL_image gives; PNG files written with libpng.
// The browser build's codec, where the desktop has image_codec_sdl_image.cpp.
#include "image_codec.h"

#include "image_header.h"

#include <png.h>

#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>

namespace kit {

namespace {

// A read cursor over an image in memory. at never passes bytes.size(), so the subtraction in
// readPngBytes cannot wrap around.
struct PngSource {
    std::span<const unsigned char> bytes;
    std::size_t at = 0;
};

// libpng calls this for its input in place of reading a FILE. A request for more than is left goes
// to png_error, which does not return: with 10 bytes and at 8, a count of 4 fails before the copy.
void readPngBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->bytes.size() - source->at) png_error(png, "past the end");
    std::memcpy(out, source->bytes.data() + source->at, count);
    source->at += count;
}

// Takes the place of libpng's default handler, which prints warnings to stderr.
void quietPngWarning(png_structp, png_const_charp) {}

bool decodePng(std::span<const unsigned char> bytes, Pixels& out) {
    if (!pngChunksIntact(bytes)) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &quietPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{bytes, 0};
    std::vector<png_bytep> rows;
    // A png_error in the calls below lands here with a nonzero value, so this one branch frees the
    // libpng structs. A failure in png_read_image comes after out has been resized, so out counts
    // only when the result is true.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, &readPngBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    // Every kind of PNG to 8-bit RGBA, transparency (tRNS) kept as alpha.
    if (depth == 16) png_set_strip_16(png);
    if (depth < 8) png_set_packing(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER); // no effect where there is alpha already
    png_set_interlace_handling(png);
    // The row size reflects the conversions requested above only after this call, so the layout
    // check has to follow it.
    png_read_update_info(png, info);
    // Rows must be exactly width * 4 bytes, because the row pointers below are spaced that way and
    // libpng fills whole rows. The 0x7FFF limit is tested first and keeps the product small: 32767
    // * 4 is 131068.
    if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF || png_get_rowbytes(png, info) != width * 4)
        png_error(png, "unexpected layout");
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    rows.resize(height);
    // The pointers lead into out.rgba, which must not be resized until png_read_image is done.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = &out.rgba[static_cast<std::size_t>(y) * width * 4];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// manager must stay the first member: libjpeg hands back only its address, as info->err, and
// jpegFailed casts that to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// An error_exit handler must not return to libjpeg, and the default one ends the process; the jump
// makes decodeJpeg return false instead.
void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings are dropped here, so damaged data that libjpeg can get past still decodes with a true
// result.
void jpegQuiet(j_common_ptr, int) {}
void jpegNoMessage(j_common_ptr) {}

bool decodeJpeg(std::span<const unsigned char> bytes, Pixels& out) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &jpegFailed;
    error.manager.emit_message = &jpegQuiet;
    error.manager.output_message = &jpegNoMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Set after jpeg_read_header, which puts defaults in these fields, and before
    // jpeg_start_decompress, which uses them. This colour space is a libjpeg-turbo extension that
    // fills alpha with 0xFF.
    info.out_color_space = JCS_EXT_RGBA;
    info.quantize_colors = FALSE;
    jpeg_start_decompress(&info);
    if (info.output_width == 0 || info.output_height == 0 || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    // jpeg_read_scanlines advances output_scanline itself. At width 100, scanline 3 is written
    // from byte 3 * 100 * 4 = 1200.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.rgba[static_cast<std::size_t>(info.output_scanline) * out.width * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool decodeImage(std::span<const unsigned char> bytes, Pixels& out) {
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return false;
    static const unsigned char pngSignature[4] = {0x89, 'P', 'N', 'G'};
    static const unsigned char jpegSignature[3] = {0xFF, 0xD8, 0xFF};
    // The content picks the decoder, not a file name. Only half of the eight-byte PNG signature is
    // compared here; libpng checks the whole of it when it reads.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 4) == 0) return decodePng(bytes, out);
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), jpegSignature, 3) == 0) return decodeJpeg(bytes, out);
    return false;
}

bool writePng(const std::string& path, const Pixels& pixels, bool withAlpha) {
    if (!pixels.whole()) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pixels.width);
    image.height = static_cast<png_uint_32>(pixels.height);
    image.format = PNG_FORMAT_RGBA;
    // Declared outside the branch because data may point into it until the file is written.
    std::vector<unsigned char> rgb;
    const void* data = pixels.rgba.data();
    if (!withAlpha) {
        image.format = PNG_FORMAT_RGB;
        rgb.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 3);
        // Packs the pixels by leaving out each fourth byte: pixel 2 moves from bytes 8 to 10 to
        // bytes 6 to 8.
        for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i) std::memcpy(&rgb[i * 3], &pixels.rgba[i * 4], 3);
        data = rgb.data();
    }
    // A row stride of 0 tells libpng that the rows are packed without gaps, which holds for both
    // buffers.
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, data, 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

} // namespace kit
