#pragma once

#include "app/media/OVMediaItem.h"
#include "app/music/OVMusicPlayerQueue.h"

#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ActionTarget.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What the router and the main window reach of the panels laid into the main window. Each panel's own folder
// derives its controller from the contract here and re-registers its storyboard (or class) under the same name; until
// then a named stand-in fills the place. Every member has a harmless default so a stand-in needs to override
// nothing. Main thread only.

class OVPreampGainVM;
class OrvoMediaPlayer;

namespace ui {
class Button;
class Image;
class LayoutConstraint;
class View;
class Window;
} // namespace ui

// A library item handed between the router, the player and the browser: what the router needs of it.
struct OVMediaItemRef {
    std::string identifier;
    std::string path;

    bool operator==(const OVMediaItemRef&) const = default;
};

// What the music player is on, for whoever shows it outside the window (the desktop's media-player export).
struct OVNowPlaying {
    std::string identifier;
    std::string title;
    std::string artist;
    std::string album;
    // Seconds; 0 while unknown.
    double duration = 0;
    // A picture file of the artwork; empty when there is none on disk.
    std::string artworkFile;

    bool operator==(const OVNowPlaying&) const = default;
};

// The volume-boost panel (storyboard "OVGainLift").
class OVVolumeBoostPanel : public ui::ViewController {
public:
    using ui::ViewController::ViewController;

    // The power button and its "on" label; nullptr while the panel has none.
    virtual ui::View* orvoButton() { return nullptr; }
    virtual ui::View* orvoOnLabel() { return nullptr; }
    virtual ui::Button* enableSysWideButton() { return nullptr; }
    // The per-application volume pop-over the panel hosts.
    virtual bool hasPopOverWindowController() const { return false; }
    virtual void hidePopover() {}
    // The headphone anchor and the FaceTime button's visibility, for the headphone-profile pop-over.
    virtual ui::View* headphoneProxyButton() { return nullptr; }
    virtual bool isFaceTimeButtonHidden() const { return true; }
    virtual void setShouldDisableHeadphoneAction(bool disable) { shouldDisableHeadphoneAction_ = disable; }
    bool shouldDisableHeadphoneAction() const { return shouldDisableHeadphoneAction_; }
    virtual void enableSystemwidePlayback() {}
    // Offers the virtual driver's installation (or the access it needs first) and reports whether the user accepted
    // the installation; a panel may never report, for instance when it had to ask for access instead.
    virtual void enableSystemwidePlaybackWithCompletion(std::function<void(bool accepted)> completion) {
        if (completion) {
            completion(false);
        }
    }
    virtual void endSystemwideTutorial() {}

private:
    bool shouldDisableHeadphoneAction_ = false;
};

// The effects panel (storyboard "OVEffects").
class OVEffectsPanel : public ui::ViewController {
public:
    using ui::ViewController::ViewController;

    // Drops the tile collection's controller (the close sequence).
    virtual void clearCollection() {}
    // Stops and drops the level meters' repeating timer.
    virtual void stopAudioLevelTimer() {}
    // Scrolls the tiles to the first active effect when some are on (return from a page).
    virtual void scrollToFirstActiveEffect() {}
};

// The equalizer panel (storyboard "OVEqualizer").
class OVEqualizerPanel : public ui::ViewController {
public:
    using ui::ViewController::ViewController;

    virtual void removeObservers() {}
    // The preset-name field's text and the level slider's value (the session report reads it).
    virtual std::string presetText() const { return {}; }
    virtual float presetValueIncrementerValue() const { return 0.0f; }
    // Keeps the preset being edited and the typed name as the temporary edit (the window closes).
    virtual void storeTemporaryEdit(const std::string& /*typedName*/) {}
    // Leaves the band-value edit mode of the wave view.
    virtual void exitEditingMode() {}
    // Drops an unsaved preset edit.
    virtual void handlePresetClose() {}
    virtual void focusPresetNameField() {}
    virtual void refreshAutoEQControls() {}
};

// The player panel (storyboard "OVPlayerStoryboard").
class OVPlayerPanel : public ui::ViewController {
public:
    using ui::ViewController::ViewController;

