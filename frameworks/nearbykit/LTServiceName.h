#pragma once

#include <optional>
#include <string>
#include <string_view>

// The texts that identify a device on the network: the advertised service name
// ("<version>-sup-<peer ID>[-<bundle part>]"), the context line a browsing device sends first ("<version>-<peer ID>")
// and what a browsing device reads back out of a found service's name.
class LTServiceName {
public:
    // The bundle identifier of the product's own application, which a browser finds inside service names.
    static constexpr const char* kOrvo3DBundleId = "com.lumentide.Orvo3D";

    struct Context {
        std::string version;
        std::string peerID;
    };
    struct Browsed {
        std::string version;
        std::string supportedVersion;
        std::string peerID;
        std::optional<std::string> appBundleId;
    };

    // The last two "."-separated components of a bundle identifier joined by "." (a shorter one whole).
    static std::string bundlePart(std::string_view bundleId);
    // The name to publish, fitted to DNS-SD's 63 bytes of UTF-8 by cutting the peer ID only, so the version, "sup"
    // and the bundle part stay whole. `peerID` is the device's own one, before any publication appended to it.
    static std::string advertisedName(std::string_view version, std::string_view peerID,
                                      const std::optional<std::string>& bundleId);
    // A peer ID that an earlier publication gave the device ("<peer ID>-<bundle part>") back without the bundle
    // part, so that publishing again never doubles it.
    static std::string originalPeerID(std::string_view peerID, const std::optional<std::string>& bundleId);
    // The peer ID a published name gives the device: the name without its first two components.
    static std::string peerIDFromPublishedName(std::string_view name);
    // The first component is the version, the rest (hyphens kept) the peer ID.
    static Context parseContext(std::string_view line);
    // The context line's text without its line feed.
    static std::string contextText(std::string_view version, std::string_view peerID);
    // A found service's name read back into its parts.
    static Browsed parseBrowsed(std::string_view name);
};
