/*
 * Builds the output-device part of the status menu, which is one table row shown either as a
 * collapsed row naming the active device or as a container for the device list. Opening and
 * closing both follow the same path: set the owner's mode, tell the host the new height, then
 * reload the row so that it is built in its other form. The list controller is made the first time
 * the list row is built and is kept through later closings until tearDown. Names and counts are
 * read from the device manager after a reload, so they follow devices that come and go.
 */
#include "app/statusmenu/OVStatusDeviceSection.h"

#include "app/controls/OVCustomView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVOutputDeviceCellView.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVToolTip.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/eqpanels/OVPresetButton.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/statusmenu/OVOutputDevicesController.h"
#include "app/statusmenu/OVStatusEqualizerSection.h"
#include "app/statusmenu/OVStatusViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/PopUpButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr uint32_t kInternalSpeakerSource = 0x6973706B; // 'ispk'
constexpr uint32_t kHeadphonesSource = 0x6864706E;      // 'hdpn'
constexpr double kTitleFontSize = 12;
constexpr double kDeviceFontSize = 13;

// The key doubles as the fallback text, so without a main bundle a label shows its key.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

ui::ParagraphStyle truncatingTail() {
    ui::ParagraphStyle style;
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    return style;
}

ui::AttributedString styled(const std::string& text, const ui::Font& font, const ui::Color& colour) {
    ui::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = colour;
    attributes.paragraphStyle = truncatingTail();
    return ui::AttributedString(text, attributes);
}

void setHidden(const std::shared_ptr<ui::View>& view, bool hidden) {
    if (view) {
        view->setHidden(hidden);
    }
}

// Shows the collapsed row's controls, or the list's container in their place.
void showList(OVOutputDeviceCellView& cell, bool list) {
    // Both row builders ask the table for the same cell identifier, so a cell can arrive in the
    // other form. Both halves are therefore set on each call, not just the half that is to appear.
    setHidden(cell.customView, !list);
    // The casts to ui::View give the braced list one element type; without them the loop would not
    // compile.
    for (const std::shared_ptr<ui::View>& view :
         {std::static_pointer_cast<ui::View>(cell.deviceView), std::static_pointer_cast<ui::View>(cell.outDeviceImage),
          std::static_pointer_cast<ui::View>(cell.activeDeviceButton),
          std::static_pointer_cast<ui::View>(cell.expandButton),
          std::static_pointer_cast<ui::View>(cell.opDevicesTextField)}) {
        setHidden(view, list);
    }
}

} // namespace

OVStatusDeviceSection::OVStatusDeviceSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusDeviceSection::~OVStatusDeviceSection() {
    // The list controller holds this object as its delegate and may be shared with others, so the
    // link has to be cut before the section goes.
    tearDown();
}

void OVStatusDeviceSection::setDeviceManager(std::shared_ptr<OrvoDeviceManager> manager) {
    // The list controller receives this pointer when it is made. Set the manager before the list
    // row is first built, as a later change does not reach an existing controller.
    deviceManager_ = std::move(manager);
}

OrvoDeviceManager& OVStatusDeviceSection::deviceManager() const {
    return deviceManager_ ? *deviceManager_ : *OrvoDeviceManager::shared();
}

// ---- The collapsed row.

std::shared_ptr<ui::View> OVStatusDeviceSection::makeOutputDeviceRow(ui::TableView& table) {
    // If the table returns something other than an output-device cell, that view is handed back
    // unconfigured, and it may be null.
    std::shared_ptr<ui::View> view = table.makeViewWithIdentifier(kCellIdentifier, this);
    auto cell = std::dynamic_pointer_cast<OVOutputDeviceCellView>(view);
    if (!cell) {
        return view;
    }
    showList(*cell, false);
    if (auto* button = dynamic_cast<OVPresetButton*>(cell->activeDeviceButton.get())) {
        button->setBackgroundColor(OVThemeColor::statusSectionBackground());
    }
    if (cell->opDevicesTextField) {
        cell->opDevicesTextField->setAttributedStringValue(
            styled(localized(kTitle), OVFont::effectsFontOfSize(kTitleFontSize), OVThemeColor::outputDeviceTitle()));
    }
    if (cell->activeDeviceButton) {
        cell->activeDeviceButton->setAttributedTitle(styled(
            activeDeviceDisplayName(), ui::Font::systemFont(kDeviceFontSize), OVThemeColor::presetButtonText()));
    }
    if (cell->deviceView) {
        cell->deviceView->setBackGroundColor(OVThemeColor::statusSectionBackground());
    }
    if (cell->expandButton) {
        cell->expandButton->setTarget(this);
        cell->expandButton->setAction(ui::Action("expandOutputDevices:", &OVStatusDeviceSection::expandOutputDevices));
    }
    registerOutputDeviceToolTips(*cell);
    return cell;
}

