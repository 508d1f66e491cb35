#pragma once

#include "app/effectspanels/OVEffectsPanelsServices.h"

#include <functional>
#include <memory>
#include <string>

class OVAudioClientList;
class OVPlayerControl;

// What the status view asks of the director, the player, the router and the application. An entry left empty
// answers as its comment says, so the program fills in nothing; tests put fakes here. Main thread only.
struct OVStatusMenuServices {
    // Whether system-wide processing can run now (the active output is usable and access is granted). Empty: the
    // director's answer.
    std::function<bool()> isSystemwideProcessingPossible;
    // The headphone model the Auto-EQ setting names; empty for none. Empty: the director's audio system's setting.
    std::function<std::string()> autoEQHeadphoneModel;
    // Whether the content-source row belongs in the menu. Empty: the content-source section's rule.
    std::function<bool()> isContentSourceShown;
    // The per-application list's clients the heights count. Empty: the status view's applistVM's list.
    std::function<std::shared_ptr<OVAudioClientList>()> appClientList;
    // The player the mini player drives. Empty: the router's player ("OVPlayerVM").
    std::function<OVPlayerControl&()> playerControl;
    // Whether the player has an active media item, and the refresh of that item from the queues. Empty: the
    // player's own.
    std::function<bool()> hasActiveMediaItem;
    std::function<void()> refreshActiveMediaItem;
    // The confirmation click after a slider was released. Empty: a new OVNotificationSoundPlayer.
    std::function<void()> playVolumeChangeSound;
    // Opens the main window. Empty: the router's showMainWindow.
    std::function<void()> showMainWindow;
    // Ends the program. Empty: the application's terminate.
    std::function<void()> terminate;
    // What the view models are made with. Empty entries: theirs.
    OVEffectsPanelsServices viewModels;

    // The installed entries, or their fallbacks.
    bool systemwideProcessingPossible() const;
    std::string autoEQModel() const;
    OVPlayerControl& player() const;
    bool mediaItem() const;
    void refreshMediaItem() const;
    void volumeChangeSound() const;
    void openMainWindow() const;
    void terminateApplication() const;

    // The services the status views use from now on.
    static const OVStatusMenuServices& shared();
    static void setShared(OVStatusMenuServices services);
};
