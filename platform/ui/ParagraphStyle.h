#pragma once

namespace ui {

// Numbering as the platform's.
enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };
enum class LineBreakMode {
    ByWordWrapping = 0,
    ByCharWrapping = 1,
    ByClipping = 2,
    ByTruncatingHead = 3,
    ByTruncatingTail = 4,
    ByTruncatingMiddle = 5,
};

// How the lines of a paragraph are broken, aligned and spaced. A value: copying it gives an independent style.
// Truncating and clipping modes keep each paragraph on one line.
class ParagraphStyle {
public:
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment) { alignment_ = alignment; }
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode) { lineBreakMode_ = mode; }
    // Extra space between the lines of a paragraph.
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double spacing) { lineSpacing_ = spacing; }
    // Extra space after a paragraph.
    double paragraphSpacing() const { return paragraphSpacing_; }
    void setParagraphSpacing(double spacing) { paragraphSpacing_ = spacing; }
    // 0 means no limit.
    double minimumLineHeight() const { return minimumLineHeight_; }
    void setMinimumLineHeight(double height) { minimumLineHeight_ = height; }
    double maximumLineHeight() const { return maximumLineHeight_; }
    void setMaximumLineHeight(double height) { maximumLineHeight_ = height; }

    bool operator==(const ParagraphStyle&) const = default;

private:
    TextAlignment alignment_ = TextAlignment::Natural;
    LineBreakMode lineBreakMode_ = LineBreakMode::ByWordWrapping;
    double lineSpacing_ = 0.0;
    double paragraphSpacing_ = 0.0;
    double minimumLineHeight_ = 0.0;
    double maximumLineHeight_ = 0.0;
};

} // namespace ui
