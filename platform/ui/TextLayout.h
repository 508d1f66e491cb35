#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Size.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

struct _cairo;

namespace ui {

// Attributed text broken into lines by Pango. Coordinates are the layout's own: origin at the top-left, y growing
// down the lines. Each paragraph follows the paragraph style of its first character.
class TextLayout {
public:
    static constexpr size_t kNotFound = std::numeric_limits<size_t>::max();

    struct Line {
        // Left edge after alignment, top of the line, used width and line height.
        Rect frame;
        // Distance from the top of the layout to the line's baseline.
        double baseline = 0.0;
        // The characters on the line (UTF-16 units).
        AttributedString::Range range;
    };

    // A width of zero or less lays out without limit (no wrapping, no truncation). With `usesFontLeading` each line
    // also takes its font's leading.
    TextLayout(const AttributedString& text, double width, bool usesFontLeading = false);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    const AttributedString& text() const;
    double width() const;
    const std::vector<Line>& lines() const;
    // Width of the widest line and the height of all lines.
    Size size() const;
    // True when some paragraph was shortened with an ellipsis.
    bool isTruncated() const;

    // The character nearest to the point (kNotFound only for empty text); `inside`, when given, tells whether the
    // point is on that character's own box.
    size_t characterIndexAtPoint(Point point, bool* inside = nullptr) const;
    // Where a caret before the character at `index` stands (index == length: after the last one): x at that
    // character's leading edge, the top and height of its line, zero width. The zero rectangle for empty text.
    Rect caretRectForCharacterIndex(size_t index) const;

    // Draws with the top-left at `origin` in cr's user space (y down), skipping lines below `maxHeight`.
    void render(_cairo* cr, Point origin, double maxHeight) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
