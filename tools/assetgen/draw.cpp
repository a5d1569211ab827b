/*
 * Drawing helpers over Cairo, Pango and libjpeg, from bare canvas to encoded file. A Canvas owns a
 * surface and its context; callers draw through the context, then ask for PNG or JPEG bytes. Path
 * functions such as roundedRect, circle and heartPath only add to the current path, while the fill
 * and stroke functions also set a colour and use the path up. A path left over from earlier is
 * therefore painted along with the next fill. Text is measured and drawn from layouts built by one
 * function, so both agree on size.
 */
#include "draw.h"

#include <pango/pangocairo.h>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace assetgen {

// Families in order of preference; Pango turns to a later one when an earlier one is not installed
// or lacks a character.
const char* const kHouseFont = "M PLUS 1, IPAexGothic, IPAGothic, sans-serif";

// Moves each channel from a towards b: t = 0 gives a, t = 1 gives b. A channel of 0.2 mixed with
// white at 0.55 becomes 0.2 + 0.8 * 0.55 = 0.64. t is not clamped.
Rgb mix(Rgb a, Rgb b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// cr_ is made from surface_, so the class must declare surface_ first: members are initialised in
// order of declaration. Cairo reports failure through a status, not a null pointer, hence the
// check of both objects.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS || cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot make a drawing surface");
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
}

// A context pointer taken from this canvas must not be used after this, unless its holder took a
// reference of its own.
Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

namespace {

// Cairo hands over the PNG in pieces, in order; closure is the Bytes object that png() passes in.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Bytes Canvas::png() const {
    cairo_surface_flush(surface_);
    Bytes out;
    if (cairo_surface_write_to_png_stream(surface_, appendBytes, &out) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot encode a PNG");
    return out;
}

Bytes Canvas::jpeg(int quality) const {
    // Drawing still pending must reach the pixels before they are read directly below.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);

    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and enlarges it as needed; releasing it is left
    // to this method.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width_);
    cinfo.image_height = static_cast<JDIMENSION>(height_);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults are derived from the input colour space, so that is set above. Quality, DCT
    // method and sampling come after, or the defaults would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    // Full-resolution colour keeps thin coloured lines and text crisp.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width_) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The stride is in bytes and may exceed width * 4, so the row is found by bytes before the
        // cast. Cairo stores each pixel as a native 32-bit number, so the shifts below work on
        // either byte order.
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(cinfo.next_scanline) * stride);
        for (int x = 0; x < width_; ++x) {
            // Premultiplied ARGB laid over white.
            const std::uint32_t v = px[x];
            const unsigned a = v >> 24;
            // A premultiplied channel already holds colour times alpha, so white only adds the
            // uncovered part, 255 - a. Half-covered pure red (a = 128, red 128, blue 0) gives red
            // 255 and blue 127. No channel exceeds a, so the sum stays within 255.
            row[3 * x + 0] = static_cast<unsigned char>(((v >> 16) & 0xff) + 255 - a);
            row[3 * x + 1] = static_cast<unsigned char>(((v >> 8) & 0xff) + 255 - a);
            row[3 * x + 2] = static_cast<unsigned char>((v & 0xff) + 255 - a);
        }
        JSAMPROW rows[1] = {row.data()};
        // This call also advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Buffer and size are final only after jpeg_finish_compress, as the buffer may have moved
    // while growing. jpeg_destroy_compress does not release it, so it is freed separately.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

void setColour(cairo_t* cr, Rgb c, double alpha) {
    if (alpha >= 1.0)
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
    else
        cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    // The radius is limited to half the shorter side so that the corners cannot overlap; a box 22
    // high with radius 11 gets fully round ends.
    const double r = std::min({radius, w / 2, h / 2});
    // A new sub-path stops Cairo from drawing a line from an earlier point to the first arc.
    // Between the arcs that same joining line is wanted: it makes the straight sides, and closing
    // the path adds the top one.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void fillRounded(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb c, double alpha) {
    roundedRect(cr, x, y, w, h, radius);
    setColour(cr, c, alpha);
    cairo_fill(cr);
}

void strokeRounded(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb c, double lineWidth) {
    roundedRect(cr, x, y, w, h, radius);
    setColour(cr, c);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_close_path(cr);
}

void fillCircle(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha) {
    circle(cr, cx, cy, r);
    setColour(cr, c, alpha);
    cairo_fill(cr);
}

// Leaves the gradient as the context's source for whatever the caller paints next. Above y0 and
// below y1 the end colours simply continue.
void setVerticalGradient(cairo_t* cr, double y0, Rgb top, double y1, Rgb bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, p);
    // The context keeps its own reference to the pattern, so only ours is given up here.
    cairo_pattern_destroy(p);
}

