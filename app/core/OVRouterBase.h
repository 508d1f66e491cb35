#pragma once

#include "app/core/OVMediaKey.h"

#include "platform/ui/Point.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Event;
}

// The part of the window router that the application core drives: the launch step (`launchApp`), the main window,
// media files, the menu commands and the states the menus are validated against. The main-window subsystem derives
// its router from this class and installs it with setShared; until then this base stands in: it runs the launch
// preparation's director step and otherwise does nothing, logging the window requests. Main thread only.
class OVRouterBase {
public:
    OVRouterBase() = default;
    virtual ~OVRouterBase() = default;
    OVRouterBase(const OVRouterBase&) = delete;
    OVRouterBase& operator=(const OVRouterBase&) = delete;

    // The installed router, or the stand-in.
    static OVRouterBase& shared();
    // nullptr goes back to the stand-in.
    static void setShared(std::shared_ptr<OVRouterBase> router);

    // Turns the started program into a running application: launch preparation, the main window unless the
    // application starts in the status bar, first-run bookkeeping, files opened before the launch, and the
    // device-update notice. Run once, by the application-launch service.
    void launchApp();

    // Launch preparation (launchApp has shown the post-launch menu just before): microphone access where needed, the
    // director's begin step, the status item and the hotkey handling. The stand-in runs the director's begin step
    // (the core environment's directorBegin entry).
    virtual void prepareLaunch();
    virtual void showMainWindow();
    virtual bool isMainWindowVisible() const { return false; }
    // The settings page at a tab and section (1, 2: the remote tutorial).
    virtual void showSetting(int tab, int section);
    // Whether the status item exists (it is created by the launch preparation).
    virtual bool hasStatusItemController() const { return statusItemReady_; }
    virtual void openMediaFiles(const std::vector<std::string>& paths);
    virtual void showDeviceUpdateNotice() {}
    // A media-key event from the application object: key-down states (auto-repeats included) go to mediaKeyPressed;
    // key-ups are ignored. Returns the key passed on, if any.
    std::optional<OVMediaKey> handleMediaKeyEvent(const ui::Event& event);
    // The music player acts on its keys: the rewind key plays the previous item, the fast key the next, and the play
    // key pauses while playing; other keys do nothing. The router that owns the player's view model overrides this;
    // the stand-in has no player and only logs the key.
    virtual void mediaKeyPressed(const OVMediaKey& key);
    // The surround browser-extension notice at a point in screen coordinates, in an appearance mode. The notice
    // window arrives with the main-window subsystem; the stand-in logs the request.
    virtual void showSurroundExtensionCommunicationWindowAt(ui::Point point, int64_t appearanceMode);

    // Menu commands.
    virtual void returnToPreviousScreen() {}
    virtual void showPageTitle(const std::string& title);
    virtual void openAboutPage() {}
    virtual void openSettingsPage() {}
    virtual void checkForUpdates() {}
    virtual void toggleBrowser() {}
    virtual void showThreeDSurroundPanel() {}
    virtual void addNewPlaylist() {}
    virtual void showLocalSection() {}
    virtual void closeAuxiliaryWindows() {}
    // Gives the keyboard focus to the equalizer panel's preset-name field.
    virtual void focusPresetNameField() {}
    // A click on a drawn background (or another control that ends editing) takes the equalizer panel out of its
    // band-value edit mode while the defaults say it is in it; otherwise nothing happens.
    void exitEqualizerEditingIfNeeded();
    // The escape step of the equalizer panel: leaves the band-value edit mode while the defaults say it is in it,
    // otherwise lets the panel drop an unsaved preset edit (handlePresetClose).
    void endEqualizerEditMode();
    // Whether the headphone-profile pop-over is on screen; the router that shows it says so.
    virtual bool isHeadphoneUIPresented() const { return false; }

    // States the menus are validated against.
    virtual bool isSettingsShown() const { return false; }
    virtual bool isAboutPageOpen() const { return false; }
    virtual bool hasOverlayWindow() const { return false; }
    virtual bool isBrowserVisible() const { return false; }
    virtual bool isThreeDScreenActive() const { return false; }
    // The local library's selected playlist accepts added tracks (not one of the automatic playlists).
    virtual bool canAddTracksToSelectedPlaylist() const { return false; }

protected:
    // The panel's part of leaving the edit mode: the router that holds the equalizer panel tells its band view to
    // leave it. The stand-in holds no panel.
    virtual void exitEqualizerEditing() {}
    // The panel's preset-close handling; the stand-in holds no panel.
    virtual void handlePresetClose() {}

    bool statusItemReady_ = false;
};
