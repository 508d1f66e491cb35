/*
 * Turns font names into installed faces and measures them. A name is looked up first in a table
 * read once from the bundle, then among the installed fonts through fontconfig; the system fonts
 * use the table with a fixed fallback instead. Measuring waits until a font is first asked for a
 * height: Pango supplies the numbers, the font keeps them, and the main thread also shares them
 * between fonts with the same face and size.
 */
#include "platform/ui/Font.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextSupport.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <tuple>

namespace ui {
namespace {

constexpr const char* kSystemRegular = ".SystemUIFont";
constexpr const char* kSystemBold = ".SystemUIFont-Bold";
constexpr const char* kSystemItalic = ".SystemUIFont-Italic";
constexpr const char* kDefaultFontName = "Helvetica";
constexpr double kDefaultFontSize = 12.0;

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char may hold for non-ASCII bytes.
std::string lowercase(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

using FaceTable = std::map<std::string, Font::Face, std::less<>>;

// Lines of "name<TAB>family<TAB>weight<TAB>normal|italic"; '#' starts a comment. Names compare without case, as
// the product spells some families both ways.
FaceTable loadTable() {
    FaceTable table;
    auto bundle = fnd::Bundle::main();
    auto path = bundle ? bundle->pathForResource("FontMap", "tsv", "fonts") : std::nullopt;
    if (!path) {
        // A missing or unreadable table is logged and not fatal: look-ups then fall through to
        // fontconfig, or to "Sans" for the system fonts.
        fnd::Log::error("ui", "font table FontMap.tsv not found; only installed font names will resolve");
        return table;
    }
    auto text = fnd::FileSystem::readText(*path);
    if (!text) {
        fnd::Log::error("ui", "font table: " + text.error().localizedDescription());
        return table;
    }
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, family, weight, style;
        // Name, family and weight are required, and a line without all three is skipped. The style
        // may be left out, which reads as upright.
        if (!std::getline(fields, name, '\t') || !std::getline(fields, family, '\t') ||
            !std::getline(fields, weight, '\t')) {
            continue;
        }
        std::getline(fields, style, '\t');
        Font::Face face{family, std::atoi(weight.c_str()), lowercase(style) == "italic"};
        // atoi gives 0 for text that is not a number, so a bad weight ends up as regular, like one
        // out of range.
        if (face.weight < 100 || face.weight > 1000) {
            face.weight = 400;
        }
        // emplace keeps the entry already there, so the first of several lines with the same name
        // wins, including names that differ only in case.
        table.emplace(lowercase(name), face);
    }
    return table;
}

const FaceTable& table() {
    // Loaded on first use and kept for the whole run, even when loading failed and left it empty.
    static const FaceTable shared = loadTable();
    return shared;
}

// An installed face whose PostScript name, or else family name, is exactly `name`.
std::optional<Font::Face> installedFace(std::string_view name) {
    text::context(); // the shipped faces must be registered before asking
    std::string n(name);
    // PostScript names are tried first, as they identify one face; a family name can match many.
    for (const char* object : {FC_POSTSCRIPT_NAME, FC_FAMILY}) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(n.c_str()));
        FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, wanted);
        std::optional<Font::Face> found;
        if (fonts) {
            // For a family, prefer its regular upright face.
            int bestScore = -1;
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8* family = nullptr;
                // These defaults stand when the pattern has no such property, since a failed get
                // leaves its output untouched.
                int weight = FC_WEIGHT_REGULAR;
                int slant = FC_SLANT_ROMAN;
                FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family);
                FcPatternGetInteger(fonts->fonts[i], FC_WEIGHT, 0, &weight);
                FcPatternGetInteger(fonts->fonts[i], FC_SLANT, 0, &slant);
                // Upright counts for more than weight. With fontconfig's regular at 80 and bold at
                // 200, an upright bold scores 1000 - 120 = 880 and a regular italic 500, so the
                // bold one wins. On equal scores the earlier face stays.
                int score = 1000 - std::abs(weight - FC_WEIGHT_REGULAR) - (slant == FC_SLANT_ROMAN ? 0 : 500);
                if (family && score > bestScore) {
                    bestScore = score;
                    int css = static_cast<int>(FcWeightToOpenType(weight));
                    // A family match keeps the name that was asked for, since a face can list
                    // several family names and the first may be another. The string is copied here
                    // because the font set owns `family` and is destroyed below.
                    std::string familyName =
                        object == std::string_view(FC_FAMILY) ? n : reinterpret_cast<char*>(family);
                    found = Font::Face{familyName, css > 0 ? css : 400, slant != FC_SLANT_ROMAN};
                }
            }
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(wanted);
        FcPatternDestroy(pattern);
        if (found) {
            return found;
        }
    }
    return std::nullopt;
}

