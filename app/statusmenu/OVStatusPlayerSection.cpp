/*
 * Fills and drives the status menu's mini player row and its per-application list. A row is taken
 * from the table's reuse queue or newly made, then filled from the owner's player; artwork arrives
 * later and is accepted only if its key still names the shown item. Button clicks and player
 * notifications look the cell up in the table again and do nothing when it is not there. Callbacks
 * that run later hold a weak handle to the section, which the destructor empties first. The list
 * controllers are made when first needed and kept until tearDown().
 */
#include "app/statusmenu/OVStatusPlayerSection.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomSwitch.h"
#include "app/controls/OVCustomView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/controls/OVThemeColor.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/radio/Radio.h"
#include "app/settings/OVDefaults.h"
#include "app/statusmenu/OVMiniPlayerArtworkLoader.h"
#include "app/statusmenu/OVOtherAppsTableCell.h"
#include "app/statusmenu/OVOtherAppsTableHeaderView.h"
#include "app/statusmenu/OVStatusBoostSection.h"
#include "app/statusmenu/OVStatusMiniPlayerCell.h"
#include "app/statusmenu/OVStatusViewController.h"
#include "app/volume/OVOtherAppsVolumeVM.h"
#include "app/volumeviews/OVAppListViewController.h"
#include "app/volumeviews/OVTapAudioProcessViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

// The channel values are divided by 256, so 255 becomes about 0.996 and 178 about 0.695.
constexpr ui::Color kSongNameColor = ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0);
constexpr ui::Color kArtistNameColor = ui::Color::rgb(178 / 256.0, 178 / 256.0, 178 / 256.0);
constexpr double kBufferingCoverAlpha = 0.8;

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    // Without a main bundle the key itself is the text shown.
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// The one place a list's view goes into the row: pinned to the container's four edges. A view already in this
// container keeps its pins (rows are rebuilt on every reload).
void pinInto(ui::View& container, const std::shared_ptr<ui::View>& content) {
    if (!content || content->superview() == &container) {
        return;
    }
    // The content may still sit in the container of an earlier cell, since the controllers outlive
    // single rows. It is taken out there before it is pinned here.
    content->removeFromSuperview();
    container.addSubview(content);
    // Constraints derived from the autoresizing mask would compete with the four pins. The pins
    // come after addSubview because anchors can only be tied between views of one hierarchy.
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        content->leadingAnchor().constraintEqualToAnchor(container.leadingAnchor()),
        content->trailingAnchor().constraintEqualToAnchor(container.trailingAnchor()),
        content->topAnchor().constraintEqualToAnchor(container.topAnchor()),
        content->bottomAnchor().constraintEqualToAnchor(container.bottomAnchor()),
    });
}

// The station the music player is on, as the row shows it; none while it plays no station.
struct PlayingStation {
    std::string name;
    // Outside input from the station directory: the artwork loader checks it before fetching.
    std::string logo;
};

// Asks the media player for its active item, not the view model, and recognises two station
// classes that carry a logo.
std::optional<PlayingStation> playingStation(OVPlayerControl& player) {
    const std::shared_ptr<OrvoMediaPlayer> media = player.mediaPlayer();
    const std::shared_ptr<OVMediaItem> item = media ? media->activeMediaItem() : nullptr;
    // The item is dereferenced below with no further check, so isStation has to answer false for
    // null.
    if (!OVRadioMusicQueue::isStation(item)) {
        return std::nullopt;
    }
    if (const auto* radio = dynamic_cast<const Radio*>(item.get())) {
        return PlayingStation{item->name(), radio->logo()};
    }
    const auto* details = dynamic_cast<const OVRadioMusicQueue::Station*>(item.get());
    // A station of neither class still counts as one; it has a name and an empty logo.
    return PlayingStation{item->name(), details ? details->logo() : std::string()};
}

// The music player's own status when there is one; the view model's otherwise.
OVPlayerControl::Status musicPlayerStatus(OVPlayerControl& player) {
    if (const std::shared_ptr<OrvoMediaPlayer> media = player.mediaPlayer()) {
        // Converts by number, so both enumerations have to keep the same values for the same
        // states. A state added to one needs its twin in the other.
        return static_cast<OVPlayerControl::Status>(static_cast<int64_t>(media->playerStatus()));
    }
    return player.playerStatus();
}

