// The router's library side: the browser beside the player and media files opened from outside.
#include "app/mainwindow/OVRouter.h"

#include "app/core/OVAppState.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/OVUtilities.h"
#include "app/mainwindow/OVRouterSupport.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ConstraintAnimator.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <algorithm>

using ovrouter::kLogComponent;
using ovrouter::store;

// ---- Library browser.

void OVRouter::animatePlayerContainerHeight(double height, bool animated, std::function<void()> completion) {
    OVMainContent* content = ov_mainViewController();
    ui::LayoutConstraint* constraint = content ? content->playerContainerViewHeight() : nullptr;
    // Without animation, or without a constraint to animate, the completion runs before this
    // method returns. It is called unchecked there, so callers must not pass an empty function.
    if (!animated || !constraint) {
        if (constraint) {
            constraint->setConstant(height);
        }
        completion();
        return;
    }
    ui::AnimationContext::runAnimationGroup(
        [constraint, height](ui::AnimationContext&) { constraint->animator().setConstant(height); },
        std::move(completion));
}

double OVRouter::playerStripHeight() const {
    // Until the player's view is loaded kPlayerHeight stands in for its measured height. The inset
    // is added in both cases, as openBrowser and closeBrowser size a container that includes it.
    double height = kPlayerHeight;
    if (playerViewController_ && playerViewController_->isViewLoaded()) {
        height = playerViewController_->view()->frame().size.height;
    }
    return height + kPlayerBottomInset;
}

// Measured from the window's content: a fixed height left the effects strip showing above the browser and ran the
// browser's source list down behind the player.
OVRouter::BrowserFrame OVRouter::browserFrame() {
    OVMainContent* content = ov_mainViewController();
    const double underTitleBar =
        content && content->isViewLoaded() ? content->view()->bounds().size.height - kTitleBarHeight : 0.0;
    const double strip = playerStripHeight();
    // With 600 under the title bar and a strip of 110, the container gets 600 and the browser the
    // 490 above the strip. If the strip leaves no room, or the content's view is not loaded and
    // the height counts as 0, the default frame is returned instead of a negative height.
    if (!(underTitleBar > strip)) {
        return {};
    }
    return {underTitleBar, underTitleBar - strip};
}

void OVRouter::openBrowser(bool animated, const std::optional<OVMediaItemRef>& item) {
    store()->setBool(kRadioStationAlertShown, false);
    // From here a non-null controller is what toggleBrowser and showLibraryCollection take for an
    // open browser.
    browserViewController_ = ui::ClassRegistry::make<OVBrowserPanel>("OVMusicBrowserController");
    OVMainContent* content = ov_mainViewController();
    if (!browserViewController_ || !content || !content->playerContainerView()) {
        return;
    }
    ui::View* container = content->playerContainerView();
    if (auto browserView = browserViewController_->browserContainerView()) {
        // Goes behind the container's present subviews, so the player stays in front of the
        // browser. An empty container has no view to go below, hence the null.
        const ui::View* first = container->subviews().empty() ? nullptr : container->subviews().front().get();
        container->addSubview(browserView, ui::OrderingMode::Below, first);
    }
    browserViewController_->loadBrowsers(item);
    const BrowserFrame frame = browserFrame();
    browserViewController_->layoutBrowserView(frame.browser);
    std::weak_ptr<OVRouter> weak = weak_from_this();
    // Keeps a second press from toggling the browser while the height is still moving; the
    // completion enables the button again.
    if (animated && playerViewController_) {
        playerViewController_->setPlaylistButtonEnabled(false);
    }
    animatePlayerContainerHeight(frame.container, animated, [weak, animated] {
        auto router = weak.lock();
        if (!router || !router->playerViewController_) {
            return;
        }
        if (animated) {
            router->playerViewController_->setPlaylistButtonEnabled(true);
        }
        router->playerViewController_->updateLibraryButtonImage();
    });
}

