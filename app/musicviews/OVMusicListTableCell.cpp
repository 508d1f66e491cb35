#include "app/musicviews/OVMusicListTableCell.h"

#include "app/media/OVMediaItem.h"
#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerQueue.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <any>

namespace {

OVMusicListTableCell::ActiveItemProvider& activeItemProvider() {
    static OVMusicListTableCell::ActiveItemProvider provider;
    return provider;
}

} // namespace

void OVMusicListTableCell::setActiveItemProvider(ActiveItemProvider provider) {
    activeItemProvider() = std::move(provider);
}

std::shared_ptr<OVMediaItem> OVMusicListTableCell::playerActiveItem() {
    if (const auto& provider = activeItemProvider()) {
        return provider();
    }
    auto player = OVMusicPlayerQueue::sharedQueue()->delegate();
    return player ? player->activeMediaItem() : nullptr;
}

OVMusicListTableCell::OVMusicListTableCell(ui::Rect frame) : OVColumnTableCellView(frame) {}

std::shared_ptr<OVMediaItem> OVMusicListTableCell::rowItem() const {
    if (!playPauseButton) {
        return nullptr;
    }
    const std::any& object = playPauseButton->cell()->representedObject();
    if (const auto* item = std::any_cast<std::shared_ptr<OVMediaItem>>(&object)) {
        return *item;
    }
    return nullptr;
}

bool OVMusicListTableCell::isActiveItemRow() const {
    auto item = rowItem();
    auto active = playerActiveItem();
    return item && active && item->identifier() == active->identifier();
}

void OVMusicListTableCell::updateTrackingAreas() {
    OVColumnTableCellView::updateTrackingAreas();
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
        addTrackingArea(trackingArea_);
    }
}

void OVMusicListTableCell::enterHighlight() {
    if (state != OVRowViewState::ovRowViewStateActive && state != OVRowViewState::ovRowViewStateDeActive) {
        state = OVRowViewState::ovRowViewStateHighlight;
        setNeedsDisplay(true);
    }
}

void OVMusicListTableCell::exitHighlight() {
    if (state != OVRowViewState::ovRowViewStateActive && state != OVRowViewState::ovRowViewStateDeActive) {
        state = OVRowViewState::ovRowViewStateNormal;
        setNeedsDisplay(true);
    }
}

void OVMusicListTableCell::mouseEntered(const ui::Event&) {
    enterHighlight();
    if (playPauseButton) {
        playPauseButton->setHidden(false);
    }
    if (moreButton) {
        moreButton->setHidden(false);
    }
}

void OVMusicListTableCell::mouseExited(const ui::Event&) {
    exitHighlight();
    if (isActiveItemRow()) {
        return;
    }
    if (playPauseButton) {
        playPauseButton->setHidden(true);
    }
    if (moreButton) {
        moreButton->setHidden(true);
    }
}

void OVMusicListTableCell::drawStateBackground() {
    const bool active = state == OVRowViewState::ovRowViewStateActive;
    if (textField()) {
        textField()->setTextColor(active ? textSelectionColor : textNormalColor);
    }
    std::optional<ui::Color> fill;
    switch (state) {
    case OVRowViewState::ovRowViewStateDeActive:
        fill = deActiveColor;
        break;
    case OVRowViewState::ovRowViewStateActive:
        fill = selectionColor;
        break;
    case OVRowViewState::ovRowViewStateHighlight:
        fill = highLightColor;
        break;
    case OVRowViewState::ovRowViewStateNormal:
        break;
    }
    if (fill) {
        fill->setFill();
        ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    }
}

void OVMusicListTableCell::drawRect(const ui::Rect& dirtyRect) {
    OVColumnTableCellView::drawRect(dirtyRect);
    drawStateBackground();
    const bool active = state == OVRowViewState::ovRowViewStateActive;
    const ui::Color labels = kDescriptionWhite.withAlphaComponent(active ? 1.0 : 0.5);
    if (descriptionField) {
        descriptionField->setTextColor(labels);
    }
    if (duration) {
        duration->setTextColor(labels);
    }
    if (moreButton) {
        if (auto image = ui::Image::named(active ? kMoreSelectedImage : kMoreNormalImage)) {
            moreButton->setImage(image);
        }
    }
}
