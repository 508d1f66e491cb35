/*
 * Shows the feedback window through the router and schedules its removal. A show first passes the
 * display mode check, then restarts the timer, asks the router for the window and, for action
 * types 1 to 3, plays a sound. The timer's callback ends in the same removeFeedback that callers
 * can use directly, so both ways clear the window and the timer together.
 */
#include "app/remote/OVActionFeedbackIndicator.h"

#include "app/core/OVRouterBase.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVDefaults.h"
#include "app/volume/OVNotificationSoundPlayer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

constexpr const char* kLogComponent = "OVActionFeedbackIndicator";

// The boost actions confirm themselves with the volume sound.
bool playsVolumeSound(int64_t actionType) {
    return actionType >= 1 && actionType <= 3;
}

OVRouter* router() {
    // Null when the shared router is not an OVRouter; both callers test for that.
    return dynamic_cast<OVRouter*>(&OVRouterBase::shared());
}

} // namespace

std::shared_ptr<OVActionFeedbackIndicator> OVActionFeedbackIndicator::shared() {
    static const std::shared_ptr<OVActionFeedbackIndicator> indicator = std::make_shared<OVActionFeedbackIndicator>();
    return indicator;
}

OVActionFeedbackIndicator::OVActionFeedbackIndicator() = default;

OVActionFeedbackIndicator::~OVActionFeedbackIndicator() {
    if (timer_) {
        timer_->invalidate();
    }
}

void OVActionFeedbackIndicator::showFeedbackWithActionType(int64_t actionType, int64_t displayMode) {
    if (displayMode == kDisplayModeUserSetting) {
        // A missing choice is stored as on, the way the preferences' box shows it.
        if (!OVDefaults::sharedDefaults()->boolForKey(kEnableVisualFeedbackKey, true)) {
            return;
        }
    } else if (displayMode != kDisplayModeForced) {
        return;
    }
    // A refused show returns before this point, so it neither extends the life of a window already
    // up nor plays the sound.
    restartTimer();
    if (OVRouter* shown = router()) {
        shown->showFeedbackControllerWithAction(actionType);
    } else {
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "no router for the feedback of action %lld",
                         static_cast<long long>(actionType));
    }
    if (playsVolumeSound(actionType)) {
        if (volumeChangeSound_) {
            volumeChangeSound_();
        } else {
            OVNotificationSoundPlayer().playVolumeChangeSound();
        }
    }
}

void OVActionFeedbackIndicator::removeFeedback() {
    if (OVRouter* shown = router()) {
        shown->removeFeedbackController();
    }
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

void OVActionFeedbackIndicator::restartTimer() {
    // A timer left from an earlier show would remove the window too soon: with shows at 0 and 0.6
    // seconds it would go at 1.0 instead of 1.6.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    // A strong pointer here would form a cycle, since the indicator owns the timer and the timer
    // its callback. The indicator must be owned by a shared_ptr, or the weak pointer is empty and
    // the callback does nothing.
    std::weak_ptr<OVActionFeedbackIndicator> weak = weak_from_this();
    timer_ = fnd::Timer::make(kFeedbackDuration, false, [weak](fnd::Timer&) {
        if (auto indicator = weak.lock()) {
            indicator->removeFeedback();
        }
    });
    fnd::RunLoop::main().addTimer(timer_, fnd::kRunLoopCommonModes);
}