void OVRouter::closeBrowser(bool animated, std::function<void()> completion) {
    // Back to the strip: the panel's height and the margin below it, which the container holds too.
    const double height = playerStripHeight();
    if (animated && playerViewController_) {
        playerViewController_->setPlaylistButtonEnabled(false);
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    animatePlayerContainerHeight(height, animated, [weak, animated, completion = std::move(completion)] {
        // The browser stays in place while the container shrinks and is removed and released only
        // now. Until then toggleBrowser still counts it as open.
        if (auto router = weak.lock()) {
            if (router->browserViewController_) {
                if (auto view = router->browserViewController_->browserContainerView()) {
                    view->removeFromSuperview();
                }
            }
            router->browserViewController_.reset();
            if (router->playerViewController_) {
                if (animated) {
                    router->playerViewController_->setPlaylistButtonEnabled(true);
                }
                router->playerViewController_->updateLibraryButtonImage();
            }
        }
        // Outside the router check, so the caller hears of the end even if the router went away
        // during the animation.
        if (completion) {
            completion();
        }
    });
}

void OVRouter::openLibraryBrowser(bool animated, const std::optional<OVMediaItemRef>& item) {
    store()->setBool(kBrowserState, true);
    openBrowser(animated, item);
    // Set as soon as the opening has begun, not when its animation ends. Closing works the other
    // way round: libraryBrowserDidClose clears it after the animation.
    isLibraryScreenOpen_ = true;
    if (playerViewController_) {
        playerViewController_->setUseBlurredBackground(true);
    }
}

void OVRouter::toggleBrowser(bool animated) {
    // Recorded before either branch changes the active screen.
    previousScreen_ = activeScreen_;
    if (!browserViewController_) {
        activeScreen_ = OVActiveScreen::eLibraryScreen;
        openLibraryBrowser(animated, std::nullopt);
        return;
    }
    // The active screen and the stored state change at once, while the open flag and the blurred
    // background wait for closeBrowser's completion.
    activeScreen_ = OVActiveScreen::eMainScreen;
    store()->setBool(kBrowserState, false);
    std::weak_ptr<OVRouter> weak = weak_from_this();
    closeBrowser(animated, [weak] {
        if (auto router = weak.lock()) {
            router->libraryBrowserDidClose();
        }
    });
}

void OVRouter::libraryBrowserDidClose() {
    isLibraryScreenOpen_ = false;
    if (playerViewController_) {
        playerViewController_->setUseBlurredBackground(false);
    }
}

void OVRouter::showLibraryCollection(bool animated, const std::string& identifier, int16_t type,
                                     const std::optional<OVMediaItemRef>& item) {
    const fnd::Dictionary selection{{"CollectionType", fnd::Value(static_cast<int64_t>(type))},
                                    {"Identifier", fnd::Value(identifier)}};
    // Stored before the browser is looked at. When it has to be opened, openLibraryBrowser is
    // given only the item, so the identifier and type are passed on through the store alone.
    store()->setDictionary(kSelectedCollectionIdentifier, selection);
    // An open browser just changes its source; the active screen is not entered again and the
    // stored browser state is not written.
    if (browserViewController_) {
        browserViewController_->selectSource(selection, item);
        return;
    }
    enterScreen(OVActiveScreen::eLibraryScreen);
    openLibraryBrowser(animated, item);
}

void OVRouter::showAllSongs(bool animated, const std::string& identifier) {
    const fnd::Dictionary selection{{"CollectionType", fnd::Value(int64_t{0})}, {"Identifier", fnd::Value(identifier)}};
    // Entered whether or not the browser is open, unlike in showLibraryCollection, and the stored
    // collection is left as it is.
    enterScreen(OVActiveScreen::eLibraryScreen);
    if (browserViewController_) {
        browserViewController_->selectSource(selection, std::nullopt);
    } else {
        openLibraryBrowser(animated, std::nullopt);
    }
}

void OVRouter::removeLibraryBrowser() {
    if (!browserViewController_) {
        return;
    }
    // Works at once, without animation. The container's height, the open flag and the stored
    // browser state are not touched here; toggleBrowser's closing path is the one that resets
    // them.
    if (auto view = browserViewController_->browserContainerView()) {
        view->removeFromSuperview();
    }
    browserViewController_.reset();
}

// ---- Media files.

void OVRouter::openMediaFiles(const std::vector<std::string>& paths, std::function<void(bool)> completion) {
    std::vector<std::string> accepted;
    std::vector<std::string> unsupported;
    // Sorts the paths by extension alone. If mp3 is supported and xyz is not, a.mp3, b.xyz and
    // c.xyz give one accepted path and a single "xyz" in the list for the alert. An unsupported
    // file without an extension is left out of both lists, since there is no type to name.
    for (const std::string& path : paths) {
        const fnd::Url url = fnd::Url::fileURLWithPath(path);
        const std::string extension = url.pathExtension();
        if (OVUtilities::isSupportedMediaFile(extension)) {
            accepted.push_back(path);
        } else if (!extension.empty() &&
                   std::find(unsupported.begin(), unsupported.end(), extension) == unsupported.end()) {
            unsupported.push_back(extension);
        }
    }
    // Comes before the import and does not stop it: in a mixed selection the accepted files are
    // still opened.
    if (!unsupported.empty()) {
        if (const auto& alert = OVRouterEnvironment::current().showUnsupportedMediaTypeAlert) {
            alert(unsupported);
        } else {
            fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "%zu unsupported media types", unsupported.size());
        }
    }
    if (accepted.empty()) {
        // The caller hears that nothing opened rather than waiting for ever.
        if (completion) {
            completion(false);
        }
        return;
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    // Collecting answers through a callback, with an empty optional or an empty list when there is
    // nothing to import; importOpenedFiles treats both as a failure.
    playerControl().collectMediaItems(accepted, [weak, completion](std::optional<std::vector<OVMediaItemRef>> items) {
        if (auto router = weak.lock()) {
            router->importOpenedFiles(std::move(items), completion);
        }
    });
}

void OVRouter::importOpenedFiles(std::optional<std::vector<OVMediaItemRef>> items,
                                 std::function<void(bool)> completion) {
    if (!items || items->empty()) {
        if (completion) {
            completion(false);
        }
        return;
    }
    // The first item is the one to be played, so only the rest is queued: of three files, the
    // second and third go to up-next. They are queued before the first is imported and stay there
    // if that import fails.
    if (items->size() > 1) {
        playerControl().addToUpNext(std::vector<OVMediaItemRef>(items->begin() + 1, items->end()));
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    // The callback can run after this method has returned, so it captures its own copy of the
    // list.
    const std::vector<OVMediaItemRef> all = *items;
    playerControl().importOpenedItem(all.front(), [weak, all, completion](bool success) {
        if (auto router = weak.lock()) {
            router->playOpenedItems(success, all, completion);
        }
    });
}

void OVRouter::playOpenedItems(bool success, const std::vector<OVMediaItemRef>& items,
                               std::function<void(bool)> completion) {
    // Captures the completion by reference, which holds because `finish` is used only within this
    // call.
    const auto finish = [&completion](bool result) {
        if (completion) {
            completion(result);
        }
    };
    if (!success || items.empty()) {
        finish(false);
        return;
    }
    const int64_t launchType = OVAppState::sharedAppState().launchTypeForUI();
    const bool firstRun = launchType == OVAppState::kVersionChanged || launchType == OVAppState::kFirstLaunch;
    // On a first launch or after a version change, while the launch has not reached eLaunchApp,
    // nothing is played and no window is shown. Only the first item's identifier is stored, and
    // the caller is still told of success.
    if (firstRun && OVAppStateRegistry::appStateRegistry().launchState() != OVServiceStage::eLaunchApp) {
        store()->setString(kMusicPlayerActiveItemIden, items.front().identifier);
        finish(true);
        return;
    }
    OVPlayerControl& player = playerControl();
    // Auto-play is switched on and the current item cleared before the new item is handed over, so
    // that both already apply when playOpenedItem runs.
    player.setShouldAutoPlay(true);
    player.clearCurrentItem();
    player.playOpenedItem(items.front());
    // A visible window gets the browser opened or switched to all songs. Otherwise only the stored
    // browser state is set, and it has to be written before showMainWindow so that it is in place
    // while the window comes up.
    if (isMainWindowVisible()) {
        showAllSongs(true, kAllSongs);
    } else {
        store()->setBool(kBrowserState, true);
        showMainWindow();
    }
    finish(true);
}
