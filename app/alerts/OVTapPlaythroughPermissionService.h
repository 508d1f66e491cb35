#pragma once

#include "app/alerts/OVUnsupportedDriverNotificationController.h"
#include "app/core/ApplicationService.h"

// Tells the user, in the unsupported-driver notice's window, that tap playthrough hears only silence, on platform
// versions from 15.0 on while the tap is in use; one notice at a time, and a fresh one after OK. It is not in the
// start-up list, so the running program never shows it. Main thread only.
class OVTapPlaythroughPermissionService : public OVUnsupportedDriverNotificationController, public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVTapPlaythroughPermissionService";
    static constexpr const char* kNibName = "OVTapPermissionDenyNotification";
    static constexpr const char* kTitleKey = "Audio Playback issue Title";
    static constexpr const char* kMessageKey = "Audio Playback issue Message";
    static constexpr const char* kTapPlaythroughSilenceNotification = "OVTapPlaythroughSilenceNotification";
    static constexpr const char* kShouldUseTapPlaythroughKey = "ShouldUseTapPlaythrough";
    static constexpr int64_t kFirstSupportedMajorVersion = 15;

    OVTapPlaythroughPermissionService();
    ~OVTapPlaythroughPermissionService() override;

    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    void didReceiveSilenceInTapPlaythrough(const Notification& notification);
    void okButtonAction(ActionTarget* sender) override;
};