// The font keeps the dotted system name whichever face draws it. Installed fonts are not searched
// for that name; without a table entry the face is regular "Sans".
Font systemFace(const char* name, double size) {
    auto it = table().find(lowercase(name));
    Font::Face face = it != table().end() ? it->second : Font::Face{"Sans", 400, false};
    return Font(name, face, size);
}

} // namespace

struct Font::Metrics {
    double ascender = 0.0;
    double descender = 0.0;
    double leading = 0.0;
};

std::optional<Font> Font::withName(std::string_view name, double size) {
    if (auto it = table().find(lowercase(name)); it != table().end()) {
        // The caller's spelling is kept, and operator== compares it: "Helvetica" and "helvetica"
        // get the same face here but are not equal fonts.
        return Font(std::string(name), it->second, size);
    }
    if (auto face = installedFace(name)) {
        return Font(std::string(name), *face, size);
    }
    return std::nullopt;
}

Font Font::systemFont(double size) {
    return systemFace(kSystemRegular, size);
}

Font Font::boldSystemFont(double size) {
    return systemFace(kSystemBold, size);
}

Font Font::italicSystemFont(double size) {
    return systemFace(kSystemItalic, size);
}

Font Font::defaultFont() {
    // Resolved once. If the name is unknown, the system font at the same size takes its place.
    static const Font font = withName(kDefaultFontName, kDefaultFontSize).value_or(systemFont(kDefaultFontSize));
    return font;
}

// Nothing is measured here; metrics_ stays empty until a height is first asked for, and copies
// made after that share the result.
Font::Font(std::string name, Face face, double size) : name_(std::move(name)), face_(std::move(face)), size_(size) {}

const Font::Metrics& Font::metrics() const {
    // Fonts are values made afresh for every label that asks for its line height; the face at a size measures the
    // same for the whole run, so the main thread keeps what the text context answered.
    using Key = std::tuple<std::string, int, bool, double>;
    // Has no lock, so only the main thread may read or write it. Other threads measure for
    // themselves and keep the result in the font alone.
    static std::map<Key, std::shared_ptr<const Metrics>> known;
    thread_local const bool mainThread = fnd::DispatchQueue::isMainThread();
    // The key uses the face and not the requested name, so two names that map to one face share an
    // entry.
    const Key key{face_.family, face_.weight, face_.italic, size_};
    if (!metrics_ && mainThread) {
        if (auto found = known.find(key); found != known.end()) {
            metrics_ = found->second;
        }
    }
    if (!metrics_) {
        PangoFontDescription* desc = text::describe(*this);
        PangoFontMetrics* m = pango_context_get_metrics(text::context(), desc, nullptr);
        auto result = std::make_shared<Metrics>();
        result->ascender = static_cast<double>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
        // Pango reports the descent as a positive distance, in units of 1/PANGO_SCALE; the sign is
        // turned to suit descender().
        result->descender = -static_cast<double>(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
        double height = static_cast<double>(pango_font_metrics_get_height(m)) / PANGO_SCALE;
        // With ascent 11, descent 3 and height 15 the leading is 15 - (11 + 3) = 1. A height below
        // 14, or 0 where the font gives none, yields 0 and never a negative gap.
        result->leading = std::max(0.0, height - (result->ascender - result->descender));
        pango_font_metrics_unref(m);
        pango_font_description_free(desc);
        metrics_ = std::move(result);
        if (mainThread) {
            known.emplace(key, metrics_);
        }
    }
    return *metrics_;
}

double Font::ascender() const {
    return metrics().ascender;
}

double Font::descender() const {
    return metrics().descender;
}

double Font::leading() const {
    return metrics().leading;
}

// The descender is negative, so subtracting it adds its depth: 11 - (-3) + 1 = 15.
double Font::defaultLineHeight() const {
    return ascender() - descender() + leading();
}

} // namespace ui
