#pragma once

#include "app/effects/OVAction.h"

// The product's power switch: mutes or un-mutes the whole effect chain at once and remembers the state across
// launches under "kOrvoState". The effects keep their own on/off settings, so switching on brings back what played
// before. Announces event 14 and tells a connected phone the new power state.
class OVOrvoStateChangeAction : public OVAction {
public:
    static constexpr const char* kOrvoStateKey = "kOrvoState";
    static constexpr const char* kOnboardingOrvoOffTutorialShownKey = "OnboardingOrvoOffTutorialShown";

    explicit OVOrvoStateChangeAction(bool state) : inState_(state) {}

    bool inState() const { return inState_; }

    void execute() override { (void)executeAction(); }
    // False, with nothing changed or announced, when switching on while a radio station plays but system-wide
    // capture is not granted: the station plays through the music player, which then could not be heard.
    bool executeAction();

private:
    bool inState_;
};
