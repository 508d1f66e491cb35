#pragma once

#include "engine/effects/LTQuickPlay.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <string_view>

// The product's built-in data sets: hidden files in the bundle, each a keyed archive scrambled as a whole with
// LTQuickPlay. Nothing is cached; every call reads the file again. A missing or damaged file gives a null value.
class OVDataStore {
public:
    static constexpr const char* kDefaultProfilesFile = ".OVDefaultProfiles.data";
    static constexpr const char* kDefaultPresetsFile = ".OVDefaultPresets.data";
    static constexpr const char* kCustomPresetsFile = ".OVCustomPresets.data";
    static constexpr const char* kSiteLinksFile = ".OVSiteLinks.data";
    static constexpr const char* kVendorConfigFile = ".wsrc.data";
    // Data generated when the program is built sits beside the bundle's resources, in this folder of the bundle.
    static constexpr const char* kGeneratedFolder = "Generated";

    // Over the main bundle, or another bundle (tests).
    explicit OVDataStore(std::shared_ptr<const fnd::Bundle> bundle = nullptr);

    // The unarchived root value of the scrambled file at the path.
    fnd::Value objectFromPath(const std::string& path) const;
    // The same for a file of the bundle: its resources, then its generated data.
    fnd::Value objectFromResourceName(std::string_view name) const;

    // An array of profile dictionaries.
    fnd::Value defaultProfiles() const { return objectFromResourceName(kDefaultProfilesFile); }
    // An array of preset dictionaries.
    fnd::Value defaultPresets() const { return objectFromResourceName(kDefaultPresetsFile); }
    fnd::Value customPresets() const { return objectFromResourceName(kCustomPresetsFile); }
    fnd::Value siteLinkDictionary() const { return objectFromResourceName(kSiteLinksFile); }
    // The build's vendor configuration ("VenderName", "VendorBehaviourConfig"); null in builds without one.
    fnd::Value vendorConfig() const { return objectFromResourceName(kVendorConfigFile); }

    const LTQuickPlay& quickCipher() const { return quickCipher_; }
    void setQuickCipher(LTQuickPlay cipher) { quickCipher_ = std::move(cipher); }

private:
    std::shared_ptr<const fnd::Bundle> bundle() const;

    std::shared_ptr<const fnd::Bundle> bundle_;
    LTQuickPlay quickCipher_;
};
