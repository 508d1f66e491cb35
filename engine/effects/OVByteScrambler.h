#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The keyed XOR scrambler that keeps stored values and shipped data files unreadable at a glance. The output is the
// input reversed, each byte XORed with the mask byte and with a key stream that cycles over the pass string. When
// scrambling, the key stream is indexed by the byte's position in the input, when unscrambling by its position in
// the output, so the two directions are inverse. Not encryption: anyone with the program can undo it.
class OVByteScrambler {
public:
    // The product's mask byte, shared by every scrambler of the program.
    static constexpr int8_t kProductMask = 0x5C;

    OVByteScrambler(std::string passString, int8_t passMask);
    virtual ~OVByteScrambler() = default;

    const std::string& passString() const { return passString_; }
    // The pass string must not be empty: an empty one leaves the data unchanged apart from the mask and reversal.
    void setPassString(std::string passString);
    int8_t passMask() const { return passMask_; }
    void setPassMask(int8_t passMask) { passMask_ = passMask; }

    // Scrambles (forward = true) or unscrambles; nothing for empty data.
    std::optional<fnd::Data> processData(const fnd::Data& data, bool forward) const;
    // The key byte at an index, cycling over the pass string's UTF-16 units and keeping each unit's low byte.
    int8_t passByteForIndex(size_t index) const;

private:
    std::string passString_;
    std::u16string passUnits_;
    int8_t passMask_;
};
