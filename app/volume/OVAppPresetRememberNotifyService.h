#pragma once

#include "app/core/ApplicationService.h"

// Makes the presets that per-application preset memory applies visible: each preset change executed on behalf of
// the per-application volume controller shows the preset-change feedback, even with visual feedback switched off,
// because the user did not ask for it and would otherwise not know why the sound changed.
class OVAppPresetRememberNotifyService : public ApplicationService {
public:
    static constexpr int64_t kPresetChangeFeedback = 5;

    ~OVAppPresetRememberNotifyService() override;

    std::string_view serviceName() const override { return "OVAppPresetRememberNotifyService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    void applicationWillTerminate(const Notification& notification) override;

    void actionEventWithNotification(const Notification& notification);
};
