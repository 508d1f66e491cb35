#pragma once

#include "app/effects/OVEffectsSetting.h"

#include <memory>
#include <optional>
#include <string_view>

namespace store {
class ManagedObject;
}

// The effect-control view of the stored profile in force: hands out each effect's setting by identifier. Every
// answer is a fresh wrapper over the same record, so writes through one are seen through all. Main thread only.
class OVOrvoProfile {
public:
    explicit OVOrvoProfile(std::shared_ptr<store::ManagedObject> profile) : profile_(std::move(profile)) {}

    const std::shared_ptr<store::ManagedObject>& profile() const { return profile_; }

    // The first setting record with exactly this identifier; none when the profile has none. Only the volume
    // booster and the automatic equalizer keep separate values per output from their first write on.
    std::optional<OVEffectsSetting> settingWithIdentifier(std::string_view identifier) const;

private:
    std::shared_ptr<store::ManagedObject> profile_;
};
