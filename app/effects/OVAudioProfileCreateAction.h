#pragma once

#include "app/effects/OVAction.h"

#include <string>

// Saves the sound the user built up in the temporary profile as a profile of its own: keeps the equalizer curve as
// the next numbered custom preset (when the equalizer panel saves one for the proposed name), copies the active
// profile under a new identifier and the user's name, drops the temporary profile and makes the copy active.
// Announces event 16; never reports to the phone.
class OVAudioProfileCreateAction : public OVAction {
public:
    static constexpr const char* kCurrentCustomPresetKey = "kCurrentCustomPreset";
    static constexpr const char* kCustomPresetNamePrefix = "CustomPreset ";

    OVAudioProfileCreateAction() = default;

    const std::string& profileName() const { return profileName_; }
    void setProfileName(std::string name) { profileName_ = std::move(name); }
    void setWithShouldUpdateRemote(bool) override {}

    void execute() override;
    // Proposes "CustomPreset n+1" through "OVActionWillExecutNotification" and applies the preset an observer saved
    // under that name; without one the number is given back for the next attempt.
    void createCustomPreset();

private:
    std::string profileName_ = "Custom Preset";
};
