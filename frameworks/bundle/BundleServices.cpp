/*
 * Looks up single facts of a bundle and returns them as optional text. The Info values all pass
 * through one helper that turns anything but a string into an absent result. Signature and name
 * leave their argument unused and ask the main bundle, while the folder's comment is looked up by
 * path.
 */
#include "frameworks/bundle/BundleServices.h"

#include "platform/foundation/Bundle.h"
#include "platform/system/MachineFacts.h"

namespace {

// Copies the text, so the result does not depend on the value's lifetime.
std::optional<std::string> textOf(const fnd::Value& value) {
    const std::string* text = value.asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

std::optional<std::string> applicationVersion(const fnd::Bundle& bundle) {
    return textOf(bundle.objectForInfoDictionaryKey(fnd::Bundle::kShortVersionKey));
}

std::optional<std::string> applicationIdentifier(const fnd::Bundle& bundle) {
    return textOf(bundle.objectForInfoDictionaryKey(fnd::Bundle::kIdentifierKey));
}

std::optional<std::string> applicationBuildVersion(const fnd::Bundle& bundle) {
    return textOf(bundle.objectForInfoDictionaryKey(fnd::Bundle::kVersionKey));
}

std::optional<std::string> applicationSignature(const fnd::Bundle&) {
    return textOf(fnd::Bundle::main()->objectForInfoDictionaryKey(fnd::Bundle::kSignatureKey));
}

std::optional<std::string> applicationName(const fnd::Bundle&) {
    // The lookup gives a null pointer for a missing key, hence the test before textOf.
    const fnd::Value* name = fnd::Bundle::main()->infoDictionary().find(fnd::Bundle::kNameKey);
    return name ? textOf(*name) : std::nullopt;
}

std::optional<std::string> finderComment(const fnd::Bundle& bundle) {
    return sys::MachineFacts::bundleComment(bundle.bundlePath());
}
