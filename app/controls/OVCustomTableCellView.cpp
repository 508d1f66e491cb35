/*
 * Gives list cells their normal, highlighted and active looks. Pointer events change the state
 * through setState and then ask for a redraw, since setState itself does not. drawRect turns the
 * state into fill, text colour, separator, picture and tick. One weak reference, shared by the
 * cells, remembers which was highlighted last.
 */
#include "app/controls/OVCustomTableCellView.h"

#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVSharedColors.h"
#include "app/core/SystemInformation.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TrackingArea.h"

#include <algorithm>
#include <cctype>

namespace {

// Weak, so that the last highlighted cell goes with its list.
std::weak_ptr<OVCustomTableCellView>& lastHighlighted() {
    // There is one for the whole process, so cells of different lists share it.
    static std::weak_ptr<OVCustomTableCellView> cell;
    return cell;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes outside ASCII can have as plain char.
std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

OVCustomTableCellView::OVCustomTableCellView(ui::Rect frame)
    : ui::TableCellView(frame), normalStateColor(themeColor2A2D33()), highlightStateColor(themeColor2B3A52()),
      activeStateColor(themeColor2154A6()) {}

OVCustomTableCellView::~OVCustomTableCellView() {
    // The area names this cell as its owner, so it is taken off first.
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
}

std::shared_ptr<OVCustomTableCellView> OVCustomTableCellView::lastHighlightedCell() {
    return lastHighlighted().lock();
}

void OVCustomTableCellView::setState(OVRowViewState state) {
    state_ = state;
    if (state == OVRowViewState::ovRowViewStateHighlight) {
        // For a cell that no shared pointer owns, lock() gives null and the reference becomes
        // empty, where shared_from_this would throw.
        lastHighlighted() = std::static_pointer_cast<OVCustomTableCellView>(weak_from_this().lock());
    }
}

void OVCustomTableCellView::setFavoriteImage(bool favourite) {
    if (favoriteButton) {
        favoriteButton->setImage(ui::Image::named(favourite ? "heart.fill" : "heart"));
    }
}

void OVCustomTableCellView::prepareForReuse() {
    // Written directly, not through setState. The shared reference may still name this cell, but
    // mouseEntered checks the state before acting on it.
    state_ = OVRowViewState::ovRowViewStateNormal;
    TableCellView::prepareForReuse();
}

void OVCustomTableCellView::updateTrackingAreas() {
    TableCellView::updateTrackingAreas();
    // Built on the first update and then reused, so the destructor has a single area to remove.
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            frame(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    }
    const auto& areas = trackingAreas();
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

void OVCustomTableCellView::mouseEntered(const ui::Event& event) {
    TableCellView::mouseEntered(event);
    // Older systems could lose the exit event of the cell left behind.
    if (currentOSVersionCode() < 1200) {
        auto last = lastHighlightedCell();
        // Clears a leftover highlight only; a cell that has become active since keeps its look.
        // The last cell may also be this one, which is then highlighted again below.
        if (last && last->state_ == OVRowViewState::ovRowViewStateHighlight) {
            last->setState(OVRowViewState::ovRowViewStateNormal);
            last->setNeedsDisplay(true);
        }
    }
    // An active cell ignores the pointer. A deactivated one does not: it goes to highlight on
    // entry and to normal on exit.
    if (state_ != OVRowViewState::ovRowViewStateActive) {
        setState(OVRowViewState::ovRowViewStateHighlight);
        setNeedsDisplay(true);
    }
}

void OVCustomTableCellView::mouseExited(const ui::Event& event) {
    TableCellView::mouseExited(event);
    if (state_ != OVRowViewState::ovRowViewStateActive) {
        setState(OVRowViewState::ovRowViewStateNormal);
        setNeedsDisplay(true);
    }
}

std::optional<std::string> OVCustomTableCellView::stateImageName() const {
    // Active and deactivated cells share the normal picture.
    const char* suffix = state_ == OVRowViewState::ovRowViewStateHighlight ? "_hover" : "_normal";
    if (imageName) {
        // imageName wins over the default and is lower-cased, so "Rock" gives "rock_normal"; the
        // default name is used as written.
        return lowerCased(*imageName) + suffix;
    }
    if (defaultImageName) {
        return *defaultImageName + suffix;
    }
    return std::nullopt;
}

// The text field, picture, separator and tick are updated here, so a new state reaches them only
// with the next draw.
void OVCustomTableCellView::drawRect(const ui::Rect& dirtyRect) {
    TableCellView::drawRect(dirtyRect);
    ui::BezierPath shape = ui::BezierPath::roundedRect(bounds(), cornerRadius, cornerRadius);
    // Hidden first and shown again only by the normal state, so that no line shows on a
    // highlighted or active row.
    if (horizontalSeparator) {
        horizontalSeparator->setHidden(true);
    }
    ui::Color fill = normalStateColor;
    ui::Color text = themeColorC3C9D3();
    switch (state_) {
    case OVRowViewState::ovRowViewStateNormal:
        if (horizontalSeparator) {
            horizontalSeparator->setHidden(shouldHideSeparator);
        }
        break;
    case OVRowViewState::ovRowViewStateHighlight:
        fill = highlightStateColor;
        text = themeColorFFFFFF();
        break;
    case OVRowViewState::ovRowViewStateActive:
    case OVRowViewState::ovRowViewStateDeActive:
        // White, as under the pointer: the light grey of a plain row reads too faintly on the blue.
        fill = activeStateColor;
        text = themeColorFFFFFF();
        break;
    }
    if (textField()) {
        textField()->setTextColor(text);
    }
    // Without a name, or without the picture, the image view keeps what it shows.
    if (imageView()) {
        if (auto name = stateImageName()) {
            if (auto image = ui::Image::named(*name)) {
                imageView()->setImage(image);
            }
        }
    }
    if (selectionTickImageView) {
        // The tick is what tells an active row from a deactivated one, as both have the same fill
        // and text colour.
        selectionTickImageView->setHidden(state_ != OVRowViewState::ovRowViewStateActive);
    }
    // Painted after the base class has drawn, so the fill lies over its drawing.
    fill.setFill();
    shape.fill();
}
