#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string_view>

namespace store {
class ManagedObject;
}

// One effect's stored setting in the profile in force, seen through the output kinds: its values map holds
// parameters common to every output and, under a device-profile key ("headphone" ...), sub-maps of values for that
// kind of output only. Writes change the record; saving the store is the caller's step. Main thread only.
class OVEffectsSetting {
public:
    // `createDeviceProfileSpecificData`: a first write for an output that has no sub-map yet starts one, instead
    // of changing the value every output shares.
    OVEffectsSetting(std::shared_ptr<store::ManagedObject> setting, bool createDeviceProfileSpecificData);

    const std::shared_ptr<store::ManagedObject>& setting() const { return setting_; }
    bool createDeviceProfileSpecificData() const { return createDeviceProfileSpecificData_; }

    bool state() const;
    // The effects that must be off while this one is on; none when the record names none.
    std::optional<fnd::Array> getExclusiveEffects() const;

    // The current output's value, else the common one, else a default: 1 for the surround speaker-channel levels
    // ("10"-"16") so a missing channel is heard at full level, 0 otherwise. 0 when there is no values map.
    fnd::Value settingValueForKey(std::string_view key) const;
    // Only the given output's own value; none when it has none, 0 when there is no values map.
    std::optional<fnd::Value> settingValueForKey(std::string_view key, std::string_view deviceProfileKey) const;

    // Stores for the current output (into its sub-map when there is one or one may be started, else in common).
    // Nothing is written to a record without a values map.
    void setSettingValue(fnd::Value value, std::string_view key);
    void setSettingValueForDeviceProfile(fnd::Value value, std::string_view key, std::string_view deviceProfileKey);

private:
    std::shared_ptr<store::ManagedObject> setting_;
    bool createDeviceProfileSpecificData_;
};