    virtual void setPlaylistButtonEnabled(bool enabled) { playlistButtonEnabled_ = enabled; }
    bool isPlaylistButtonEnabled() const { return playlistButtonEnabled_; }
    // Sets the library button's image by the router's isBrowserVisible.
    virtual void updateLibraryButtonImage() {}
    // The background's blurred look; redrawn when it changes.
    virtual void setUseBlurredBackground(bool blurred) { useBlurredBackground_ = blurred; }
    bool useBlurredBackground() const { return useBlurredBackground_; }
    // The first-run player notice's OK (the main content acknowledges it).
    virtual void orvoPlayerOkButtonClick() {}
    // The mini player's play and pause toggle.
    virtual void togglePlayPause() {}
    // Shows the player's active item (after a row of the up-next list was played), starting it when asked.
    virtual void showActiveItem(bool /*shouldAutoPlay*/) {}

private:
    bool playlistButtonEnabled_ = true;
    bool useBlurredBackground_ = false;
};

// The 3D surround panel (storyboard "OV3DSurround", scene "OV3DSurround").
class OVThreeDSurroundPanel : public ui::ViewController {
public:
    using ui::ViewController::ViewController;

    // Clears the speaker layout's drawn flag and redraws it.
    virtual void redrawSpeakerLayout() { ++redraws_; }
    int redrawCount() const { return redraws_; }

private:
    int redraws_ = 0;
};

// The title bar (storyboard "OVTitleBar"); the main window's content folder implements it.
class OVTitleBarPanel : public ui::ViewController {
public:
    using ui::ViewController::ViewController;

    // The window the title bar acts on (weak: the main window controller owns it).
    virtual void setCurrentWindow(std::weak_ptr<ui::Window> window) { currentWindow_ = std::move(window); }
    std::shared_ptr<ui::Window> currentWindow() const { return currentWindow_.lock(); }
    // The back button; nullptr while there is none.
    virtual ui::View* backButton() { return nullptr; }
    // Switches to a page's look (page 0 the About page, others the settings page).
    virtual void showPageTitle(int64_t /*page*/, int64_t /*titleBarArgument*/, bool /*flag*/) {}
    // Switches to the full-window tips look.
    virtual void showTipsTitle() {}
    // Back to the main look.
    virtual void showMainTitle() {}

private:
    std::weak_ptr<ui::Window> currentWindow_;
};

// The library browser, laid into the player container while open (class "OVMusicBrowserController").
class OVBrowserPanel : public ui::ActionTarget {
public:
    // The view the router lays into the player container and removes again.
    virtual std::shared_ptr<ui::View> browserContainerView() = 0;
    virtual void loadBrowsers(const std::optional<OVMediaItemRef>& item) = 0;
    virtual void layoutBrowserView(double height) = 0;
    // Selects {"CollectionType", "Identifier"} in the open browser and remembers it.
    virtual void selectSource(const fnd::Dictionary& selection, const std::optional<OVMediaItemRef>& item) = 0;
    // Shows the local library's playlists again in every open browser (the queue changed one).
    virtual void refreshLocalPlaylists() {}
    // The source (media-source raw value) of the root selected in the source column; none when nothing is selected.
    virtual std::optional<int16_t> selectedSourceType() const { return std::nullopt; }
    // The main menu's "New Playlist": a new playlist in the local library, its name open for editing.
    virtual void addNewPlaylist() {}
    // The main menu's "Add Tracks...": the local section takes the focus and offers the file picker.
    virtual void showLocalSection() {}
};

// A page shown inside the main window below the title bar (settings, About, tips, privacy).
class OVPagePanel : public ui::ViewController {
public:
    using ui::ViewController::ViewController;

    // The settings page opens at a named screen.
    virtual void openScreen(const std::string& /*identifier*/) {}
    // The tips page: drops its web view, shows its tips list and reloads it.
    virtual void showTipsList() {}
};

// The title bar's pre-amplifier pop-over content (class "OVPreAmpPopOverView"). The presenter hands over its own
// model, so the bar's value label and the pop-over's slider read and move the same gain, and what runs after each
// slider change; both before the view loads.
class OVPreAmpPopOverPanel : public ui::ViewController {
public:
    using ui::ViewController::ViewController;

