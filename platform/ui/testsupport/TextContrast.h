#pragma once

// How readable every text of a window is: each view's own drawing is recorded to learn what text it draws, in which
// colour and where; the window's rendered pixels under each line give the background it lands on. Header only, so
// that the gallery programs use it without linking the test libraries.
//
// The background is the most frequent pixel colour under a line: glyphs cover a minority of their line's box, so
// what is left is what the text sits on, whether a view, a layer, a gradient or an image drew it. Pixels that the
// window leaves see-through count as laid over black, the desktop the product's dark look assumes.

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ui::test {

struct TextContrast {
    std::string text;
    // The text's colour as seen (its alpha and its views' alphas applied) and the opaque colour under it.
    ui::Color foreground;
    ui::Color background;
    double ratio = 0.0;
    // The line's box in the window, top-left origin, in points.
    ui::Rect rect;
    // Drawn by a disabled control, which a reader is not asked to read.
    bool exempt = false;
    // Large text (18 points, or 14 points bold) reads at a lower contrast: WCAG AA asks 3:1 of it, 4.5:1 of the rest.
    bool large = false;

    double required() const { return large ? 3.0 : 4.5; }
};

// The WCAG relative luminance of an opaque sRGB colour.
inline double relativeLuminance(const ui::Color& color) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redComponent()) + 0.7152 * linear(color.greenComponent()) +
           0.0722 * linear(color.blueComponent());
}

