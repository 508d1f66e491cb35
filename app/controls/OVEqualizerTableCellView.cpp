/*
 * Builds the view trees of the two row shapes with fixed frames, and paints the row's tint behind
 * them. Each builder creates a cell, fills the outlets its shape uses and adds the same views to
 * the tree, so an outlet and its subview are one object. The helpers above the class make the
 * plain buttons and the label and translate the titles. No target or action is set here, so the
 * buttons do nothing of their own until the owner wires them.
 */
#include "app/controls/OVEqualizerTableCellView.h"

#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomView.h"
#include "app/controls/OVSharedColors.h"
#include "app/controls/OVThemeColor.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

namespace {

constexpr const char* kPowerImage = "eq_power";
constexpr const char* kExpandImage = "preset_expand";
constexpr const char* kCollapseImage = "preset_collapse";
constexpr const char* kUserPresetImage = "user_preset";
constexpr const char* kFavoriteImage = "favorite";
constexpr const char* kAllTitle = "All";
constexpr const char* kEqualizerTitle = "Equalizer";
// The tab's frame colour: the blue of a chosen filter.
constexpr ui::Color kTabBorder = ui::Color::rgb(47.0 / 256, 93.0 / 256, 185.0 / 256);
constexpr double kHeaderHeight = 40;

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    // Without a main bundle the key itself is shown, which reads well because the keys are the
    // English titles.
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

std::shared_ptr<ui::Button> makePresetButton(ui::Rect frame) {
    auto button = ui::ClassRegistry::make<ui::Button>(OVEqualizerTableCellView::kPresetButtonClassName);
    if (!button) {
        button = std::make_shared<ui::Button>();
    }
    // Set after creation, so that the registered class and the plain fallback end up with the same
    // frame and look.
    button->setFrame(frame);
    button->setBordered(false);
    button->setTitle("");
    return button;
}

std::shared_ptr<ui::Button> imageButton(ui::Rect frame, const char* imageName) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBordered(false);
    button->setTitle("");
    button->setImage(ui::Image::named(imageName));
    return button;
}

std::shared_ptr<ui::TextField> titleLabel(ui::Rect frame, const char* key) {
    // The key is translated here, so callers pass the key and not a finished text.
    auto label = ui::TextField::labelWithString(localized(key));
    label->setFrame(frame);
    label->setTextColor(OVThemeColor::effectTitleOn());
    return label;
}

// One of the tab's three filters: a push-on-push-off button the owner turns on and off.
std::shared_ptr<ui::Button> filterButton(ui::Rect frame) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBordered(false);
    button->setButtonType(ui::ButtonType::PushOnPushOff);
    // Left empty because the caller decides what shows: a title for the first filter, an image for
    // the other two.
    button->setTitle("");
    return button;
}

} // namespace

OVEqualizerTableCellView::OVEqualizerTableCellView(ui::Rect frame)
    : ui::TableCellView(frame), backgroundColor_(themeColorClear()) {}

// Across the 352 points: switch 12 to 48, title 70 to 146, box 148 to 336. The switch and the box
// are 36 high at y 10, which centres them in the 56-point row.
std::shared_ptr<OVEqualizerTableCellView> OVEqualizerTableCellView::makeCell() {
    auto cell = std::make_shared<OVEqualizerTableCellView>(ui::Rect{{0, 0}, kCellSize});
    cell->equalizerState = std::make_shared<OVButtonBackgroundView>(ui::Rect{12, 10, 36, 36});
    cell->equalizerState->setBordered(false);
    cell->equalizerState->setTitle("");
    cell->equalizerState->setImage(ui::Image::named(kPowerImage));
    // Half of the 36-point side, which makes the square a circle.
    cell->equalizerState->setCornerRadius(18);
    cell->equalizerTextField = titleLabel({70, 19, 76, 18}, kEqualizerTitle);
    cell->presetView = std::make_shared<OVCustomView>(ui::Rect{148, 10, 188, 36});
    cell->presetView->setBackGroundColor(OVThemeColor::statusSectionBackground());
    cell->presetButton = makePresetButton({0, 0, 156, 36});
    // Frames inside presetView count from its own corner: the preset button ends at 156, and this
    // one runs from 158 to 188, the box's right edge.
    cell->expandButton = imageButton({158, 3, 30, 30}, kExpandImage);
    cell->presetView->addSubview(cell->presetButton);
    cell->presetView->addSubview(cell->expandButton);
    cell->addSubview(cell->equalizerState);
    cell->addSubview(cell->equalizerTextField);
    cell->addSubview(cell->presetView);
    // Also makes the label the text field the base cell knows, so code that handles plain table
    // cells finds it.
    cell->setTextField(cell->equalizerTextField);
    return cell;
}

