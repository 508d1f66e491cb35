#pragma once

#include "app/core/ApplicationService.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {
class Bundle;
}

// Puts the headphone-equalizer data (one correction file per headphone model, which the automatic equalizer reads)
// into the user's data folder: at launch it unpacks the bundle's archive on first launch and whenever the bundle's
// data carries a higher version than the one recorded beside the folder. The only writer of that folder.
//
// The archive is a compressed tar. Since a damaged or tampered archive must never write outside the folder, the
// unpack takes regular files and folders only, under relative names without "..", within size bounds, and refuses
// the whole archive otherwise. It unpacks into a fresh folder beside the target and swaps that into place only
// when every entry arrived, so a failed unpack leaves the old data and records nothing. Main thread only.
class OVHeadphoneEQInstallService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVHeadphoneEQInstallService";
    // Bundle resources: the archive, its version file ({"version": integer}) and the list of model names.
    static constexpr const char* kArchiveResource = "headphoneeq.eeq";
    static constexpr const char* kVersionResource = "headphoneeqversion.plist";
    static constexpr const char* kHeadphonesResource = "headphones.plist";
    // In the user's data folder.
    static constexpr const char* kDataFolderName = "o3dheadphoneeq";
    static constexpr const char* kRecordedVersionFile = "o3dheadphoneeqversion.plist";
    static constexpr const char* kVersionKey = "version";

    static constexpr size_t kMaximumEntryCount = 4096;
    static constexpr int64_t kMaximumEntrySize = 1024 * 1024;
    static constexpr int64_t kMaximumTotalSize = 64 * 1024 * 1024;
    static constexpr size_t kMaximumPropertyListSize = 64 * 1024;

    // Over the main bundle, or another bundle (tests).
    explicit OVHeadphoneEQInstallService(std::shared_ptr<const fnd::Bundle> bundle = nullptr);

    std::string_view serviceName() const override { return kServiceName; }
    // Runs installIfNeeded, then the completion, exactly once on every path.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    // The launch step: true when it unpacked the data and recorded its version.
    bool installIfNeeded() const;

    // Unpacks the archive into the destination folder, replacing what was there; false, with the destination as it
    // was, when the archive cannot be read or holds anything beyond plain files and folders within the bounds.
    static bool unpack(const std::string& archivePath, const std::string& destination);

    // The model names of the bundle's "headphones" list, in its order; empty when it is missing or not a list of
    // strings.
    static std::vector<std::string> headphoneModelNames(std::shared_ptr<const fnd::Bundle> bundle = nullptr);

    // The bundle's file of that name: among its resources, else among its generated data.
    static std::optional<std::string> packagedFile(const fnd::Bundle& bundle, std::string_view fileName);

private:
    std::shared_ptr<const fnd::Bundle> bundle() const;

    std::shared_ptr<const fnd::Bundle> bundle_;
};
