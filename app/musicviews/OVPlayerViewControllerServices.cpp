/*
 * Answers the player bar's questions and carries out its commands, through an installed function
 * when the matching entry is set and otherwise through the shared program objects. One static
 * table holds the entries: setShared() replaces it whole and shared() hands it out read-only. The
 * fallbacks look up the view model afresh at each call and reach the media player and the play
 * queue through it, while browser, window and equalizer requests go to the router. Where a player,
 * queue or router of the expected class is absent, the fallbacks that need one do nothing or
 * return an empty, false or zero answer.
 */
#include "app/musicviews/OVPlayerViewControllerServices.h"

#include "app/controls/OVFillButton.h"
#include "app/core/OVRouterBase.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/media/OVMediaItem.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/radio/Radio.h"
#include "app/musicviews/OVMusicPlayerController.h"
#include "app/musicviews/OVPlayerVM.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ViewController.h"

namespace {

constexpr const char* kUpNextPanelClass = "OVMusicPlayerController";

// Built on first use with empty entries, so it does not depend on the order in which other statics
// are initialized.
OVPlayerViewControllerServices& installed() {
    static OVPlayerViewControllerServices services;
    return services;
}

// Named apart from the member `viewModel`: inside a member function that name would reach the (possibly empty)
// member, not this fallback.
std::shared_ptr<OVPlayerVM> resolvedViewModel() {
    // The entry is read from the shared table, not from the object whose method is running, so a
    // table that was never installed still gets its view model from the installed one. A function
    // that returns null counts as no answer and leads to the shared view model as well.
    const auto& model = OVPlayerViewControllerServices::shared().viewModel;
    std::shared_ptr<OVPlayerVM> given = model ? model() : nullptr;
    return given ? given : OVPlayerVM::shared();
}

// The item as the media player holds it, which is a separate question from the view model's
// activeItem() that viewModelItem() asks.
std::shared_ptr<OVMediaItem> playerItem() {
    const std::shared_ptr<OrvoMediaPlayer> player = resolvedViewModel()->mediaPlayer();
    return player ? player->activeMediaItem() : nullptr;
}

std::shared_ptr<OVMusicPlayerQueue> queue() {
    return resolvedViewModel()->musicPlayQueue();
}

// Null when the shared router is of another class; callers must check before using it.
OVRouter* router() {
    return dynamic_cast<OVRouter*>(&OVRouterBase::shared());
}

} // namespace

const OVPlayerViewControllerServices& OVPlayerViewControllerServices::shared() {
    return installed();
}

// Assigns into the same static object, so references obtained earlier from shared() stay valid and
// see the new entries. The old functions are destroyed here, so do not call this from inside one
// of them.
void OVPlayerViewControllerServices::setShared(OVPlayerViewControllerServices services) {
    installed() = std::move(services);
}

OVPlayerViewControllerServices::Status OVPlayerViewControllerServices::status() const {
    return playerStatus ? playerStatus() : resolvedViewModel()->playerStatus();
}

bool OVPlayerViewControllerServices::hasPlayerItem() const {
    // An installed function is believed even when it says false; the fallback is not a second
    // opinion.
    return playerHasActiveItem ? playerHasActiveItem() : playerItem() != nullptr;
}

bool OVPlayerViewControllerServices::playsRadio() const {
    return playerPlaysRadio ? playerPlaysRadio() : resolvedViewModel()->isRadioActive();
}

// The answer is 0 of 0 both when an installed function returns no value and when there is no media
// player, so a caller cannot tell those cases from a player that reports zeros. The fallback goes
// through float: a position of 0.1 comes back as roughly 0.1000000015.
OVPlayerViewControllerServices::PlaybackClock OVPlayerViewControllerServices::clock() const {
    if (playbackClock) {
        return playbackClock().value_or(PlaybackClock{});
    }
    const std::shared_ptr<OrvoMediaPlayer> player = resolvedViewModel()->mediaPlayer();
    if (!player) {
        return {};
    }
    // Narrowed as the views show them.
    return {static_cast<float>(player->currentTime()), static_cast<float>(player->duration())};
}

void OVPlayerViewControllerServices::seek(double seconds) const {
    if (seekToTime) {
        seekToTime(seconds);
        return;
    }
    if (const std::shared_ptr<OrvoMediaPlayer> player = resolvedViewModel()->mediaPlayer()) {
        player->seekToTime(seconds);
    }
}

