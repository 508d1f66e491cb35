/*
 * Keeps a one-column table in step with the device manager, using a row number as the index into
 * both the reloaded list and the manager's devices. A click arrives in
 * tableViewSelectionDidChange, which makes that device the default output and restyles the old and
 * new rows. A switch notification goes the other way: it reloads the list and the table and
 * selects the active device's row. Both paths share currentSelectedRow_, and comparing with it
 * keeps a selection made by selectActiveDeviceRow from switching the device again.
 */
#include "app/devicespanels/OVOutputDeviceHandlerVC.h"

#include "app/controls/OVFont.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVOutputDeviceRowView.h"
#include "app/devicespanels/OVOutputDeviceTableCellView.h"
#include "app/devicespanels/OVOutputDeviceTableView.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

#include <algorithm>

namespace {

constexpr double kListWidth = 160;
constexpr double kListHeight = 170;
constexpr const char* kColumnIdentifier = "OutputDeviceColumn";

// Fills the outlets and the view of the controller that loads the nib, and returns false for an
// owner of another type, as there would be no outlets to set.
bool buildNib(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<OVOutputDeviceHandlerVC*>(&owner);
    if (!controller) {
        return false;
    }
    const ui::Rect frame(0, 0, kListWidth, kListHeight);
    auto root = std::make_shared<ui::View>(frame);
    auto scrollView = std::make_shared<ui::ScrollView>(frame);
    scrollView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    scrollView->setDrawsBackground(false);
    auto table = std::make_shared<OVOutputDeviceTableView>(frame);
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(kListWidth);
    table->addTableColumn(column);
    // With 30 per row and no spacing, the 170 high list shows five whole rows and 20 of a sixth;
    // longer lists scroll.
    table->setRowHeight(OVOutputDeviceHandlerVC::kRowHeight);
    table->setIntercellSpacing({0, 0});
    table->setBackgroundColor(ui::Color::clear());
    // The identifier has to be the one tableViewViewForTableColumn asks for, as that is how the
    // table finds this factory.
    table->registerViewFactory(controller->tableViewIdentifier(),
                               [] { return OVOutputDeviceTableCellView::makeCell(); });
    scrollView->setDocumentView(table);
    root->addSubview(scrollView);
    controller->tableView = table;
    controller->scrollView = scrollView;
    controller->setView(root);
    return true;
}

uint32_t devicePropertyOrZero(hal::ObjectID device, hal::PropertySelector selector, hal::PropertyScope scope) {
    // The result of the read is not checked: a property that cannot be read and leaves the value
    // untouched counts as 0, which isActiveOutputDeviceVirtual takes into account.
    uint32_t value = 0;
    hal::System::shared().getProperty(device, {selector, scope, hal::kAudioObjectPropertyElementMain}, value);
    return value;
}

} // namespace

// The base class gets only the nib's name, so the body registers the nib before the view can be
// loaded from it.
OVOutputDeviceHandlerVC::OVOutputDeviceHandlerVC(std::shared_ptr<OrvoDeviceManager> deviceManager)
    : ui::ViewController(kNibName),
      deviceManager_(deviceManager ? std::move(deviceManager) : OrvoDeviceManager::shared()) {
    registerNib();
}

OVOutputDeviceHandlerVC::~OVOutputDeviceHandlerVC() {
    // The observer's callback captures a plain this, so it must be gone before the controller is.
    if (switchObservation_) {
        fnd::NotificationCenter::defaultCenter().remove(switchObservation_);
    }
    // The table keeps plain pointers to its data source and delegate.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void OVOutputDeviceHandlerVC::registerNib() {
    // Several controllers and the pop-over's own registration may call this; only the first call
    // registers.
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
}

void OVOutputDeviceHandlerVC::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The list must be filled before configureTableView, whose reloadData asks for the row count:
    // without devices_ that would be 0 and there would be no row to select.
    devices_ = deviceManager_->reloadDevicesExcludingVirtual();
    configureTableView();
    switchObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kOutputDeviceSwitchNotification, nullptr, nullptr,
        [this](const fnd::NotificationCenter::Notification&) { outputDeviceSwitchNotification(); });
}

