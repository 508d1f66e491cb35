/*
 * Keeps UTF-8 text together with attribute runs whose positions count UTF-16 units, and measures
 * and draws it through text layouts. Edits clamp their range, split runs at its two ends, change
 * the runs inside and merge equal neighbours again, so the runs stay ordered, gapless and
 * non-empty, and cover the whole length. Empty text has no runs. Measuring and drawing both get
 * their layout from layoutFor, which reuses recent ones on the main thread, so text that was just
 * measured is usually drawn without being laid out again.
 */
#include "platform/ui/AttributedString.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

namespace ui {
namespace {

// Code units of the UTF-16 form of the character starting with this lead byte.
size_t unitsForLeadByte(unsigned char c) {
    // Only four-byte sequences encode characters above U+FFFF, which need a surrogate pair in
    // UTF-16.
    return c >= 0xF0 ? 2 : 1;
}

size_t sequenceLength(unsigned char c) {
    if (c < 0x80) {
        return 1;
    }
    if (c >= 0xF0) {
        return 4;
    }
    if (c >= 0xE0) {
        return 3;
    }
    if (c >= 0xC0) {
        return 2;
    }
    return 1; // a stray continuation byte counts as one character
}

// Widths beyond this are "as wide as you like".
constexpr double kUnlimited = 1e7;

} // namespace

size_t AttributedString::utf16Length(std::string_view text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        units += unitsForLeadByte(c);
        // A sequence cut off at the end of the text can carry i past the size; the loop still
        // ends, and the character counts in full.
        i += sequenceLength(c);
    }
    return units;
}

// Walks whole characters until enough units are passed, so an index inside a surrogate pair gives
// the offset after that character. For "a" followed by an emoji, index 2 gives byte 5, just as
// index 3 does.
size_t AttributedString::byteOffset(std::string_view text, size_t index) {
    size_t units = 0;
    size_t i = 0;
    while (i < text.size() && units < index) {
        auto c = static_cast<unsigned char>(text[i]);
        units += unitsForLeadByte(c);
        i += sequenceLength(c);
    }
    // A truncated last sequence may have pushed i beyond the end.
    return std::min(i, text.size());
}

size_t AttributedString::utf16Index(std::string_view text, size_t byteOffset) {
    return utf16Length(text.substr(0, std::min(byteOffset, text.size())));
}

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : text_(std::move(text)), length_(utf16Length(text_)) {
    // Empty text gets no run and its attributes are dropped; the other methods rely on runs never
    // having length zero.
    if (length_ > 0) {
        runs_.push_back({{0, length_}, std::move(attributes)});
    }
}

TextAttributes AttributedString::attributesAtIndex(size_t index, Range* effectiveRange) const {
    if (runs_.empty()) {
        if (effectiveRange) {
            *effectiveRange = {};
        }
        return {};
    }
    // A non-empty run list means length_ is at least 1, so the subtraction cannot wrap. Index ==
    // length therefore reads the last character.
    index = std::min(index, length_ - 1);
    for (const Run& run : runs_) {
        if (index < run.range.end()) {
            if (effectiveRange) {
                *effectiveRange = run.range;
            }
            return run.attributes;
        }
    }
    return runs_.back().attributes;
}

// Cuts the run that contains index strictly inside it; an index on a boundary or outside the text
// changes nothing. Splitting {0, 5} at 1 and then at 3 leaves {0, 1}, {1, 2} and {3, 2}.
void AttributedString::splitAt(size_t index) {
    for (size_t i = 0; i < runs_.size(); ++i) {
        Run& run = runs_[i];
        if (index > run.range.location && index < run.range.end()) {
            // The tail is built before the run is shortened, because it needs the old end. The
            // insert invalidates `run`, so nothing may use it afterwards.
            Run tail{{index, run.range.end() - index}, run.attributes};
            run.range.length = index - run.range.location;
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return;
        }
    }
}

// Drops empty runs and joins neighbours with equal attributes. Equality of strings compares the
// run lists, so the same styling must always end up as the same runs.
void AttributedString::coalesce() {
    std::vector<Run> merged;
    for (Run& run : runs_) {
        if (run.range.length == 0) {
            continue;
        }
        if (!merged.empty() && merged.back().attributes == run.attributes) {
            merged.back().range.length += run.range.length;
        } else {
            merged.push_back(std::move(run));
        }
    }
    runs_ = std::move(merged);
}

void AttributedString::setAttributes(const TextAttributes& attributes, Range range) {
    // A location past the end leaves a length of zero, and the call then does nothing.
    range.length = std::min(range.length, length_ - std::min(range.location, length_));
    if (range.length == 0) {
        return;
    }
    splitAt(range.location);
    splitAt(range.end());
    for (Run& run : runs_) {
        // After the two splits each run lies wholly inside or wholly outside the range, so no
        // partial overlap needs handling.
        if (run.range.location >= range.location && run.range.end() <= range.end()) {
            run.attributes = attributes;
        }
    }
    coalesce();
}

