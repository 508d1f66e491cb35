/*
 * Builds and takes apart the hyphen-separated texts that name a device. Publishing goes through
 * advertisedName, which keeps the bundle part in a separate suffix so that fitting shortens only
 * the head, whose end is the peer ID. peerIDFromPublishedName and originalPeerID undo that in two
 * steps, while parseBrowsed and parseContext read what other devices sent. Peer IDs may contain
 * hyphens themselves, so the parsers count components from the front and join the rest again.
 */
#include "frameworks/nearbykit/LTServiceName.h"

#include "platform/net/ServiceName.h"

#include <cstddef>
#include <vector>

namespace {

constexpr char kSeparator = '-';
constexpr const char* kSupported = "sup";

// Returns at least one part, even for empty text, which is why callers can use front() and back()
// unchecked. Adjacent separators give an empty part. The views point into `text` and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string join(const std::vector<std::string_view>& parts, std::size_t from, char separator) {
    std::string joined;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (i > from) {
            joined += separator;
        }
        joined += parts[i];
    }
    return joined;
}

} // namespace

std::string LTServiceName::bundlePart(std::string_view bundleId) {
    const std::size_t last = bundleId.rfind('.');
    // A dot at index 0 has nothing before it to search, and last - 1 would wrap round to npos and
    // restart the search from the end.
    if (last == std::string_view::npos || last == 0) {
        return std::string(bundleId);
    }
    const std::size_t previous = bundleId.rfind('.', last - 1);
    return std::string(previous == std::string_view::npos ? bundleId : bundleId.substr(previous + 1));
}

std::string LTServiceName::advertisedName(std::string_view version, std::string_view peerID,
                                          const std::optional<std::string>& bundleId) {
    std::string head;
    head.append(version).append(1, kSeparator).append(kSupported).append(1, kSeparator).append(peerID);
    std::string suffix;
    if (bundleId) {
        suffix.append(1, kSeparator).append(bundlePart(*bundleId));
    }
    return net::ServiceName::fittedKeepingSuffix(head, suffix);
}

std::string LTServiceName::originalPeerID(std::string_view peerID, const std::optional<std::string>& bundleId) {
    if (!bundleId) {
        return std::string(peerID);
    }
    const std::string appended = std::string(1, kSeparator) + bundlePart(*bundleId);
    // The strict comparison keeps a peer ID that consists of nothing but the suffix from becoming
    // empty.
    if (peerID.size() > appended.size() && peerID.ends_with(appended)) {
        peerID.remove_suffix(appended.size());
    }
    return std::string(peerID);
}

std::string LTServiceName::peerIDFromPublishedName(std::string_view name) {
    const auto parts = split(name, kSeparator);
    // "3.2.1-sup-My-Mac" gives "My-Mac". With fewer than three components, the last one stands in
    // for the peer ID.
    return parts.size() >= 3 ? join(parts, 2, kSeparator) : std::string(parts.back());
}

LTServiceName::Context LTServiceName::parseContext(std::string_view line) {
    const std::size_t dash = line.find(kSeparator);
    if (dash == std::string_view::npos) {
        return {std::string(line), {}};
    }
    return {std::string(line.substr(0, dash)), std::string(line.substr(dash + 1))};
}

std::string LTServiceName::contextText(std::string_view version, std::string_view peerID) {
    std::string text(version);
    text.append(1, kSeparator).append(peerID);
    return text;
}

LTServiceName::Browsed LTServiceName::parseBrowsed(std::string_view name) {
    Browsed browsed;
    const auto all = split(name, kSeparator);
    browsed.version = std::string(all.front());
    if (all.size() > 1) {
        browsed.supportedVersion = std::string(all[1]);
    }
    // The application identifier and the hyphen before it are cut off before the peer ID is read.
    // In "1.0.2-sup-My-Mac-com.lumentide.Orvo3D" the identifier starts at 17 and the hyphen is at
    // 16, leaving four components, of which the last two join to "My-Mac".
    std::string_view forPeer = name;
    const std::size_t app = name.find(kOrvo3DBundleId);
    if (app != std::string_view::npos) {
        browsed.appBundleId = std::string(name.substr(app));
        // A name with no separator before the identifier (one that starts with it) is read whole.
        const std::size_t dash = app > 0 ? name.rfind(kSeparator, app - 1) : std::string_view::npos;
        if (dash != std::string_view::npos) {
            forPeer = name.substr(0, dash);
        }
    }
    const auto parts = split(forPeer, kSeparator);
    if (parts.size() >= 4) {
        browsed.peerID = join(parts, 2, kSeparator);
    } else if (parts.size() == 3) {
        browsed.peerID = std::string(parts[2]);
    } else {
        browsed.peerID = std::string(parts.back());
    }
    return browsed;
}
