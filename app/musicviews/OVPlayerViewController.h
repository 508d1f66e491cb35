#pragma once

#include "app/controls/OVDragAndDropViewDelegate.h"
#include "app/controls/OVPopOverWindowControllerDelegate.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/musicviews/OVPlayerVCDelegate.h"
#include "app/musicviews/OVSearchPanel.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Color.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class OVBlurredBackgroundView;
class OVCustomPopOverWC;
class OVDragAndDropView;
class OVFeedbackView;
class OVHoverButton;
class OVPlayerVC;

namespace ui {
class Button;
class Event;
class TextField;
class View;
} // namespace ui

// The player bar of the main window (storyboard "OVPlayerStoryboard"): the mini player, the library button, the
// up-next button with its pop-over and the search button with its own. It takes songs dropped on the bar into the
// user's up-next list, runs the one-second progress timer while a song plays, and turns the player's, the queue's,
// the session's and the window's notices into calls on the mini player. At most one pop-over exists; the next
// toggle after it closed builds a new one.
//
// Controls state: 0 the player has an item (full controls), 1 nothing to play (the drop hint, the up-next button
// disabled), 2 no item but the active collection holds items (a usable play button). Without an item the state is
// known only after the store counted the collection, so it is applied in that answer.
//
// Definitions: OVPlayerViewController.cpp (life cycle, notices, controls state, timer, drops),
// OVPlayerViewControllerPopovers.cpp (the pop-overs and the click monitor), OVPlayerViewControllerScene.cpp (the
// views). Main thread only; closures that outlive a call hold the controller weakly.
class OVPlayerViewController : public OVPlayerPanel,
                               public OVPopOverWindowControllerDelegate,
                               public OVDragAndDropViewDelegate,
                               public OVPlayerVCDelegate,
                               public OVSearchDelegate {
public:
    static constexpr const char* kStoryboardName = "OVPlayerStoryboard";
    static constexpr const char* kSceneIdentifier = "OVPlayerViewController";
    static constexpr ui::Rect kBarFrame{0, 0, 1046, 64};

    // Notices observed.
    static constexpr const char* kPlaybackDidCompletedNotification = "orvoPlaybackDidCompleted";
    static constexpr const char* kPlaybackStateChangeNotification = "ovPlayerPlaybackStateChangeNotification";
    static constexpr const char* kShouldUpdatePlayerUINotification = "shouldUpdatePlayerUINotification";
    static constexpr const char* kUpdateNavigationUINotification = "UpdateNavigationUINotification";
    static constexpr const char* kReloadPlayerQueueListNotification = "reloadPlayerQueueList";
    static constexpr const char* kBufferingStateNotification = "kMediaPlayerBufferingState";
    static constexpr const char* kMainWindowDidResignKeyNotification = "ovmainWindowDidResignKeyNotification";
    static constexpr const char* kStateKey = "State";
    static constexpr const char* kShouldAutoPlayKey = "shouldAutoPlay";
    static constexpr const char* kPlayerOnboardKey = "XASPlayerOnboardView";
    static constexpr const char* kFilenamesPboardType = "NSFilenamesPboardType";
    static constexpr const char* kLibraryToolTip = "Access your Music & Radio from here";
    static constexpr const char* kQueueListNibName = "OVMusicPlayerQueueList";

    // Left and right mouse-down and key-down.
    static constexpr uint64_t kMonitorMask = (uint64_t{1} << 1) | (uint64_t{1} << 3) | (uint64_t{1} << 10);
    static constexpr double kTimerInterval = 1.0;
    static constexpr double kDisabledAlpha = 0.4;

    // The pop-overs' shape and colours.
    static constexpr double kArrowHeight = 10;
    static constexpr double kArrowWidth = 20;
    static constexpr double kArrowX = 56;
    static constexpr double kCornerRadius = 2;
    static constexpr ui::Size kPopoverSize{287, 342};
    static constexpr ui::Color kQueuePopoverColor = ui::Color::rgb(0x2B / 256.0, 0x2D / 256.0, 0x30 / 256.0);
    static constexpr ui::Color kSearchPopoverColor = ui::Color::rgb(0x1A / 256.0, 0x1B / 256.0, 0x1E / 256.0);
    // The content's distance from the balloon's edges (the bottom leaves room for the arrow).
    static constexpr double kContentLeading = 3;
    static constexpr double kContentTrailing = -3;
    static constexpr double kContentTop = 3;
    static constexpr double kContentBottom = -13;

    OVPlayerViewController();
    ~OVPlayerViewController() override;

    // Registers the storyboard "OVPlayerStoryboard" with this controller as its initial scene.
    static void registerStoryboard();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;

    // ---- OVPlayerPanel.
    void updateLibraryButtonImage() override;
    void setUseBlurredBackground(bool blurred) override;
    void togglePlayPause() override;

    // ---- Actions.
    void playlistButtonClick(ui::ActionTarget* sender);
    void toggleMusicQueue(ui::ActionTarget* sender);
    void applySearch(ui::ActionTarget* sender);

    // ---- Called from elsewhere.
    // The up-next panel made an item current (with true); here after a load.
    void showActiveItem(bool shouldAutoPlay) override;
    void startPlayTimer() override;
    void stopPlayTimer() override;
    void timerFired();
    // 0, 1 or 2 (see the class comment).
    void updateControlsState(int state);
    // Works the state out (at once, or after the store's count) and hands it to `apply`.
    void workOutControlsState(std::function<void(int state)> apply);
    void applyPlayerStatus();
    void handlePlaybackStopped();

    // ---- Pop-overs.
    void buildQueuePopover();
    bool buildSearchPopover();
    void toggleSearchPopover();
    void showSearchPopover();
    void hideSearchPopover() override;
    bool shouldHideWindow() override;
    void popOverDidClose() override;
    // The click monitor's step; answers the event unchanged.
    void handleMonitoredEvent(const ui::Event& event);

    // ---- Drops.
    void didReceiveDroppedItems(const std::vector<std::shared_ptr<OVMediaItem>>& items) override;

    // ---- Outlets.
    std::shared_ptr<OVHoverButton> playlistButton;
    std::shared_ptr<OVBlurredBackgroundView> backgroundView;
    std::shared_ptr<OVDragAndDropView> dragView;
    std::shared_ptr<OVFeedbackView> feedbackView;
    std::shared_ptr<ui::TextField> feedbackLabel;
    std::shared_ptr<ui::View> playerView;
    std::shared_ptr<ui::Button> musicQueueButton;
    std::shared_ptr<ui::Button> searchButton;

    const std::shared_ptr<OVPlayerVC>& playerVC() const { return playerVC_; }
    const std::shared_ptr<OVCustomPopOverWC>& popOverWC() const { return popOverWC_; }
    const std::shared_ptr<ui::ViewController>& queuePlayerVC() const { return queuePlayerVC_; }
    const std::shared_ptr<OVSearchPanel>& searchController() const { return searchController_; }
    const std::shared_ptr<fnd::Timer>& playTimer() const { return playTimer_; }
    bool hasEventMonitor() const { return localMonitor_ != 0; }

private:
    void buildScene(ui::View& root);
    void registerObservers();
    void installEventMonitor();
    void removeEventMonitor();
    // The pop-over's common set-up: shape, colour and this controller as delegate.
    std::shared_ptr<OVCustomPopOverWC> makePopover(ui::Color background);
    // Places the pop-over against the button and lays the content into it.
    void placePopover(ui::View& anchor, ui::View& content);
    void resignToBar();
    std::shared_ptr<OVPlayerViewController> self();
    std::weak_ptr<OVPlayerViewController> weakSelf();

    std::shared_ptr<OVPlayerVC> playerVC_;
    std::shared_ptr<OVCustomPopOverWC> popOverWC_;
    std::shared_ptr<ui::ViewController> queuePlayerVC_;
    std::shared_ptr<OVSearchPanel> searchController_;
    std::shared_ptr<fnd::Timer> playTimer_;
    uint64_t localMonitor_ = 0;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