// The media player object can exist before it has an engine player. The play/pause button is
// enabled only when both are there.
bool hasEnginePlayer(OVPlayerControl& player) {
    const std::shared_ptr<OrvoMediaPlayer> media = player.mediaPlayer();
    return media && media->mediaPlayer();
}

} // namespace

// The owner is held as a plain reference and has to outlive the section.
OVStatusPlayerSection::OVStatusPlayerSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusPlayerSection::~OVStatusPlayerSection() {
    *self_ = nullptr;
    // The cells may outlive the section in their table's reuse queue; their controls keep plain target pointers.
    if (auto cell = filledCell_.lock()) {
        // Locking fails when the table has already dropped the cell, and then there is no target
        // left to clear.
        for (const auto& button : {cell->playPauseButton, cell->prevButton, cell->nextButton}) {
            if (button) {
                button->setTarget(nullptr);
            }
        }
    }
    if (auto header = header_.lock(); header && header->systemwideSwitch) {
        header->systemwideSwitch->setTarget(nullptr);
    }
    // Runs last because it resets filledCell_, which the code above needs to reach the buttons.
    tearDown();
}

// A loader set here is used from the next station on. After a null one, requestArtwork() makes its
// own.
void OVStatusPlayerSection::setArtworkLoader(std::unique_ptr<OVMiniPlayerArtworkLoader> loader) {
    artworkLoader_ = std::move(loader);
}

// ---- The mini player.

std::shared_ptr<OVStatusMiniPlayerCell> OVStatusPlayerSection::miniPlayerCell() {
    // Finds the mini player's cell as the table holds it now. Null means there is nothing to
    // update: no media item, no table, no such row, or no view of this class in it. Callers treat
    // that as normal.
    if (!owner_.hasMediaItem() || !owner_.mTableView) {
        return nullptr;
    }
    const int row = owner_.miniPlayerRowIndex();
    // The computed index can be ahead of the table, which may not have been reloaded yet. With 5
    // rows, 0 to 4 pass.
    if (row < 0 || row >= owner_.mTableView->numberOfRows()) {
        return nullptr;
    }
    // The last argument asks for an existing view only, so a lookup does not build a row as a side
    // effect.
    ui::View* view = owner_.mTableView->viewAtColumn(0, row, false);
    auto* cell = dynamic_cast<OVStatusMiniPlayerCell*>(view);
    return cell ? std::static_pointer_cast<OVStatusMiniPlayerCell>(cell->shared_from_this()) : nullptr;
}

std::shared_ptr<ui::View> OVStatusPlayerSection::makeMiniPlayerRow(ui::TableView& table) {
    auto cell = std::dynamic_pointer_cast<OVStatusMiniPlayerCell>(
        table.makeViewWithIdentifier(OVStatusMiniPlayerCell::kIdentifier, &owner_));
    if (!cell) {
        cell = OVStatusMiniPlayerCell::makeCell();
    }
    // A reused cell still carries the former item's texts, picture and button states, so both new
    // and reused cells are filled completely.
    fillMiniPlayer(*cell);
    return cell;
}