void OVOutputDeviceHandlerVC::outputDeviceSwitchNotification() {
    devices_ = deviceManager_->reloadDevicesExcludingVirtual();
    // The cells take their look from the current row as the reload makes them, so the new active row is known
    // first; an active device outside the list leaves the current row as it was.
    const auto& managed = deviceManager_->devices();
    const auto active = std::find_if(managed.begin(), managed.end(), [this](const Device& device) {
        return device.id() == deviceManager_->activeDeviceId();
    });
    if (active != managed.end()) {
        currentSelectedRow_ = static_cast<int>(active - managed.begin());
    }
    if (tableView) {
        tableView->reloadData();
    }
    selectActiveDeviceRow();
}

void OVOutputDeviceHandlerVC::configureTableView() {
    if (!tableView) {
        return;
    }
    // The data source, delegate and first reload are set up once; a repeated call only selects the
    // active row again.
    if (!tableConfigured_) {
        tableView->setDataSource(this);
        tableView->setDelegate(this);
        tableView->setStyle(ui::TableView::Style::Plain);
        tableConfigured_ = true;
        tableView->reloadData();
    }
    selectActiveDeviceRow();
}

void OVOutputDeviceHandlerVC::selectActiveDeviceRow() {
    const auto& managed = deviceManager_->devices();
    const hal::ObjectID activeId = deviceManager_->activeDeviceId();
    const auto active = std::find_if(managed.begin(), managed.end(),
                                     [activeId](const Device& device) { return device.id() == activeId; });
    if (active == managed.end() || !tableView) {
        return;
    }
    // Set before the selection changes, because selecting may call tableViewSelectionDidChange. If
    // row 1 was current and the active device is now at row 0, that handler then finds 0 equal to
    // the current row and leaves the system's default alone.
    currentSelectedRow_ = static_cast<int>(active - managed.begin());
    tableView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(currentSelectedRow_)), false);
    tableView->scrollRowToVisible(currentSelectedRow_);
}

int OVOutputDeviceHandlerVC::numberOfRowsInTableView(ui::TableView&) {
    return devices_ ? static_cast<int>(devices_->size()) : 0;
}

// Sets every part of a cell's look afresh, since the table may hand back a used one. The name
// comes from the manager by position, while the mark comes from currentSelectedRow_.
std::shared_ptr<ui::View> OVOutputDeviceHandlerVC::tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*,
                                                                               int row) {
    if (!devices_) {
        return nullptr;
    }
    std::shared_ptr<ui::View> view = table.makeViewWithIdentifier(tableViewIdentifier_, this);
    auto* cell = dynamic_cast<OVOutputDeviceTableCellView*>(view.get());
    if (!cell) {
        return view;
    }
    const bool current = row == currentSelectedRow_;
    // A reused cell may come from the row that was current before.
    cell->isSelected = current;
    if (const auto& field = cell->textField()) {
        // The row count comes from devices_ but the name from the manager's list, so the row is
        // checked against the latter: with three managed devices, row 3 gets an empty name instead
        // of reading past the end.
        const bool listed = row >= 0 && static_cast<size_t>(row) < deviceManager_->devices().size();
        std::string name = listed ? deviceManager_->deviceDisplayName(static_cast<size_t>(row)) : std::string();
        // Device names may arrive with the terminating NUL of the C string they were read as.
        name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
        field->setStringValue(name);
        field->setFont(OVFont::defaultRegularFontWithSize(kFontSize));
        field->setTextColor(current ? textColorSelected_ : textColorNormal_);
    }
    if (cell->arrowIcon) {
        cell->arrowIcon->setHidden(!current);
    }
    cell->setNeedsDisplay(true);
    return view;
}

// Gives every row the view class that draws this list's own selection background.
std::shared_ptr<ui::TableRowView> OVOutputDeviceHandlerVC::tableViewRowViewForRow(ui::TableView&, int) {
    return std::make_shared<OVOutputDeviceRowView>();
}

