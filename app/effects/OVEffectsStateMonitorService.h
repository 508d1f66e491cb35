#pragma once

#include "app/core/ApplicationService.h"

#include <cstdint>
#include <memory>
#include <vector>

class OVEffectsNotice;

// Tells the user, in a small notice that closes by itself after 15 seconds, when an effect cannot run on the
// current output, or when a surround-type effect was chosen for an output with more than two channels (where the
// output's own channels already surround the listener). Holds at most one notice at a time. Main thread only.
class OVEffectsStateMonitorService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVEffectsStateMonitorService";
    static constexpr const char* kSurroundTypeFXSupportStateChangedNotification =
        "ovSurroundTypeFXSupportStateChangedNotification";
    static constexpr const char* kFXSelectionNotification = "ovFXSelectionNotification";
    static constexpr const char* kEffectIdentifiersKey = "ovEffectIdentifiers";
    static constexpr const char* kUnsupportedFXClickNotification = "UnsupportedFXClickNotification";
    static constexpr const char* kShouldShowSurroundTypeFXNotificationKey = "ShouldShowSurroundTypeFXNotification";
    static constexpr const char* kUnsupportedEffectsMessage = "Unsupported Effects Alert Message";
    static constexpr const char* kSurroundTypeSelectedMessage = "Surround Type FX Selected";
    static constexpr double kNoticeDelay = 0.3;
    static constexpr double kNoticeLifetime = 15.0;

    OVEffectsStateMonitorService();
    ~OVEffectsStateMonitorService() override;
    OVEffectsStateMonitorService(const OVEffectsStateMonitorService&) = delete;
    OVEffectsStateMonitorService& operator=(const OVEffectsStateMonitorService&) = delete;

    std::string_view serviceName() const override { return kServiceName; }
    // Starts observing, then lets the launch chain go on at once.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    void didUpdateSurroundTypeFXState();
    void handleSurroundTypeFXSelectionNotification(const Notification& notification);
    void unsupportedFXClickNotification();

    // The notice shown now; none while no notice is up.
    const std::shared_ptr<OVEffectsNotice>& disableAlert() const { return disableAlert_; }

private:
    void showNotice(const char* infoMessage, bool showSuppressionButton);
    void hideNotice();
    // Closes the notice just shown when its time comes, unless it closed before.
    void hideNoticeLater();

    std::shared_ptr<OVEffectsNotice> disableAlert_;
    // Tells a notice's closing apart from a later notice's.
    uint64_t noticeGeneration_ = 0;
    uint64_t selectionGeneration_ = 0;
    // Delayed steps check it, as they may outlive the service.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