// Brings the whole cell to the player's current item. It may run any number of times on one cell,
// after a skip as well as after a reload, so it resets what earlier runs or notifications left
// behind.
void OVStatusPlayerSection::fillMiniPlayer(OVStatusMiniPlayerCell& cell) {
    OVPlayerControl& player = owner_.playerVM();
    if (cell.songName) {
        cell.songName->setStringValue(player.activeItemTitle());
        cell.songName->setFont(OVFont::defaultLightFontWithSize(kTextFontSize));
        cell.songName->setTextColor(kSongNameColor);
    }
    if (cell.artistName) {
        cell.artistName->setStringValue(player.activeItemSubtitle());
        cell.artistName->setFont(OVFont::defaultLightFontWithSize(kTextFontSize));
        cell.artistName->setTextColor(kArtistNameColor);
    }
    if (cell.albumArtView) {
        // The placeholder goes in before the request, so the former item's picture does not stand
        // beside the new title while the artwork loads.
        cell.albumArtView->setImage(ui::Image::named(kPlaceholderArtwork));
    }
    if (cell.progressView) {
        cell.progressView->setBackgroundColor(ui::Color::black().withAlphaComponent(kBufferingCoverAlpha));
        cell.progressView->setNeedsDisplayInRect(cell.progressView->bounds());
        // The cover starts hidden; updateTransportButtons() below brings it back if the player is
        // buffering.
        cell.progressView->setHidden(true);
    }
    if (cell.determinateProgress) {
        cell.determinateProgress->setHidden(false);
    }
    for (const auto& button : {cell.playPauseButton, cell.prevButton, cell.nextButton}) {
        if (button) {
            // The button keeps a plain pointer to the section, which is why the destructor clears
            // it through filledCell_.
            button->setTarget(this);
        }
    }
    if (cell.playPauseButton) {
        cell.playPauseButton->setAction(
            ui::Action("playPauseButtonClick:", &OVStatusPlayerSection::playPauseButtonClick));
    }
    if (cell.nextButton) {
        cell.nextButton->setAction(ui::Action("nextButtonClick:", &OVStatusPlayerSection::nextButtonClick));
    }
    if (cell.prevButton) {
        cell.prevButton->setAction(ui::Action("previousButtonClick:", &OVStatusPlayerSection::previousButtonClick));
    }
    requestArtwork(cell);
    // Has to follow the reset of the cover above, which would otherwise hide it again.
    updateTransportButtons(cell);
}

// Asks for the picture of the playing station or, failing that, of the active song. The key of the
// request is stored in shownArtworkKey_ and also travels with the callback, so showArtwork() can
// compare the two when the answer comes.
void OVStatusPlayerSection::requestArtwork(OVStatusMiniPlayerCell& cell) {
    OVPlayerControl& player = owner_.playerVM();
    // Remembered before anything is requested, since showArtwork() reaches the cell only through
    // this pointer.
    filledCell_ = std::static_pointer_cast<OVStatusMiniPlayerCell>(cell.shared_from_this());
    std::weak_ptr<OVStatusPlayerSection*> self = self_;
    if (const std::optional<PlayingStation> station = playingStation(player)) {
        // The prefix keeps stations and songs apart even when their texts agree. A station "Jazz"
        // with logo "a.png" gives "station", "Jazz" and "a.png" on three lines, so a changed logo
        // makes a new key too.
        const std::string key = "station\n" + station->name + "\n" + station->logo;
        shownArtworkKey_ = key;
        if (!artworkLoader_) {
            artworkLoader_ = std::make_unique<OVMiniPlayerArtworkLoader>();
        }
        // A logo that cannot be fetched leaves the placeholder; data that is no picture leaves the view empty.
        artworkLoader_->loadLogo(
            station->logo, [self, key](OVMiniPlayerArtworkLoader::Outcome outcome, std::shared_ptr<ui::Image> image) {
                auto section = self.lock();
                // Both tests are needed: the lock fails once the section is gone, while a handle
                // that another callback still holds can be locked but contains null.
                if (!section || !*section || outcome == OVMiniPlayerArtworkLoader::Outcome::failed) {
                    return;
                }
                (*section)->showArtwork(key, std::move(image), true);
            });
        return;
    }
    if (!player.activeMediaItem()) {
        // With nothing playing the key becomes empty. Request keys begin with "station" or "song",
        // so no late answer matches and the placeholder stays.
        shownArtworkKey_.clear();
        return;
    }
    const std::string key = "song\n" + player.activeMediaItem()->identifier;
    shownArtworkKey_ = key;
    player.requestActiveItemArtwork([self, key](std::shared_ptr<ui::Image> image) {
        // The item may answer on any queue; views change on the main one.
        fnd::DispatchQueue::main()->async([self, key, image] {
            // Checked here on the main queue and not when the answer arrives, because the section
            // can go away while this block waits.
            auto section = self.lock();
            if (!section || !*section) {
                return;
            }
            (*section)->showArtwork(key, image ? image : ui::Image::named(kDefaultArtwork), false);
        });
    });
}

// Puts an answered picture into the last filled cell. With clear set, a null image empties the
// view, as for station data that is no picture; without it, a null image leaves the present
// picture alone.
void OVStatusPlayerSection::showArtwork(const std::string& key, std::shared_ptr<ui::Image> image, bool clear) {
    // A late answer for an item no longer shown would put the wrong picture beside the title.
    if (key != shownArtworkKey_) {
        return;
    }
    auto cell = filledCell_.lock();
    if (!cell || !cell->albumArtView || (!image && !clear)) {
        return;
    }
    cell->albumArtView->setImage(std::move(image));
}

