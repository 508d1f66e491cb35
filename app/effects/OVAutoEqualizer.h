#pragma once

#include "app/effects/OVEffectsSetting.h"

#include <optional>
#include <string>
#include <vector>

// The automatic headphone correction: per kind of output the user switches it on and picks a headphone model
// (stored as "SettingState" and "model_id" in the "autoeq" setting's sub-map for that output); the model's 31
// correction values come from its data file in the data folder's "o3dheadphoneeq". It processes no sound: the
// equalizer adds the values and the director multiplies the pre-amplifier factor. Main thread only.
class OVAutoEqualizer {
public:
    static constexpr const char* kPropertyDidUpdateNotification = "OVAutoEQPropertyDidUpdateNotification";
    static constexpr const char* kDataFolderName = "o3dheadphoneeq";
    static constexpr size_t kBandCount = 31;
    // Larger files are not correction tables.
    static constexpr size_t kMaximumFileSize = 64 * 1024;

    // Takes the setting from the active profile and reads the values of the current output.
    OVAutoEqualizer();
    ~OVAutoEqualizer();
    OVAutoEqualizer(const OVAutoEqualizer&) = delete;
    OVAutoEqualizer& operator=(const OVAutoEqualizer&) = delete;

    const std::optional<OVEffectsSetting>& effectSetting() const { return effectSetting_; }
    void setEffectSetting(std::optional<OVEffectsSetting> setting) { effectSetting_ = std::move(setting); }
    const std::vector<float>& autoeqValues() const { return autoeqValues_; }
    float medianValue() const { return medianValue_; }

    bool isAutoEQActive() const;
    std::string activeHeadphone() const;
    // Stores the state for the current output (seeding the others as off without a model), saves, rereads the
    // values, tells the active list's equalizer (one the user has off runs for the correction alone) and has the
    // director re-apply the pre-amplifier and the effect states.
    void setIsAutoEqActiveWithState(bool state);
    // The switch as the user flips it: a user's change goes to the temporary profile first; then the state is set
    // and "OVAutoEQPropertyDidUpdateNotification" posted.
    void updateIsAutoEqActiveWithState(bool state, bool isUserInitiatedAction);
    // Takes the temporary profile first, then switches on with the model for the current output only, saves and
    // announces it; the caller applies it.
    void setActiveHeadphone(const std::string& model);
    // Reads the current output's model's values: none (median 0) while off or when the file is missing, not a
    // known model, too large or not a full table.
    void generateAutoEqValues();
    // The master switch is on (stored as off when never set) and the correction is on for this output.
    bool shouldApplyAutoEQ() const;
    // 10^(median/20) + 1 while the correction applies, else 1.
    float getAutoEQPreamp() const;

    // The 31 values of a data file's text after its "# 31 Band #" line, each the last tab-separated field; none
    // when the marker, a line or a number is missing.
    static std::optional<std::vector<float>> parseCorrectionTable(const std::string& text);
    // The middle of the sorted values, as a magnitude.
    static float medianMagnitude(std::vector<float> values);

private:
    void fillOtherDeviceProfiles();
    void reloadAfterChange();
    void retakeSetting();

    std::optional<OVEffectsSetting> effectSetting_;
    std::vector<float> autoeqValues_;
    float medianValue_ = 0.0f;
};
