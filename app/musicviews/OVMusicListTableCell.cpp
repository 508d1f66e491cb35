/*
 * Keeps a song row's labels, pictures and buttons in step with the row's selection and the player.
 * Each drawing restates the label colours and the more picture, then runs updatePlayState, which
 * compares the row's item with the player's active item. The pointer handlers change the highlight
 * and the buttons' visibility between drawings. The player's state comes from one provider shared
 * by all rows, or from the shared queue when none is set.
 */
#include "app/musicviews/OVMusicListTableCell.h"

#include "app/controls/OVFont.h"
#include "app/media/OVMediaItem.h"
#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerQueue.h"

#include "platform/ui/Image.h"

#include <any>

namespace {

OVMusicListTableCell::PlayerStateProvider& playerStateProvider() {
    // Made at first use, so it can be reached whatever the order of static initialisation. The
    // setter writes through the returned reference.
    static OVMusicListTableCell::PlayerStateProvider provider;
    return provider;
}

// A missing picture leaves the button as it was rather than blank. The row restates its pictures while it draws, and
// setting one dirties the button and asks for layout: only a change may, or every drawing asks for the next and an
// idle list never stops drawing.
void setImageNamed(ui::Button& button, const char* name) {
    if (auto image = ui::Image::named(name); image && image != button.image()) {
        button.setImage(image);
    }
}

} // namespace

void OVMusicListTableCell::setPlayerStateProvider(PlayerStateProvider provider) {
    playerStateProvider() = std::move(provider);
}

OVMusicListTableCell::PlayerState OVMusicListTableCell::playerState() {
    // An empty function tests false, so setting nullptr brings back the queue's player.
    if (const auto& provider = playerStateProvider()) {
        return provider();
    }
    auto player = OVMusicPlayerQueue::sharedQueue()->delegate();
    if (!player) {
        return {};
    }
    return {player->activeMediaItem(), player->isPlaying()};
}

OVMusicListTableCell::OVMusicListTableCell(ui::Rect frame) : OVColumnTableCellView(frame) {}

void OVMusicListTableCell::awakeFromNib() {
    OVColumnTableCellView::awakeFromNib();
    if (textField()) {
        textField()->setTextColor(kWhite);
        textField()->setFont(OVFont::defaultRegularFontWithSize(kTitleFontSize));
    }
    if (descriptionField) {
        descriptionField->setTextColor(kWhite.withAlphaComponent(0.5));
        descriptionField->setFont(OVFont::defaultRegularFontWithSize(kDescriptionFontSize));
    }
    if (duration) {
        duration->setTextColor(kWhite.withAlphaComponent(0.5));
    }
    // Buttons start hidden; the pointer or the player's active item brings them out.
    setButtonsHidden(true);
}

std::shared_ptr<OVMediaItem> OVMusicListTableCell::rowItem() const {
    if (!playPauseButton) {
        return nullptr;
    }
    const std::any& object = playPauseButton->cell()->representedObject();
    // Matches the exact type stored: a string or a pointer to another class gives no item, and the
    // row is then treated as having no song.
    if (const auto* item = std::any_cast<std::shared_ptr<OVMediaItem>>(&object)) {
        return *item;
    }
    return nullptr;
}

bool OVMusicListTableCell::isActiveItemRow() const {
    auto item = rowItem();
    auto active = playerState().activeItem;
    // Compares identifiers because the player may hold another object for the same song.
    return item && active && item->identifier() == active->identifier();
}

void OVMusicListTableCell::setButtonsHidden(bool hidden) {
    for (const auto& button : {playPauseButton, moreButton}) {
        if (button) {
            button->setHidden(hidden);
        }
    }
}

void OVMusicListTableCell::updatePlayState() {
    auto item = rowItem();
    if (!item) {
        return;
    }
    const PlayerState player = playerState();
    const bool isActiveItem = player.activeItem && player.activeItem->identifier() == item->identifier();
    // Just the focused selection counts. A selected row without focus takes the normal pictures,
    // and its title is blue on the active song or the normal text colour otherwise.
    const bool selected = state == OVRowViewState::ovRowViewStateActive;
    if (textField()) {
        textField()->setTextColor(selected ? kWhite : isActiveItem ? kActiveTitleColor : textNormalColor);
    }
    // There is no branch that hides. This runs at every drawing, and hiding here would take the
    // buttons away from under the pointer on the other rows; mouseExited does the hiding.
    if (isActiveItem) {
        setButtonsHidden(false);
    }
    if (isActiveItem && player.playing) {
        // The button can be used unchecked here: rowItem gives no item without it, and the method
        // has then returned already.
        setImageNamed(*playPauseButton, selected ? kPauseSelectedImage : kPauseNormalImage);
        playPauseButton->setTag(kPlayingTag);
    } else {
        playPauseButton->setTag(0);
        setImageNamed(*playPauseButton, selected ? kPlaySelectedImage : kPlayNormalImage);
    }
}

void OVMusicListTableCell::updateTrackingAreas() {
    OVColumnTableCellView::updateTrackingAreas();
    installTrackingArea();
}

// The highlight steps are idempotent, so they stay right once the column cell runs them in its own handlers too.
void OVMusicListTableCell::mouseEntered(const ui::Event&) {
    enterHighlight();
    setButtonsHidden(false);
}

void OVMusicListTableCell::mouseExited(const ui::Event&) {
    exitHighlight();
    // On the active song's row the buttons stay, playing or paused; on another song's row they
    // hide. Without a media item nothing is changed.
    if (rowItem()) {
        setButtonsHidden(!isActiveItemRow());
    }
}

void OVMusicListTableCell::drawRect(const ui::Rect& dirtyRect) {
    OVColumnTableCellView::drawRect(dirtyRect);
    const bool active = state == OVRowViewState::ovRowViewStateActive;
    const ui::Color labels = kWhite.withAlphaComponent(active ? 1.0 : 0.5);
    if (descriptionField) {
        descriptionField->setTextColor(labels);
    }
    if (duration) {
        duration->setTextColor(labels);
    }
    if (moreButton) {
        setImageNamed(*moreButton, active ? kMoreSelectedImage : kMoreNormalImage);
    }
    // A virtual call, so a subclass's own play state takes effect in this drawing too.
    updatePlayState();
}
