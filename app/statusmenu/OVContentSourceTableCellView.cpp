/*
 * Builds the content-source row and paints its backdrop. makeCell lays out a gradient band, a
 * picture and a label at fixed frames, makes them subviews and then hands them to the cell's
 * outlets. The label starts empty and hidden, so a new cell shows no text until its user sets and
 * reveals it.
 */
#include "app/statusmenu/OVContentSourceTableCellView.h"

#include "app/controls/OVRoundCorneredLinearGradientView.h"
#include "app/controls/OVThemeColor.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

OVContentSourceTableCellView::OVContentSourceTableCellView(ui::Rect frame) : ui::TableCellView(frame) {}

OVContentSourceTableCellView::~OVContentSourceTableCellView() = default;

std::shared_ptr<OVContentSourceTableCellView> OVContentSourceTableCellView::makeCell() {
    auto cell = std::make_shared<OVContentSourceTableCellView>(ui::Rect{{0, 0}, kCellSize});
    // The band sits inside the row the way the other sections' rounded backgrounds do, 12 points from the sides.
    auto gradient = std::make_shared<OVRoundCorneredLinearGradientView>(ui::Rect{12, 4, 328, 70});
    // Of the three controls only the band is given a resizing mask here, so it is the one that
    // follows a wider row.
    gradient->setAutoresizingMask(ui::View::kWidthSizable);
    auto image = std::make_shared<ui::ImageView>(ui::Rect{24, 13, 52, 52});
    image->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    // Two lines at most: the longest description breaks after "Multichannel".
    auto label = ui::TextField::wrappingLabelWithString("");
    // The text starts 10 points right of the picture (24 + 52 + 10 = 86) and ends at 330, 10
    // points inside the band's right edge at 340.
    label->setFrame({86, 9, 244, 60});
    label->setSelectable(false);
    label->setDrawsBackground(false);
    label->setHidden(true);
    // The band goes in first so that it lies behind the picture and the label.
    cell->addSubview(gradient);
    cell->addSubview(image);
    cell->addSubview(label);
    cell->setSystemContentGradientView(gradient);
    cell->setSystemContentIndicationImage(image);
    cell->setSystemContentSourceLabel(label);
    return cell;
}

void OVContentSourceTableCellView::drawRect(const ui::Rect&) {
    OVThemeColor::clearBackground().setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
