#pragma once

// Header only, as TextContrast is, so that the gallery programs use it without linking the test libraries.

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ButtonCell.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldCell.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/TextContrast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace ui::test {

// Looks at windows as a person would and lists what such a person could not read or reach: text cut by its frame
// (a label losing its last line, a title wider than its button, even where it ends in an ellipsis: a label that
// truncates shows content too long for any frame, a button's title is fixed text too long for its own), a control
// reaching outside its window, a window covering one that ought to be above it (a higher level, or its own child), text
// fainter than WCAG AA asks (4.5:1, large text 3:1) against what it is drawn on, and a text field whose edge is fainter
// than 3:1 against what surrounds it. Contrasts are measured on the window's drawn pixels at its backing scale
// (TextContrast for the text).
class LayoutAudit {
public:
    static constexpr double kBorderContrast = 3.0;

    struct Finding {
        std::string kind;  // "clipped", "outside", "covered", "contrast" or "border"
        std::string where; // the window's title and the view
        std::string detail;
    };

    // Every window given, front to back as they are stacked, drawn first where needed.
    static std::vector<Finding> audit(const std::vector<Window*>& frontToBack);
    // The shared application's windows on screen.
    static std::vector<Finding> auditScreen();

    static std::string describe(const Finding& finding);

private:
    static void auditView(Window& window, View& view, bool scrolled, std::vector<Finding>& findings);
};

namespace layoutaudit {

// A point of slack: layout rounds frames to whole points, and a line's box carries leading under its glyphs, so a
// frame up to a point short of the measured text cuts no ink.
inline constexpr double kSlack = 1.0;

inline std::string className(const View& view) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(view).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : typeid(view).name();
}

inline std::string place(const Window& window, const View& view, const std::string& text) {
    std::string where = "window \"" + window.title() + "\" " + className(view);
    if (!view.identifier().empty()) {
        where += " #" + view.identifier();
    }
    if (!text.empty()) {
        where += " \"" + (text.size() > 40 ? text.substr(0, 40) + "…" : text) + "\"";
    }
    return where;
}

inline std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

inline std::string size(Size s) {
    return number(s.width) + "×" + number(s.height);
}

inline bool hasInk(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c > ' '; });
}

inline bool truncates(LineBreakMode mode) {
    return mode == LineBreakMode::ByTruncatingHead || mode == LineBreakMode::ByTruncatingTail ||
           mode == LineBreakMode::ByTruncatingMiddle;
}

// The window's drawn pixels as a person sees them, addressed in window coordinates (points, origin bottom-left).
class Pixels {
public:
    explicit Pixels(Window& window) : canvas_(window.backingCanvas()), height_(window.frame().height()) {}

    Color at(Point p) const {
        double scale = canvas_.scaleFactor();
        Color drawn = canvas_.pixelAt(static_cast<int>(std::floor(p.x * scale)),
                                      static_cast<int>(std::floor((height_ - p.y) * scale)));
        return composite(drawn, Color::black());
    }
    bool inside(Point p) const { return p.x >= 0 && p.y >= 0 && p.x < canvas_.size().width && p.y < height_; }

private:
    const CairoCanvas& canvas_;
    double height_;
};

// How far the text needs more room than the frame gives it, or an empty string when it fits.
inline std::string textOverflow(TextField& field) {
    auto* cell = field.textFieldCell();
    if (!cell || field.currentEditor()) {
        return {};
    }
    AttributedString text =
        field.stringValue().empty() ? cell->placeholderAttributedString() : field.attributedStringValue();
    if (!hasInk(text.string())) {
        return {};
    }
    Rect bounds = field.bounds();
    Rect inner = cell->drawingRectForBounds(bounds);
    bool wraps = !field.usesSingleLineMode() && (field.lineBreakMode() == LineBreakMode::ByWordWrapping ||
                                                 field.lineBreakMode() == LineBreakMode::ByCharWrapping);
    Size needed =
        wraps ? text.boundingRect({inner.width(), 0}, AttributedString::kUsesLineFragmentOrigin).size : text.size();
    bool wide =
        !wraps && !field.isEditable() && !truncates(field.lineBreakMode()) && needed.width > inner.width() + kSlack;
    bool tall = needed.height > inner.height() + kSlack;
    if (!wide && !tall) {
        return {};
    }
    return "needs " + size(needed) + " in " + size(inner.size);
}

inline std::string titleOverflow(Button& button) {
    ButtonCell* cell = button.buttonCell();
    if (!cell || cell->imagePosition() == CellImagePosition::ImageOnly) {
        return {};
    }
    AttributedString title = cell->attributedTitle();
    if (!hasInk(title.string())) {
        return {};
    }
    // Against the whole button: product buttons draw their titles themselves, over the full width, so the cell's
    // own title rectangle would call fitting titles cut. A cell that gives its title no room draws a picture.
    if (cell->titleRectForBounds(button.bounds()).isEmpty()) {
        return {};
    }
    Rect room = button.bounds();
    // A title whose own paragraph style wraps is drawn on as many lines as the button's width asks for.
    const auto& style = title.attributesAtIndex(0).paragraphStyle;
    bool wraps = style && (style->lineBreakMode() == LineBreakMode::ByWordWrapping ||
                           style->lineBreakMode() == LineBreakMode::ByCharWrapping);
    Size needed =
        wraps ? title.boundingRect({room.width(), 0}, AttributedString::kUsesLineFragmentOrigin).size : title.size();
    if (needed.width <= room.width() + kSlack && (!wraps || needed.height <= room.height() + kSlack)) {
        return {};
    }
    return "needs " + size(needed) + " in " + size(room.size);
}

