// The notifications the status view follows and what each one changes.

#include "app/director/OrvoDirector.h"
#include "app/statusmenu/OVStatusAutoEQSection.h"
#include "app/statusmenu/OVStatusBoostSection.h"
#include "app/statusmenu/OVStatusMenuServices.h"
#include "app/statusmenu/OVStatusPlayerSection.h"
#include "app/statusmenu/OVStatusViewController.h"

#include <utility>

namespace {

// A list made only of strings that holds `identifier`; anything else (missing, another type, a mixed list) is no.
bool isStringListHolding(const fnd::Value& value, std::string_view identifier) {
    const fnd::Array* list = value.asArray();
    if (!list) {
        return false;
    }
    // The loop does not stop at a match, because a later entry that is not a string must still
    // turn the answer into no: a list of the identifier followed by a number gives false. An empty
    // list gives false as well.
    bool holds = false;
    for (const fnd::Value& entry : *list) {
        const std::string* text = entry.asString();
        if (!text) {
            return false;
        }
        holds = holds || *text == identifier;
    }
    return holds;
}

} // namespace

// The closure keeps a bare pointer to the controller, so the observation must be removed before
// the controller is destroyed. Each one is stored in observations_ for removeObservers() to find.
void OVStatusViewController::observe(const std::string& name, Handler handler) {
    observations_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, nullptr,
        [this, handler = std::move(handler)](const fnd::NotificationCenter::Notification& notification) {
            handler(*this, notification);
        }));
}

void OVStatusViewController::registerObservers() {
    // Registering twice would run every handler twice.
    removeObservers();
    using Self = OVStatusViewController;
    using Note = fnd::NotificationCenter::Notification;
    // A pointer to a member function taking the notification fits Handler directly, as
    // std::function passes the controller as its object. Handlers that take no argument, or belong
    // to a section, need the small lambdas used further down.
    for (const char* name : {kMediaPlayerPlayStartNotification, kPlaythroughIOPlaybackNotification,
                             kPlaythroughSilenceNotification, kPlaythroughAudioSourceChangeNotification}) {
        observe(name, &Self::updateAudioContentSourceForSystemAudio);
    }
    observe(kMusicQueuePlaybackCompletedNotification, &Self::refreshTableView);
    observe(kShouldUpdatePlayerUINotification, &Self::refreshTableView);
    observe(kReloadPlayerQueueListNotification, [](Self& self, const Note&) { self.playerSection().refreshPrevNext(); });
    observe(kPlayerPlaybackStateChangeNotification,
            [](Self& self, const Note& note) { self.playerSection().playbackStateChange(note); });
    observe(kPlaybackDidCompletedNotification,
            [](Self& self, const Note&) { self.playerSection().playbackDidCompleted(); });
    observe(kAudioClientListUpdateNotification, [](Self& self, const Note&) { self.didUpdateAppList(); });
    // Where the view is shown is checked once, at registration. A controller that changed place
    // afterwards would keep the old set of observers until registerObservers() ran again.
    if (isStatusMenu()) {
        observe(kSliderMouseUpNotification, [](Self& self, const Note&) { self.ov_sliderValueChangeCompleted(); });
        for (const char* name : {kOutputDeviceSwitchNotification, kFaceTimeIsStartedNotification,
                                 kFaceTimeEndedNotification, OrvoDirector::kAudioEngineEffectInterruptedNotification,
                                 OrvoDirector::kAudioEngineEffectInterruptionClearedNotification}) {
            observe(name, &Self::externalAppLaunchNotificationRecievedWithNotification);
        }
        observe(kMediaPlayerBufferingStateNotification,
                [](Self& self, const Note& note) { self.playerSection().updateProgressUI(note); });
    }
    observe(kSurroundTypeFXSupportStateChangedNotification, &Self::didUpdateSurroundTypeFXState);
    observe(kActionExecutedNotification, &Self::actionEventWithNotification);
    observe(kDeviceProfileUpdatedNotification, &Self::deviceProfileChangedWithNotification);
}

// Emptying the list makes a second call harmless, which registerObservers() relies on when it
// calls this before anything has been registered.
void OVStatusViewController::removeObservers() {
    for (const auto& observation : observations_) {
        observation->remove();
    }
    observations_.clear();
}

void OVStatusViewController::updateAudioContentSourceForSystemAudio(const fnd::NotificationCenter::Notification&) {
    shouldShowPlaybackState_ = isContentSourceShown();
    // In the per-application mode only the flag is updated; the layout is left for a later
    // refresh.
    if (statusMenuMode() != OVStatusMenuMode::eStatusMenuModeAppVolume) {
        refreshLayout();
    }
}

void OVStatusViewController::refreshTableView(const fnd::NotificationCenter::Notification&) {
    shouldShowPlaybackState_ = isContentSourceShown();
    // This reload still runs under the mode the view was in, and it is the only one the pop-over's
    // per-application list gets.
    reloadTable();
    // The volume column's pop-over shows only the per-application list and has no view models for the menu's
    // rows: it stays as it is.
    if (!isStatusMenu() && statusMenuMode() == OVStatusMenuMode::eStatusMenuModeAppVolume) {
        return;
    }
    // This sets the mode to Normal, and the mode decides which rows exist, so the table has to be
    // reloaded again after it. A status menu showing its per-application list is thereby sent back
    // to the normal rows.
    resizeToNormalMode();
    reloadTable();
}

void OVStatusViewController::didUpdateAppList() {
    // Client list changes can arrive before the nib has set the table; there is nothing to lay out
    // then.
    if (mTableView) {
        refreshLayout();
    }
}

void OVStatusViewController::ov_sliderValueChangeCompleted() {
    OVStatusMenuServices::shared().volumeChangeSound();
}

void OVStatusViewController::externalAppLaunchNotificationRecievedWithNotification(
    const fnd::NotificationCenter::Notification&) {
    // Device switches, calls and effect interruptions all end here: the boost row alone is
    // refreshed, with no new layout.
    boostSection().refreshBoostRow();
}

void OVStatusViewController::didUpdateSurroundTypeFXState(const fnd::NotificationCenter::Notification& notification) {
    if (!isStringListHolding(notification.userInfo[kEffectIdentifiersKey], kSurroundSoundIdentifier)) {
        return;
    }
    shouldShowPlaybackState_ = isContentSourceShown();
    // The rows are reloaded before the layout is refreshed, so the table already reflects the new
    // effect support when heights are worked out.
    reloadTable();
    refreshLayout();
}

void OVStatusViewController::actionEventWithNotification(const fnd::NotificationCenter::Notification& notification) {
    const fnd::Value& event = notification.userInfo[kActionEventTypeKey];
    // Only a whole number names an event; a missing or ill-typed one is ignored.
    if (!event.isInteger() || event.intValue() != kEffectStateActionEvent) {
        return;
    }
    // Under this key the event must carry a list of strings.
    // deviceProfileChangedWithNotification() reads the same key as a single string, so the two
    // payloads are not interchangeable.
    if (isStringListHolding(notification.userInfo[kEffectIdentifierKey], kSurroundSoundIdentifier)) {
        refreshLayout();
    }
}

void OVStatusViewController::deviceProfileChangedWithNotification(
    const fnd::NotificationCenter::Notification& notification) {
    // A missing identifier or one that is not a string gives null and is ignored, like a profile
    // update for another effect.
    const std::string* identifier = notification.userInfo[kEffectIdentifierKey].asString();
    if (!identifier || *identifier != kAutoEQEffectIdentifier) {
        return;
    }
    // The row takes on the new profile first, and the layout then follows.
    autoEQSection().reloadAutoEQRow();
    refreshLayout();
}
