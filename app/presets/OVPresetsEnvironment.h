#pragma once

#include "app/settings/OVEnvironmentTable.h"

#include <functional>
#include <optional>

// What the profile and preset stores need from code above them (the director) or from the window system, installed
// once at start-up. A source left empty answers as its comment says, so the stores also work on their own (tests,
// tools).
struct OVPresetsEnvironment {
    // The director's step after another profile became active: every effect takes its setting from it and the
    // change is announced. Empty: nothing is told.
    std::function<void()> applyProfileChange;
    // The main screen's backing scale factor, none without a screen. Empty: the window system's main screen.
    std::function<std::optional<double>()> mainScreenBackingScaleFactor;

    // A copy of the installed sources.
    static OVPresetsEnvironment current();
    // Every entry with whether it is installed (the program's start-up check).
    static std::vector<OVEnvironmentEntry> entries();
    // One setter per source; an empty function clears it.
    static void setApplyProfileChange(decltype(applyProfileChange) entry);
    static void setMainScreenBackingScaleFactor(decltype(mainScreenBackingScaleFactor) entry);
    // Clears every source, as in a fresh process (tests).
    static void reset();
};