// The outline starts at the tip, climbs the left side, passes over both lobes and comes down the
// right. For size 10 the lobes have radius 2.7, the top lies 4.5 above cy and the tip 4.6 below.
void heartPath(cairo_t* cr, double cx, double cy, double size) {
    // Two round lobes meeting in a dip, sides curving down to the tip.
    const double r = size * 0.27;
    const double top = cy - size * 0.18;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy + size * 0.46);
    cairo_curve_to(cr, cx - size * 0.12, cy + size * 0.30, cx - 2 * r - size * 0.02, cy + size * 0.12,
                   cx - 2 * r + 0.01 * size, top + r * 0.35);
    // The left lobe ends and the right one begins at (cx, top), which forms the dip.
    cairo_arc(cr, cx - r, top, r, M_PI * 0.92, 2 * M_PI);
    cairo_arc(cr, cx + r, top, r, M_PI, M_PI * 2.08);
    cairo_curve_to(cr, cx + 2 * r + size * 0.02, cy + size * 0.12, cx + size * 0.12, cy + size * 0.30,
                   cx, cy + size * 0.46);
    cairo_close_path(cr);
}

void diamondPath(cairo_t* cr, double cx, double cy, double size) {
    // The diamond is as tall as size and 0.76 of it wide. The control points lie inside the
    // straight edges, so the sides bend inwards.
    const double h = size * 0.5, w = size * 0.38, k = 0.16;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy - h);
    cairo_curve_to(cr, cx + w * k, cy - h * 0.45, cx + w * 0.6, cy - h * k, cx + w, cy);
    cairo_curve_to(cr, cx + w * 0.6, cy + h * k, cx + w * k, cy + h * 0.45, cx, cy + h);
    cairo_curve_to(cr, cx - w * k, cy + h * 0.45, cx - w * 0.6, cy + h * k, cx - w, cy);
    cairo_curve_to(cr, cx - w * 0.6, cy - h * k, cx - w * k, cy - h * 0.45, cx, cy - h);
    cairo_close_path(cr);
}

