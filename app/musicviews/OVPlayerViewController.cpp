/*
 * Connects the player bar's views to playback. Commands and questions go out through the shared
 * services, and playerVC_ draws the result, so a typical handler reads or commands the services
 * and then updates playerVC_. viewDidLoad uses the views without null checks, so loadView has to
 * come first; viewWillAppear then corrects the provisional controls state that viewDidLoad set.
 * Notices, timer ticks and collection counts come back later through weak references and do
 * nothing once the controller is gone.
 */
#include "app/musicviews/OVPlayerViewController.h"

#include "app/controls/OVBlurredBackgroundView.h"
#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/OVDragAndDropView.h"
#include "app/controls/OVHoverButton.h"
#include "app/core/OVViewUtilities.h"
#include "app/musicviews/OVFeedbackView.h"
#include "app/musicviews/OVPlayerVC.h"
#include "app/musicviews/OVPlayerViewControllerServices.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/WorkspaceNotifications.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace {

using Services = OVPlayerViewControllerServices;

// Looked up on every use instead of being kept in a member, so the controller holds no set of its
// own that could differ from the shared one.
const Services& services() {
    return Services::shared();
}

} // namespace

OVPlayerViewController::OVPlayerViewController() : OVPlayerPanel(kStoryboardName) {}

OVPlayerViewController::~OVPlayerViewController() {
    // Observations go first, so the rest of the teardown runs with none held.
    observations_.clear();
    if (playTimer_) {
        playTimer_->invalidate();
        playTimer_.reset();
    }
    if (popOverWC_) {
        // The delegate is detached before hiding, so the closing pop-over has no delegate to
        // report to while this object is being destroyed.
        popOverWC_->setDelegate({});
        popOverWC_->hidePopover();
    }
    removeEventMonitor();
}

void OVPlayerViewController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& storyboard) {
        // The scene's factory makes a new controller on each call; ownership passes to the caller
        // through the shared pointer.
        storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVPlayerViewController>();
        });
        storyboard.setInitialScene(kSceneIdentifier);
    });
}

// Needs a shared_ptr to own the controller already, so it can't be used in the constructor or the
// destructor.
std::shared_ptr<OVPlayerViewController> OVPlayerViewController::self() {
    return std::static_pointer_cast<OVPlayerViewController>(shared_from_this());
}

// Unlike self(), this gives an empty pointer instead of failing when no shared_ptr owns the
// controller.
std::weak_ptr<OVPlayerViewController> OVPlayerViewController::weakSelf() {
    return std::static_pointer_cast<OVPlayerViewController>(weak_from_this().lock());
}

// ---- Life cycle.

void OVPlayerViewController::loadView() {
    auto root = std::make_shared<ui::View>(kBarFrame);
    setView(root);
    buildScene(*root);
}

void OVPlayerViewController::viewDidLoad() {
    // The mini player comes before the observers, because their handlers act through playerVC_ and
    // skip their work while it is null.
    playerVC_ = OVPlayerVC::make();
    playerVC_->setDelegate(std::static_pointer_cast<OVPlayerVCDelegate>(self()));
    if (playerVC_->playerView) {
        playerView->addSubview(playerVC_->playerView);
        pinContentViewEdges(*playerVC_->playerView);
    }

    registerObservers();
    installEventMonitor();

    dragView->registerForDraggedTypes({kFilenamesPboardType});
    dragView->setDelegate(std::static_pointer_cast<OVDragAndDropViewDelegate>(self()));
    dragView->setFeedbackView(feedbackView);
    feedbackView->setUpFeedbackText();

    backgroundView->setBackgroundColor(ui::Color::clear());
    backgroundView->setNeedsDisplay(true);
    // The newer look leaves the bar plain; the older one has a rounded, outlined, blurred capsule.
    if (!OVConfig::supportsLiquidGlass()) {
        backgroundView->setUseCorneredLayer(true);
        // Half the height turns the short ends into half circles: a view 64 high gets a radius of
        // 32.
        backgroundView->setCornerRadius(backgroundView->frame().height() / 2);
        backgroundView->setShouldDrawBorder(true);
        backgroundView->setBorderWidth(1);
        backgroundView->setBorderColor(ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0, 0.3));
        backgroundView->setSaturationFactor(0.8);
        backgroundView->setBlurRadius(15);
        // Takes the blur from the library screen's state at load time; later changes have to come
        // through setUseBlurredBackground.
        setUseBlurredBackground(services().libraryScreenOpen());
        backgroundView->setNeedsDisplay(true);
    }

    playlistButton->setImage(ui::Image::named("music_library_normal"));
    playlistButton->normalImageName = "music_library_normal";
    playlistButton->hoverImageName = "music_library_hover";

    // An item waiting in the queue is shown but not started: refreshItem comes first so the
    // display works on the refreshed item, and false keeps playback from beginning.
    if (services().canStartQueueItem()) {
        services().refreshItem();
        showActiveItem(false);
    }
    // A provisional state that needs no count. Without an item it assumes 2, and viewWillAppear
    // replaces that with 1 if the collection turns out to be missing or empty.
    updateControlsState(services().hasPlayerItem() ? 0 : 2);
}