// Sets the three buttons from the player's state. Previous and next are hidden for a station; for
// songs they stay visible and are enabled only if the queue can move that way, so without a queue
// both are disabled.
void OVStatusPlayerSection::updateTransportButtons(OVStatusMiniPlayerCell& cell) {
    OVPlayerControl& player = owner_.playerVM();
    const bool radio = playingStation(player).has_value();
    const std::shared_ptr<OVMusicPlayerQueue> queue = player.musicPlayQueue();
    if (cell.prevButton) {
        cell.prevButton->setHidden(radio);
        cell.prevButton->setEnabled(!radio && queue && queue->canPlayPrevious());
    }
    if (cell.nextButton) {
        cell.nextButton->setHidden(radio);
        cell.nextButton->setEnabled(!radio && queue && queue->canPlayNext());
    }
    switch (musicPlayerStatus(player)) {
    case OVPlayerControl::Status::playing:
        showPlayingLook(cell);
        break;
    case OVPlayerControl::Status::buffering: {
        std::weak_ptr<OVStatusPlayerSection*> self = self_;
        // The block holds the cell weakly, so a cell the table drops in the meantime is not kept
        // alive just to show a spinner.
        std::weak_ptr<OVStatusMiniPlayerCell> weakCell =
            std::static_pointer_cast<OVStatusMiniPlayerCell>(cell.shared_from_this());
        fnd::DispatchQueue::main()->async([self, weakCell] {
            auto section = self.lock();
            auto still = weakCell.lock();
            if (section && *section && still) {
                (*section)->showBufferingLook(*still);
            }
        });
        break;
    }
    // Any status other than playing and buffering gets the paused look.
    default:
        showPausedLook(cell);
        break;
    }
}

void OVStatusPlayerSection::showPlayingLook(OVStatusMiniPlayerCell& cell) {
    if (!cell.playPauseButton) {
        return;
    }
    cell.playPauseButton->setEnabled(hasEnginePlayer(owner_.playerVM()));
    cell.playPauseButton->setImage(ui::Image::named(kPauseImage));
    // State and picture go together: on shows the pause image. The next click flips the state to
    // off, which playPauseButtonClick() reads as pause.
    cell.playPauseButton->setState(1);
}

void OVStatusPlayerSection::showPausedLook(OVStatusMiniPlayerCell& cell) {
    if (cell.playPauseButton) {
        // Without an engine player the button is shown but cannot be clicked.
        cell.playPauseButton->setEnabled(hasEnginePlayer(owner_.playerVM()));
        cell.playPauseButton->setImage(ui::Image::named(kPlayImage));
        cell.playPauseButton->setState(0);
    }
    if (cell.progressView) {
        cell.progressView->setHidden(true);
    }
}

// Touches only the cover and its spinner; the play/pause button keeps its picture and state.
void OVStatusPlayerSection::showBufferingLook(OVStatusMiniPlayerCell& cell) {
    if (cell.progressView) {
        cell.progressView->setHidden(false);
    }
    if (cell.determinateProgress) {
        cell.determinateProgress->startAnimation();
    }
}

// Reads the state after the click has flipped it. From the paused look, 0 becomes 1 and playback
// starts; from the playing look, 1 becomes 0 and it pauses. A call without a sender pauses.
void OVStatusPlayerSection::playPauseButtonClick(ui::Button* sender) {
    OVPlayerControl& player = owner_.playerVM();
    if (sender && sender->state() == 1) {
        player.startPlayback();
        return;
    }
    // Pausing goes straight to the media player when there is one, whereas starting goes through
    // the view model.
    if (const std::shared_ptr<OrvoMediaPlayer> media = player.mediaPlayer()) {
        media->pausePlayback();
    } else {
        player.pausePlayback();
    }
}

void OVStatusPlayerSection::nextButtonClick(ui::Button*) {
    owner_.playerVM().playNext();
    // The skip changes title, artwork and what can be skipped to next, so the whole cell is filled
    // again. If the row is not on screen, the skip still takes place.
    if (auto cell = miniPlayerCell()) {
        fillMiniPlayer(*cell);
    }
}

