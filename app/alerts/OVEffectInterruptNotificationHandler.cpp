/*
 * Keeps at most one interrupt notice alive and records the user's wish not to see it again.
 * effectInterruptAlert_ is the whole state: set when a notice is shown, and cleared when the
 * notice reports that its fade has ended.
 */
#include "app/alerts/OVEffectInterruptNotificationHandler.h"

#include "app/alerts/OVEffectInterruptNotificationController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

const std::shared_ptr<OVEffectInterruptNotificationHandler>& OVEffectInterruptNotificationHandler::shared() {
    static const auto handler = std::make_shared<OVEffectInterruptNotificationHandler>();
    return handler;
}

void OVEffectInterruptNotificationHandler::showInterruptNotice() {
    // Still set during the fade, so a request in that half second is dropped too.
    if (effectInterruptAlert_) {
        return;
    }
    auto notice = std::make_shared<OVEffectInterruptNotificationController>();
    effectInterruptAlert_ = notice;
    // weak_from_this is empty unless a shared_ptr owns the handler, as in shared(); the close
    // would then never be reported back.
    notice->setDelegate(weak_from_this());
    notice->showNotice();
    std::weak_ptr<OVEffectInterruptNotificationHandler> weakSelf = weak_from_this();
    std::weak_ptr<OVEffectInterruptNotificationController> scheduledFor = notice;
    fnd::DispatchQueue::main()->after(kNoticeLifetime, [weakSelf, scheduledFor] {
        const auto self = weakSelf.lock();
        const auto notice = scheduledFor.lock();
        if (!self || !notice || self->effectInterruptAlert_ != notice) {
            return;
        }
        auto defaults = fnd::UserDefaults::standardUserDefaults();
        // Writes 0 only where nothing is stored, so a 1 from the suppress button survives.
        if (defaults->object(kSuppressEffectInterruptionAlertStateKey).isNull()) {
            defaults->setInteger(kSuppressEffectInterruptionAlertStateKey, 0);
        }
        notice->hideNotice();
    });
}

void OVEffectInterruptNotificationHandler::effectInterruptNoticeDidSuppress() {
    fnd::UserDefaults::standardUserDefaults()->setInteger(kSuppressEffectInterruptionAlertStateKey, 1);
}

void OVEffectInterruptNotificationHandler::effectInterruptNoticeDidClose() {
    effectInterruptAlert_.reset();
}
