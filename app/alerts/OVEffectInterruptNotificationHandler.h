#pragma once

#include "app/alerts/OVEffectInterruptNotificationDelegate.h"

#include <memory>

class OVEffectInterruptNotificationController;

// Shows the effect-interrupt notice, one at a time, and closes it after 15 seconds unless it closed before. The
// timed close belongs to the notice it was scheduled for: a notice that closed early takes its timer with it, so a
// later notice keeps its full time. Main thread only.
class OVEffectInterruptNotificationHandler : public OVEffectInterruptNotificationDelegate,
                                             public std::enable_shared_from_this<OVEffectInterruptNotificationHandler> {
public:
    static constexpr const char* kSuppressEffectInterruptionAlertStateKey = "SuppressEffectInterruptionAlertState";
    static constexpr double kNoticeLifetime = 15.0;

    static const std::shared_ptr<OVEffectInterruptNotificationHandler>& shared();

    void showInterruptNotice();
    const std::shared_ptr<OVEffectInterruptNotificationController>& effectInterruptAlert() const {
        return effectInterruptAlert_;
    }

    void effectInterruptNoticeDidSuppress() override;
    void effectInterruptNoticeDidClose() override;

private:
    std::shared_ptr<OVEffectInterruptNotificationController> effectInterruptAlert_;
};
