#pragma once

#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Size.h"
#include "platform/ui/TextAttributes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Text with attributes over runs of it. The text is UTF-8; indexes and lengths count UTF-16 code units, as the
// platform's strings do, so ranges computed by product code keep their meaning.
class AttributedString {
public:
    struct Range {
        size_t location = 0;
        size_t length = 0;
        size_t end() const { return location + length; }
        bool operator==(const Range&) const = default;
    };
    struct Run {
        Range range;
        TextAttributes attributes;
        bool operator==(const Run&) const = default;
    };
    // Options for boundingRect.
    static constexpr int kUsesLineFragmentOrigin = 1 << 0;
    static constexpr int kUsesFontLeading = 1 << 1;

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return text_; }
    size_t length() const { return length_; }
    const std::vector<Run>& runs() const { return runs_; }

    // The attributes at an index (the last character's when index == length); the run's range if asked.
    TextAttributes attributesAtIndex(size_t index, Range* effectiveRange = nullptr) const;
    void setAttributes(const TextAttributes& attributes, Range range);
    // Merges into what the range has: the given attributes win, others stay.
    void addAttributes(const TextAttributes& attributes, Range range);
    void append(const AttributedString& other);
    AttributedString substring(Range range) const;

    // Laid out without a width limit.
    Size size() const;
    // With kUsesLineFragmentOrigin the text wraps at size.width (huge widths mean no limit) and the rectangle starts
    // at the top-left of the first line; without it the text is one line measured from its baseline.
    Rect boundingRect(Size size, int options) const;
    // Draws in the current graphics context: at a point, the text's top-left in a flipped view and its bottom-left
    // otherwise; in a rectangle, from its top edge, wrapped at its width, lines past its bottom left out.
    void drawAtPoint(Point point) const;
    void drawInRect(const Rect& rect) const;

    static size_t utf16Length(std::string_view text);
    // Byte offset of the code unit at `index`, clamped to the text.
    static size_t byteOffset(std::string_view text, size_t index);
    static size_t utf16Index(std::string_view text, size_t byteOffset);

    bool operator==(const AttributedString&) const = default;

private:
    // Splits runs so that `range` starts and ends on run boundaries.
    void splitAt(size_t index);
    void coalesce();

    std::string text_;
    size_t length_ = 0;
    std::vector<Run> runs_;
};

} // namespace ui
