/*
 * Stores a value in two steps, archiving it and then scrambling the bytes, and reads it back by
 * undoing them in the opposite order. A failure at either step ends in an empty result instead of
 * an exception thrown here. The store layer reaches both directions through the adapter built in
 * registerTransformer.
 */
#include "app/settings/OVDictionaryTransformer.h"

#include "app/settings/OVConstants.h"
#include "platform/store/ValueTransformer.h"

#include <utility>

OVDictionaryTransformer::OVDictionaryTransformer(ByteScrambler scramble, ByteScrambler unscramble)
    : scramble_(std::move(scramble)), unscramble_(std::move(unscramble)) {}

std::optional<fnd::Data> OVDictionaryTransformer::transformedValue(const fnd::Value& value) const {
    if (value.isNull()) {
        return std::nullopt;
    }
    std::optional<fnd::Data> archive = OVConstants::archiveObject(value);
    if (!archive) {
        return std::nullopt;
    }
    return scramble_(*archive);
}

fnd::Value OVDictionaryTransformer::reverseTransformedValue(const fnd::Data& data) const {
    std::optional<fnd::Data> archive = unscramble_(data);
    if (!archive) {
        return {};
    }
    return OVConstants::unarchiveObject(*archive).value_or(fnd::Value());
}

void OVDictionaryTransformer::registerTransformer(std::shared_ptr<const OVDictionaryTransformer> transformer) {
    // Each lambda holds its own shared pointer, so the transformer lives as long as the registered
    // adapter does.
    auto adapter = std::make_shared<store::ValueTransformer>(
        [transformer](const fnd::Value& value) { return transformer->transformedValue(value); },
        [transformer](const fnd::Data& data) { return transformer->reverseTransformedValue(data); });
    store::ValueTransformer::setValueTransformer(std::move(adapter), kName);
}
