// The router's analytics reports: the session state and the player sessions it counts.
#include "app/mainwindow/OVRouter.h"

#include "app/core/OVAppTranslocator.h"
#include "app/mainwindow/OVRouterSupport.h"

#include "platform/foundation/FileSystem.h"

using ovrouter::trackEvent;

// ---- Reports.

OVSessionReport OVRouter::sessionState() const {
    // A copy, so the fallbacks below fill gaps for this one report only and the installed sources
    // stay as they were.
    OVSessionStateReport::Sources sources = sessionSources_;
    if (!sources.systemWideEnabled) {
        sources.systemWideEnabled = [side = audioSideOrDefaults()] {
            return side.accessState() == OVDeviceAccessState::enabled;
        };
    }
    if (!sources.eqSliderValue) {
        // The lambda shares ownership of the panel. Without a panel it gives no value, and the
        // slider's key is left out of the report.
        sources.eqSliderValue = [equalizer = equalizerViewController_]() -> std::optional<float> {
            if (!equalizer) {
                return std::nullopt;
            }
            return equalizer->presetValueIncrementerValue();
        };
    }
    return OVSessionStateReport::sessionState(sources);
}

void OVRouter::reportWindowSessionState() {
    const std::optional<std::string> installed = OVAppTranslocator::appOriginalURL();
    // Nothing is sent unless the application's original location is known and still exists on
    // disk.
    if (!installed || !fnd::FileSystem::exists(*installed)) {
        return;
    }
    trackEvent(kMainWindowClosedEvent, OVSessionStateReport::dictionary(sessionState()));
}

void OVRouter::beginSession(const std::string& playerName) {
    // An existing session is kept and started again, so it can resume; a new one is created only
    // for an unknown name.
    playbackSessions_.try_emplace(playerName, playerName).first->second.start();
}

void OVRouter::endSession(const std::string& playerName) {
    // Looked up with find, because indexing would create a session for a name that never began.
    if (auto entry = playbackSessions_.find(playerName); entry != playbackSessions_.end()) {
        entry->second.endSession();
    }
}

void OVRouter::concludeEndSessions() {
    for (auto& [name, session] : playbackSessions_) {
        session.endSession();
    }
}