void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn) {
    cairo_new_sub_path(cr);
    // Corners alternate between outer and inner radius: five points make ten corners 36 degrees
    // apart, the first straight up when turn is 0.
    for (int i = 0; i < points * 2; ++i) {
        const double a = -M_PI / 2 + turn + i * M_PI / points;
        const double r = (i % 2 == 0) ? outer : inner;
        if (i == 0)
            cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else
            cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

void fillStar(cairo_t* cr, double cx, double cy, double outer, Rgb c, double alpha) {
    starPath(cr, cx, cy, outer, outer * 0.48, 5);
    setColour(cr, c, alpha);
    cairo_save(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Stroking the filled star with round joins blunts its tips and adds half the line width, 0.11
    // of outer, all round: a star of 2.6 reaches about 2.9.
    cairo_set_line_width(cr, outer * 0.22);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void fillSparkle(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha) {
    // Both control points of each curve coincide close to the centre, which pulls the sides in and
    // leaves four thin arms.
    const double k = r * 0.18;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy - r);
    cairo_curve_to(cr, cx + k, cy - k, cx + k, cy - k, cx + r, cy);
    cairo_curve_to(cr, cx + k, cy + k, cx + k, cy + k, cx, cy + r);
    cairo_curve_to(cr, cx - k, cy + k, cx - k, cy + k, cx - r, cy);
    cairo_curve_to(cr, cx - k, cy - k, cx - k, cy - k, cx, cy - r);
    cairo_close_path(cr);
    setColour(cr, c, alpha);
    cairo_fill(cr);
}

namespace {

// The flared stem under a club or a spade.
void stemPath(cairo_t* cr, double cx, double cy, double size) {
    // The stem is a tenth of size wide at the centre and flares to 0.4 of size at its foot, 0.48
    // of size below.
    cairo_move_to(cr, cx - size * 0.05, cy);
    cairo_curve_to(cr, cx - size * 0.05, cy + size * 0.28, cx - size * 0.12, cy + size * 0.4, cx - size * 0.2,
                   cy + size * 0.48);
    cairo_line_to(cr, cx + size * 0.2, cy + size * 0.48);
    cairo_curve_to(cr, cx + size * 0.12, cy + size * 0.4, cx + size * 0.05, cy + size * 0.28, cx + size * 0.05, cy);
    cairo_close_path(cr);
}

} // namespace

// The colour is set once and serves every fill below. Numbers other than 0, 1 and 2 are drawn as
// spades.
void fillSuit(cairo_t* cr, int suit, double cx, double cy, double size, Rgb c) {
    setColour(cr, c);
    switch (suit) {
    case 0: {  // clubs: three round leaves and a flared stem
        const double r = size * 0.215;
        circle(cr, cx, cy - size * 0.23, r);
        circle(cr, cx - size * 0.235, cy + size * 0.05, r);
        circle(cr, cx + size * 0.235, cy + size * 0.05, r);
        // A smaller disc closes the gap between the three leaves.
        circle(cr, cx, cy - size * 0.02, r * 0.7);
        cairo_fill(cr);
        // The stem needs a fill of its own: its outline runs the opposite way to the circles, and
        // in one path the overlap would cancel out and leave a hole.
        stemPath(cr, cx, cy, size);
        cairo_fill(cr);
        break;
    }
    case 1:
        diamondPath(cr, cx, cy, size);
        cairo_fill(cr);
        break;
    case 2:
        heartPath(cr, cx, cy + size * 0.02, size);
        cairo_fill(cr);
        break;
    default: {  // spades: an upturned heart on a flared stem
        cairo_save(cr);
        cairo_translate(cr, cx, cy - size * 0.06);
        cairo_scale(cr, 1.0, -1.0);
        heartPath(cr, 0, 0, size * 0.86);
        // Points are transformed when they are added, so the heart stays upturned after the
        // restore, and the stem is then drawn the right way up.
        cairo_restore(cr);
        cairo_fill(cr);
        stemPath(cr, cx, cy, size);
        cairo_fill(cr);
        break;
    }
    }
}

namespace {

// The caller owns the returned layout and must release it with g_object_unref.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const TextStyle& style) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    // Fixed rendering options, whatever the desktop's settings say.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 96.0);
    // The layout existed before its context was changed, so it has to be told to drop what it
    // worked out from the old settings.
    pango_layout_context_changed(layout);

    PangoFontDescription* font = pango_font_description_from_string(kHouseFont);
    // An absolute size is in device units, so px means pixels and does not depend on the
    // resolution. Pango counts in units of 1 / PANGO_SCALE.
    pango_font_description_set_absolute_size(font, style.px * PANGO_SCALE);
    pango_font_description_set_weight(font, static_cast<PangoWeight>(style.weight));
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    if (style.letterSpacing != 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        // The list takes over the attribute, so only the list itself is released below.
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(style.letterSpacing * PANGO_SCALE)));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    if (style.wrapWidth > 0) {
        pango_layout_set_width(layout, static_cast<int>(style.wrapWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // Pango wants the extra gap between lines, not the whole line height: 20 px text with
        // lineSpacing 1.5 gets 10 px more.
        pango_layout_set_spacing(layout, static_cast<int>(style.px * (style.lineSpacing - 1.0) * PANGO_SCALE));
        pango_layout_set_alignment(layout, style.align == Align::Centre  ? PANGO_ALIGN_CENTER
                                           : style.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT);
    }
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

} // namespace

TextSize measureText(cairo_t* cr, const std::string& text, const TextStyle& style) {
    PangoLayout* layout = makeLayout(cr, text, style);
    PangoRectangle ink{}, logical{};
    pango_layout_get_extents(layout, &ink, &logical);
    g_object_unref(layout);
    // The ink top is given relative to the top of the logical box, so a caller can place the
    // visible glyphs instead of the line box.
    return TextSize{logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE),
                    (ink.y - logical.y) / double(PANGO_SCALE), ink.height / double(PANGO_SCALE)};
}

// Centres the visible glyphs on y, not the line box. With ink starting 8 below the top and 20
// high, y = 31 puts the layout's top at 13 and the ink from 21 to 41.
TextSize drawTextMiddle(cairo_t* cr, const std::string& text, double x, double y, const TextStyle& style) {
    const TextSize size = measureText(cr, text, style);
    return drawText(cr, text, x, y - size.inkTop - size.inkHeight / 2, style);
}

// y is the top of the layout; x is its left edge, middle or right edge, depending on the
// alignment. The text becomes a path so that shadow, outlines and face can be painted from the
// same shape.
TextSize drawText(cairo_t* cr, const std::string& text, double x, double y, const TextStyle& style) {
    PangoLayout* layout = makeLayout(cr, text, style);
    PangoRectangle ink{}, logical{};
    pango_layout_get_extents(layout, &ink, &logical);
    const double w = logical.width / double(PANGO_SCALE);
    const double h = logical.height / double(PANGO_SCALE);
    double left = x - logical.x / double(PANGO_SCALE);
    if (style.wrapWidth > 0) {
        // The layout aligns within its own width; x names the box as for single lines.
        if (style.align == Align::Centre) left = x - style.wrapWidth / 2;
        if (style.align == Align::Right) left = x - style.wrapWidth;
    } else {
        if (style.align == Align::Centre) left -= w / 2;
        if (style.align == Align::Right) left -= w;
    }

    cairo_save(cr);
    // A path the caller had under way is dropped here, since save and restore do not keep it.
    cairo_new_path(cr);
    cairo_move_to(cr, left, y);
    pango_cairo_layout_path(cr, layout);
    // Strokes and fills use up the current path, so each layer appends this copy again.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

    // The shadow is thickened by the wider outline so that it matches the silhouette of the
    // finished text.
    const double widest = std::max(style.outline, style.outerOutline);
    if (style.shadowDy != 0) {
        cairo_save(cr);
        cairo_translate(cr, 0, style.shadowDy);
        cairo_append_path(cr, path);
        cairo_set_source_rgba(cr, 0.2, 0.15, 0.3, style.shadowAlpha);
        if (widest > 0) {
            cairo_set_line_width(cr, widest * 2);
            cairo_stroke_preserve(cr);
        }
        cairo_fill(cr);
        cairo_restore(cr);
    }
    if (style.outerOutline > 0) {
        cairo_append_path(cr, path);
        setColour(cr, style.outerColour);
        // A stroke lies half inside the edge, so the width is doubled: an outline of 3 needs a
        // line of 6. Later layers cover the inner part, so the order must stay outer outline,
        // outline, face.
        cairo_set_line_width(cr, style.outerOutline * 2);
        cairo_stroke(cr);
    }
    if (style.outline > 0) {
        cairo_append_path(cr, path);
        setColour(cr, style.outlineColour);
        cairo_set_line_width(cr, style.outline * 2);
        cairo_stroke(cr);
    }
    cairo_append_path(cr, path);
    setColour(cr, style.colour);
    cairo_fill(cr);
    cairo_path_destroy(path);
    cairo_restore(cr);
    g_object_unref(layout);
    // The size is that of the bare text; outlines and shadow are not counted.
    return TextSize{w, h, (ink.y - logical.y) / double(PANGO_SCALE), ink.height / double(PANGO_SCALE)};
}

} // namespace assetgen
