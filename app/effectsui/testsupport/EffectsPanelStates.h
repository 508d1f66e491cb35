/*
 * Builds a table of named states, each made of a step to run before the panel is shown and an
 * optional one for afterwards. Every entry starts from allEffectsOff and then changes only what
 * its picture is about, through EffectsPanelWorld's setters, its public fields or the shared
 * defaults. The table is built anew on each call and holds no world; the caller passes one in.
 */
#pragma once

// The effects panel's looks that the gallery writes and the snapshot tests compare: each prepares a fresh world
// before the panel is shown. Header only.

#include "app/effectsui/testsupport/EffectsPanelWorld.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/UserDefaults.h"

#include <functional>
#include <string>
#include <vector>

namespace effectsuitest {

// `shown` defaults to a function that does nothing, so an entry may give two initialisers and the
// caller can still invoke both steps without a check.
struct PanelState {
    // The PNG's name without extension.
    std::string name;
    std::function<void(EffectsPanelWorld&)> prepare;
    // After the panel is shown, before the clock moves on (the meters' levels).
    std::function<void(EffectsPanelWorld&)> shown = [](EffectsPanelWorld&) {};
};

// A new world has pitch and surround switched on, so these two are what must be turned off to
// reach a neutral start.
inline void allEffectsOff(EffectsPanelWorld& world) {
    for (const char* identifier : {"com.lumentide.orvo3d.pitch", "com.lumentide.orvo3d.surroundSound"}) {
        world.setEffect(identifier, false);
    }
}

inline std::vector<PanelState> panelStates() {
    return {
        {"panel-all-off", allEffectsOff},
        {"panel-3d-some-speakers-off",
         [](EffectsPanelWorld& world) {
             allEffectsOff(world);
             world.setSurround(true, 0);
             // The world's constructor leaves the speakers on, so turning off channel 1 alone
             // gives the mixed state.
             world.setSpeaker(1, false);
         }},
        {"panel-spatial-available",
         [](EffectsPanelWorld& world) {
             allEffectsOff(world);
             world.setSurround(true, 1);
         }},
        {"panel-spatial-unavailable",
         [](EffectsPanelWorld& world) {
             allEffectsOff(world);
             // The panel's service reads this field when asked, so it has to be set before the
             // panel is shown. setSurround still enables spatial surround on the effect itself;
             // the refusal comes from the service alone.
             world.systemwidePossible = false;
             world.setSurround(true, 0);
         }},
        {"panel-unsupported-tile",
         [](EffectsPanelWorld& world) {
             allEffectsOff(world);
             world.setSupported("com.lumentide.orvo3d.ambience", false);
         }},
        {"panel-pitch-3.50",
         [](EffectsPanelWorld& world) {
             allEffectsOff(world);
             world.setEffect("com.lumentide.orvo3d.pitch", true);
             world.setValue("com.lumentide.orvo3d.pitch", 3.5f);
         }},
        {"panel-pitch-12.00",
         [](EffectsPanelWorld& world) {
             allEffectsOff(world);
             world.setEffect("com.lumentide.orvo3d.pitch", true);
             world.setValue("com.lumentide.orvo3d.pitch", 12.0f);
         }},
        {"panel-meters",
         [](EffectsPanelWorld& world) {
             allEffectsOff(world);
             // The next entry differs in this flag only: both feed peaks of 0.4 and 0.2, so a
             // difference between the two pictures comes from the mode.
             OVDefaults::sharedDefaults()->setHasDistortionModeWithState(false);
         },
         [](EffectsPanelWorld& world) { world.setLevels(0.4f, 0.2f); }},
        {"panel-meters-alternate",
         [](EffectsPanelWorld& world) {
             allEffectsOff(world);
             OVDefaults::sharedDefaults()->setHasDistortionModeWithState(true);
         },
         [](EffectsPanelWorld& world) { world.setLevels(0.4f, 0.2f); }},
    };
}

} // namespace effectsuitest
