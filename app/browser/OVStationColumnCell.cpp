/*
 * Builds a station row in code and repaints its labels and button from two inputs: the row's own
 * state and the shared player state. makeCell creates the subviews, stores them in the outlets and
 * only then runs awakeFromNib, which styles the outlets it finds. The station is kept in the
 * button's cell, so setRowItem has an effect only once the button exists, and rowItem,
 * rowIdentifier and updatePlayState read it back from there. drawRect ends in updatePlayState, so
 * a redraw is enough to bring the row up to date after either input changes.
 */
#include "app/browser/OVStationColumnCell.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/media/OVMediaItem.h"
#include "app/musicviews/OVMusicListTableCell.h"
#include "app/musicviews/OVMusicRowButton.h"

#include "platform/ui/Image.h"

#include <any>

namespace {

constexpr double kLogo = 48;
constexpr double kButton = 24;

std::shared_ptr<ui::TextField> rowLabel(ui::Rect frame) {
    auto label = ui::TextField::labelWithString({});
    label->setFrame(frame);
    label->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    label->setAutoresizingMask(ui::View::kWidthSizable);
    return label;
}

void setImageNamed(ui::Button& button, const char* name) {
    // A name that finds no image leaves the button's current picture in place.
    if (auto image = ui::Image::named(name)) {
        button.setImage(image);
    }
}

} // namespace

std::shared_ptr<OVStationColumnCell> OVStationColumnCell::makeCell(double width) {
    const double height = kRowHeight;
    auto cell = std::make_shared<OVStationColumnCell>(ui::Rect(0, 0, width, height));
    cell->setIdentifier(kIdentifier);
    auto logo = std::make_shared<OVRoundedImageView>(ui::Rect(16, (height - kLogo) / 2, kLogo, kLogo));
    logo->setCornerRadius(kLogoCornerRadius);
    cell->addSubview(logo);
    cell->setImageView(logo);

    // At a width of 400, textX is 16 + 48 + 12 = 76 and buttonX is 400 - 24 - 16 = 360, so both
    // labels are 360 - 76 - 8 = 276 wide and end 8 short of the button.
    const double textX = 16 + kLogo + 12;
    const double buttonX = width - kButton - 16;
    auto title = rowLabel({textX, 35, buttonX - textX - 8, 22});
    cell->addSubview(title);
    cell->setTextField(title);
    auto description = rowLabel({textX, 14, buttonX - textX - 8, 18});
    cell->addSubview(description);
    cell->descriptionField = description;

    cell->playPauseButton = makeMusicRowButton({buttonX, (height - kButton) / 2, kButton, kButton}, kPlayNormalImage);
    cell->addSubview(cell->playPauseButton);
    cell->bgColor = kBackgroundColor;
    cell->highLightColor = kRowHighlightColor;
    cell->selectionColor = kRowSelectionColor;
    cell->textNormalColor = kWhite;
    cell->textSelectionColor = kWhite;
    // Has to follow the outlet assignments above: it skips a label that is not set yet, which
    // would then miss its font and colour.
    cell->awakeFromNib();
    return cell;
}

OVStationColumnCell::OVStationColumnCell(ui::Rect frame) : OVColumnTableCellView(frame) {}

void OVStationColumnCell::awakeFromNib() {
    OVColumnTableCellView::awakeFromNib();
    if (textField()) {
        textField()->setTextColor(kWhite);
        textField()->setFont(OVFont::defaultRegularFontWithSize(kTitleFontSize));
    }
    if (descriptionField) {
        descriptionField->setTextColor(kWhite.withAlphaComponent(0.5));
        descriptionField->setFont(OVFont::defaultRegularFontWithSize(kDescriptionFontSize));
    }
}

std::shared_ptr<OVMediaItem> OVStationColumnCell::rowItem() const {
    if (!playPauseButton) {
        return nullptr;
    }
    const std::any& object = playPauseButton->cell()->representedObject();
    // The pointer form of any_cast gives null instead of throwing when the object is empty or of
    // another type. It matches the exact type only, so a shared_ptr to a subclass stored directly
    // would not be found; setRowItem's parameter type does that conversion first.
    if (const auto* item = std::any_cast<std::shared_ptr<OVMediaItem>>(&object)) {
        return *item;
    }
    return nullptr;
}

void OVStationColumnCell::setRowItem(const std::shared_ptr<OVMediaItem>& item) {
    if (playPauseButton) {
        playPauseButton->cell()->setRepresentedObject(item);
    }
}

std::string OVStationColumnCell::rowIdentifier() const {
    auto item = rowItem();
    return item ? item->identifier() : std::string();
}

void OVStationColumnCell::updatePlayState() {
    auto item = rowItem();
    if (!item) {
        return;
    }
    const OVMusicListTableCell::PlayerState player = OVMusicListTableCell::playerState();
    // Compared by identifier, not by pointer, so a separately created item for the same station
    // still counts as the active one.
    const bool isActiveItem = player.activeItem && player.activeItem->identifier() == item->identifier();
    const bool selected = state == OVRowViewState::ovRowViewStateActive;
    if (textField()) {
        // Selection wins over activity: a selected row's title is white even while its station
        // plays.
        textField()->setTextColor(selected ? kWhite : isActiveItem ? kActiveTitleColor : textNormalColor);
    }
    if (!playPauseButton) {
        return;
    }
    // A paused active station takes the else branch: its title may be coloured, but the button
    // offers play with tag 0.
    if (isActiveItem && player.playing) {
        setImageNamed(*playPauseButton, selected ? kPauseSelectedImage : kPauseNormalImage);
        playPauseButton->setTag(kPlayingTag);
    } else {
        playPauseButton->setTag(0);
        setImageNamed(*playPauseButton, selected ? kPlaySelectedImage : kPlayNormalImage);
    }
}

void OVStationColumnCell::updateTrackingAreas() {
    OVColumnTableCellView::updateTrackingAreas();
    installTrackingArea();
}

void OVStationColumnCell::drawRect(const ui::Rect& dirtyRect) {
    OVColumnTableCellView::drawRect(dirtyRect);
    if (playPauseButton) {
        // Highlighted and selected rows both show the button; only the normal state hides it.
        playPauseButton->setHidden(state == OVRowViewState::ovRowViewStateNormal);
    }
    if (descriptionField) {
        descriptionField->setTextColor(
            kWhite.withAlphaComponent(state == OVRowViewState::ovRowViewStateActive ? 1.0 : 0.5));
    }
    updatePlayState();
}