std::shared_ptr<OVEqualizerTableCellView> OVEqualizerTableCellView::makePresetListCell() {
    auto cell = std::make_shared<OVEqualizerTableCellView>(ui::Rect{{0, 0}, kPresetCellSize});
    // Margins of 12 at the sides and 4 above and below: 352 − 24 = 328 wide and 260 − 8 = 252
    // high.
    const double sectionWidth = kPresetCellSize.width - 24;
    const double sectionHeight = kPresetCellSize.height - 8;

    // The section is the cell's first subview and the header its first: the owner finds the tab by that path.
    cell->backgroundView = std::make_shared<OVCustomBackgroundView>(ui::Rect{12, 4, sectionWidth, sectionHeight});
    cell->backgroundView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    cell->backgroundView->setBackgroundColor(OVThemeColor::statusSectionBackground());
    cell->backgroundView->setCornerRadius(6);

    // y counts from the bottom, so the header starts at 252 − 40 = 212 and fills the top of the
    // section.
    auto header = std::make_shared<ui::View>(ui::Rect{0, sectionHeight - kHeaderHeight, sectionWidth, kHeaderHeight});
    // The space below the header gives way, not its height. In a row 160 high the section is 152,
    // the header still 40 and the list box 112.
    header->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    // Three filters of 52 make the 156 points, and 8 + 24 + 8 fills the header's 40. A change of
    // one filter's width has to be carried into the tab and the filters after it.
    auto tab = std::make_shared<OVColorBorderView>(ui::Rect{12, 8, 156, 24});
    // Half of the 24-point height, for fully round ends.
    tab->setCornerRadius(12);
    tab->setBackgroundColor(OVThemeColor::darkBackground());
    tab->setStrokeLineColor(kTabBorder);
    auto all = filterButton({0, 0, 52, 24});
    all->setTitle(localized(kAllTitle));
    auto user = filterButton({52, 0, 52, 24});
    user->setImage(ui::Image::named(kUserPresetImage));
    auto favorite = filterButton({104, 0, 52, 24});
    favorite->setImage(ui::Image::named(kFavoriteImage));
    tab->addSubview(all);
    tab->addSubview(user);
    tab->addSubview(favorite);
    header->addSubview(tab);
    cell->expandButton = imageButton({sectionWidth - 38, 5, 30, 30}, kCollapseImage);
    // The left margin stretches, so the control keeps its 8 points from the right edge: at 328
    // wide it runs from 290 to 320.
    cell->expandButton->setAutoresizingMask(ui::View::kMinXMargin);
    header->addSubview(cell->expandButton);

    // Takes what the header leaves, 252 − 40 = 212, so the two meet without overlapping.
    cell->presetView = std::make_shared<OVCustomView>(ui::Rect{0, 0, sectionWidth, sectionHeight - kHeaderHeight});
    cell->presetView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    // The list paints its own rows; the section's colour shows between them.
    cell->presetView->setBackGroundColor(themeColorClear());

    // Added before the list box: subviews keep the order in which they are added, and the owner's
    // path needs the header first.
    cell->backgroundView->addSubview(header);
    cell->backgroundView->addSubview(cell->presetView);
    cell->addSubview(cell->backgroundView);
    return cell;
}

void OVEqualizerTableCellView::setBackgroundColor(ui::Color color) {
    backgroundColor_ = color;
    // Asks for the redraw itself, so owners need not do so after changing the tint.
    setNeedsDisplay(true);
}

void OVEqualizerTableCellView::drawRect(const ui::Rect&) {
    backgroundColor_.setFill();
    // Fills with the operation the context has in force, so under source-over a clear or
    // translucent tint blends with what lies behind, where a copying fill would overwrite it. The
    // whole bounds are filled, whatever part is dirty.
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