    virtual void setPreampGainVM(std::shared_ptr<OVPreampGainVM> model) { preampGainVM_ = std::move(model); }
    const std::shared_ptr<OVPreampGainVM>& preampGainVM() const { return preampGainVM_; }
    virtual void setValueChanged(std::function<void()> valueChanged) { valueChanged_ = std::move(valueChanged); }
    // Tells the presenter the slider moved.
    void preAmpValueDidChange() const {
        if (valueChanged_) {
            valueChanged_();
        }
    }

private:
    std::shared_ptr<OVPreampGainVM> preampGainVM_;
    std::function<void()> valueChanged_;
};

// The headphone-profile pop-over's content (storyboard "OVHeadphoneProfile").
class OVHeadphoneProfilePanel : public ui::ViewController {
public:
    using ui::ViewController::ViewController;
};

// The main window's content controller: the containers the router lays panels into and the looks it switches.
// `OVMainViewController` implements it; the placeholder content stands in until it is registered under that name.
class OVMainContent : public ui::ViewController {
public:
    using ui::ViewController::ViewController;

    virtual ui::View* gainLiftContainerView() = 0;
    virtual ui::View* effectsContainerView() = 0;
    virtual ui::View* equalizerContainerView() = 0;
    virtual ui::View* surroundContainerView() = 0;
    virtual ui::View* playerContainerView() = 0;
    virtual ui::View* titleBarContainerView() = 0;
    virtual ui::LayoutConstraint* playerContainerViewHeight() = 0;
    virtual ui::LayoutConstraint* titlebarContainerHeightConstraint() = 0;

    // The equalizer's full height (387) under the title bar.
    virtual void showTitleBarUI() {}
    // Effects-off look: grey covers over the sections (cover YES) or none, and the effects-off cover.
    virtual void showSectionOverlays(bool /*cover*/) {}
    virtual void showEffectsOffOverlay() {}
    virtual void hideEffectsOffOverlay() {}
    // The soft-rendering introduction (YES: after an update, NO: a new installation).
    virtual void showSoftRenderIntroduction(bool /*withDescription*/) {}
    // Stops timers and monitors and drops what the content holds; the window is closing for good.
    virtual void tearDown() {}
    // Stops the system-wide tutorial's timers: the user has started the flow the tutorial points at.
    virtual void invalidateSystemwideTutorialTimers() {}
};

// The status view's mode: which section is open, or the per-application list in place of the menu.
enum class OVStatusMenuMode : uint8_t {
    eStatusMenuModeNormal = 0,
    eStatusMenuModeAppVolume = 1,
    eStatusMenuModeAutoEQ = 2,
    eStatusMenuModeEQPreset = 3,
    eStatusMenuModeOutputDevices = 4,
};

// What the status view tells whoever hosts it: the status item's menu or the pop-over window. The width is always
// 352.
class OVStatusViewControllerDelegate {
public:
    virtual ~OVStatusViewControllerDelegate() = default;

    virtual void statusViewDidResize(double /*width*/, double /*height*/) {}
    virtual void closeStatusView() {}
    virtual void otherAppsViewDidExpand() {}
    virtual void otherAppsViewDidCollapse() {}
};

// The status view (class "OVStatusViewController"): the status menu's content, and in its per-application mode the
// content of the volume column's pop-over. Each host makes its own instance and tears it down when it closes.
class OVStatusMenuPanel : public ui::ViewController {
public:
    static constexpr double kWidth = 352;

    using ui::ViewController::ViewController;

    std::weak_ptr<OVStatusViewControllerDelegate> delegate() const { return delegate_; }
    virtual void setDelegate(std::weak_ptr<OVStatusViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    bool isStatusMenu() const { return isStatusMenu_; }
    virtual void setIsStatusMenu(bool statusMenu) { isStatusMenu_ = statusMenu; }
    OVStatusMenuMode statusMenuMode() const { return statusMenuMode_; }
    virtual void setStatusMenuMode(OVStatusMenuMode mode) { statusMenuMode_ = mode; }

    // Makes the view models, binds their callbacks and registers the observers (the status item's instance).
    virtual void setUpViewModels() {}
    // The menu's height with every section closed, without the content-source row.
    virtual double baseContentHeight() { return 285; }
    // Whether the content-source row belongs in the menu now.
    virtual bool isContentSourceShown() { return false; }
    // Recomputes the rows, tells the host the height they need and reloads them.
    virtual void refreshLayout() {
        if (auto host = delegate_.lock()) {
            host->statusViewDidResize(kWidth, baseContentHeight());
        }
    }
    // Drops the view models and child controllers and stops observing; the host is closing.
    virtual void tearDown() {}

private:
    std::weak_ptr<OVStatusViewControllerDelegate> delegate_;
    bool isStatusMenu_ = true;
    OVStatusMenuMode statusMenuMode_ = OVStatusMenuMode::eStatusMenuModeNormal;
};

// The music player's view model and queue as the router and the status menu use them (class "OVPlayerVM"). The base
// keeps the active item it is handed and reads the shared music queue; the music player's own view model also
// plays, reads the radio queue and asks items for their artwork. Main thread only.
class OVPlayerControl : public ui::ActionTarget {
public:
    enum class Status { uninitialized = 0, prepared = 1, playing = 2, pause = 3, error = 4, stop = 5, buffering = 6 };
    // Gets the artwork, or nullptr when the item has none; it may be called on any queue.
    using ArtworkCompletion = std::function<void(std::shared_ptr<ui::Image>)>;