void OVPlayerViewControllerServices::pause() const {
    // The bare name is this struct's entry, and the one after the arrow is the view model's
    // method. Both arms must be void, or the conditional does not compile.
    pausePlayback ? pausePlayback() : resolvedViewModel()->pausePlayback();
}

void OVPlayerViewControllerServices::start() const {
    startPlayback ? startPlayback() : resolvedViewModel()->startPlayback();
}

void OVPlayerViewControllerServices::next() const {
    playNext ? playNext() : resolvedViewModel()->playNext();
}

void OVPlayerViewControllerServices::previous() const {
    playPrevious ? playPrevious() : resolvedViewModel()->playPrevious();
}

void OVPlayerViewControllerServices::refreshItem() const {
    refreshActiveMediaItem ? refreshActiveMediaItem() : resolvedViewModel()->refreshActiveMediaItem();
}

bool OVPlayerViewControllerServices::markPending() const {
    return markActiveItemPending ? markActiveItemPending() : resolvedViewModel()->markActiveItemPending();
}

bool OVPlayerViewControllerServices::canStartQueueItem() const {
    return canStartActiveQueueItem ? canStartActiveQueueItem() : resolvedViewModel()->canStartActiveQueueItem();
}

bool OVPlayerViewControllerServices::viewModelItem() const {
    return viewModelHasActiveItem ? viewModelHasActiveItem() : resolvedViewModel()->activeItem() != nullptr;
}

// Empty when nothing is active, so two calls without an item compare equal.
std::string OVPlayerViewControllerServices::itemIdentifier() const {
    if (activeItemIdentifier) {
        return activeItemIdentifier();
    }
    const std::shared_ptr<OVMediaItem> item = resolvedViewModel()->activeItem();
    return item ? item->identifier() : std::string();
}

std::string OVPlayerViewControllerServices::title() const {
    return activeItemTitle ? activeItemTitle() : resolvedViewModel()->activeItemTitle();
}

std::string OVPlayerViewControllerServices::subtitle() const {
    return activeItemSubtitle ? activeItemSubtitle() : resolvedViewModel()->activeItemSubtitle();
}

std::string OVPlayerViewControllerServices::description() const {
    return activeItemDescription ? activeItemDescription() : resolvedViewModel()->activeItemDescription();
}

std::string OVPlayerViewControllerServices::logoAddress() const {
    if (stationLogoAddress) {
        return stationLogoAddress();
    }
    // The station the views show, else the one the player holds; a plain item of source 3 tells no logo.
    for (const std::shared_ptr<OVMediaItem>& item : {resolvedViewModel()->activeItem(), playerItem()}) {
        // A cast of a null item yields null, so an absent item simply passes on to the next. The
        // first item of either station class ends the search even if its logo is empty. Both items
        // are fetched before the loop starts, and the list keeps them alive during it.
        if (const auto* radio = dynamic_cast<const Radio*>(item.get())) {
            return radio->logo();
        }
        if (const auto* station = dynamic_cast<const OVRadioMusicQueue::Station*>(item.get())) {
            return station->logo();
        }
    }
    return {};
}

// The completion is moved into whichever side takes the request, so it must not be used here
// afterwards.
void OVPlayerViewControllerServices::artwork(ImageCompletion completion) const {
    if (requestActiveItemArtwork) {
        requestActiveItemArtwork(std::move(completion));
        return;
    }
    resolvedViewModel()->requestActiveItemArtwork(std::move(completion));
}

// No queue means there is nothing to go on to.
bool OVPlayerViewControllerServices::queueCanPlayNext() const {
    if (canPlayNext) {
        return canPlayNext();
    }
    const auto q = queue();
    return q && q->canPlayNext();
}

bool OVPlayerViewControllerServices::queueCanPlayPrevious() const {
    if (canPlayPrevious) {
        return canPlayPrevious();
    }
    const auto q = queue();
    return q && q->canPlayPrevious();
}

void OVPlayerViewControllerServices::shuffle(bool on) const {
    if (setShuffleMode) {
        setShuffleMode(on);
    } else if (const auto q = queue()) {
        q->setShuffleMode(on);
    }
}

void OVPlayerViewControllerServices::repeatModeChanged() const {
    if (applyRepeatMode) {
        applyRepeatMode();
    } else if (const auto q = queue()) {
        q->applyRepeatMode();
    }
}

bool OVPlayerViewControllerServices::activeCollection() const {
    if (hasActiveCollection) {
        return hasActiveCollection();
    }
    const auto q = queue();
    return q && q->activeCollection() != nullptr;
}

