#pragma once

#include "app/effectspanels/OVEffectsPanelsServices.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>

// What the effects panel asks of the director, the alerts and the hotkey defaults. An entry left empty answers as
// its comment says, so the program needs to fill in nothing; tests put fakes here. Main thread only.
struct OVEffectsUIServices {
    // Whether the director holds the effects interrupted (a mono output). Empty: the director's answer.
    std::function<bool()> isEffectsInterrupted;
    // Shows the effect-interrupt notice. Empty: the alerts' shared notice handler.
    std::function<void()> showInterruptNotice;
    // The director's shouldEnableSystemwidePlayback. Empty: the director's answer.
    std::function<bool()> shouldEnableSystemwidePlayback;
    // Switches the system-wide player to stereo (mode 0) or multi-channel (mode 1) surround and, once the player
    // applied it, reloads the audio system's automatic equalizer; false, with nothing done, when the director has
    // no system-wide player. Empty: the director's player and audio system.
    std::function<bool(int64_t mode)> switchSystemPlayerSurroundMode;
    // The hotkey defaults' "HotKeyList" entries. Empty: the bundle's defaults when the hotkey folder is built, else
    // none.
    std::function<fnd::Array()> defaultHotKeysList;
    // What the panel's view models are made with. Empty entries: theirs.
    OVEffectsPanelsServices viewModels;

    // The installed entries, or their fallbacks.
    bool effectsInterrupted() const;
    void showEffectInterruptNotice() const;
    bool systemwidePlaybackPossible() const;
    bool switchSurroundMode(int64_t mode) const;
    fnd::Array hotKeysList() const;

    // The services the panels made from now on use.
    static const OVEffectsUIServices& shared();
    static void setShared(OVEffectsUIServices services);
};
