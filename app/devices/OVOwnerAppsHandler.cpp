/*
 * Finds running applications that belong to three fixed groups of bundle identifiers, joins their
 * display names into one text and asks them to quit. The search produces the list that the naming
 * and quitting steps take as input, so those two do not search again. Two file-wide settings steer
 * it: a flag that admits the group of own editions, and an optional replacement for the source of
 * running applications. The replacement also serves the quit requests.
 */
#include "app/devices/OVOwnerAppsHandler.h"

#include "app/core/VersionComparison.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <array>
#include <string_view>

namespace {

constexpr const char* kLogComponent = "OVOwnerAppsHandler";

// Array order matters in these groups: it decides the order in which applications are looked up
// and, for the helper and older-edition groups, which one is preferred.
constexpr std::array<std::string_view, 4> kOwnEditions = {
    "com.lumentide.Orvo3DXAS", "com.lumentide.Orvo3D", "com.lumentide.Orvo3D-suitely", "com.lumentide.Orvo3D.Playdock"};
constexpr std::array<std::string_view, 2> kFramlyHelpers = {"com.lumentide.Framly-suitely.FramlyHelper",
                                                            "com.lumentide.FramlyHelper"};
constexpr std::array<std::string_view, 2> kOrvo2Editions = {"com.lumentide.Orvo2XAS", "com.lumentide.Orvo2"};

// Off until set, so a search leaves the own editions out by default.
bool considerOwnEditions = false;

// Built on the first call, so it can be used whatever the order in which static objects are
// initialised. The reference lets the setter replace the value in place.
std::optional<sys::RunningApplications>& runningOverride() {
    static std::optional<sys::RunningApplications> running;
    return running;
}

sys::RunningApplications running() {
    return runningOverride() ? *runningOverride() : sys::RunningApplications();
}

template <size_t N> bool isOneOf(const std::string& identifier, const std::array<std::string_view, N>& group) {
    for (std::string_view member : group) {
        // Whole identifiers are compared, so a suffixed edition does not match through its shorter
        // relative and needs its own entry.
        if (identifier == member) {
            return true;
        }
    }
    return false;
}

// The first application of the group, by identifier order, whose version is at least the minimum.
template <size_t N>
std::optional<sys::RunningApplication> firstQualifying(const sys::RunningApplications& listing,
                                                       const std::array<std::string_view, N>& group,
                                                       const char* minimumVersion) {
    for (std::string_view identifier : group) {
        const std::vector<sys::RunningApplication> found = listing.applicationsWithBundleIdentifier(identifier);
        if (found.empty()) {
            continue;
        }
        // Only the first process found for an identifier is judged; if it fails, the search moves
        // on to the next identifier, not to another process of the same one.
        const std::optional<std::string> version = OVOwnerAppsHandler::shortVersionOf(found.front());
        // An application whose version cannot be read never qualifies, and the check also guards
        // the dereference.
        if (version && compareVersionStrings(*version, minimumVersion) <= 0) {
            return found.front();
        }
    }
    return std::nullopt;
}

} // namespace

bool OVOwnerAppsHandler::considerOrvo3D() {
    return considerOwnEditions;
}

void OVOwnerAppsHandler::setConsiderOrvo3D(bool consider) {
    considerOwnEditions = consider;
}

// Passing no value returns later searches to the default source.
void OVOwnerAppsHandler::setRunningApplications(std::optional<sys::RunningApplications> running) {
    runningOverride() = std::move(running);
}

// Derives the bundle folder from the install layout: /opt/x/bin/player gives /opt/x/share/player.
// No value comes back when the path is empty, no bundle is there, or its version is not a string.
std::optional<std::string> OVOwnerAppsHandler::shortVersionOf(const sys::RunningApplication& application) {
    if (application.executablePath.empty()) {
        return std::nullopt;
    }
    const std::string bin = fnd::Paths::deletingLastComponent(application.executablePath);
    const std::string share =
        fnd::Paths::deletingLastComponent(bin) + "/share/" + fnd::Paths::lastComponent(application.executablePath);
    const auto bundle = fnd::Bundle::withPath(share);
    if (!bundle) {
        return std::nullopt;
    }
    const fnd::Value& version = bundle->objectForInfoDictionaryKey(fnd::Bundle::kShortVersionKey);
    // The text is copied out, because the bundle it belongs to is released on return.
    return version.isString() ? std::optional<std::string>(*version.asString()) : std::nullopt;
}

// Own editions come first, with every running process and no version check. The other two groups
// add at most one application each.
std::vector<sys::RunningApplication> OVOwnerAppsHandler::runningOwnerAppsWithIsOSDependent(bool /*isOSDependent*/) {
    // One reading of /proc answers every question of this search.
    const sys::RunningApplications listing = running().withSnapshotLifetime(1.0);
    std::vector<sys::RunningApplication> owners;
    if (considerOwnEditions) {
        for (std::string_view identifier : kOwnEditions) {
            // The returned list lives until the loop ends, so its entries can be moved out.
            for (sys::RunningApplication& app : listing.applicationsWithBundleIdentifier(identifier)) {
                owners.push_back(std::move(app));
            }
        }
    }
    if (auto framly = firstQualifying(listing, kFramlyHelpers, kFramlyMinimumVersion)) {
        owners.push_back(std::move(*framly));
    }
    if (auto orvo2 = firstQualifying(listing, kOrvo2Editions, kOrvo2MinimumVersion)) {
        owners.push_back(std::move(*orvo2));
    }
    return owners;
}

std::string
OVOwnerAppsHandler::generateCombinedOwnerAppNameWithRunningOwnerApps(const std::vector<sys::RunningApplication>& apps) {
    // Flags rather than direct appending, so several processes of one group give one name and the
    // order of the input does not matter. The result runs helper, older edition, own edition,
    // separated by commas; an empty list gives an empty string.
    bool ownEdition = false;
    bool orvo2 = false;
    bool framly = false;
    for (const sys::RunningApplication& app : apps) {
        ownEdition = ownEdition || isOneOf(app.bundleIdentifier, kOwnEditions);
        orvo2 = orvo2 || isOneOf(app.bundleIdentifier, kOrvo2Editions);
        framly = framly || isOneOf(app.bundleIdentifier, kFramlyHelpers);
    }
    std::string name;
    const auto append = [&name](const char* display) { name += name.empty() ? display : std::string(", ") + display; };
    if (framly) {
        append(kFramlyName);
    }
    if (orvo2) {
        append(kOrvo2Name);
    }
    if (ownEdition) {
        append(kOrvo3DName);
    }
    return name;
}

void OVOwnerAppsHandler::quitOwnerAppsWithRunningApps(const std::vector<sys::RunningApplication>& apps) {
    const sys::RunningApplications listing = running();
    for (const sys::RunningApplication& app : apps) {
        // Success means only that the request was made; nothing here waits for the application to
        // exit. A failure is logged and the remaining applications are still asked.
        if (fnd::Status asked = listing.askToQuit(app.processIdentifier); !asked) {
            fnd::Log::info(kLogComponent,
                           app.bundleIdentifier + " was not asked to quit: " + asked.error().localizedDescription());
        }
    }
}