void OVPlayerViewController::viewWillAppear() {
    applyPlayerStatus();
    // The answer may come within this call or after a count, by which time the bar may be gone;
    // hence the weak reference.
    workOutControlsState([weak = weakSelf()](int state) {
        if (auto controller = weak.lock()) {
            controller->updateControlsState(state);
        }
    });
}

void OVPlayerViewController::viewDidAppear() {
    if (playerVC_) {
        playerVC_->updateTransportButtons();
    }
}

void OVPlayerViewController::viewDidDisappear() {
    stopPlayTimer();
}

void OVPlayerViewController::registerObservers() {
    std::weak_ptr<OVPlayerViewController> weak = weakSelf();
    // Wraps a handler so that it runs only while the controller lives; the locked pointer also
    // keeps the controller alive until the handler returns. The stored closure holds weak and
    // handler by value because it outlives this method.
    auto observe = [&](fnd::NotificationCenter& center, const char* name,
                       std::function<void(OVPlayerViewController&, const fnd::Value&)> handler) {
        observations_.push_back(
            center.addObserver(name, nullptr, nullptr, [weak, handler](const fnd::NotificationCenter::Notification& n) {
                if (auto controller = weak.lock()) {
                    handler(*controller, n.userInfo);
                }
            }));
    };
    auto& center = fnd::NotificationCenter::defaultCenter();
    observe(center, kPlaybackDidCompletedNotification,
            [](OVPlayerViewController& c, const fnd::Value&) { c.handlePlaybackStopped(); });
    // Going to sleep only shows the paused state; the player pauses itself.
    observe(fnd::NotificationCenter::workspaceCenter(), sys::kWorkspaceWillSleepNotification,
            [](OVPlayerViewController& c, const fnd::Value&) {
                if (c.playerVC_) {
                    c.playerVC_->showPausedState();
                }
            });
    // State 0 shows playing and 1 shows paused. Other numbers, and values that are not numbers,
    // leave the display as it is.
    observe(center, kPlaybackStateChangeNotification, [](OVPlayerViewController& c, const fnd::Value& info) {
        const fnd::Value& state = info[kStateKey];
        if (!c.playerVC_ || !state.isNumber()) {
            return;
        }
        if (state.intValue() == 0) {
            c.playerVC_->setPlayPauseState();
        } else if (state.intValue() == 1) {
            c.playerVC_->showPausedState();
        }
    });
    observe(center, kShouldUpdatePlayerUINotification, [](OVPlayerViewController& c, const fnd::Value& info) {
        // Read now and captured by value, since the answer below may arrive after this notice has
        // been delivered.
        const bool autoPlay = info[kShouldAutoPlayKey].boolValue(false);
        services().refreshItem();
        c.workOutControlsState([weak = c.weakSelf(), autoPlay](int state) {
            auto controller = weak.lock();
            if (!controller) {
                return;
            }
            // The controls state is set before the item is shown and perhaps started, so the
            // updates made by showActiveItem come after the general reset of the controls and are
            // not overwritten by it.
            controller->updateControlsState(state);
            controller->showActiveItem(autoPlay);
            if (controller->playerVC_) {
                controller->playerVC_->updateTransportButtons();
                controller->playerVC_->updateNowPlaying();
            }
        });
    });
    // The second of these notices is also posted by didReceiveDroppedItems, so a drop on the bar
    // refreshes its own next and previous buttons this way.
    for (const char* name : {kUpdateNavigationUINotification, kReloadPlayerQueueListNotification}) {
        observe(center, name, [](OVPlayerViewController& c, const fnd::Value&) {
            if (c.playerVC_) {
                c.playerVC_->updateTransportButtons();
            }
        });
    }
    observe(center, kBufferingStateNotification, [](OVPlayerViewController& c, const fnd::Value& info) {
        const fnd::Value& state = info[kStateKey];
        // A missing state is ignored; otherwise it would read as false and hide a buffering
        // animation that is still wanted.
        if (!c.playerVC_ || state.isNull()) {
            return;
        }
        if (state.boolValue(false)) {
            c.playerVC_->showBufferingState();
        } else {
            c.playerVC_->hideBufferingAnimation();
        }
    });
    observe(center, kMainWindowDidResignKeyNotification, [](OVPlayerViewController& c, const fnd::Value&) {
        // The keyboard moving into the pop-over itself keeps it open.
        if (dynamic_cast<OVCustomPopOverWindow*>(ui::Application::shared().keyWindow())) {
            return;
        }
        c.resignToBar();
        if (c.popOverWC_) {
            c.popOverWC_->hidePopover();
        }
    });
}

