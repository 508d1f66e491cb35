/*
 * Builds the names under which the programs register and look each other up, from one table of
 * editions and a version string. Each end works out the names for itself, so both must pass the
 * same identifier and version to meet, and a change to a format here has to reach all the programs
 * together.
 */
#include "frameworks/helperlink/HelperLinkNames.h"

#include "platform/foundation/Bundle.h"

#include <algorithm>

// Built on first use and kept until the program ends, so the returned reference stays valid.
// helperIdentifiers() passes on the order of the rows.
const std::vector<HelperLinkNames::Edition>& HelperLinkNames::editions() {
    static const std::vector<Edition> table = {
        {"com.lumentide.Orvo3DHelper", "com.lumentide.Orvo3D"},
        {"com.lumentide.Orvo3DXASHelper", "com.lumentide.Orvo3DXAS"},
        {"com.lumentide.Orvo3DSuitelyHelper", "com.lumentide.Orvo3D-suitely"},
        {"com.lumentide.Orvo3DPlaydockHelper", "com.lumentide.Orvo3D.Playdock"},
    };
    return table;
}

std::vector<std::string> HelperLinkNames::helperIdentifiers() {
    std::vector<std::string> identifiers;
    for (const Edition& edition : editions()) {
        identifiers.emplace_back(edition.helperIdentifier);
    }
    return identifiers;
}

std::optional<std::string> HelperLinkNames::ownerIdentifierForHelper(std::string_view helperIdentifier) {
    for (const Edition& edition : editions()) {
        if (helperIdentifier == edition.helperIdentifier) {
            return std::string(edition.ownerIdentifier);
        }
    }
    return std::nullopt;
}

std::string HelperLinkNames::versioned(std::string_view base, const std::optional<std::string>& version) {
    std::string name(base);
    // An empty version counts as none, so no name ends in a bare dot.
    if (version && !version->empty()) {
        name += "." + *version;
    }
    return name;
}

std::string HelperLinkNames::helperConnectionName(std::string_view helperIdentifier,
                                                  const std::optional<std::string>& version) {
    if (helperIdentifier != kStoreHelperBundleIdentifier) {
        return versioned(helperIdentifier, version);
    }
    std::string name = kStoreHelperConnectionPrefix;
    if (version) {
        // Works on a copy, since the erasing changes the string in place.
        std::string digits = *version;
        std::erase(digits, '.');
        name += digits;
    }
    return name;
}

std::string HelperLinkNames::ownerConnectionName(std::string_view helperIdentifier,
                                                 const std::optional<std::string>& version) {
    // The version keeps its dots here even for the store edition: its helper at 1.4.2 looks for
    // "com.lumentide.Orvo3DXAS.1.4.2".
    return versioned(ownerIdentifierForHelper(helperIdentifier).value_or(kOwnerBundleIdentifier), version);
}

std::string HelperLinkNames::playerConnectionName(const std::optional<std::string>& version) {
    return versioned(kPlayerConnectionPrefix, version);
}

std::optional<std::string> HelperLinkNames::bundleVersion(const fnd::Bundle& bundle) {
    const fnd::Value& version = bundle.objectForInfoDictionaryKey(fnd::Bundle::kVersionKey);
    // A version given as a number rather than a string counts as missing, and names built from it
    // then carry no version.
    if (!version.isString()) {
        return std::nullopt;
    }
    return *version.asString();
}

// Only joins the parts and does not check that the folder exists: "/opt/share/orvo3d" and
// "OrvoPlayer" give "/opt/share/orvo3d/LoginItems/OrvoPlayer".
std::string HelperLinkNames::programBundlePath(const std::string& mainBundlePath, std::string_view program) {
    return mainBundlePath + "/" + kLoginItemsFolder + "/" + std::string(program);
}
