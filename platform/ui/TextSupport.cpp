#include "platform/ui/TextSupport.h"

#include "platform/foundation/Bundle.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <future>
#include <string>

namespace ui::text {

namespace {

// The folder of the faces shipped in the resources, or empty without a bundle.
std::string shippedFontsFolder() {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->resourcePath() + "/fonts" : std::string();
}

PangoContext* newContext(const std::string& shippedFonts) {
    // Faces shipped in the resources join the installed ones before the font map first scans them.
    if (!shippedFonts.empty()) {
        FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(shippedFonts.c_str()));
    }
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* ctx = pango_font_map_create_context(map);
    g_object_unref(map);
    pango_cairo_context_set_resolution(ctx, 72.0);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    return ctx;
}

// Measuring a line in each system face makes the font map match and open them.
void loadSystemFaces(PangoContext* ctx) {
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_text(layout, "Aa", -1);
    const double size = Font::systemFontSize();
    for (const Font& font : {Font::systemFont(size), Font::boldSystemFont(size), Font::defaultFont()}) {
        PangoFontDescription* desc = describe(font);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
    }
    g_object_unref(layout);
}

std::atomic<bool> made{false};
// What the preparation made. A plain global rather than the future's result, so the context stays reachable, not
// leaked, when the program ends before its first text.
std::atomic<PangoContext*> prepared{nullptr};

// Its destructor waits for the preparation when the program ends before taking the context.
std::future<void>& preparing() {
    static std::future<void> future;
    return future;
}

} // namespace

PangoContext* context() {
    static PangoContext* shared = [] {
        made = true;
        if (preparing().valid()) {
            preparing().get();
            return prepared.load();
        }
        return newContext(shippedFontsFolder());
    }();
    return shared;
}

void prepareInBackground() {
    if (made) {
        return;
    }
    // A program may end while the preparation still runs, and statics end in the reverse order of their making. The
    // ones it reads (the main bundle, the face table, the default font) are made here, before the future whose
    // destructor waits for it, so they are still there until it is done.
    const std::string shippedFonts = shippedFontsFolder();
    Font::defaultFont();
    if (made || preparing().valid()) {
        return;
    }
    preparing() = std::async(std::launch::async, [shippedFonts] {
        PangoContext* ctx = newContext(shippedFonts);
        loadSystemFaces(ctx);
        prepared = ctx;
    });
}

PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.familyName().c_str());
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight()));
    pango_font_description_set_style(desc, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
    return desc;
}

} // namespace ui::text