    virtual Status playerStatus() const { return Status::uninitialized; }
    // Move the music queue to the next or previous item and make its current item the active item (while a station
    // plays, the radio queue's active item is taken and nothing moves).
    virtual void playNext() {}
    virtual void playPrevious() {}
    virtual void pausePlayback() {}
    virtual void startPlayback() {}
    // Opened files: the items after the first go to the up-next list; the first is imported through the local
    // store and the queue reports whether that worked.
    virtual void addToUpNext(const std::vector<OVMediaItemRef>& /*items*/) {}
    // Files dropped on a panel: the music player puts them on the up-next list; a plain control treats them as
    // opened files.
    virtual void addDroppedItemsToQueue(const std::vector<OVMediaItemRef>& items) { addToUpNext(items); }
    virtual void importOpenedItem(const OVMediaItemRef& /*item*/, std::function<void(bool success)> completion) {
        completion(false);
    }
    virtual void setShouldAutoPlay(bool /*autoPlay*/) {}
    virtual void clearCurrentItem() {}
    virtual void playOpenedItem(const OVMediaItemRef& /*item*/) {}
    // The file picker's model: keeps existing files of supported extensions (directories walked) as items.
    virtual void collectMediaItems(const std::vector<std::string>& /*fileURLs*/,
                                   std::function<void(std::optional<std::vector<OVMediaItemRef>>)> completion) {
        completion(std::nullopt);
    }

    // ---- The active item: what the music player has loaded, as the menus show it.
    const std::optional<OVMediaItemRef>& activeMediaItem() const { return activeMediaItem_; }
    bool hasActiveMediaItem() const { return activeMediaItem_.has_value(); }
    // Stores the item as the active one (none clears it); the music player's view model also asks a song (not a
    // station) for its artwork here.
    virtual void setActiveMediaItem(std::optional<OVMediaItemRef> item) { activeMediaItem_ = std::move(item); }
    // Takes the active item from the queues: the music queue's current item, or none.
    virtual void refreshActiveMediaItem() { setActiveMediaItem(queueCurrentItem()); }
    // The status item's set-up: the music queue's current item, when it has one, becomes the active item.
    virtual void adoptQueueCurrentItem() {
        if (std::optional<OVMediaItemRef> current = queueCurrentItem()) {
            setActiveMediaItem(std::move(current));
        }
    }
    // The item's title, and its artist and album in one line; a bare file shows its name.
    virtual std::string activeItemTitle() const {
        if (!activeMediaItem_) {
            return {};
        }
        const std::string& whole =
            activeMediaItem_->path.empty() ? activeMediaItem_->identifier : activeMediaItem_->path;
        return whole.substr(whole.find_last_of('/') == std::string::npos ? 0 : whole.find_last_of('/') + 1);
    }
    virtual std::string activeItemSubtitle() const { return {}; }
    // Asks the active item for its artwork.
    virtual void requestActiveItemArtwork(ArtworkCompletion completion) { completion(nullptr); }
    // The music player; nullptr while the program has none.
    virtual std::shared_ptr<OrvoMediaPlayer> mediaPlayer() const { return nullptr; }
    virtual std::shared_ptr<OVMusicPlayerQueue> musicPlayQueue() const { return OVMusicPlayerQueue::sharedQueue(); }
    // What plays now, for the desktop's media-player export; none while nothing is active.
    virtual std::optional<OVNowPlaying> nowPlaying() const { return std::nullopt; }

