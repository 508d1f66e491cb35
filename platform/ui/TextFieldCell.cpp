/*
 * Draws a label or text field and hands its text over to a field editor while the field is being
 * edited. The setters store a look and then ask for a redraw, or for a size update where the
 * needed room may change. Drawing, measuring and placing the editor all take their text rectangle
 * from drawingRectForBounds, so typed text lands where the drawn text stood. editWithFrame and
 * selectWithFrame install the editor through placeEditor, and endEditing takes it out again; while
 * the control reports a current editor, the cell leaves the text undrawn.
 */
#include "platform/ui/TextFieldCell.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr Color kBezelFill = Color::white(1.0, 0.06);
// The edge stands 4.5:1 off the window's background, so that it still reads at 3:1 on a panel a shade lighter or
// darker than the window around the field.
constexpr double kEdgeContrast = 4.5;
constexpr const char* kBullet = "\xE2\x80\xA2";

// Relative luminance from 0 (black) to 1 (white): each sRGB channel is made linear before
// weighting. Alpha scales the result as if black lay behind, so white at half alpha counts as 0.5.
double luminance(const Color& color) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // A translucent background shows the dark desktop look through it.
    double a = std::clamp(color.alphaComponent(), 0.0, 1.0);
    return a * (0.2126 * linear(color.redComponent()) + 0.7152 * linear(color.greenComponent()) +
                0.0722 * linear(color.blueComponent()));
}

// The inverse of the linear step in luminance(). Clamping comes first so that pow never sees a
// negative base.
double srgb(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// A grey edge on the light side of a dark background and on the dark side of a light one.
Color edgeColor(const Color& background) {
    double l = luminance(background);
    // Compares the contrast white would have against the background with the contrast black would
    // have. The two meet at a luminance of about 0.179.
    bool dark = (1.05 / (l + 0.05)) >= ((l + 0.05) / 0.05);
    // Solves the contrast ratio (lighter + 0.05) / (darker + 0.05) for the edge. Black gives 4.5 *
    // 0.05 - 0.05 = 0.175, white gives 1.05 / 4.5 - 0.05 = 0.183. At the turning point the results
    // are about 0.98 and 0.001, so both sides just fit between 0 and 1; a target above about 4.58
    // would no longer fit there.
    double edge = dark ? kEdgeContrast * (l + 0.05) - 0.05 : (l + 0.05) / kEdgeContrast - 0.05;
    return Color::white(srgb(edge));
}

} // namespace

TextFieldCell::TextFieldCell() : TextFieldCell(std::string()) {}

TextFieldCell::TextFieldCell(std::string text) : Cell(std::move(text)) {}

TextFieldCell::~TextFieldCell() = default;

void TextFieldCell::setTextColor(std::optional<Color> color) {
    // Panels restate colours on every refresh; an unchanged one must not dirty the text and all it overlaps.
    if (textColor_ == color) {
        return;
    }
    textColor_ = color;
    updateControlView();
}

// Shows only while drawsBackground_ is set as well, since drawWithFrame fills when both are
// present.
void TextFieldCell::setBackgroundColor(std::optional<Color> color) {
    backgroundColor_ = color;
    updateControlView();
}

void TextFieldCell::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    updateControlView();
}

void TextFieldCell::setBezelStyle(TextFieldBezelStyle style) {
    bezelStyle_ = style;
    updateControlSize();
}

void TextFieldCell::setPlaceholderString(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    // The attributed placeholder wins whenever it is set, so it must go or the new plain text
    // would stay hidden.
    placeholderAttributed_.reset();
    updateControlSize();
}

AttributedString TextFieldCell::placeholderAttributedString() const {
    if (placeholderAttributed_) {
        return *placeholderAttributed_;
    }
    return AttributedString(placeholder_, textAttributes(Color::secondaryLabel()));
}

void TextFieldCell::setPlaceholderAttributedString(std::optional<AttributedString> placeholder) {
    placeholderAttributed_ = std::move(placeholder);
    // Clearing with nullopt keeps placeholder_, so the last text remains as a plain placeholder in
    // the secondary colour.
    if (placeholderAttributed_) {
        placeholder_ = placeholderAttributed_->string();
    }
    updateControlSize();
}

void TextFieldCell::setSecure(bool secure) {
    secure_ = secure;
    updateControlSize();
}

void TextFieldCell::setUsesSingleLineMode(bool singleLine) {
    singleLine_ = singleLine;
    // Leaving the mode does not bring back an earlier line break mode; clipping stays until
    // someone sets another.
    if (singleLine) {
        setLineBreakMode(LineBreakMode::ByClipping);
    }
    updateControlSize();
}

AttributedString TextFieldCell::attributedStringValue() const {
    // Plain text takes the cell's text colour; attributed text keeps its own.
    if (hasAttributedStringValue()) {
        return Cell::attributedStringValue();
    }
    return AttributedString(stringValue(), textAttributes(isEnabled() ? textColor() : Color::secondaryLabel()));
}

Rect TextFieldCell::drawingRectForBounds(const Rect& bounds) const {
    if (!isBezeled() && !isBordered()) {
        return bounds.insetBy(kLabelInset, 0);
    }
    Rect inner = bounds.insetBy(kFieldInset, kFieldInset);
    if (isBezeled() && bezelStyle_ == TextFieldBezelStyle::Rounded) {
        // The fixed inset is already taken off, so only the rest of the half height is added. A
        // field 200 by 24 gets 9 more at each end: its text starts at 12 and is 176 wide. The max
        // keeps a field lower than 6 from widening the rectangle.
        double cap = bounds.height() / 2 - kFieldInset;
        inner = inner.insetBy(std::max(0.0, cap), 0);
    }
    return inner;
}

