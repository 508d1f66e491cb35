/*
 * Assembles a song row from a set of measures, so one routine can draw it at different sizes.
 * Horizontal places are worked out from both edges inward: the artwork from the left, the buttons
 * and duration from the right, with the title and description sharing what remains. The texts'
 * vertical places come straight from the layout, while artwork and buttons are centred on the
 * height.
 */
#include "app/musicviews/OVMusicRowCell.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/musicviews/OVMusicRowButton.h"

#include "platform/ui/TextField.h"

namespace {

// Labels start empty; a text too long for its frame is cut with an ellipsis rather than running
// into the next part.
std::shared_ptr<ui::TextField> rowLabel(ui::Rect frame, uint64_t autoresizing) {
    auto label = ui::TextField::labelWithString({});
    label->setFrame(frame);
    label->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    label->setAutoresizingMask(autoresizing);
    return label;
}

} // namespace

std::shared_ptr<OVMusicListTableCell> makeMusicRowCell(double width, const std::string& identifier,
                                                       const OVMusicRowCellLayout& layout) {
    const double height = layout.height;
    auto cell = std::make_shared<OVMusicListTableCell>(ui::Rect(0, 0, width, height));
    cell->setIdentifier(identifier);
    auto artwork = std::make_shared<OVRoundedImageView>(
        ui::Rect(layout.leading, (height - layout.artwork) / 2, layout.artwork, layout.artwork));
    cell->addSubview(artwork);
    cell->setImageView(artwork);

    const double textX = layout.leading + layout.artwork + layout.artworkGap;
    // Take width 400, leading 10, artwork 40, artworkGap 10, button 20, buttonGap 5, trailing 5,
    // durationSpace 50 and textGap 5. The buttons then start at 345 and 370, the duration at 295,
    // and the texts run from 60 for 230 points. The width must exceed 170 with these measures, or
    // no room is left for the texts.
    const double buttonsX = width - 2 * (layout.button + layout.buttonGap) - layout.trailing;
    const double durationX = buttonsX - layout.durationSpace;
    const double textWidth = durationX - textX - layout.textGap;
    auto title = rowLabel({textX, layout.titleY, textWidth, layout.titleHeight}, ui::View::kWidthSizable);
    cell->addSubview(title);
    cell->setTextField(title);
    auto description =
        rowLabel({textX, layout.descriptionY, textWidth, layout.descriptionHeight}, ui::View::kWidthSizable);
    cell->addSubview(description);
    cell->descriptionField = description;
    auto duration =
        rowLabel({durationX, layout.durationY, layout.durationWidth, layout.durationHeight}, ui::View::kMinXMargin);
    duration->setFont(OVFont::defaultRegularFontWithSize(layout.durationFontSize));
    duration->setAlignment(ui::TextAlignment::Right);
    cell->addSubview(duration);
    cell->duration = duration;

    const double buttonY = (height - layout.button) / 2;
    cell->playPauseButton =
        makeMusicRowButton({buttonsX, buttonY, layout.button, layout.button}, OVMusicListTableCell::kPlayNormalImage);
    cell->moreButton = makeMusicRowButton({buttonsX + layout.button + layout.buttonGap, buttonY, layout.button,
                                           layout.button},
                                          OVMusicListTableCell::kMoreNormalImage);
    cell->addSubview(cell->playPauseButton);
    cell->addSubview(cell->moreButton);
    // The cell is built in code rather than loaded from a nib, so this hook is called by hand, and
    // last, when the views and fields above are in place.
    cell->awakeFromNib();
    return cell;
}