// Handles clicks as well as selections made in code. With row 1 current, a click on row 0 switches
// the default to device 0 and leaves previous 1 and current 0. A click on the empty area yields
// -1: nothing is switched, but the current row becomes -1 and row 1 loses its mark.
void OVOutputDeviceHandlerVC::tableViewSelectionDidChange(const Notification& notification) {
    if (!devices_ || !tableView || notification.object != tableView.get()) {
        return;
    }
    const int index = tableView->selectedRow();
    if (index >= 0 && index != currentSelectedRow_ && static_cast<size_t>(index) < devices_->size()) {
        setDefaultOutputDevice((*devices_)[static_cast<size_t>(index)].id());
    }
    previousSelectedRow_ = currentSelectedRow_;
    currentSelectedRow_ = index;
    updateSelectionAppearance();
}

OVOutputDeviceTableCellView* OVOutputDeviceHandlerVC::cellAtRow(int row) const {
    if (row < 0 || !tableView || row >= tableView->numberOfRows()) {
        return nullptr;
    }
    return dynamic_cast<OVOutputDeviceTableCellView*>(tableView->viewAtColumn(0, row, false));
}

// Restyles only the two rows involved, without a reload. Rows with no cell at the moment are
// skipped; they take their look from currentSelectedRow_ when their cell is made. The previous row
// has to come first: when both numbers name the same row, it is unmarked and then marked again,
// whereas the reverse order would leave it plain.
void OVOutputDeviceHandlerVC::updateSelectionAppearance() {
    if (OVOutputDeviceTableCellView* previous = cellAtRow(previousSelectedRow_)) {
        previous->isSelected = false;
        if (const auto& field = previous->textField()) {
            field->setTextColor(textColorNormal_);
        }
        if (previous->arrowIcon) {
            previous->arrowIcon->setHidden(true);
        }
        previous->setNeedsDisplay(true);
    }
    if (OVOutputDeviceTableCellView* current = cellAtRow(currentSelectedRow_)) {
        current->isSelected = true;
        if (const auto& field = current->textField()) {
            field->setTextColor(textColorSelected_);
        }
        if (current->arrowIcon) {
            current->arrowIcon->setHidden(false);
        }
        current->setNeedsDisplay(true);
    }
}

bool OVOutputDeviceHandlerVC::isActiveOutputDeviceVirtual() {
    const auto& managed = deviceManager_->devices();
    const hal::ObjectID activeId = deviceManager_->activeDeviceId();
    const auto active = std::find_if(managed.begin(), managed.end(),
                                     [activeId](const Device& device) { return device.id() == activeId; });
    // For a device that is not found this equals the size of the manager's list; the check that
    // follows returns before it is used as an index.
    const auto position = static_cast<size_t>(active - managed.begin());
    if (active == managed.end() || !devices_ || position >= devices_->size()) {
        return false;
    }
    const hal::ObjectID device = (*devices_)[position].id();
    const uint32_t inputDefault = devicePropertyOrZero(device, hal::kAudioDevicePropertyDeviceCanBeDefaultDevice,
                                                       hal::kAudioObjectPropertyScopeInput);
    const uint32_t outputDefault = devicePropertyOrZero(device, hal::kAudioDevicePropertyDeviceCanBeDefaultDevice,
                                                        hal::kAudioObjectPropertyScopeOutput);
    const uint32_t transport =
        devicePropertyOrZero(device, hal::kAudioDevicePropertyTransportType, hal::kAudioObjectPropertyScopeInput);
    // A virtual device must be allowed as default output, so a failed read, giving 0, answers
    // false here. The input flag may be 0 or 1.
    if (inputDefault > 1 || outputDefault != 1) {
        return false;
    }
    // A transport type of 0, reported or left by a failed read, counts as virtual too. A loopback
    // with output flag 1 and virtual transport gives true; a USB headset passes the flags but
    // fails here.
    return transport == 0 || transport == hal::kAudioDeviceTransportTypeVirtual;
}
