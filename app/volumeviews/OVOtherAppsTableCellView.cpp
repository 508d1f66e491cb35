/*
 * Builds the two kinds of row for the per-application list in code, group and application, from
 * one set of measures. makeCell() places all views in a flipped content view and leaves both
 * slider containers empty for the list to fill. The rows come out neutral: mark and separator band
 * start hidden, and the texts are blank until the list configures them.
 */
#include "app/volumeviews/OVOtherAppsTableCellView.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomImageView.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVThemeColor.h"
#include "app/volumeviews/OVLiquidGlassSlider.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kLeading = 16;
constexpr double kButtonSize = 22;
constexpr double kPercentWidth = 44;
constexpr double kSliderHeight = 18;
constexpr double kIconSize = 20;
constexpr double kIndicatorSize = 8;

// Rows are laid out top down.
class FlippedView : public ui::View {
public:
    using ui::View::View;
    // Makes y grow downwards, so the offsets in makeCell() are distances from the row's top edge.
    bool isFlipped() const override { return true; }
};

std::shared_ptr<ui::TextField> label(ui::Rect frame, uint32_t mask) {
    auto field = ui::TextField::labelWithString("");
    field->setFrame(frame);
    field->setAutoresizingMask(mask);
    return field;
}

} // namespace

OVOtherAppsTableCellView::OVOtherAppsTableCellView(ui::Rect frame) : ui::TableCellView(frame) {}

OVOtherAppsTableCellView::~OVOtherAppsTableCellView() = default;

std::shared_ptr<OVOtherAppsTableCellView> OVOtherAppsTableCellView::makeCell(const std::string& identifier,
                                                                             double width) {
    // Any identifier other than the group's gives an application row.
    const bool group = identifier == kGroupIdentifier;
    const double height = group ? kGroupRowHeight : kApplicationRowHeight;
    auto cell = std::make_shared<OVOtherAppsTableCellView>(ui::Rect{0, 0, width, height});
    cell->setIdentifier(identifier);
    auto content = std::make_shared<FlippedView>(cell->bounds());
    content->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    cell->addSubview(content);

    // An application's name starts after its icon, at 16 + 20 + 8 = 44; a group has no icon and
    // starts at 16.
    const double nameX = group ? kLeading : kLeading + kIconSize + 8;
    // The width stops short of the mark: in a 300-point application row the name ends at 268 and
    // the mark starts at 276.
    cell->appNameField = label({nameX, 10, width - nameX - kLeading - kIndicatorSize - 8, 18}, ui::View::kWidthSizable);
    content->addSubview(cell->appNameField);
    cell->setTextField(cell->appNameField);
    // The controls move down from 42 to 64 in a group row to make room for the description. Only
    // group rows get a description field and only application rows an image view, so code that
    // fills a row has to tell them apart.
    double controlsY = 42;
    if (group) {
        cell->descriptionField = label({kLeading, 32, width - 2 * kLeading, 16}, ui::View::kWidthSizable);
        content->addSubview(cell->descriptionField);
        controlsY = 64;
    } else {
        auto icon = std::make_shared<ui::ImageView>(ui::Rect{kLeading, 9, kIconSize, kIconSize});
        content->addSubview(icon);
        cell->setImageView(icon);
    }
    cell->activeAppIndicator = std::make_shared<OVCustomImageView>(
        ui::Rect{width - kLeading - kIndicatorSize, 15, kIndicatorSize, kIndicatorSize});
    // The flexible left margin keeps the mark at the right edge when the row is widened.
    cell->activeAppIndicator->setAutoresizingMask(ui::View::kMinXMargin);
    cell->activeAppIndicator->setHidden(true);
    content->addSubview(cell->activeAppIndicator);

    // Two points higher than the slider and four taller, so both are centred on the same line.
    cell->volumeButton = std::make_shared<ui::Button>(ui::Rect{kLeading, controlsY - 2, kButtonSize, kButtonSize});
    cell->volumeButton->setBordered(false);
    content->addSubview(cell->volumeButton);
    const double sliderX = kLeading + kButtonSize + 10;
    // The slider takes what the button and the percentage leave: in a 300-point row it runs from
    // 48 to 236, and the percentage starts at 240.
    const ui::Rect sliderFrame{sliderX, controlsY, width - sliderX - kPercentWidth - kLeading - 4, kSliderHeight};
    // Both containers get the same frame, one over the other, so switching between the full and
    // the dimmed slider is only a matter of hiding one.
    for (auto* container : {&cell->activeVolumeSliderContainer, &cell->deactiveVolumeSliderContainer}) {
        *container = std::make_shared<ui::View>(sliderFrame);
        (*container)->setAutoresizingMask(ui::View::kWidthSizable);
        content->addSubview(*container);
    }
    cell->volumeField =
        label({width - kLeading - kPercentWidth, controlsY, kPercentWidth, kSliderHeight}, ui::View::kMinXMargin);
    cell->volumeField->setAlignment(ui::TextAlignment::Right);
    content->addSubview(cell->volumeField);

    cell->horizontalSeparator =
        std::make_shared<OVHorizontalOnePixelLine>(ui::Rect{kLeading, height - 1, width - 2 * kLeading, 1});
    cell->horizontalSeparator->setAutoresizingMask(ui::View::kWidthSizable);
    content->addSubview(cell->horizontalSeparator);
    // The band covers the last four points of the row, including the one the thin line uses, so
    // the two are meant to be shown in turn.
    cell->horizontalSeparatorView = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, height - 4, width, 4});
    cell->horizontalSeparatorView->setAutoresizingMask(ui::View::kWidthSizable);
    cell->horizontalSeparatorView->setHidden(true);
    content->addSubview(cell->horizontalSeparatorView);
    return cell;
}

void OVOtherAppsTableCellView::drawRect(const ui::Rect&) {
    (drawsBackground ? OVThemeColor::cellHighlight() : ui::Color::clear()).set();
    // Fills the whole bounds and not just the dirty part; without a background the fill colour is
    // clear.
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
