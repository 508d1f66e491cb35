/*
 * Lays one set of text attributes over another, field by field.
 */
#include "platform/ui/TextAttributes.h"

namespace ui {
namespace {

// An empty `from` changes nothing, so merging cannot clear an attribute; kUnderlineStyleNone is a
// set value and does replace.
template <typename T> void take(std::optional<T>& into, const std::optional<T>& from) {
    if (from) {
        into = from;
    }
}

} // namespace

// A new field in the struct needs its own line here, or merging leaves it out.
void TextAttributes::merge(const TextAttributes& other) {
    take(font, other.font);
    take(foregroundColor, other.foregroundColor);
    take(backgroundColor, other.backgroundColor);
    take(paragraphStyle, other.paragraphStyle);
    take(underlineStyle, other.underlineStyle);
    take(underlineColor, other.underlineColor);
    take(strokeWidth, other.strokeWidth);
    take(strokeColor, other.strokeColor);
    take(link, other.link);
    take(baselineOffset, other.baselineOffset);
    take(kern, other.kern);
}

} // namespace ui
