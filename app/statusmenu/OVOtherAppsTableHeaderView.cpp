/*
 * Lays out the header row of the application list and paints its background. makeCell places a
 * back button on the left, a switch on the right and a title between them, plus a second label
 * that starts hidden. Titles, actions and the two background flags are left to whoever fills the
 * cell; drawRect reads the flags each time it paints, so changing one needs a redraw to show.
 */
#include "app/statusmenu/OVOtherAppsTableHeaderView.h"

#include "app/controls/OVCustomSwitch.h"
#include "app/controls/OVThemeColor.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kMargin = 14;
constexpr double kBackSize = 24;
// The switch's width and height serve only to work out its origin; they have to match the size
// OVCustomSwitch gives itself, or it sits off centre or off the margin.
constexpr double kSwitchWidth = 38;
constexpr double kSwitchHeight = 20;

} // namespace

OVOtherAppsTableHeaderView::OVOtherAppsTableHeaderView(ui::Rect frame) : ui::TableCellView(frame) {}

OVOtherAppsTableHeaderView::~OVOtherAppsTableHeaderView() = default;

std::shared_ptr<OVOtherAppsTableHeaderView> OVOtherAppsTableHeaderView::makeCell() {
    auto cell = std::make_shared<OVOtherAppsTableHeaderView>(ui::Rect{{0, 0}, kCellSize});
    cell->setIdentifier(kIdentifier);
    const double width = kCellSize.width;
    const double height = kCellSize.height;

    cell->button = std::make_shared<ui::Button>(ui::Rect{kMargin, (height - kBackSize) / 2, kBackSize, kBackSize});
    cell->button->setBordered(false);
    cell->addSubview(cell->button);

    // The switch keeps its own size; only its place is ours.
    cell->systemwideSwitch = std::make_shared<OVCustomSwitch>();
    // With the 352 by 48 cell this is x = 352 - 14 - 38 = 300 and y = (48 - 20) / 2 = 14.
    cell->systemwideSwitch->setFrameOrigin({width - kMargin - kSwitchWidth, (height - kSwitchHeight) / 2});
    // The flexible left margin keeps the switch at the right edge when the row grows wider.
    cell->systemwideSwitch->setAutoresizingMask(ui::View::kMinXMargin);
    cell->addSubview(cell->systemwideSwitch);

    const double titleX = kMargin + kBackSize + 8;
    // The title is inset by the same 46 points (14 + 24 + 8) on both sides, which leaves 260 and
    // keeps its frame centred in the row.
    const double titleWidth = width - 2 * titleX;
    auto title = ui::TextField::labelWithString("");
    title->setFrame({titleX, (height - 20) / 2, titleWidth, 20});
    title->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(title);
    // The title is reached through the cell's standard text field, while the other controls have
    // outlets of their own.
    cell->setTextField(title);

    cell->turnOffTextField = ui::TextField::labelWithString("");
    cell->turnOffTextField->setFrame({titleX, 2, titleWidth, 14});
    cell->turnOffTextField->setHidden(true);
    cell->addSubview(cell->turnOffTextField);
    return cell;
}

void OVOtherAppsTableHeaderView::drawRect(const ui::Rect&) {
    // Clear is the colour that remains when drawsBackground is off; isHeaderView has no effect
    // then.
    ui::Color fill = ui::Color::clear();
    if (drawsBackground) {
        fill = isHeaderView ? OVThemeColor::popOverExpandedBackground() : OVThemeColor::darkBackground();
    }
    fill.setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