Size TextFieldCell::cellSize() const {
    // An empty field is measured by its placeholder, and with neither it still gets the height of
    // one line.
    AttributedString text = stringValue().empty() ? placeholderAttributedString() : attributedStringValue();
    Size size = text.length() > 0 ? text.size() : Size(0, font().defaultLineHeight());
    Rect probe(0, 0, 1000, 1000);
    Rect inner = drawingRectForBounds(probe);
    return {size.width + probe.width() - inner.width(), size.height + probe.height() - inner.height()};
}

// Measures against the width left inside the insets, then adds the insets back. Unlike cellSize,
// it does not fall back on the placeholder.
Size TextFieldCell::cellSizeForBounds(const Rect& bounds) const {
    Rect inner = drawingRectForBounds(bounds);
    AttributedString text = attributedStringValue();
    Size size = text.boundingRect({inner.width(), 0}, AttributedString::kUsesLineFragmentOrigin).size;
    return {size.width + bounds.width() - inner.width(), size.height + bounds.height() - inner.height()};
}

bool TextFieldCell::isBeingEdited() const {
    // A null control view or one that is not a TextField yields nullptr here and counts as not
    // being edited.
    auto* field = dynamic_cast<TextField*>(controlView());
    return field && field->currentEditor();
}

void TextFieldCell::drawWithFrame(const Rect& frame, View* view) {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    bool rounded = isBezeled() && bezelStyle_ == TextFieldBezelStyle::Rounded;
    double radius = rounded ? frame.height() / 2 : (isBezeled() ? 3.0 : 0.0);
    if (drawsBackground_ && backgroundColor_) {
        // The background goes down before the bezel, whose fill is translucent and tints it.
        context->setFillColor(*backgroundColor_);
        context->fillPath(BezierPath::roundedRect(frame, radius, radius));
    }
    Window* window = view ? view->window() : nullptr;
    // The edge is judged against the window around the field, not against the field's own
    // background.
    Color edge = edgeColor(window ? window->backgroundColor() : Color::windowBackground());
    if (isBezeled()) {
        context->setFillColor(kBezelFill);
        context->fillPath(BezierPath::roundedRect(frame, radius, radius));
        context->setStrokeColor(edge);
        context->strokePath(BezierPath::roundedRect(frame.insetBy(0.5, 0.5), radius, radius));
    } else if (isBordered()) {
        context->setStrokeColor(edge);
        context->strokePath(BezierPath::rect(frame.insetBy(0.5, 0.5)));
    }
    drawInteriorWithFrame(frame, view);
}

void TextFieldCell::drawInteriorWithFrame(const Rect& frame, View*) {
    if (isBeingEdited()) {
        return;
    }
    Rect text = drawingRectForBounds(frame);
    AttributedString shown = attributedStringValue();
    if (shown.length() == 0) {
        // This branch comes before the secure one, so a placeholder stays readable in a secure
        // field.
        shown = placeholderAttributedString();
    } else if (secure_) {
        // A bullet per character (per code point; continuation bytes do not count).
        std::string bullets;
        for (char c : shown.string()) {
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                bullets += kBullet;
            }
        }
        // Non-empty text is certain here, so index 0 exists; its attributes apply to all the
        // bullets.
        shown = AttributedString(bullets, shown.attributesAtIndex(0));
    }
    if (shown.length() == 0) {
        return;
    }
    // The clip would otherwise stay in force for whatever is drawn next.
    GraphicsContext::saveGraphicsState();
    BezierPath::clipRect(text);
    shown.drawInRect(text);
    GraphicsContext::restoreGraphicsState();
}

// Runs at every placement: one editor may serve several fields, so each look is stated again
// rather than left over from the previous field.
void TextFieldCell::setUpFieldEditorAttributes(TextView& editor) {
    editor.setFieldEditor(true);
    editor.setDrawsBackground(false);
    editor.setTextContainerInset({0, 0});
    editor.setDisplaysSecureText(secure_);
    editor.setFont(font());
    editor.setTextColor(textColor());
    editor.setAlignment(alignment());
}

void TextFieldCell::placeEditor(const Rect& frame, View* view, TextView& editor, TextViewDelegate* delegate) {
    setUpFieldEditorAttributes(editor);
    editor.setDelegate(delegate);
    editor.setFrame(drawingRectForBounds(frame));
    // addSubview needs shared ownership, so an editor not held by a shared_ptr is not added. One
    // already in this view is left in place.
    if (auto shared = editor.weak_from_this().lock(); view && shared && editor.superview() != view) {
        view->addSubview(shared);
    }
    if (hasAttributedStringValue()) {
        editor.setAttributedString(Cell::attributedStringValue());
    } else {
        editor.setString(stringValue());
    }
    // Redraws the field so that the cell's own text disappears from under the editor.
    updateControlView();
}

void TextFieldCell::editWithFrame(const Rect& frame, View* view, TextView& editor, TextViewDelegate* delegate,
                                  const Event* event) {
    placeEditor(frame, view, editor, delegate);
    // The click is passed on last, when the editor has its frame and text and can turn the point
    // into a caret position.
    if (event) {
        editor.mouseDown(*event);
    }
}

void TextFieldCell::selectWithFrame(const Rect& frame, View* view, TextView& editor, TextViewDelegate* delegate,
                                    size_t start, size_t length) {
    placeEditor(frame, view, editor, delegate);
    editor.setSelectedRange({start, length});
}

void TextFieldCell::endEditing(TextView& editor) {
    // The delegate is cleared first, so nothing set off by the removal reaches it.
    editor.setDelegate(nullptr);
    editor.removeFromSuperview();
    updateControlView();
}

} // namespace ui