void AttributedString::addAttributes(const TextAttributes& attributes, Range range) {
    range.length = std::min(range.length, length_ - std::min(range.location, length_));
    if (range.length == 0) {
        return;
    }
    splitAt(range.location);
    splitAt(range.end());
    for (Run& run : runs_) {
        if (run.range.location >= range.location && run.range.end() <= range.end()) {
            run.attributes.merge(attributes);
        }
    }
    coalesce();
}

void AttributedString::append(const AttributedString& other) {
    size_t offset = length_;
    text_ += other.text_;
    length_ += other.length_;
    for (Run run : other.runs_) {
        run.range.location += offset;
        runs_.push_back(std::move(run));
    }
    // The last old run and the first new one may have equal attributes and become one.
    coalesce();
}

AttributedString AttributedString::substring(Range range) const {
    range.location = std::min(range.location, length_);
    range.length = std::min(range.length, length_ - range.location);
    size_t from = byteOffset(text_, range.location);
    size_t to = byteOffset(text_, range.end());
    AttributedString out(text_.substr(from, to - from));
    // The constructor added one run with default attributes; the real ones are cut from this
    // string's runs and shifted to start at zero.
    out.runs_.clear();
    for (const Run& run : runs_) {
        size_t start = std::max(run.range.location, range.location);
        size_t end = std::min(run.range.end(), range.end());
        if (start < end) {
            out.runs_.push_back({{start - range.location, end - start}, run.attributes});
        }
    }
    return out;
}

namespace {

// The layout pass asks every label for its size again whenever something in its window changes, and a redraw lays
// each label out again: laying text out is the dearest part of both. Text is laid out through one context that never
// changes, so a layout holds for as long as the text, its attributes, the width and the leading do: recent ones are
// kept (main thread only; short texts; all dropped when full).
std::shared_ptr<const TextLayout> layoutFor(const AttributedString& text, double width, bool leading = false) {
    struct Kept {
        double width;
        bool leading;
        std::shared_ptr<const TextLayout> layout;
    };
    constexpr size_t kMaxBytes = 256;
    constexpr size_t kMaxKept = 512;
    // Worked out once per thread. Other threads skip the kept layouts, which have no lock.
    thread_local const bool mainThread = fnd::DispatchQueue::isMainThread();
    if (!mainThread || text.string().size() > kMaxBytes) {
        return std::make_shared<const TextLayout>(text, width, leading);
    }
    // Never destroyed: layouts going away after the text context at exit would be of no use to anyone.
    static auto& kept = *new std::unordered_map<std::string, std::vector<Kept>>();
    static size_t count = 0;
    if (auto found = kept.find(text.string()); found != kept.end()) {
        for (const Kept& k : found->second) {
            // The map key is the plain text only, so the layout's own text is compared too: that
            // brings in the attributes.
            if (k.width == width && k.leading == leading && k.layout->text() == text) {
                return k.layout;
            }
        }
    }
    auto layout = std::make_shared<const TextLayout>(text, width, leading);
    if (count >= kMaxKept) {
        // Callers that still hold a layout keep it alive through their shared pointer. The count
        // covers layouts, not map entries, as one text may have several.
        kept.clear();
        count = 0;
    }
    kept[text.string()].push_back({width, leading, layout});
    ++count;
    return layout;
}

} // namespace

Size AttributedString::size() const {
    return layoutFor(*this, 0.0)->size();
}

Rect AttributedString::boundingRect(Size size, int options) const {
    bool leading = (options & kUsesFontLeading) != 0;
    if (options & kUsesLineFragmentOrigin) {
        // A width of 0 tells the layout not to wrap; zero, negative and huge widths all end up
        // there.
        double width = size.width > 0 && size.width < kUnlimited ? size.width : 0.0;
        Size used = layoutFor(*this, width, leading)->size();
        return {0, 0, used.width, used.height};
    }
    auto line = layoutFor(*this, 0.0, leading);
    if (line->lines().empty()) {
        return {};
    }
    const TextLayout::Line& first = line->lines().front();
    double descent = first.frame.height() - first.baseline;
    return {0, -descent, first.frame.width(), first.frame.height()};
}

void AttributedString::drawAtPoint(Point point) const {
    auto* context = GraphicsContext::current();
    if (!context || length_ == 0) {
        return;
    }
    auto layout = layoutFor(*this, 0.0);
    // drawText wants the top edge. Without flipping y grows upwards, so the top lies one text
    // height above the given point.
    Point top = context->isFlipped() ? point : Point{point.x, point.y + layout->size().height};
    context->drawText(*layout, top, std::numeric_limits<double>::infinity());
}

void AttributedString::drawInRect(const Rect& rect) const {
    auto* context = GraphicsContext::current();
    if (!context || length_ == 0) {
        return;
    }
    auto layout = layoutFor(*this, rect.width());
    Point top = context->isFlipped() ? rect.origin : Point{rect.minX(), rect.maxY()};
    context->drawText(*layout, top, rect.height());
}

} // namespace ui
