#pragma once

#include "app/presets/OVProfileStore.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string_view>

class OVMacDevice;

// Brings profiles stored by earlier releases up to date, once per opening of the settings store: first the default
// profiles the product brings (inserted, stepped up from the version they were stored with, or replaced), then
// every stored profile against the stored "Profile_01". Versions "1.0" to "8.0" are known and compared only for
// equality. Main thread only.
//
// Two departures from stepping blindly: a setting is never inserted into a profile that already has one with the
// same identifier (it would be a duplicate no reader can tell apart), and a stored default profile at a version no
// step knows is replaced by the default with the stored values kept for every key the default still has (when the
// value is still of the same kind).
class OVProfileVersionSteps {
public:
    using Record = OVProfileStore::Record;

    // The new and the old upper gain of the volume boost, by computer.
    struct BoostGainRange {
        float newUpperGain;
        float oldUpperGain;
        bool operator==(const BoostGainRange&) const = default;
    };

    explicit OVProfileVersionSteps(OVProfileStore& store);

    // `defaultProfiles`: the data store's list of profile dictionaries; anything else, and empty dictionaries, are
    // skipped.
    void updateDefaultProfiles(const fnd::Value& defaultProfiles);
    void updateDefaultProfile(const fnd::Value& defaultProfile);
    void updateUserProfiles();

    // The range for a computer (none: the larger machines' range).
    static BoostGainRange boostGainRange(const std::shared_ptr<OVMacDevice>& device);
    // A stored gain g becomes (n − 1) / (o − 1) × (g − 1) + 1, in single precision.
    static float rescaledBoostGain(float gain, BoostGainRange range);

private:
    void updateUserProfile(const Record& profile, const Record& defaultRecord);
    void replaceKeepingValues(const Record& stored, const fnd::Value& defaultProfile);

    void migrateToVersion4(const Record& profile, const fnd::Value& defaultProfile);
    void rescaleBoostGain(const Record& setting, const fnd::Value& defaultVersionControlInfo);
    void addPreampSetting(const Record& profile, const fnd::Value& defaultProfile);
    void copyExclusiveEffects(const Record& profile, const fnd::Value& defaultProfile);
    void addAutoEQSetting(const Record& profile, const fnd::Value& defaultProfile);
    void mergeSurroundValues(const Record& profile, const fnd::Value& defaultProfile);
    void addAdjustmentSettings(const Record& profile, const fnd::Value& defaultProfile);

    // Inserts the setting dictionary unless the profile has a setting of its identifier; true when inserted.
    bool insertUnlessPresent(const fnd::Value& setting, const Record& profile);
    void setVersion(const Record& profile, const fnd::Value& version);

    BoostGainRange currentBoostGainRange();

    OVProfileStore& store_;
    std::optional<BoostGainRange> boostRange_;
};