// ---- The controls state.

void OVPlayerViewController::updateControlsState(int state) {
    musicQueueButton->setImage(ui::Image::named("up_next"));
    musicQueueButton->setAlphaValue(state == 1 ? kDisabledAlpha : 1.0);
    musicQueueButton->setEnabled(state != 1);
    if (!playerVC_) {
        return;
    }
    if (state == 0) {
        playerVC_->applyPlayerState();
    } else if (state == 1) {
        playerVC_->disableControls();
    } else {
        playerVC_->resetControls();
    }
}

// Calls apply at once when an item exists (0) or no collection is active (1), and otherwise from
// the count's answer. Callers must therefore cope with both an immediate and a late call.
void OVPlayerViewController::workOutControlsState(std::function<void(int state)> apply) {
    if (services().hasPlayerItem()) {
        apply(0);
        return;
    }
    if (!services().activeCollection()) {
        apply(1);
        return;
    }
    // The answer holds nothing of the controller; `apply` decides whether it is still there.
    services().countCollectionItems([apply = std::move(apply)](size_t count) {
        // The item is asked for again because one may have been loaded during the count. With no
        // item, a count of 5 gives 2 and a count of 0 gives 1; with an item the count doesn't
        // matter.
        apply(services().hasPlayerItem() ? 0 : count > 0 ? 2 : 1);
    });
}

void OVPlayerViewController::applyPlayerStatus() {
    if (!playerVC_) {
        return;
    }
    const Services::Status status = services().status();
    if (status == Services::Status::uninitialized) {
        playerVC_->updateNowPlaying();
        return;
    }
    // The play image is the starting point, and the switch then replaces it where the status calls
    // for something else. A status without a case of its own keeps it.
    playerVC_->showPlayImage();
    playerVC_->updateNowPlaying();
    switch (status) {
    case Services::Status::playing:
        playerVC_->setPlayPauseState();
        break;
    case Services::Status::pause:
        playerVC_->showPausedState();
        break;
    case Services::Status::stop:
        // This does more than draw: it also leaves equalizer editing and seeks to the start.
        handlePlaybackStopped();
        break;
    case Services::Status::buffering:
        playerVC_->showBufferingState();
        break;
    default:
        break;
    }
}

void OVPlayerViewController::showActiveItem(bool shouldAutoPlay) {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // A missing key is stored as true first, so the onboarding is closed only when the stored
    // value is explicitly false. On a first run the key becomes true and closePlayerOnboarding is
    // not called.
    if (defaults->object(kPlayerOnboardKey).isNull()) {
        defaults->setBool(kPlayerOnboardKey, true);
    }
    if (!defaults->object(kPlayerOnboardKey).boolValue(true)) {
        services().closePlayerOnboarding();
    }
    if (playerVC_) {
        playerVC_->showPlayImage();
        playerVC_->updateNowPlaying();
    }
    // Starting does not depend on the mini player, so playback begins even when playerVC_ is null.
    // The transport buttons are updated afterwards, once the start has been requested.
    if (shouldAutoPlay) {
        services().start();
    }
    if (playerVC_) {
        playerVC_->updateTransportButtons();
    }
}

