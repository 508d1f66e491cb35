#pragma once

#include <functional>

// What the effect models need from code above them, installed once at start-up. A source left empty answers as
// its comment says, so the models also work on their own (tests, tools).
struct OVEffectsEnvironment {
    // Writes the settings store's changes after a model changed a stored value. Empty: the shared service
    // locator's settings store saves.
    std::function<void()> saveSettings;

    // A copy of the installed sources.
    static OVEffectsEnvironment current();
    // One setter per source; an empty function clears it.
    static void setSaveSettings(decltype(saveSettings) entry);
    // Clears every source, as in a fresh process (tests).
    static void reset();

    // Runs the installed save, or the fallback.
    static void saveSettingsStore();
};