void OVStatusPlayerSection::previousButtonClick(ui::Button*) {
    owner_.playerVM().playPrevious();
    if (auto cell = miniPlayerCell()) {
        fillMiniPlayer(*cell);
    }
}

// Refills the complete row and not just the two buttons, so artwork is requested again as well.
void OVStatusPlayerSection::refreshPrevNext() {
    if (auto cell = miniPlayerCell()) {
        fillMiniPlayer(*cell);
    }
}

void OVStatusPlayerSection::playbackDidCompleted() {
    if (auto cell = miniPlayerCell()) {
        fillMiniPlayer(*cell);
    }
}

void OVStatusPlayerSection::playbackStateChange(const fnd::NotificationCenter::Notification& notification) {
    // In the per-application volume mode the player row is left alone.
    if (owner_.statusMenuMode() == OVStatusMenuMode::eStatusMenuModeAppVolume) {
        return;
    }
    auto cell = miniPlayerCell();
    if (!cell) {
        return;
    }
    // Only the two states the music player posts change the look; anything else is not ours to guess.
    const fnd::Value* state = notification.userInfo.find(kStateKey);
    // updateProgressUI() reads the same key as a boolean. The type check keeps a payload meant for
    // one handler from being taken by the other.
    if (!state || !state->isInteger()) {
        return;
    }
    // These numbers run opposite to the button's state: here 0 is playing and 1 is paused, while
    // the button is 1 when playing.
    switch (state->intValue()) {
    case 0:
        showPlayingLook(*cell);
        break;
    case 1:
        showPausedLook(*cell);
        break;
    default:
        break;
    }
}

// Shows or hides the buffering cover from a boolean state, true for buffering. A missing or
// differently typed value changes nothing.
void OVStatusPlayerSection::updateProgressUI(const fnd::NotificationCenter::Notification& notification) {
    const fnd::Value* state = notification.userInfo.find(kStateKey);
    if (!state || !state->isBool()) {
        return;
    }
    auto cell = miniPlayerCell();
    if (!cell) {
        return;
    }
    const bool buffering = state->boolValue();
    if (cell->progressView) {
        cell->progressView->setHidden(!buffering);
    }
    if (cell->determinateProgress) {
        if (buffering) {
            cell->determinateProgress->startAnimation();
        } else {
            // The spinner is stopped together with hiding the cover; hiding alone would not end
            // the animation it was told to start.
            cell->determinateProgress->stopAnimation();
        }
    }
}

// ---- The per-application list.

std::shared_ptr<ui::View> OVStatusPlayerSection::makeAppListHeader(ui::TableView& table) {
    auto cell = std::dynamic_pointer_cast<OVOtherAppsTableHeaderView>(
        table.makeViewWithIdentifier(OVOtherAppsTableHeaderView::kIdentifier, &owner_));
    if (!cell) {
        cell = OVOtherAppsTableHeaderView::makeCell();
    }
    // Decides the header's form: in the status menu it has a back button and no background,
    // elsewhere a background and no back button.
    const bool statusMenu = owner_.isStatusMenu();
    if (const auto& title = cell->textField()) {
        title->setStringValue(localized(kAppListTitle));
        title->setFont(ui::Font::systemFont(kHeaderFontSize));
        title->setTextColor(OVThemeColor::statusRowText());
        title->setAlignment(ui::TextAlignment::Center);
        title->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    }
    if (cell->button) {
        cell->button->setImage(ui::Image::named(kBackImage));
        cell->button->setHidden(!statusMenu);
        // Closing the list is the boost row's business: it opened it.
        cell->button->setTarget(&owner_.boostSection());
        cell->button->setAction(ui::Action("collapseOtherAppsView:", &OVStatusBoostSection::collapseOtherAppsView));
    }
    // Kept weakly so the destructor can clear the switch's target without keeping the header
    // alive.
    header_ = cell;
    cell->isHeaderView = statusMenu;
    cell->drawsBackground = !statusMenu;
    cell->setNeedsDisplay(true);
    if (cell->systemwideSwitch) {
        cell->systemwideSwitch->setTarget(this);
        cell->systemwideSwitch->setAction(
            ui::Action("changeApplicationWideVolumeState:", &OVStatusPlayerSection::changeApplicationWideVolumeState));
        // On is the default when nothing is stored. toggleApplicationWideVolume() has to use the
        // same default, or the first click would store the value already shown.
        cell->systemwideSwitch->setIsOn(OVDefaults::sharedDefaults()->boolForKey(kApplicationWideVolumeState, true));
        cell->systemwideSwitch->animateKnob();
    }
    return cell;
}

