#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>

// The value transformer of the settings store's dictionary and array attributes: a value is stored as its keyed
// archive, scrambled with the product's byte scrambler (LTQuickPlay: `playerData` to store, `pauseData` to read).
class OVDictionaryTransformer {
public:
    static constexpr const char* kName = "OVDictionaryTransformer";

    // Same length in, same length out; none for empty data.
    using ByteScrambler = std::function<std::optional<fnd::Data>(const fnd::Data&)>;

    OVDictionaryTransformer(ByteScrambler scramble, ByteScrambler unscramble);

    // Value to stored data: none for null, or when the value cannot be archived.
    std::optional<fnd::Data> transformedValue(const fnd::Value& value) const;
    // Stored data to value: null when the data does not unscramble and unarchive.
    fnd::Value reverseTransformedValue(const fnd::Data& data) const;

    // Registers the transformer with the store layer under kName, replacing an earlier one. Must happen before
    // the settings store reads or writes its first transformable value.
    static void registerTransformer(std::shared_ptr<const OVDictionaryTransformer> transformer);

private:
    ByteScrambler scramble_;
    ByteScrambler unscramble_;
};