std::string OVStatusDeviceSection::activeDeviceDisplayName() {
    OrvoDeviceManager& manager = deviceManager();
    // Reloads first, so that the active id is looked up among the devices present now.
    manager.reloadDevicesExcludingVirtual();
    const hal::ObjectID active = manager.activeDeviceId();
    const auto& listed = manager.devicelist().devices();
    const auto found =
        std::find_if(listed.begin(), listed.end(), [active](const Device& device) { return device.id() == active; });
    std::string name = found == listed.end() ? std::string() : found->name();
    // Strips NUL characters from the device name, which would otherwise travel into the button's
    // title, since std::string keeps them.
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    // The data source takes precedence over the listed name: a device called "Dock Audio" whose
    // source is 'hdpn' is shown as "Headphones". Id 0 means no active device, so no source is
    // asked for.
    const uint32_t source = active ? outputDataSourceOfDevice(active) : 0;
    if (source == kInternalSpeakerSource) {
        return localized(OrvoDeviceManager::kInternalSpeakersName);
    }
    if (source == kHeadphonesSource) {
        return localized(OrvoDeviceManager::kHeadphonesName);
    }
    return name;
}

void OVStatusDeviceSection::registerOutputDeviceToolTips(OVOutputDeviceCellView& cell) {
    const std::string description = localized(kToolTipDescription);
    const std::pair<const char*, std::shared_ptr<ui::View>> tips[] = {
        {"OutputDeviceExpand_StatusMenu", cell.expandButton},
        {"OutputDevice_StatusMenu", cell.activeDeviceButton},
        {"OutputDeviceLabel_StatusMenu", cell.opDevicesTextField},
        {"OutputDeviceIcon_StatusMenu", cell.outDeviceImage},
        {"OutputDeviceView_StatusMenu", cell.deviceView},
    };
    // Runs on each build of the collapsed row, so that the tips point at the controls of the cell
    // just built. The five share one description and differ in identifier and view.
    for (const auto& [identifier, element] : tips) {
        auto tip = std::make_shared<OVToolTip>();
        tip->identifier = identifier;
        tip->viewElement = element;
        tip->tipDescription = description;
        OVToolTipService::shared()->registerToolTip(tip);
    }
}

// ---- The list row.

std::shared_ptr<ui::View> OVStatusDeviceSection::makeOutputDeviceListRow(ui::TableView& table) {
    std::shared_ptr<ui::View> view = table.makeViewWithIdentifier(kCellIdentifier, this);
    auto cell = std::dynamic_pointer_cast<OVOutputDeviceCellView>(view);
    if (!cell) {
        return view;
    }
    showList(*cell, true);
    // Kept across closings, so reopening shows the same controller. It gets this object as its
    // delegate, through which a double click reaches collapseDevicesView().
    if (!outputDeviceController_) {
        outputDeviceController_ = std::make_shared<OVOutputDevicesController>(deviceManager_);
        outputDeviceController_->setDelegate(this);
        outputDeviceController_->setIsStatusMenu(owner_.isStatusMenu());
    }
    const std::shared_ptr<ui::View>& listView = outputDeviceController_->view();
    if (!listView || !cell->customView) {
        return cell;
    }
    ui::View& container = *cell->customView;
    // A reused cell may already hold the list. Without this test each rebuild would add another
    // four constraints to the container.
    if (listView->superview() != &container) {
        container.addSubview(listView);
        listView->setTranslatesAutoresizingMaskIntoConstraints(false);
        using ui::LayoutAttribute;
        // Pins the four edges to the container with multiplier 1 and offset 0, so the list follows
        // the row's size. Autoresizing translation is turned off above, as the constraints it
        // generates would compete with these.
        for (const LayoutAttribute edge :
             {LayoutAttribute::Trailing, LayoutAttribute::Leading, LayoutAttribute::Top, LayoutAttribute::Bottom}) {
            container.addConstraint(ui::LayoutConstraint::constraintWithItem(
                listView.get(), edge, ui::LayoutRelation::Equal, &container, edge, 1.0, 0.0));
        }
    }
    return cell;
}

