#include "compositor/CaptionTypesetter.hpp"

#include "compositor/Color.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <numbers>
#include <optional>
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

// Owning handles for the Pango, Cairo and GObject objects, each released by its own free function.
template <auto release> struct Releaser {
    template <typename T> void operator()(T* object) const noexcept { release(object); }
};
template <typename T, auto release> using Owned = std::unique_ptr<T, Releaser<release>>;

using PangoLayoutPtr = Owned<PangoLayout, g_object_unref>;
using PangoFontMapPtr = Owned<PangoFontMap, g_object_unref>;
using PangoContextPtr = Owned<PangoContext, g_object_unref>;
using PangoAttrListPtr = Owned<PangoAttrList, pango_attr_list_unref>;
using PangoFontDescriptionPtr = Owned<PangoFontDescription, pango_font_description_free>;
using CairoFontOptionsPtr = Owned<cairo_font_options_t, cairo_font_options_destroy>;
using CairoSurfacePtr = Owned<cairo_surface_t, cairo_surface_destroy>;
using CairoPtr = Owned<cairo_t, cairo_destroy>;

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

// The cue's words, each after the first led by one space, each in its colour with its space.
struct ColouredText {
    std::string text;
    PangoAttrListPtr attributes;
};

ColouredText colouredWords(const CaptionTrack::Cue& cue, int activeWord, const CaptionStyle& style) {
    const Float4 textColour = colorFromHex(style.textColor);
    const Float4 highlightColour = colorFromHex(style.highlightColor);
    ColouredText out{{}, PangoAttrListPtr(pango_attr_list_new())};
    for (std::size_t i = 0; i < cue.words.size(); ++i) {
        const std::size_t start = out.text.size();
        if (i > 0) out.text += ' ';
        out.text += cue.words[i].text;
        addColour(out.attributes.get(), static_cast<int>(i) == activeWord ? highlightColour : textColour,
                  start, out.text.size());
    }
    return out;
}

// The text set in the style's font at `fontSize` pixels, wrapped at `maximumWidth` pixels.
PangoLayoutPtr layoutOf(PangoContext* context, const ColouredText& words, const CaptionStyle& style,
                        double fontSize, double maximumWidth) {
    const PangoFontDescriptionPtr font(pango_font_description_from_string(style.fontName.c_str()));
    pango_font_description_set_absolute_size(font.get(), fontSize * PANGO_SCALE);
    PangoLayoutPtr layout(pango_layout_new(context));
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_attributes(layout.get(), words.attributes.get());
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout.get(), static_cast<int>(std::min(maximumWidth * PANGO_SCALE, 1e9)));
    pango_layout_set_text(layout.get(), words.text.data(), static_cast<int>(words.text.size()));
    return layout;
}

// The picture's measures: the text's rounded size, and the whole picture with its pad on every side
// and one pixel more.
struct Measures {
    double pad;
    double textWidth;
    double textHeight;
    int width;
    int height;
};

std::optional<Measures> measure(PangoLayout* layout, bool empty, double fontSize, double maximumWidth) {
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    // No text sets to no size (Pango would still measure one empty line).
    const double suggestedWidth = empty ? 0.0 : static_cast<double>(logical.width) / PANGO_SCALE;
    const double suggestedHeight = empty ? 0.0 : static_cast<double>(logical.height) / PANGO_SCALE;
    Measures m{fontSize * 0.45, std::ceil(std::min(suggestedWidth, maximumWidth)), std::ceil(suggestedHeight),
               0, 0};
    const double pictureWidth = std::trunc(2 * m.pad + m.textWidth + 2);
    const double pictureHeight = std::trunc(2 * m.pad + m.textHeight + 2);
    if (!(pictureWidth >= 1) || !(pictureHeight >= 1) || pictureWidth > largestPicture ||
        pictureHeight > largestPicture)
        return std::nullopt;
    m.width = static_cast<int>(pictureWidth);
    m.height = static_cast<int>(pictureHeight);
    return m;
}

// The dark rounded pill behind the text, over the whole picture.
void drawPill(cairo_t* cr, const Measures& m, double opacity) {
    constexpr double pi = std::numbers::pi;
    const double w = m.width, h = m.height;
    const double r = std::min(m.pad * 0.8, std::min(w, h) * 0.5);
    cairo_new_sub_path(cr);
    cairo_arc(cr, w - r, r, r, -pi / 2, 0);
    cairo_arc(cr, w - r, h - r, r, 0, pi / 2);
    cairo_arc(cr, r, h - r, r, pi / 2, pi);
    cairo_arc(cr, r, r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, opacity);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

// The picture's bytes, copied out of the finished surface; none if it holds none.
std::optional<CaptionPicture> pictureOf(cairo_surface_t* surface, int width, int height) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data) return std::nullopt;
    CaptionPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bytesPerRow = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    picture.bytes.assign(data, data + picture.bytesPerRow * static_cast<std::size_t>(height));
    return picture;
}

} // namespace

struct CaptionTypesetter::Fonts {
    PangoFontMapPtr map;
    PangoContextPtr context;

    Fonts() {
        map.reset(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
        if (map && PANGO_IS_FC_FONT_MAP(map.get()) && fontConfig())
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map.get()), fontConfig());
        if (!map) map.reset(pango_cairo_font_map_new());
        context.reset(pango_font_map_create_context(map.get()));
        // Unhinted outlines at fractional positions, so the measured size follows the font, not the grid.
        const CairoFontOptionsPtr options(cairo_font_options_create());
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context.get(), options.get());
        pango_context_set_round_glyph_positions(context.get(), FALSE);
    }
};

CaptionTypesetter::CaptionTypesetter()
    : fonts_(std::make_unique<Fonts>()) {}
CaptionTypesetter::~CaptionTypesetter() = default;

std::optional<CaptionPicture> CaptionTypesetter::typeset(const CaptionTrack::Cue& cue, int activeWord,
                                                         const CaptionStyle& style, Size canvas) const {
    const double fontSize = canvas.height * style.fontScale;
    if (!(fontSize > 0) || !std::isfinite(fontSize) || !(canvas.width > 0)) return std::nullopt;

    const ColouredText words = colouredWords(cue, activeWord, style);
    const double maximumWidth = canvas.width * 0.82;
    const PangoLayoutPtr layout = layoutOf(fonts_->context.get(), words, style, fontSize, maximumWidth);
    const std::optional<Measures> m = measure(layout.get(), words.text.empty(), fontSize, maximumWidth);
    if (!m) return std::nullopt;

    const CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m->width, m->height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    {
        const CairoPtr cr(cairo_create(surface.get()));
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr.get());
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
        if (style.backgroundOpacity > 0.001) drawPill(cr.get(), *m, style.backgroundOpacity);
        // The text frame is the rectangle (pad, pad, tw + 2, th + 2) measured from the bottom of the
        // picture, and text is set from the frame's top.
        cairo_move_to(cr.get(), m->pad, m->height - m->pad - (m->textHeight + 2));
        pango_cairo_show_layout(cr.get(), layout.get());
    }
    return pictureOf(surface.get(), m->width, m->height);
}

} // namespace ostraline
