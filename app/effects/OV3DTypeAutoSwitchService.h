#pragma once

#include "app/core/ApplicationService.h"

#include <memory>

class OVEffectsNotice;
class OVMacDevice;
class OVSurroundEffect;

namespace fnd {
class Timer;
}

// Matches 3D surround's type to what the system-wide player captures, when the user allowed it: spatial surround
// for 5.1 content, the stereo 3D type for anything else. Content must look different on two checks 5 seconds
// apart before the type changes, so a short multichannel jingle does not flip it. While automatic switching is
// off, it offers it once in a notice instead. Main thread only.
class OV3DTypeAutoSwitchService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OV3DTypeAutoSwitchService";
    static constexpr double kCheckInterval = 5.0;
    static constexpr const char* kAutoSwitchingKey = "AutoSwitchingStereoAndSpatial3D";
    static constexpr const char* kFXSelectionNotification = "ovFXSelectionNotification";
    static constexpr const char* kAutoSwitchNotification = "OVAutoSwitchStereoSpatial3DNotification";
    static constexpr const char* kSurroundTypeChangeNotification = "3DSurroundTypeChange";
    static constexpr const char* kSurroundTypeKey = "3DSurroundType";
    // The source type the player's engine reports for 5.1 content.
    static constexpr int64_t kSurroundContentSourceType = 3;

    // `currentDevice`: this computer; none detects it when first needed.
    explicit OV3DTypeAutoSwitchService(std::shared_ptr<OVMacDevice> currentDevice = nullptr);
    ~OV3DTypeAutoSwitchService() override;
    OV3DTypeAutoSwitchService(const OV3DTypeAutoSwitchService&) = delete;
    OV3DTypeAutoSwitchService& operator=(const OV3DTypeAutoSwitchService&) = delete;

    std::string_view serviceName() const override { return kServiceName; }
    // Reads the type in force, follows the user's selection and starts the check, which also runs while menus
    // track; then lets the launch chain go on at once.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    // The user chose effects: the type in force becomes the one to compare against.
    void handleFXSelectionChangeNotification();
    // One check.
    void timerFired();

    // The offer's answers: OK flips automatic switching; closing the offer in any way means it is never made again.
    void toggleAutoSwitch();
    void dismissAutoSwitchNotice();

    // True for spatial surround.
    bool cachedSurroundSourceState() const { return cachedSurroundSourceState_; }
    bool newSurroundSourceState() const { return newSurroundSourceState_; }
    const std::shared_ptr<OVEffectsNotice>& surroundTypeAutoSwitchNotificationController() const { return offer_; }

private:
    void readSurroundTypeInForce();
    bool isLegacySpeakerOutput();
    // False when the interruption notice took the switch's place.
    bool mayChangeSurroundType();
    void switchToStereoType(OVSurroundEffect& surround);
    void switchToSpatialSurround(OVSurroundEffect& surround);
    void offerAutoSwitch();

    std::shared_ptr<OVMacDevice> currentDevice_;
    std::shared_ptr<fnd::Timer> autoSwitchMonitorTimer_;
    bool cachedSurroundSourceState_ = false;
    bool newSurroundSourceState_ = false;
    std::shared_ptr<OVEffectsNotice> offer_;
    // Callbacks of the offer and of the player check it, as they may outlive the service.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
