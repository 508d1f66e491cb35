/*
 * Turns the pass string into UTF-16 units once, whenever it is set, and then XORs data with the
 * low bytes of those units while reversing it. Both directions share one loop and differ only in
 * which position picks the key byte.
 */
#include "engine/effects/OVByteScrambler.h"

namespace {

// The pass string as UTF-16 units. A malformed UTF-8 byte stands for itself, so every pass string yields a key.
std::u16string utf16Units(const std::string& text) {
    std::u16string units;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Keeps the lead byte's payload bits: the mask is 1F, 0F or 07 for lengths 2, 3 and 4. For
        // C3 A9 that is 3, then 3 << 6 | 29 = E9.
        uint32_t codePoint = length == 1 ? lead : (lead & (0x7F >> length));
        bool valid = length == 1 || i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Only the lead byte is consumed, so decoding resumes at the very next byte.
            units.push_back(lead);
            ++i;
            continue;
        }
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(codePoint));
        }
        i += length;
    }
    return units;
}

} // namespace

// The units are built from the member, as the parameter has been moved from by then; passString_
// must stay declared before passUnits_.
OVByteScrambler::OVByteScrambler(std::string passString, int8_t passMask)
    : passString_(std::move(passString)), passUnits_(utf16Units(passString_)), passMask_(passMask) {}

void OVByteScrambler::setPassString(std::string passString) {
    passString_ = std::move(passString);
    // The key is read from the units, so they must be rebuilt with every new string.
    passUnits_ = utf16Units(passString_);
}

int8_t OVByteScrambler::passByteForIndex(size_t index) const {
    if (passUnits_.empty()) {
        return 0;
    }
    return static_cast<int8_t>(passUnits_[index % passUnits_.size()] & 0xFF);
}

std::optional<fnd::Data> OVByteScrambler::processData(const fnd::Data& data, bool forward) const {
    const size_t n = data.size();
    if (n == 0) {
        return std::nullopt;
    }
    fnd::Data output(n);
    for (size_t j = 0; j < n; ++j) {
        const size_t i = n - 1 - j;
        // Both cases pick the position in the unscrambled data. With n = 3, scrambling moves byte
        // 0 to place 2 using key 0; unscrambling reads it at j = 2, writes it to i = 0 and uses
        // key 0 again.
        const auto key = static_cast<uint8_t>(passByteForIndex(forward ? j : i));
        output[i] = static_cast<uint8_t>(data[j] ^ key ^ static_cast<uint8_t>(passMask_));
    }
    return output;
}
