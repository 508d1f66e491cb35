/*
 * Builds the checkbox row of the tap-process list and paints its background. A new row has an
 * empty title; the list's controller fills in title, state and tag, and the box sends its clicks
 * back there.
 */
#include "app/volumeviews/OVTapAudioProcessTableCellView.h"

#include "app/volumeviews/OVTapAudioProcessViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"

namespace {

constexpr double kLeading = 12;

} // namespace

OVTapAudioProcessTableCellView::OVTapAudioProcessTableCellView(ui::Rect frame) : ui::TableCellView(frame) {}

std::shared_ptr<OVTapAudioProcessTableCellView> OVTapAudioProcessTableCellView::makeCell(double width,
                                                                                         ui::ActionTarget* owner) {
    const double height = OVTapAudioProcessViewController::kRowHeight;
    auto cell = std::make_shared<OVTapAudioProcessTableCellView>(ui::Rect{0, 0, width, height});
    cell->setIdentifier(kIdentifier);
    // The action is a member of OVTapAudioProcessViewController, so `owner` has to be one.
    auto box = ui::Button::checkboxWithTitle(
        "", owner, ui::Action("didTapAudioProcess:", &OVTapAudioProcessViewController::didTapAudioProcess));
    // In a 300 by 40 row the box starts at y (40 - 20) / 2 = 10 and is 300 - 24 = 276 wide.
    box->setFrame({kLeading, (height - 20) / 2, width - 2 * kLeading, 20});
    box->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(box);
    cell->appNameField = box;
    return cell;
}

void OVTapAudioProcessTableCellView::drawRect(const ui::Rect&) {
    kBackgroundColor.set();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