    // A queue entry as an item: its address and, for a file, its path.
    static OVMediaItemRef mediaItemForURL(const fnd::Url& url) {
        return OVMediaItemRef{url.absoluteString(), url.isFileURL() ? url.path() : std::string()};
    }
    // An item as the router keeps it: its identifier and, when it answers its address at once, its file's path.
    static std::optional<OVMediaItemRef> mediaItemRef(const std::shared_ptr<OVMediaItem>& item) {
        if (!item) {
            return std::nullopt;
        }
        // An item that answers later, maybe on another queue, writes into a holder nobody reads any more.
        struct Answer {
            std::mutex mutex;
            std::string path;
        };
        auto answer = std::make_shared<Answer>();
        item->requestPlayURL([answer](std::optional<fnd::Url> url) {
            if (url && url->isFileURL()) {
                std::lock_guard lock(answer->mutex);
                answer->path = url->path();
            }
        });
        std::lock_guard lock(answer->mutex);
        return OVMediaItemRef{item->identifier(), answer->path};
    }

private:
    std::optional<OVMediaItemRef> queueCurrentItem() const {
        const std::shared_ptr<OVMusicPlayerQueue> queue = musicPlayQueue();
        return queue ? mediaItemRef(queue->currentPlayingItem()) : std::nullopt;
    }

    std::optional<OVMediaItemRef> activeMediaItem_;
};

// The surround browser-extension window (class "OVSurroundExtensionUIController").
class OVSurroundExtensionPanel : public ui::WindowController {
public:
    using ui::WindowController::WindowController;

    int64_t appearanceMode() const { return appearanceMode_; }
    virtual void setAppearanceMode(int64_t mode) { appearanceMode_ = mode; }
    // Shows the window at a point of the screen.
    virtual void showAtPoint(ui::Point point) {
        showWindow(nullptr);
        if (const auto& shown = window()) {
            shown->setFrameOrigin(point);
        }
    }
    virtual void closePopover() {
        if (isWindowLoaded()) {
            close();
        }
        if (didClose) {
            didClose();
        }
    }
    // Run once the window has closed (the router releases it).
    std::function<void()> didClose;

private:
    int64_t appearanceMode_ = 0;
};

// The one-second feedback window of a hotkey or phone action (class "OVHotKeyFeedback", which loads the nib of that
// name); the remote folder implements it. The router makes one on the first show, reconfigures it on later shows
// and drops it when the feedback is removed.
class OVHotKeyFeedbackPanel : public ui::ActionTarget {
public:
    // No action yet.
    static constexpr int64_t kNoAction = -1;

    int64_t actionType() const { return actionType_; }
    virtual void setActionType(int64_t type) { actionType_ = type; }
    // Once per new controller: the boost slider's range, look and value.
    virtual void prepareVolumeSlider() {}
    // Configures the views for the current action type; a type without a look changes nothing.
    virtual void updateForActionType() {}
    // The window the router orders in and out; nullptr when the nib did not load.
    virtual std::shared_ptr<ui::Window> feedbackWindow() const { return nullptr; }

private:
    int64_t actionType_ = kNoAction;
};

// The update check (class "OVUpdateController").
class OVUpdateChecking : public ui::ActionTarget {
public:
    // Checks for updates when the Internet is reachable, else tells the user.
    virtual void checkForUpdates() = 0;
};

// Told by the login window once the user has signed in (once per showing).
class OVLoginUIViewControllerDelegate {
public:
    virtual ~OVLoginUIViewControllerDelegate() = default;
    virtual void didCompleteLogin() = 0;
};

// The login window (class "OVLoginUIViewController"), which the login folder registers. Folders below it make the
// window by that name and reach it only through this; with nothing registered there is no window to show.
class OVLoginWindow : public ui::ActionTarget {
public:
    // Held weakly: the window never keeps its opener alive.
    virtual void setDelegate(std::weak_ptr<OVLoginUIViewControllerDelegate> delegate) = 0;
    virtual void setScreenTitle(const std::string& title) = 0;
    virtual void setScreenDescription(const std::string& description) = 0;
    // Shows the window at a rectangle of the screen, as a child of the main window; a second show is ignored.
    virtual void showLoginWindowWithFrame(const ui::Rect& frame) = 0;
    // Orders the window out, detaches it from the main window and lets it go.
    virtual void closeLoginWindow() = 0;
};
