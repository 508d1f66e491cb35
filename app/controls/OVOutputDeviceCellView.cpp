/*
 * Builds a menu row that holds both of its layouts at once. makeCell() creates the collapsed
 * controls and the hidden container for the expanded list, adds them all to the cell and hands
 * back the finished row. The owner switches layouts by changing which views are hidden.
 */
#include "app/controls/OVOutputDeviceCellView.h"

#include "app/controls/OVCustomView.h"
#include "app/controls/OVSharedColors.h"
#include "app/controls/OVThemeColor.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace {

constexpr const char* kOutputImage = "status_output_device";
constexpr const char* kExpandImage = "preset_expand";
constexpr const char* kTitle = "O/P Device";

// The key doubles as the fallback text, and is returned unchanged when there is no main bundle.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

} // namespace

OVOutputDeviceCellView::OVOutputDeviceCellView(ui::Rect frame) : ui::TableCellView(frame) {}

std::shared_ptr<OVOutputDeviceCellView> OVOutputDeviceCellView::makeCell() {
    auto cell = std::make_shared<OVOutputDeviceCellView>(ui::Rect{{0, 0}, kCellSize});
    // The collapsed controls hold to the top edge, so a list-tall row that is built collapsed still reads right.
    const uint32_t atTop = ui::View::kMinYMargin;

    // Inset by 12 at the sides and 4 above and below: 328 × 48 in the 352 × 56 row. Both size
    // flags let it grow with a taller row.
    cell->customView = std::make_shared<OVCustomView>(ui::Rect{12, 4, kCellSize.width - 24, kCellSize.height - 8});
    cell->customView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    // The device list brings its own rounded section.
    cell->customView->setBackGroundColor(themeColorClear());
    cell->customView->setHidden(true);

    cell->outDeviceImage = ui::ImageView::imageViewWithImage(ui::Image::named(kOutputImage));
    cell->outDeviceImage->setFrame({12, 10, 36, 36});
    cell->outDeviceImage->setAutoresizingMask(atTop);

    cell->opDevicesTextField = ui::TextField::labelWithString(localized(kTitle));
    cell->opDevicesTextField->setFrame({70, 19, 76, 18});
    cell->opDevicesTextField->setTextColor(OVThemeColor::outputDeviceTitle());
    cell->opDevicesTextField->setAutoresizingMask(atTop);

    cell->deviceView = std::make_shared<OVCustomView>(ui::Rect{148, 10, 188, 36});
    cell->deviceView->setBackGroundColor(OVThemeColor::statusSectionBackground());
    cell->deviceView->setAutoresizingMask(atTop);
    // The class is looked up by name at run time, and a plain button takes its place when none is
    // registered, so the outlet is always set.
    cell->activeDeviceButton = ui::ClassRegistry::make<ui::Button>(kPresetButtonClassName);
    if (!cell->activeDeviceButton) {
        cell->activeDeviceButton = std::make_shared<ui::Button>();
    }
    cell->activeDeviceButton->setFrame({0, 0, 156, 36});
    cell->activeDeviceButton->setBordered(false);
    cell->activeDeviceButton->setTitle("");
    // The box is 188 × 36: the device button takes 156, a gap 2 and this button 30, with 3 points
    // above and below it.
    cell->expandButton = std::make_shared<ui::Button>(ui::Rect{158, 3, 30, 30});
    cell->expandButton->setBordered(false);
    cell->expandButton->setTitle("");
    cell->expandButton->setImage(ui::Image::named(kExpandImage));
    cell->deviceView->addSubview(cell->activeDeviceButton);
    cell->deviceView->addSubview(cell->expandButton);

    // Added first, so it lies beneath the collapsed controls.
    cell->addSubview(cell->customView);
    cell->addSubview(cell->outDeviceImage);
    cell->addSubview(cell->opDevicesTextField);
    cell->addSubview(cell->deviceView);
    // The base class's text and image outlets share the views made above, so both names reach the
    // same objects.
    cell->setTextField(cell->opDevicesTextField);
    cell->setImageView(cell->outDeviceImage);
    return cell;
}

// Covers the whole bounds whatever the dirty rectangle, using the context's current compositing
// operation.
void OVOutputDeviceCellView::drawRect(const ui::Rect&) {
    themeColorClear().setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
