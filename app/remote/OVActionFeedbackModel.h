#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVEffectsVM;
class OVEqualizerVM;
class OVVolumeBoostVM;

// What the feedback window reads besides its own views: the effects, boost and equalizer view models (made with the
// model and kept with it), the name of the outside player the phone controls and the connected phone's name. Main
// thread only.
class OVActionFeedbackModel {
public:
    // The platform version the player names are chosen for (major × 100 + minor): the desktop's music player is
    // "Music" from 1015 on, as it is here.
    static constexpr int64_t kPlatformVersionCode = 2600;

    // Where the names come from; an empty entry reads the shared feedback indicator's player and no phone.
    struct Sources {
        std::function<std::optional<std::string>()> activePlayerIdentifier;
        std::function<std::string()> remoteDeviceName;
        std::function<int64_t()> currentOSVersionCode;
    };

    explicit OVActionFeedbackModel(Sources sources = {});
    ~OVActionFeedbackModel();
    OVActionFeedbackModel(const OVActionFeedbackModel&) = delete;
    OVActionFeedbackModel& operator=(const OVActionFeedbackModel&) = delete;

    OVEffectsVM& effectsVM() { return *effectsVM_; }
    OVVolumeBoostVM& volumeBoostVM() { return *volumeBoostVM_; }
    OVEqualizerVM& equalizerVM() { return *equalizerVM_; }

    // The display name of the outside player the phone controls; empty for an unknown or missing one.
    std::string activePlayerName() const;
    static std::string playerName(const std::optional<std::string>& identifier, int64_t osVersionCode);
    // The boost's setting is on and its level is above 1.
    bool isVolumeBoostActive() const;
    // The connected phone's display name; empty without one.
    std::string remoteDeviceName() const;

private:
    Sources sources_;
    std::unique_ptr<OVEffectsVM> effectsVM_;
    std::unique_ptr<OVVolumeBoostVM> volumeBoostVM_;
    std::unique_ptr<OVEqualizerVM> equalizerVM_;
};
