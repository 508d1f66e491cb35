/*
 * Turns three notifications into at most one notice on screen. A support change closes the notice,
 * a surround-type selection may show one after a short delay, and a click on an unsupported effect
 * shows one at once. Delayed steps and closing callbacks carry the counter value they started with
 * and do nothing once it has moved on, so nothing has to be cancelled.
 */
#include "app/effects/OVEffectsStateMonitorService.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsNotice.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <string>
#include <utility>

OVEffectsStateMonitorService::OVEffectsStateMonitorService() = default;

OVEffectsStateMonitorService::~OVEffectsStateMonitorService() {
    *alive_ = false;
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OVEffectsStateMonitorService::applicationDidFinishLaunching(const Notification& /*notification*/,
                                                                 Completion completion) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, kSurroundTypeFXSupportStateChangedNotification, nullptr,
                       [this](const Notification&) { didUpdateSurroundTypeFXState(); });
    center.addObserver(this, kFXSelectionNotification, nullptr, [this](const Notification& notification) {
        handleSurroundTypeFXSelectionNotification(notification);
    });
    center.addObserver(this, kUnsupportedFXClickNotification, nullptr,
                       [this](const Notification&) { unsupportedFXClickNotification(); });
    if (completion) {
        completion();
    }
}

void OVEffectsStateMonitorService::didUpdateSurroundTypeFXState() {
    hideNotice();
}

void OVEffectsStateMonitorService::handleSurroundTypeFXSelectionNotification(const Notification& notification) {
    std::vector<std::string> identifiers;
    // A missing list, or one that is not an array, leaves identifiers empty; the support check
    // below still runs with it.
    if (const fnd::Value* list = notification.userInfo.find(kEffectIdentifiersKey)) {
        if (const fnd::Array* array = list->asArray()) {
            for (const fnd::Value& identifier : *array) {
                if (const std::string* name = identifier.asString()) {
                    identifiers.push_back(*name);
                }
            }
        }
    }
    // A later selection overrules a notice still waiting for its delay.
    const uint64_t selection = ++selectionGeneration_;
    if (!OVEffectsEnvironment::surroundTypeFXSupported(identifiers)) {
        // Closes the notice on screen at once. One still waiting is already overruled by the
        // raised counter.
        hideNotice();
        return;
    }
    // Read without storing the absent default: the first close of a notice without the check box must still find
    // the flag unwritten to turn it on.
    if (!fnd::UserDefaults::standardUserDefaults()->boolForKey(kShouldShowSurroundTypeFXNotificationKey)) {
        return;
    }
    fnd::DispatchQueue::main()->after(kNoticeDelay, [this, selection, alive = std::weak_ptr<bool>(alive_)] {
        // The alive check has to come first, as the counter is read through this. With two
        // selections inside 0.3 seconds, the first step holds 1, finds 2 and stops; only the
        // second shows a notice.
        if (const auto living = alive.lock(); !living || !*living || selection != selectionGeneration_) {
            return;
        }
        hideNotice();
        showNotice(kSurroundTypeSelectedMessage, true);
        hideNoticeLater();
    });
}

void OVEffectsStateMonitorService::unsupportedFXClickNotification() {
    // Further clicks neither replace the notice nor extend its time.
    if (disableAlert_) {
        return;
    }
    showNotice(kUnsupportedEffectsMessage, false);
    hideNoticeLater();
}

void OVEffectsStateMonitorService::showNotice(const char* infoMessage, bool showSuppressionButton) {
    // Raised before the notice is created, so a late closing callback of an earlier one no longer
    // matches and cannot drop the new reference.
    const uint64_t generation = ++noticeGeneration_;
    auto notice = OVEffectsEnvironment::newUnsupportedFXNotice(
        infoMessage, showSuppressionButton, [this, generation, alive = std::weak_ptr<bool>(alive_)] {
            const auto living = alive.lock();
            if (living && *living && generation == noticeGeneration_) {
                disableAlert_.reset();
            }
        });
    if (!notice) {
        return;
    }
    // Stored before it is shown, so that a close during showNotice() finds the reference to drop.
    disableAlert_ = notice;
    notice->showNotice();
}

void OVEffectsStateMonitorService::hideNotice() {
    // Held here while it closes: its closing step drops the service's reference.
    if (const std::shared_ptr<OVEffectsNotice> notice = std::exchange(disableAlert_, nullptr)) {
        notice->hideNotice();
    }
}

void OVEffectsStateMonitorService::hideNoticeLater() {
    // Only the notice just shown: once it closed, a later notice keeps its own full time on screen.
    const uint64_t generation = noticeGeneration_;
    // If notice 1 closes early and notice 2 appears 8 seconds after it, the first timer fires at
    // 15 seconds, finds 2 instead of 1 and does nothing; notice 2 stays until 23.
    fnd::DispatchQueue::main()->after(kNoticeLifetime, [this, generation, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto living = alive.lock(); living && *living && generation == noticeGeneration_) {
            hideNotice();
        }
    });
}