std::shared_ptr<ui::View> OVStatusPlayerSection::makeAppListRow(ui::TableView& table) {
    auto cell = std::dynamic_pointer_cast<OVOtherAppsTableCell>(
        table.makeViewWithIdentifier(OVOtherAppsTableCell::kIdentifier, &owner_));
    if (!cell) {
        cell = OVOtherAppsTableCell::makeCell();
    }
    if (!cell->containerView) {
        // Without a container there is nowhere to pin a list, so the row is returned empty and no
        // controller is made.
        return cell;
    }
    // Tap capture shows the list of audio processes, otherwise the list of clients. Either
    // controller is made once and its view moved into whichever cell the table supplies.
    if (owner_.tapCapture()) {
        if (!tapProcessListViewController_) {
            tapProcessListViewController_ = std::make_shared<OVTapAudioProcessViewController>();
        }
        pinInto(*cell->containerView, tapProcessListViewController_->view);
        // Runs for each row built, so a kept controller does not show processes from an earlier
        // build.
        tapProcessListViewController_->reloadProcesses();
    } else {
        if (!applistViewController_) {
            applistViewController_ = std::make_shared<OVAppListViewController>(owner_.applistVM);
            applistViewController_->setIsStatusMenu(owner_.isStatusMenu());
            // The rows come from the list the row heights are counted by, so the two never disagree.
            OVStatusViewController& owner = owner_;
            // The lambda refers to the owner and not to the section, so the owner has to outlive
            // this controller.
            applistViewController_->setClientListSource([&owner] { return owner.appClientList(); });
        }
        const auto& outline = applistViewController_->applistOutlineView;
        // Asked before the view is pinned, so a list that is in no window yet is skipped and takes
        // the focus only on a later rebuild.
        if (outline && outline->window()) {
            outline->window()->makeFirstResponder(outline.get());
        }
        pinInto(*cell->containerView, applistViewController_->view);
    }
    if (owner_.isStatusMenu()) {
        cell->containerView->setBackGroundColor(OVThemeColor::clearBackground());
    }
    return cell;
}

void OVStatusPlayerSection::changeApplicationWideVolumeState(OVCustomSwitch*) {
    // The switch's own state is not read; the new value comes from the stored setting.
    toggleApplicationWideVolume();
}

// Inverts the stored setting and carries it to the view model, the table and the open list. With
// nothing stored the setting reads as on, so the first call turns it off.
void OVStatusPlayerSection::toggleApplicationWideVolume() {
    const auto defaults = OVDefaults::sharedDefaults();
    const bool on = !defaults->boolForKey(kApplicationWideVolumeState, true);
    // Stored before the rows are reloaded, because makeAppListHeader() sets its switch from the
    // defaults.
    defaults->setApplicationWideVolumeState(on);
    if (owner_.applistVM) {
        owner_.applistVM->applyAppWideVolumeState(on);
    }
    owner_.reloadRows(ui::IndexSet{1});
    if (applistViewController_) {
        // The nodes are rebuilt first, so that reloadData() reads the new ones.
        applistViewController_->reloadAppNodes();
        if (applistViewController_->applistOutlineView) {
            applistViewController_->applistOutlineView->reloadData();
        }
    }
}

// Releases the lists and forgets the shown artwork. The section stays usable: makeAppListRow()
// makes new controllers, and the next fill sets the cell and key again.
void OVStatusPlayerSection::tearDown() {
    // The lists' views leave their rows with their controllers: their controls point at them.
    for (ui::View* view : {applistViewController_ ? applistViewController_->view.get() : nullptr,
                           tapProcessListViewController_ ? tapProcessListViewController_->view.get() : nullptr}) {
        if (view) {
            view->removeFromSuperview();
        }
    }
    applistViewController_.reset();
    tapProcessListViewController_.reset();
    // An empty key matches no request, so artwork still under way is dropped when it arrives.
    shownArtworkKey_.clear();
    filledCell_.reset();
}
