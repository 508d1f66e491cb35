#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVPlayerVM;

namespace ui {
class Image;
class ViewController;
class Window;
} // namespace ui

// What the player bar and its mini player ask of the music player, its view model, the play queue and the router.
// An entry left empty answers as its comment says; the program leaves them empty and gets the shared objects, tests
// put fakes here. Main thread only.
struct OVPlayerViewControllerServices {
    using Status = OVPlayerControl::Status;
    using ImageCompletion = std::function<void(std::shared_ptr<ui::Image>)>;
    // The engine player's position and length in seconds.
    struct PlaybackClock {
        double currentTime = 0;
        double duration = 0;
    };

    // The view model the empty entries below read, with its media player and queue. Empty: `OVPlayerVM::shared()`.
    std::function<std::shared_ptr<OVPlayerVM>()> viewModel;

    // ---- The music player.
    // Empty: the view model's player status.
    std::function<Status()> playerStatus;
    // Whether the music player has an item loaded. Empty: the view model's active item.
    std::function<bool()> playerHasActiveItem;
    // Whether the music player's item is a radio station. Empty: no.
    std::function<bool()> playerPlaysRadio;
    // Position and length; none without an engine player that can tell them. Empty: none.
    std::function<std::optional<PlaybackClock>()> playbackClock;
    // Moves the engine player; nothing without one. Empty: nothing.
    std::function<void(double seconds)> seekToTime;
    // Empty: the view model's pausePlayback.
    std::function<void()> pausePlayback;

    // ---- The player view model.
    // Empty entries: the view model's operations of those names.
    std::function<void()> startPlayback;
    std::function<void()> playNext;
    std::function<void()> playPrevious;
    std::function<void()> refreshActiveMediaItem;
    // True (and the pending flag stored) when nothing is current but an active collection would give an item.
    // Empty: no.
    std::function<bool()> markActiveItemPending;
    // An item is loaded but not playing (uninitialized or prepared, with a current item). Empty: no.
    std::function<bool()> canStartActiveQueueItem;
    // Whether the view model has an active item. Empty: the view model's.
    std::function<bool()> viewModelHasActiveItem;
    // The item's identifier, so that late artwork for another item is dropped. Empty: the view model's item's.
    std::function<std::string()> activeItemIdentifier;
    std::function<std::string()> activeItemTitle;
    std::function<std::string()> activeItemSubtitle;
    // A station's description. Empty: "No Description Available".
    std::function<std::string()> activeItemDescription;
    // A station's logo address. Empty: none.
    std::function<std::string()> stationLogoAddress;
    // The item's artwork; the completion may run later. Empty: the view model's request.
    std::function<void(ImageCompletion)> requestActiveItemArtwork;

    // ---- The play queue.
    // Empty: the shared queue's answers.
    std::function<bool()> canPlayNext;
    std::function<bool()> canPlayPrevious;
    // Empty: nothing.
    std::function<void(bool shuffle)> setShuffleMode;
    std::function<void()> applyRepeatMode;
    // Whether the queue has an active collection, and how many items the store holds for it (asked only when it
    // has one; the answer may come later, on the main queue). Empty: none.
    std::function<bool()> hasActiveCollection;
    std::function<void(std::function<void(size_t count)>)> countActiveCollectionItems;
    // Files dropped on the bar, as paths, for the end of the user's up-next list. Empty: nothing.
    std::function<void(const std::vector<std::string>& paths)> appendToUserUpNext;
    // The object "reloadPlayerQueueList" is posted with: the player view model. Empty: none.
    std::function<const void*()> playerViewModelObject;

    // ---- The router and the panels.
    // Empty: the router's.
    std::function<void()> toggleBrowser;
    std::function<bool()> isBrowserVisible;
    // Empty: the router's, when there is one; else no.
    std::function<bool()> isLibraryScreenOpen;
    // Leaves the equalizer's band edit mode when the defaults say it is in it. Empty: the router's.
    std::function<void()> exitEqualizerEditingIfNeeded;
    // The main window, for key status and click positions. Empty: the router's, when it has one.
    std::function<std::shared_ptr<ui::Window>()> mainWindow;
    // Closes the main view's first-run player notice. Empty: the main content's OK button, when there is one.
    std::function<void()> acknowledgePlayerOnboarding;
    // The up-next panel for the pop-over. Empty: the class "OVMusicPlayerController" when registered, else a new
    // `OVMusicPlayerController` over the shared queue.
    std::function<std::shared_ptr<ui::ViewController>()> makeUpNextPanel;

    // The installed entries, or their fallbacks.
    Status status() const;
    bool hasPlayerItem() const;
    bool playsRadio() const;
    PlaybackClock clock() const;
    void seek(double seconds) const;
    void pause() const;
    void start() const;
    void next() const;
    void previous() const;
    void refreshItem() const;
    bool markPending() const;
    bool canStartQueueItem() const;
    bool viewModelItem() const;
    std::string itemIdentifier() const;
    std::string title() const;
    std::string subtitle() const;
    std::string description() const;
    std::string logoAddress() const;
    void artwork(ImageCompletion completion) const;
    bool queueCanPlayNext() const;
    bool queueCanPlayPrevious() const;
    void shuffle(bool on) const;
    void repeatModeChanged() const;
    bool activeCollection() const;
    void countCollectionItems(std::function<void(size_t count)> completion) const;
    void appendDroppedFiles(const std::vector<std::string>& paths) const;
    const void* viewModelObject() const;
    void browserToggle() const;
    bool browserVisible() const;
    bool libraryScreenOpen() const;
    void leaveEqualizerEditing() const;
    std::shared_ptr<ui::Window> window() const;
    void closePlayerOnboarding() const;
    std::shared_ptr<ui::ViewController> upNextPanel() const;

    static const OVPlayerViewControllerServices& shared();
    static void setShared(OVPlayerViewControllerServices services);
};
