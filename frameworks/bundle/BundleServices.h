#pragma once

#include <optional>
#include <string>

namespace fnd {
class Bundle;
}

// Read-only facts of a bundle for the programs of the product. Values come from the bundle's own Info, which the
// bundle reads once and keeps, so each bundle answers its own values for the life of the process.

// The bundle's "CFBundleShortVersionString".
std::optional<std::string> applicationVersion(const fnd::Bundle& bundle);
// The bundle's identifier.
std::optional<std::string> applicationIdentifier(const fnd::Bundle& bundle);
// The bundle's "CFBundleVersion".
std::optional<std::string> applicationBuildVersion(const fnd::Bundle& bundle);
// The main bundle's "CFBundleSignature", whatever bundle is asked.
std::optional<std::string> applicationSignature(const fnd::Bundle& bundle);
// The main bundle's "CFBundleName" as written in its Info, never a localised one, whatever bundle is asked.
std::optional<std::string> applicationName(const fnd::Bundle& bundle);
// The comment the user gave the bundle's folder; absent when it has none.
std::optional<std::string> finderComment(const fnd::Bundle& bundle);
