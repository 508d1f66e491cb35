#pragma once

#include "platform/ui/Cell.h"

#include <optional>
#include <string>

namespace ui {

class TextView;
class TextViewDelegate;

// Numbering as the platform's.
enum class TextFieldBezelStyle { Square = 0, Rounded = 1 };

// The cell of a label or text field: text colour, background, bezel or border, placeholder, secure entry, and
// the hand-over to the field editor while the field is being edited (the editor then draws the text).
//
// Geometry: the text sits at the top of drawingRectForBounds, which is the bounds inset by kLabelInset
// horizontally for labels, by kFieldInset (horizontally and vertically) for bezeled or bordered fields, and for
// the rounded bezel additionally by half the height at each end.
class TextFieldCell : public Cell {
public:
    static constexpr double kLabelInset = 2.0;
    static constexpr double kFieldInset = 3.0;

    TextFieldCell();
    explicit TextFieldCell(std::string text);
    ~TextFieldCell() override;

    Color textColor() const { return textColor_.value_or(Color::labelColor()); }
    void setTextColor(std::optional<Color> color);
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);
    TextFieldBezelStyle bezelStyle() const { return bezelStyle_; }
    void setBezelStyle(TextFieldBezelStyle style);
    const std::string& placeholderString() const { return placeholder_; }
    void setPlaceholderString(std::string placeholder);
    // The attributed placeholder, or the plain one in the secondary label colour.
    AttributedString placeholderAttributedString() const;
    void setPlaceholderAttributedString(std::optional<AttributedString> placeholder);
    bool isSecure() const { return secure_; }
    void setSecure(bool secure);
    bool usesSingleLineMode() const { return singleLine_; }
    void setUsesSingleLineMode(bool singleLine);

    AttributedString attributedStringValue() const override;
    bool acceptsFirstResponder() const override { return isSelectable(); }
    Rect drawingRectForBounds(const Rect& bounds) const override;
    Rect titleRectForBounds(const Rect& bounds) const override { return drawingRectForBounds(bounds); }
    Size cellSize() const override;
    Size cellSizeForBounds(const Rect& bounds) const override;

    void drawWithFrame(const Rect& frame, View* view) override;
    void drawInteriorWithFrame(const Rect& frame, View* view) override;

    // Field editing. The editor is placed over the text rectangle in the view, given the cell's text and looks and
    // the delegate; select also selects a range, edit passes the event that started it on.
    virtual void editWithFrame(const Rect& frame, View* view, TextView& editor, TextViewDelegate* delegate,
                               const Event* event);
    virtual void selectWithFrame(const Rect& frame, View* view, TextView& editor, TextViewDelegate* delegate,
                                 size_t start, size_t length);
    // Takes the editor back out of the view.
    virtual void endEditing(TextView& editor);
    // Font, colour, alignment and secrecy of the editor.
    virtual void setUpFieldEditorAttributes(TextView& editor);

private:
    void placeEditor(const Rect& frame, View* view, TextView& editor, TextViewDelegate* delegate);
    bool isBeingEdited() const;

    std::optional<Color> textColor_;
    std::optional<Color> backgroundColor_;
    bool drawsBackground_ = false;
    TextFieldBezelStyle bezelStyle_ = TextFieldBezelStyle::Square;
    std::string placeholder_;
    std::optional<AttributedString> placeholderAttributed_;
    bool secure_ = false;
    bool singleLine_ = false;
};

} // namespace ui