// The completion may run before this method returns: without a collection or a coordinator it gets
// 0 at once. Callers must therefore have their own state ready before they ask. It must not be
// empty, since the fallback calls it unchecked.
void OVPlayerViewControllerServices::countCollectionItems(std::function<void(size_t count)> completion) const {
    if (countActiveCollectionItems) {
        countActiveCollectionItems(std::move(completion));
        return;
    }
    const auto q = queue();
    const auto collection = q ? q->activeCollection() : nullptr;
    const auto coordinator = q ? q->localStoreCoordinator() : nullptr;
    if (!collection || !coordinator) {
        completion(0);
        return;
    }
    // A failed fetch counts as no items.
    coordinator->fetchCollectionItems(
        collection->identifier(),
        [completion = std::move(completion)](auto items, auto...) { completion(items ? items->size() : 0); });
}

// Turns paths into media items through the view model and appends them in the order given. A path
// that yields no item is skipped: of three paths whose second yields none, the first and third are
// added, in that order. If none yields an item, the queue still gets the call, with an empty list.
void OVPlayerViewControllerServices::appendDroppedFiles(const std::vector<std::string>& paths) const {
    if (appendToUserUpNext) {
        appendToUserUpNext(paths);
        return;
    }
    const auto q = queue();
    if (!q) {
        return;
    }
    OVMusicPlayerQueue::Items items;
    for (const std::string& path : paths) {
        if (auto item = resolvedViewModel()->mediaItemForRef(OVMediaItemRef{std::string(), path})) {
            items.push_back(std::move(item));
        }
    }
    q->appendToUserUpNext(items);
}

// An identity to compare, not an object to use: the temporary shared pointer is gone once this
// returns, so the address keeps nothing alive.
const void* OVPlayerViewControllerServices::viewModelObject() const {
    return playerViewModelObject ? playerViewModelObject() : static_cast<const void*>(resolvedViewModel().get());
}

void OVPlayerViewControllerServices::browserToggle() const {
    toggleBrowser ? toggleBrowser() : OVRouterBase::shared().toggleBrowser();
}

bool OVPlayerViewControllerServices::browserVisible() const {
    return isBrowserVisible ? isBrowserVisible() : OVRouterBase::shared().isBrowserVisible();
}

bool OVPlayerViewControllerServices::libraryScreenOpen() const {
    if (isLibraryScreenOpen) {
        return isLibraryScreenOpen();
    }
    // This question needs the derived router, unlike the browser calls above, which the base class
    // answers.
    const OVRouter* r = router();
    return r && r->isLibraryScreenOpen();
}

void OVPlayerViewControllerServices::leaveEqualizerEditing() const {
    exitEqualizerEditingIfNeeded ? exitEqualizerEditingIfNeeded()
                                 : OVRouterBase::shared().exitEqualizerEditingIfNeeded();
}

std::shared_ptr<ui::Window> OVPlayerViewControllerServices::window() const {
    if (mainWindow) {
        return mainWindow();
    }
    OVRouter* r = router();
    if (!r || !r->mainWindowController()) {
        return nullptr;
    }
    return r->mainWindowController()->window();
}

// The fallback goes through the notice's own OK handler, passing its button as the sender, so it
// takes the same path as a click. With no suitable router or main view controller it does nothing.
void OVPlayerViewControllerServices::closePlayerOnboarding() const {
    if (acknowledgePlayerOnboarding) {
        acknowledgePlayerOnboarding();
        return;
    }
    OVRouter* r = router();
    if (auto* content = r ? dynamic_cast<OVMainViewController*>(r->ov_mainViewController()) : nullptr) {
        content->orvoPlayerOkButtonClick(content->okButton2.get());
    }
}

// Tried in order: the installed factory, the class registry, then a newly built panel. The nib is
// registered before the controller is constructed, so keep those two steps in this order.
std::shared_ptr<ui::ViewController> OVPlayerViewControllerServices::upNextPanel() const {
    if (makeUpNextPanel) {
        return makeUpNextPanel();
    }
    // A class registered under the panel's name wins (a later panel, or a stand-in).
    if (auto panel = ui::ClassRegistry::make<ui::ViewController>(kUpNextPanelClass)) {
        return panel;
    }
    OVMusicPlayerController::registerNib();
    return std::make_shared<OVMusicPlayerController>();
}
