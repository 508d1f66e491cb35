/*
 * Builds the up-next panel's rows in code and shows or hides their buttons as the pointer comes
 * and goes. The factory lays the parts out from both edges: artwork and texts from the left, three
 * equal buttons from the right. The buttons start hidden, and the hover handlers switch them
 * together once the inherited handling has run.
 */
#include "app/musicviews/OVMusicQueueCell.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/musicviews/OVMusicRowButton.h"

#include "platform/ui/Action.h"
#include "platform/ui/Image.h"

namespace {

constexpr double kHeight = 68;
constexpr double kArtwork = 48;
constexpr double kButton = 24;

} // namespace

OVMusicQueueCell::OVMusicQueueCell(ui::Rect frame) : OVMusicListTableCell(frame) {}

std::shared_ptr<OVMusicQueueCell> OVMusicQueueCell::makeCell(double width, ui::ActionTarget* target) {
    auto cell = std::make_shared<OVMusicQueueCell>(ui::Rect(0, 0, width, kHeight));
    auto artwork = std::make_shared<OVRoundedImageView>(ui::Rect(12, (kHeight - kArtwork) / 2, kArtwork, kArtwork));
    cell->addSubview(artwork);
    cell->setImageView(artwork);

    // Each button takes 24 + 4 points and 6 more stay free at the end, so a 320-point row puts the
    // buttons at 230, 258 and 286. The texts start at 70 and are 230 - 70 - 4 = 156 wide. They
    // stretch with the row while the buttons keep their distance from the right edge.
    const double textX = 12 + kArtwork + 10;
    const double buttonsX = width - 3 * (kButton + 4) - 6;
    auto title = ui::TextField::labelWithString({});
    title->setFrame({textX, 34, buttonsX - textX - 4, 20});
    title->setFont(OVFont::defaultRegularFontWithSize(15));
    title->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(title);
    cell->setTextField(title);

    auto description = ui::TextField::labelWithString({});
    description->setFrame({textX, 14, buttonsX - textX - 4, 18});
    description->setFont(OVFont::defaultRegularFontWithSize(12));
    description->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    description->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(description);
    cell->descriptionField = description;

    auto duration = ui::TextField::labelWithString({});
    // This frame overlaps the right end of both texts, which is harmless only while the label
    // stays hidden; showing it calls for narrower texts.
    duration->setFrame({buttonsX - 44, 24, 40, 18});
    duration->setAutoresizingMask(ui::View::kMinXMargin);
    duration->setHidden(true);
    cell->addSubview(duration);
    cell->duration = duration;

    const double buttonY = (kHeight - kButton) / 2;
    cell->playPauseButton = makeMusicRowButton({buttonsX, buttonY, kButton, kButton}, "Play_Normal");
    cell->moreButton = makeMusicRowButton({buttonsX + kButton + 4, buttonY, kButton, kButton}, kMoreNormalImage);
    cell->removeButton = makeMusicRowButton({buttonsX + 2 * (kButton + 4), buttonY, kButton, kButton}, kRemoveImage);
    for (const auto& button : {cell->playPauseButton, cell->moreButton, cell->removeButton}) {
        button->setTarget(target);
        cell->addSubview(button);
    }
    return cell;
}

void OVMusicQueueCell::setButtonsHidden(bool hidden) {
    for (const auto& button : {moreButton, playPauseButton, removeButton}) {
        // removeButton is empty until makeCell fills it, so a cell made by the constructor alone
        // can still take hover events.
        if (button) {
            button->setHidden(hidden);
        }
    }
}

void OVMusicQueueCell::mouseEntered(const ui::Event& event) {
    OVMusicListTableCell::mouseEntered(event);
    setButtonsHidden(false);
}

void OVMusicQueueCell::mouseExited(const ui::Event& event) {
    OVMusicListTableCell::mouseExited(event);
    setButtonsHidden(true);
}