int OVStatusDeviceSection::outputDeviceCount() {
    return static_cast<int>(deviceManager().reloadDevicesExcludingVirtual().size());
}

double OVStatusDeviceSection::outputDeviceListHeight(int devices) {
    // One device gives (1 + 2) * 40 = 120. Three give 200, which is cut to 180, and beyond that
    // the list no longer grows. A negative count is treated as 0 and gives 80.
    return std::min(kListRowLimit, (std::max(devices, 0) + 2) * kListRowPerDevice);
}

// ---- Opening and closing.

void OVStatusDeviceSection::expandOutputDevices(ui::ActionTarget*) {
    // Closing the preset list sets the normal mode, so it has to come before the mode is set to
    // OutputDevices below.
    if (owner_.statusMenuMode() == OVStatusMenuMode::eStatusMenuModeEQPreset) {
        owner_.equalizerSection().collapseEqualizerView();
    }
    owner_.setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeOutputDevices);
    // The base height already holds the collapsed row of 56, which the list replaces. With one
    // device the menu grows by 120 - 56 = 64, and with three or more by 180 - 56 = 124.
    double height = owner_.baseContentHeight() + outputDeviceListHeight(outputDeviceCount()) - kRowHeight;
    if (owner_.shouldShowPlaybackState()) {
        height += kContentSourceHeight;
    }
    owner_.tellHostHeight(height);
    reloadOutputDeviceRows();
}

void OVStatusDeviceSection::collapseDevicesView() {
    owner_.setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeNormal);
    double height = owner_.baseContentHeight();
    if (owner_.shouldShowPlaybackState()) {
        height += kContentSourceHeight;
    }
    owner_.tellHostHeight(height);
    // Comes after the mode change, because the mode decides which form of the row is built and how
    // tall it is.
    reloadOutputDeviceRows();
}

void OVStatusDeviceSection::reloadOutputDeviceRows() {
    const auto& table = owner_.mTableView;
    if (!table) {
        return;
    }
    ui::IndexSet rows = ui::IndexSet::withIndex(static_cast<size_t>(owner_.outputDeviceRowIndex()));
    if (owner_.shouldShowPlaybackState()) {
        // When the content source is shown it sits at row 1, and it is refreshed together with the
        // device row.
        rows.add(1);
    }
    // The table hears of the new heights before the cells are rebuilt, so the rebuilt row is laid
    // out at its new size.
    table->noteHeightOfRowsWithIndexesChanged(rows);
    table->reloadDataForRowIndexes(rows, ui::IndexSet::withIndex(0));
}

void OVStatusDeviceSection::outputDeviceSwitch(ui::ActionTarget* sender) {
    auto* popUp = dynamic_cast<ui::PopUpButton*>(sender);
    if (!popUp) {
        return;
    }
    if (const auto item = popUp->selectedItem()) {
        // Tags carry the 32-bit device id bit for bit.
        setDefaultOutputDevice(static_cast<hal::ObjectID>(static_cast<uint32_t>(item->tag())));
    }
}

void OVStatusDeviceSection::tearDown() {
    // Moving the pointer out empties the member first, so a second call, such as the destructor's
    // after an explicit tearDown, finds nothing to do. The local copy keeps the controller alive
    // until its delegate is cleared and its view is out of the cell.
    if (auto list = std::move(outputDeviceController_)) {
        list->setDelegate(nullptr);
        if (list->isViewLoaded() && list->view()) {
            list->view()->removeFromSuperview();
        }
    }
}