// From 1 (same luminance) to 21 (black and white); order does not matter.
inline double contrastRatio(const ui::Color& a, const ui::Color& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` with its alpha laid over the opaque `bottom`.
inline ui::Color composite(const ui::Color& top, const ui::Color& bottom) {
    const double a = std::clamp(top.alphaComponent(), 0.0, 1.0);
    auto mix = [a](double t, double b) { return t * a + b * (1.0 - a); };
    return ui::Color::rgb(mix(top.redComponent(), bottom.redComponent()),
                          mix(top.greenComponent(), bottom.greenComponent()),
                          mix(top.blueComponent(), bottom.blueComponent()));
}

inline std::string hexColor(const ui::Color& color) {
    auto byte = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    char out[8];
    std::snprintf(out, sizeof out, "#%02X%02X%02X", byte(color.redComponent()), byte(color.greenComponent()),
                  byte(color.blueComponent()));
    return out;
}

inline std::string describe(const TextContrast& found) {
    char ratio[16];
    std::snprintf(ratio, sizeof ratio, "%.2f", found.ratio);
    return "\"" + found.text + "\" " + hexColor(found.foreground) + " on " + hexColor(found.background) + " = " +
           ratio + ":1 at (" + std::to_string(static_cast<int>(found.rect.minX())) + ", " +
           std::to_string(static_cast<int>(found.rect.minY())) + ")" + (found.exempt ? " (disabled)" : "");
}

namespace detail {

inline bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

// The most frequent opaque colour of the pixels under `rect` (points, top-left origin).
inline ui::Color dominantColor(const ui::CairoCanvas& pixels, const ui::Rect& rect) {
    const double scale = pixels.scaleFactor();
    const int x0 = std::max(0, static_cast<int>(std::floor(rect.minX() * scale)));
    const int y0 = std::max(0, static_cast<int>(std::floor(rect.minY() * scale)));
    const int x1 = std::min(pixels.pixelWidth(), static_cast<int>(std::ceil(rect.maxX() * scale)));
    const int y1 = std::min(pixels.pixelHeight(), static_cast<int>(std::ceil(rect.maxY() * scale)));
    std::map<uint32_t, int> counts;
    std::map<uint32_t, ui::Color> colors;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const ui::Color seen = composite(pixels.pixelAt(x, y), ui::Color::black());
            auto byte = [](double c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
            const uint32_t key =
                byte(seen.redComponent()) << 16 | byte(seen.greenComponent()) << 8 | byte(seen.blueComponent());
            ++counts[key];
            colors.emplace(key, seen);
        }
    }
    if (counts.empty()) {
        return ui::Color::black();
    }
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return colors.at(most->first);
}

struct Walk {
    const ui::CairoCanvas& pixels;
    ui::Rect windowRect;
    std::vector<TextContrast>& found;

    void visit(ui::View& view, const ui::AffineTransform& toCanvas, double alpha, ui::Rect clip, bool disabled) {
        if (view.isHidden() || view.alphaValue() <= 0.0) {
            return;
        }
        alpha *= view.alphaValue();
        clip = clip.intersection(toCanvas.applyToRect(view.bounds()));
        if (auto* control = dynamic_cast<ui::Control*>(&view)) {
            disabled = disabled || !control->isEnabled();
        }
        if (!clip.isEmpty()) {
            record(view, toCanvas, alpha, clip, disabled);
        }
        for (const auto& subview : view.subviews()) {
            visit(*subview, toCanvas * subview->transformToSuperview(), alpha, clip, disabled);
        }
    }

    void record(ui::View& view, const ui::AffineTransform& toCanvas, double alpha, const ui::Rect& viewClip,
                bool disabled) {
        ui::RecordingCanvas canvas(windowRect.size);
        canvas.setTransform(toCanvas);
        {
            ui::GraphicsContext context(canvas, view.isFlipped());
            ui::GraphicsContext::Scope scope(context);
            view.drawRect(view.bounds());
        }
        std::vector<ui::Rect> clips{viewClip};
        std::vector<double> layers{alpha};
        for (const auto& op : canvas.operations()) {
            using Kind = ui::RecordingCanvas::Operation::Kind;
            switch (op.kind) {
            case Kind::Save:
                clips.push_back(clips.back());
                break;
            case Kind::Restore:
                if (clips.size() > 1) {
                    clips.pop_back();
                }
                break;
            case Kind::Clip:
                clips.back() = clips.back().intersection(op.transform.applyToRect(op.path.bounds()));
                break;
            case Kind::ResetClip:
                clips.back() = viewClip;
                break;
            case Kind::BeginLayer:
                layers.push_back(layers.back() * op.alpha);
                break;
            case Kind::EndLayer:
                if (layers.size() > 1) {
                    layers.pop_back();
                }
                break;
            case Kind::Text:
                text(op, clips.back(), layers.back(), disabled);
                break;
            default:
                break;
            }
        }
    }

    void text(const ui::RecordingCanvas::Operation& op, const ui::Rect& clip, double alpha, bool disabled) {
        if (isBlank(op.text)) {
            return;
        }
        for (const auto& line : op.lines) {
            if (op.maxHeight > 0 && line.frame.minY() >= op.maxHeight) {
                continue;
            }
            const ui::Rect local = line.frame.offsetBy(op.origin.x, op.origin.y);
            const ui::Rect rect = op.transform.applyToRect(local).intersection(clip).intersection(windowRect);
            if (rect.isEmpty()) {
                continue;
            }
            const ui::Color background = dominantColor(pixels, rect);
            for (const auto& run : op.runs) {
                const size_t start = std::max(run.range.location, line.range.location);
                const size_t end =
                    std::min(run.range.location + run.range.length, line.range.location + line.range.length);
                if (start >= end) {
                    continue;
                }
                const std::string shown = lineText(op.text, start, end);
                if (isBlank(shown)) {
                    continue;
                }
                ui::Color color = run.attributes.foregroundColor.value_or(ui::Color::black());
                color = color.withAlphaComponent(color.alphaComponent() * alpha * op.paint.alpha);
                const ui::Color seen = composite(color, background);
                const ui::Font font = run.attributes.font.value_or(ui::Font::defaultFont());
                const bool large = font.pointSize() >= 18 || (font.pointSize() >= 14 && font.weight() >= 700);
                found.push_back({shown, seen, background, contrastRatio(seen, background), rect, disabled, large});
            }
        }
    }

    // The UTF-8 text of UTF-16 units [start, end).
    static std::string lineText(const std::string& utf8, size_t start, size_t end) {
        std::string out;
        size_t unit = 0;
        for (size_t i = 0; i < utf8.size();) {
            const unsigned char lead = static_cast<unsigned char>(utf8[i]);
            const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const size_t units = bytes == 4 ? 2 : 1;
            if (unit >= start && unit < end) {
                out.append(utf8, i, bytes);
            }
            unit += units;
            i += bytes;
        }
        return out;
    }
};

} // namespace detail

// Every line of text the window's views draw, with its contrast against what it is drawn on.
inline std::vector<TextContrast> textContrasts(ui::Window& window) {
    std::vector<TextContrast> found;
    ui::View* root = window.contentView().get();
    if (!root) {
        return found;
    }
    while (root->superview()) {
        root = root->superview();
    }
    const ui::CairoCanvas& pixels = window.backingCanvas();
    const ui::Rect windowRect{0, 0, window.frame().width(), window.frame().height()};
    const ui::AffineTransform flip{1, 0, 0, -1, 0, windowRect.height()};
    detail::Walk walk{pixels, windowRect, found};
    walk.visit(*root, flip * root->transformToSuperview(), 1.0, windowRect, false);
    return found;
}

// The texts a reader must be able to read that fall under what WCAG AA asks of their size.
inline std::vector<TextContrast> unreadableTexts(ui::Window& window) {
    std::vector<TextContrast> low;
    for (auto& found : textContrasts(window)) {
        if (!found.exempt && found.ratio < found.required()) {
            low.push_back(std::move(found));
        }
    }
    return low;
}

// One line per unreadable text of the window, each starting with `name`; the galleries collect them in a report.
inline std::string unreadableTextReport(ui::Window& window, const std::string& name) {
    std::string report;
    for (const auto& found : unreadableTexts(window)) {
        report += name + ": " + describe(found) + "\n";
    }
    return report;
}

} // namespace ui::test