// The weakest edge of a text field against what lies just outside it: the edge counts as seen when either its
// stroke or the field's own fill stands out from the background beside it.
inline std::optional<double> edgeContrast(const Pixels& pixels, const Rect& frame) {
    struct Edge {
        Point border, inside, outside;
    };
    const double x = frame.midX(), y = frame.midY();
    const Edge edges[] = {
        {{frame.minX() + 0.5, y}, {frame.minX() + 1.5, y}, {frame.minX() - 2.0, y}},
        {{frame.maxX() - 0.5, y}, {frame.maxX() - 1.5, y}, {frame.maxX() + 2.0, y}},
        {{x, frame.minY() + 0.5}, {x, frame.minY() + 1.5}, {x, frame.minY() - 2.0}},
        {{x, frame.maxY() - 0.5}, {x, frame.maxY() - 1.5}, {x, frame.maxY() + 2.0}},
    };
    std::optional<double> weakest;
    for (const Edge& edge : edges) {
        if (!pixels.inside(edge.outside)) {
            continue;
        }
        Color outside = pixels.at(edge.outside);
        double seen =
            std::max(contrastRatio(pixels.at(edge.border), outside), contrastRatio(pixels.at(edge.inside), outside));
        weakest = std::min(weakest.value_or(seen), seen);
    }
    return weakest;
}

inline double visibleAlpha(const View& view) {
    double alpha = 1.0;
    for (const View* v = &view; v; v = v->superview()) {
        alpha *= v->alphaValue();
    }
    return alpha;
}

} // namespace layoutaudit

inline std::string LayoutAudit::describe(const Finding& finding) {
    return finding.kind + ": " + finding.where + ": " + finding.detail;
}

inline std::vector<LayoutAudit::Finding> LayoutAudit::auditScreen() {
    return audit(Application::shared().orderedWindows());
}

inline std::vector<LayoutAudit::Finding> LayoutAudit::audit(const std::vector<Window*>& frontToBack) {
    using namespace layoutaudit;
    std::vector<Finding> findings;
    for (size_t front = 0; front < frontToBack.size(); ++front) {
        Window& above = *frontToBack[front];
        for (size_t back = front + 1; back < frontToBack.size(); ++back) {
            Window& below = *frontToBack[back];
            if (!above.frame().intersects(below.frame())) {
                continue;
            }
            bool ownChild = false;
            for (Window* w = below.parentWindow(); w; w = w->parentWindow()) {
                ownChild = ownChild || w == &above;
            }
            if (above.level() < below.level() || ownChild) {
                findings.push_back({"covered", "window \"" + above.title() + "\"",
                                    "covers window \"" + below.title() + "\"" +
                                        (ownChild ? ", its own child" : ", which floats at a higher level")});
            }
        }
    }
    for (Window* window : frontToBack) {
        if (window->alphaValue() <= 0.0) {
            continue;
        }
        window->display();
        auditView(*window, window->frameView(), false, findings);
        for (const TextContrast& faint : unreadableTexts(*window)) {
            findings.push_back({"contrast", "window \"" + window->title() + "\"", ui::test::describe(faint)});
        }
    }
    return findings;
}

inline void LayoutAudit::auditView(Window& window, View& view, bool scrolled, std::vector<Finding>& findings) {
    using namespace layoutaudit;
    if (view.isHidden() || visibleAlpha(view) <= 0.01) {
        return;
    }
    const Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
    const Rect windowBounds(0, 0, window.frame().width(), window.frame().height());
    auto* control = dynamic_cast<Control*>(&view);
    if (control && !scrolled && !inWindow.isEmpty() && !windowBounds.insetBy(-kSlack, -kSlack).contains(inWindow)) {
        findings.push_back({"outside", place(window, view, control->stringValue()),
                            "frame " + size(inWindow.size) + " at " + number(inWindow.minX()) + "," +
                                number(inWindow.minY()) + " leaves the window's " + size(windowBounds.size)});
    }
    const Rect shown = view.convertRectToView(view.visibleRect(), nullptr).intersection(windowBounds);
    if (!shown.isEmpty() && (!control || control->isEnabled())) {
        std::string text;
        std::string overflow;
        if (auto* field = dynamic_cast<TextField*>(&view); field && field->textFieldCell()) {
            text = field->stringValue().empty() ? field->placeholderString() : field->stringValue();
            overflow = textOverflow(*field);
            if (field->isBezeled() || field->isBordered()) {
                if (auto edge = edgeContrast(Pixels(window), inWindow); edge && *edge < kBorderContrast) {
                    findings.push_back({"border", place(window, view, text),
                                        "edge at " + number(*edge) + ":1 against the background beside it"});
                }
            }
        } else if (auto* button = dynamic_cast<Button*>(&view)) {
            text = button->title();
            overflow = titleOverflow(*button);
        }
        if (!overflow.empty()) {
            findings.push_back({"clipped", place(window, view, text), overflow});
        }
    }
    bool scrolls = scrolled || dynamic_cast<ClipView*>(&view);
    for (const auto& subview : view.subviews()) {
        auditView(window, *subview, scrolls, findings);
    }
}

} // namespace ui::test
