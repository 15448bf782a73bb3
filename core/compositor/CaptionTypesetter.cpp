#include "compositor/CaptionTypesetter.hpp"

#include "compositor/Color.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <numbers>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <string>

namespace ostraline {
namespace {

// The application's fontconfig aliases. The standard caption face is not on Linux: an open rounded
// face stands in for it, and DejaVu Sans when that is missing too.
constexpr const char* fontAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>SF Pro Rounded</family>
    <prefer>
      <family>Quicksand</family>
      <family>DejaVu Sans</family>
    </prefer>
  </alias>
</fontconfig>
)";

// One configuration for the process: the system's fonts and rules plus our aliases, never the
// global default (which other code in the process may use as it is). Kept for the process's life.
FcConfig* fontConfig() {
    static FcConfig* config = [] {
        FcConfig* c = FcInitLoadConfigAndFonts();
        if (c) FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(fontAliases), FcFalse);
        return c;
    }();
    return config;
}

guint16 pangoChannel(float value) {
    return static_cast<guint16>(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f));
}

void addColour(PangoAttrList* list, const Float4& colour, std::size_t start, std::size_t end) {
    PangoAttribute* fg =
        pango_attr_foreground_new(pangoChannel(colour[0]), pangoChannel(colour[1]), pangoChannel(colour[2]));
    fg->start_index = static_cast<guint>(start);
    fg->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, fg);
    PangoAttribute* alpha = pango_attr_foreground_alpha_new(pangoChannel(colour[3]));
    alpha->start_index = static_cast<guint>(start);
    alpha->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, alpha);
}

// Cairo refuses image surfaces beyond this size on either side.
constexpr int largestPicture = 32767;

} // namespace

struct CaptionTypesetter::Fonts {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;

    Fonts() {
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (map && PANGO_IS_FC_FONT_MAP(map) && fontConfig())
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), fontConfig());
        if (!map) map = pango_cairo_font_map_new();
        context = pango_font_map_create_context(map);
        // Unhinted outlines at fractional positions, so the measured size follows the font, not the grid.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    ~Fonts() {
        if (context) g_object_unref(context);
        if (map) g_object_unref(map);
    }
};

CaptionTypesetter::CaptionTypesetter()
    : fonts_(std::make_unique<Fonts>()) {}
CaptionTypesetter::~CaptionTypesetter() = default;

std::optional<CaptionPicture> CaptionTypesetter::typeset(const CaptionTrack::Cue& cue, int activeWord,
                                                         const CaptionStyle& style, Size canvas) const {
    const double fontSize = canvas.height * style.fontScale;
    if (!(fontSize > 0) || !std::isfinite(fontSize) || !(canvas.width > 0)) return std::nullopt;

    // The words, each after the first led by one space, each in its colour with its space.
    const Float4 textColour = colorFromHex(style.textColor);
    const Float4 highlightColour = colorFromHex(style.highlightColor);
    std::string text;
    PangoAttrList* attributes = pango_attr_list_new();
    for (std::size_t i = 0; i < cue.words.size(); ++i) {
        const std::size_t start = text.size();
        if (i > 0) text += ' ';
        text += cue.words[i].text;
        addColour(attributes, static_cast<int>(i) == activeWord ? highlightColour : textColour, start,
                  text.size());
    }

    PangoFontDescription* font = pango_font_description_from_string(style.fontName.c_str());
    pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);

    const double maximumWidth = canvas.width * 0.82;
    PangoLayout* layout = pango_layout_new(fonts_->context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_attributes(layout, attributes);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, static_cast<int>(std::min(maximumWidth * PANGO_SCALE, 1e9)));
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_font_description_free(font);
    pango_attr_list_unref(attributes);

    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    // No text sets to no size (Pango would still measure one empty line).
    const double suggestedWidth = text.empty() ? 0.0 : static_cast<double>(logical.width) / PANGO_SCALE;
    const double suggestedHeight = text.empty() ? 0.0 : static_cast<double>(logical.height) / PANGO_SCALE;

    const double pad = fontSize * 0.45;
    const double textWidth = std::ceil(std::min(suggestedWidth, maximumWidth));
    const double textHeight = std::ceil(suggestedHeight);
    const double pictureWidth = std::trunc(2 * pad + textWidth + 2);
    const double pictureHeight = std::trunc(2 * pad + textHeight + 2);
    if (!(pictureWidth >= 1) || !(pictureHeight >= 1) || pictureWidth > largestPicture ||
        pictureHeight > largestPicture) {
        g_object_unref(layout);
        return std::nullopt;
    }
    const int w = static_cast<int>(pictureWidth);
    const int h = static_cast<int>(pictureHeight);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        g_object_unref(layout);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    if (style.backgroundOpacity > 0.001) {
        constexpr double pi = std::numbers::pi;
        const double r = std::min(pad * 0.8, std::min(w, h) * 0.5);
        cairo_new_sub_path(cr);
        cairo_arc(cr, w - r, r, r, -pi / 2, 0);
        cairo_arc(cr, w - r, h - r, r, 0, pi / 2);
        cairo_arc(cr, r, h - r, r, pi / 2, pi);
        cairo_arc(cr, r, r, r, pi, 3 * pi / 2);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, style.backgroundOpacity);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }

    // The text frame is the rectangle (pad, pad, tw + 2, th + 2) measured from the bottom of the
    // picture, and text is set from the frame's top.
    cairo_move_to(cr, pad, h - pad - (textHeight + 2));
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::optional<CaptionPicture> picture;
    if (data) {
        picture.emplace();
        picture->width = w;
        picture->height = h;
        picture->bytesPerRow = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
        picture->bytes.assign(data, data + picture->bytesPerRow * static_cast<std::size_t>(h));
    }
    cairo_surface_destroy(surface);
    return picture;
}

} // namespace ostraline