void OVPlayerViewController::handlePlaybackStopped() {
    if (!playerVC_) {
        return;
    }
    playerVC_->showPausedState();
    services().leaveEqualizerEditing();
    // The rewind is requested before the slider and the elapsed time are refreshed, so that both
    // are updated after it and not with the finished position.
    services().seek(0);
    playerVC_->updateProgressSlider();
    playerVC_->updateElapsedTime();
    playerVC_->updateNowPlaying();
}

// ---- The play timer.

void OVPlayerViewController::startPlayTimer() {
    // Stopping first keeps it to one running timer however often this is called; a second one
    // would double the ticks.
    stopPlayTimer();
    std::weak_ptr<OVPlayerViewController> weak = weakSelf();
    playTimer_ = fnd::Timer::make(kTimerInterval, true, [weak](fnd::Timer&) {
        if (auto controller = weak.lock()) {
            controller->timerFired();
        }
    });
    // Common modes: the display moves on while a menu or a drag tracks the mouse.
    fnd::RunLoop::current().addTimer(playTimer_, fnd::kRunLoopCommonModes);
}

// Can be called repeatedly. Clearing the pointer matters as well as invalidating, because
// timerFired takes a null playTimer_ to mean stopped.
void OVPlayerViewController::stopPlayTimer() {
    if (playTimer_) {
        playTimer_->invalidate();
        playTimer_.reset();
    }
}

void OVPlayerViewController::timerFired() {
    if (!playTimer_) {
        return;
    }
    const Services::PlaybackClock clock = services().clock();
    const float current = static_cast<float>(clock.currentTime);
    const float duration = static_cast<float>(clock.duration);
    // Equality still counts as playing, so the last second is drawn: 180 of 180 updates the
    // preview, while 181 of 180 stops the timer. A clock with both values at 0 also keeps ticking.
    if (duration >= current) {
        if (playerVC_) {
            playerVC_->updateSeekPreview(current, duration);
        }
    } else {
        stopPlayTimer();
    }
}

// ---- The panel contract.

void OVPlayerViewController::updateLibraryButtonImage() {
    if (!playlistButton) {
        return;
    }
    if (services().browserVisible()) {
        playlistButton->normalImageName = "music_library_selected";
        playlistButton->hoverImageName = "music_library_selected";
    } else {
        playlistButton->normalImageName = "music_library_normal";
        playlistButton->hoverImageName = "music_library_hover";
    }
    playlistButton->setImage(ui::Image::named(playlistButton->hoverImageName));
}

void OVPlayerViewController::setUseBlurredBackground(bool blurred) {
    OVPlayerPanel::setUseBlurredBackground(blurred);
    // The view is null until the scene is built, so an earlier call reaches only the base class.
    if (backgroundView) {
        backgroundView->setUseBlurredBackground(blurred);
        backgroundView->setNeedsDisplay(true);
    }
}

void OVPlayerViewController::togglePlayPause() {
    if (playerVC_) {
        playerVC_->togglePlayback();
    }
}

void OVPlayerViewController::playlistButtonClick(ui::ActionTarget*) {
    services().browserToggle();
}

// ---- Drops.

void OVPlayerViewController::didReceiveDroppedItems(const std::vector<std::shared_ptr<OVMediaItem>>& items) {
    std::vector<std::string> paths;
    for (const std::shared_ptr<OVMediaItem>& item : items) {
        // Null entries are skipped. From the others only file URLs with a path are collected, so
        // an item that answers with a web address adds nothing to the list.
        if (!item) {
            continue;
        }
        item->requestPlayURL([&paths](std::optional<fnd::Url> url) {
            if (url && url->isFileURL() && !url->path().empty()) {
                paths.push_back(url->path());
            }
        });
    }
    services().appendDroppedFiles(paths);
    // Posted after the append with the view model's object as sender, which lets observers tell
    // whose queue changed.
    fnd::NotificationCenter::defaultCenter().post(kReloadPlayerQueueListNotification, services().viewModelObject());
}
