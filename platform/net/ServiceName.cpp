/*
 * Fits names into a byte limit as valid UTF-8 and derives a numbered name after a collision.
 * Everything goes through fitted, which walks the input one sequence at a time using sequenceAt.
 * The suffix and counter variants fit the part that must survive first and give the head what room
 * is left.
 */
#include "platform/net/ServiceName.h"

#include <algorithm>
#include <cstdint>

namespace net {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kCounterMark = " #";

// Length of the well-formed UTF-8 sequence at `at`, or 0 when the bytes there are not one. `consumed` is the
// maximal ill-formed part to replace with one U+FFFD, so a broken sequence never swallows the next character.
std::size_t sequenceAt(std::string_view text, std::size_t at, std::size_t& consumed) {
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    consumed = 1;
    if (lead >= 0x01 && lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // beyond U+10FFFF
    } else {
        return 0; // NUL (C interfaces would end the name there), stray continuation bytes, C0, C1, F5..FF
    }
    // Only the second byte has the narrowed range. For E2 82 at the end of the text, 82 passes and
    // consumed becomes 2, then the bounds check answers 0, so both bytes become one replacement.
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) {
            return 0;
        }
        const uint8_t next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
        consumed = i + 1;
    }
    return length;
}

} // namespace

std::string ServiceName::fitted(std::string_view name, std::size_t maxBytes) {
    std::string result;
    result.reserve(std::min(name.size(), maxBytes));
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t consumed = 1;
        const std::size_t length = sequenceAt(name, at, consumed);
        const std::string_view piece = length > 0 ? name.substr(at, length) : kReplacement;
        // Stops at the first piece that does not fit rather than trying shorter ones later, so the
        // result is always a prefix of the repaired name. A replacement takes 3 bytes even where
        // it stands for one.
        if (result.size() + piece.size() > maxBytes) {
            break;
        }
        result.append(piece);
        at += length > 0 ? length : consumed;
    }
    return result;
}

std::string ServiceName::fittedKeepingSuffix(std::string_view head, std::string_view suffix, std::size_t maxBytes) {
    std::string tail = fitted(suffix, maxBytes);
    // The suffix has used the whole limit, so no head is added.
    if (tail.size() >= maxBytes) {
        return tail;
    }
    return fitted(head, maxBytes - tail.size()) + tail;
}

std::string ServiceName::alternative(std::string_view name, std::size_t maxBytes) {
    // Fitted before the counter is looked for, so the search runs on the name as cut to the limit.
    // base is a view into current, which must outlive it.
    const std::string current = fitted(name, maxBytes);
    std::string_view base = current;
    unsigned long long counter = 1;
    const std::size_t mark = current.rfind(kCounterMark);
    if (mark != std::string::npos) {
        const std::string_view digits = std::string_view(current).substr(mark + kCounterMark.size());
        // Nine digits at most keeps stoull from overflowing. A leading zero is no counter, so
        // "Studio #02" becomes "Studio #02 #2".
        const bool isNumber = !digits.empty() && digits.size() <= 9 && digits.front() != '0' &&
                              digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (isNumber) {
            counter = std::stoull(std::string(digits));
            base = base.substr(0, mark);
        }
    }
    return fittedKeepingSuffix(base, std::string(kCounterMark) + std::to_string(counter + 1), maxBytes);
}

} // namespace net
