#pragma once

#include <functional>

// What the status menu's surround rows ask of the director and the alerts. An entry left empty answers as its
// comment says, so the program needs to fill in nothing; tests put fakes here. Main thread only.
struct OVStatusSurroundServices {
    // Whether the director holds the effects interrupted. Empty: the director's answer.
    std::function<bool()> isEffectsInterrupted;
    // Shows the effect-interrupt notice. Empty: the alerts' shared notice handler.
    std::function<void()> showInterruptNotice;

    // The installed entries, or their fallbacks.
    bool effectsInterrupted() const;
    void showEffectInterruptNotice() const;

    // The services the status menus made from now on use.
    static const OVStatusSurroundServices& shared();
    static void setShared(OVStatusSurroundServices services);
};
