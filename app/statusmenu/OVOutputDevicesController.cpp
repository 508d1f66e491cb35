/*
 * Shows the output devices in a table and switches the default device when another row is
 * selected. The view is built in code and registered as a nib; once it loads, configure reads the
 * devices, styles the table and makes the controller its data source and delegate. Row numbers
 * index devices_, so each refresh replaces that list first, then reloads the table, then selects
 * the active device's row. A selection change by the user takes the opposite path, from row to
 * device. A switch notification triggers the same refresh from outside.
 */
#include "app/statusmenu/OVOutputDevicesController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomRowView.h"
#include "app/controls/OVCustomTableCellView.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVThemeColor.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/statusmenu/OVClickThroughTableView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

#include <algorithm>

namespace {

constexpr double kListWidth = 352;
constexpr double kListHeight = 180;
constexpr double kHeaderHeight = 40;
constexpr double kBottomMargin = 8;
constexpr double kTextLeading = 16;
constexpr double kStatusMenuTextLeading = 8;
constexpr double kFontSize = 13;
constexpr const char* kColumnIdentifier = "OutputDeviceColumn";

// Packs four characters into a number with the first in the highest byte: "ispk" becomes
// 0x6973706B. The parameter is an array of five, four characters and the terminating NUL, so a
// literal of another length does not compile. The casts through unsigned char keep a negative char
// from spilling ones into the higher bytes.
constexpr uint32_t fourcc(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}
constexpr uint32_t kInternalSpeakerSource = fourcc("ispk");
constexpr uint32_t kHeadphonesSource = fourcc("hdpn");

// The highlight of a row under the pointer in the status menu's list.
constexpr ui::Color kStatusMenuHighlight = ui::Color::rgb(0.08203125, 0.46484375, 0.75390625, 1.0);

// Without a main bundle the key itself is the text, so callers pass keys that can be read as they
// are.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

ui::ParagraphStyle truncatingTail() {
    ui::ParagraphStyle style;
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    return style;
}

// The table's factory for device rows. It sets only what both looks of the list share; colours,
// text and the status menu's narrower indent are applied when a row is filled.
std::shared_ptr<ui::View> makeDeviceCell() {
    auto cell = std::make_shared<OVCustomTableCellView>(ui::Rect(0, 0, kListWidth, OVOutputDevicesController::kRowHeight));
    auto field = ui::TextField::labelWithString("");
    // The constraints below place the field; constraints generated from its autoresizing mask
    // would conflict with them.
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    cell->addSubview(field);
    cell->setTextField(field);
    using ui::LayoutAttribute;
    using ui::LayoutConstraint;
    // Kept in the cell because the status menu later changes its constant from 16 to 8.
    cell->textFieldLeadingConstraint = LayoutConstraint::constraintWithItem(
        field.get(), LayoutAttribute::Leading, ui::LayoutRelation::Equal, cell.get(), LayoutAttribute::Leading, 1.0,
        kTextLeading);
    cell->addConstraint(cell->textFieldLeadingConstraint);
    // The cell is the first item and the field the second, so the positive 8 is an inset: the
    // field ends 8 points before the cell does.
    cell->addConstraint(LayoutConstraint::constraintWithItem(cell.get(), LayoutAttribute::Trailing,
                                                             ui::LayoutRelation::Equal, field.get(),
                                                             LayoutAttribute::Trailing, 1.0, 8));
    cell->addConstraint(LayoutConstraint::constraintWithItem(field.get(), LayoutAttribute::CenterY,
                                                             ui::LayoutRelation::Equal, cell.get(),
                                                             LayoutAttribute::CenterY, 1.0, 0));
    auto separator = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect(8, 0, kListWidth - 16, 1));
    separator->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(separator);
    cell->horizontalSeparator = separator;
    return cell;
}

// Runs with the controller as the nib's owner and fills its outlets. Any other owner gets false
// and no view.
bool buildNib(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<OVOutputDevicesController*>(&owner);
    if (!controller) {
        return false;
    }
    const ui::Rect frame(0, 0, kListWidth, kListHeight);
    auto root = std::make_shared<ui::View>(frame);

    auto background = std::make_shared<OVCustomBackgroundView>(frame);
    background->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    root->addSubview(background);

    auto header = ui::TextField::labelWithString("");
    header->setFrame({18, kListHeight - kHeaderHeight + 10, kListWidth - 36, 20});
    header->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    root->addSubview(header);

    // The header strip takes the top 40 points and the bottom margin 8, so the list is 180 - 40 -
    // 8 = 132 high and spans y from 8 to 140.
    const ui::Rect listFrame(0, kBottomMargin, kListWidth, kListHeight - kHeaderHeight - kBottomMargin);
    auto scrollView = std::make_shared<ui::ScrollView>(listFrame);
    scrollView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    scrollView->setDrawsBackground(false);
    auto table = std::make_shared<OVClickThroughTableView>(ui::Rect({0, 0}, listFrame.size));
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(kListWidth);
    table->addTableColumn(column);
    table->setIntercellSpacing({0, 0});
    // The identifier must be the one the row code asks for, or no cell is made for a row.
    table->registerViewFactory(OVOutputDevicesController::kCellIdentifier, makeDeviceCell);
    scrollView->setDocumentView(table);
    root->addSubview(scrollView);

    controller->backgoundView = background;
    controller->headerTextField = header;
    controller->scrollView = scrollView;
    controller->tableView = table;
    controller->setView(root);
    return true;
}

} // namespace

// A null manager means the shared one. Registering the nib here makes sure that it is known by the
// time the view is first needed.
OVOutputDevicesController::OVOutputDevicesController(std::shared_ptr<OrvoDeviceManager> deviceManager)
    : ui::ViewController(kNibName),
      deviceManager_(deviceManager ? std::move(deviceManager) : OrvoDeviceManager::shared()) {
    registerNib();
}

OVOutputDevicesController::~OVOutputDevicesController() {
    // The observer's callback captures a plain pointer to this controller, so it has to go before
    // the controller does. There is none if the view was never loaded.
    if (switchObservation_) {
        fnd::NotificationCenter::defaultCenter().remove(switchObservation_);
    }
    // The table keeps plain pointers to its data source and delegate, and may outlive this controller in a cell.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
        tableView->setDoubleAction({});
        tableView->setTarget(nullptr);
    }
}

void OVOutputDevicesController::registerNib() {
    // The registration is shared by all controllers, so only the first one makes it.
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
}

// Names the two built-in outputs by their current data source and other devices by their own name.
// A row outside the list gives an empty string.
std::string OVOutputDevicesController::displayNameOfRow(int row) const {
    if (!devices_ || row < 0 || static_cast<size_t>(row) >= devices_->size()) {
        return {};
    }
    const Device& device = (*devices_)[static_cast<size_t>(row)];
    // A device unplugged since the reload reads no data source and keeps the name it was listed with.
    const uint32_t source = outputDataSourceOfDevice(device.id());
    if (source == kInternalSpeakerSource) {
        return localized(OrvoDeviceManager::kInternalSpeakersName);
    }
    if (source == kHeadphonesSource) {
        return localized(OrvoDeviceManager::kHeadphonesName);
    }
    std::string name = device.name();
    // Names may arrive with the terminating NUL of the C string they were read as.
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    return name;
}

// Looks the active device up by its id in the current list. The result is -1 when there is no list
// or the active device is not in it, so callers must check before using it as an index.
int OVOutputDevicesController::activeRow() const {
    if (!devices_) {
        return -1;
    }
    const hal::ObjectID active = deviceManager_->activeDeviceId();
    const auto found = std::find_if(devices_->begin(), devices_->end(),
                                    [active](const Device& device) { return device.id() == active; });
    return found == devices_->end() ? -1 : static_cast<int>(found - devices_->begin());
}

void OVOutputDevicesController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The list is set up before the observer is added, so a notification finds a configured table.
    configure();
    switchObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kOutputDeviceSwitchNotification, nullptr, nullptr,
        [this](const fnd::NotificationCenter::Notification&) { outputDeviceSwitchNotification(); });
}

// Reads the device list even when there is no table, so the row count and names work without one.
// The status menu's background, insets and header are applied only here, whereas row heights and
// cell colours read isStatusMenu_ on each reload. Changing that flag after the view has loaded
// therefore needs another call.
void OVOutputDevicesController::configure() {
    devices_ = deviceManager_->reloadDevicesExcludingVirtual();
    if (!tableView) {
        return;
    }
    tableView->setTarget(this);
    tableView->setDoubleAction(ui::Action("collapseButtonClick:", &OVOutputDevicesController::collapseButtonClick));
    tableView->setStyle(ui::TableView::Style::Plain);
    if (isStatusMenu_) {
        if (backgoundView) {
            backgoundView->setBackgroundColor(OVThemeColor::statusSectionBackground());
            backgoundView->setNeedsDisplay(true);
            backgoundView->setUseCorneredLayer(true);
            backgoundView->setNeedsDisplay(true);
            backgoundView->setCornerRadius(6);
            backgoundView->setNeedsDisplay(true);
        }
        tableView->setBackgroundColor(OVThemeColor::clearBackground());
        if (scrollView) {
            // The automatic insets are turned off so that the ones set next are not replaced by
            // the scroll view's own.
            scrollView->setAutomaticallyAdjustsContentInsets(false);
            scrollView->setContentInsets({0, 18, 0, 18});
            scrollView->setScrollerInsets({0, 0, 0, -10});
        }
        if (headerTextField) {
            headerTextField->setFont(ui::Font::systemFont(kFontSize));
            headerTextField->setStringValue(localized(kHeaderText));
            headerTextField->setTextColor(OVThemeColor::listRowTextDisabled());
        }
    }
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->reloadData();
    // This has to come after the reload, because the row number refers to the new list.
    selectActiveRow();
}

void OVOutputDevicesController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    const int active = activeRow();
    // The row comes from devices_ and the limit from the table, which can differ if the table has
    // not been reloaded since the list changed.
    if (tableView && active >= 0 && active < tableView->numberOfRows()) {
        tableView->scrollRowToVisible(active);
    }
}

void OVOutputDevicesController::selectActiveRow() {
    if (!tableView) {
        return;
    }
    // The table's selection follows the active device, so that a click on any other row is a change of selection
    // and a click on the active one is none.
    const int active = activeRow();
    // With no active device in the list nothing may stay selected, or a click on the row left
    // selected would not count as a change.
    if (active < 0) {
        tableView->deselectAll();
    } else if (tableView->selectedRow() != active) {
        // If the table reports this selection to its delegate, the handler sees that the row is
        // already the active one and switches nothing.
        tableView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(active)), false);
    }
}

// Despite its name this is the table's double-click action: it asks the delegate to close the
// list.
void OVOutputDevicesController::collapseButtonClick(ui::ActionTarget*) {
    if (delegate_) {
        delegate_->collapseDevicesView();
    }
}

void OVOutputDevicesController::outputDeviceSwitchNotification() {
    // The list is replaced before the reload because the data source methods read devices_ while
    // the table asks for its rows.
    devices_ = deviceManager_->reloadDevicesExcludingVirtual();
    if (tableView) {
        tableView->reloadData();
        selectActiveRow();
    }
}

int OVOutputDevicesController::numberOfRowsInTableView(ui::TableView&) {
    // Without a list the table is empty, and the view method never gets to index a missing one.
    return devices_ ? static_cast<int>(devices_->size()) : 0;
}

std::optional<double> OVOutputDevicesController::tableViewHeightOfRow(ui::TableView&, int) {
    return isStatusMenu_ ? kStatusMenuRowHeight : kRowHeight;
}

// Fills a cell for one row. The cell may have served another row before, so its text, separator
// colour and state are set again on each call.
std::shared_ptr<ui::View> OVOutputDevicesController::tableViewViewForTableColumn(ui::TableView& table,
                                                                                 ui::TableColumn*, int row) {
    if (!devices_) {
        return nullptr;
    }
    std::shared_ptr<ui::View> view = table.makeViewWithIdentifier(kCellIdentifier, this);
    // The colours and outlets below belong to this cell type; a missing cell or one of another
    // type leaves the row without a view.
    auto cell = std::dynamic_pointer_cast<OVCustomTableCellView>(view);
    if (!cell) {
        return nullptr;
    }
    if (cell->horizontalSeparator) {
        cell->horizontalSeparator->setLineColor(OVThemeColor::statusListLine());
    }
    // In the status menu the normal and active colours are both clear, so only the highlight
    // paints a background. The separator colour just set is overridden, which hides the line.
    if (isStatusMenu_) {
        cell->normalStateColor = OVThemeColor::clearBackground();
        cell->activeStateColor = OVThemeColor::clearBackground();
        cell->highlightStateColor = kStatusMenuHighlight;
        if (cell->horizontalSeparator) {
            cell->horizontalSeparator->setLineColor(OVThemeColor::clearBackground());
        }
        cell->cornerRadius = 8;
        if (cell->textFieldLeadingConstraint) {
            cell->textFieldLeadingConstraint->setConstant(kStatusMenuTextLeading);
        }
    }
    if (const auto& field = cell->textField()) {
        ui::TextAttributes attributes;
        attributes.font = ui::Font::systemFont(kFontSize);
        // The list sits on the menu's dark section; without a colour of its own the name drew in black on it.
        attributes.foregroundColor = OVThemeColor::statusRowText();
        attributes.paragraphStyle = truncatingTail();
        field->setAttributedStringValue(ui::AttributedString(displayNameOfRow(row), attributes));
    }
    // The active row is looked up again for each cell, so a reload is enough to move the mark
    // after a switch.
    cell->setState(row == activeRow() ? OVRowViewState::ovRowViewStateActive : OVRowViewState::ovRowViewStateNormal);
    cell->setNeedsDisplay(true);
    return cell;
}

std::shared_ptr<ui::TableRowView> OVOutputDevicesController::tableViewRowViewForRow(ui::TableView&, int) {
    auto rowView = std::make_shared<OVCustomRowView>();
    rowView->enableCollapseHideBehaviour = false;
    // In the status menu the row paints nothing, and the section's rounded background shows
    // through.
    rowView->drawsBackground = !isStatusMenu_;
    // The layer is requested first, since the row may have none until then; clipping is then
    // turned off so that content may reach past the row's edges.
    rowView->setWantsLayer(true);
    if (const auto& layer = rowView->layer()) {
        layer->setMasksToBounds(false);
    }
    return rowView;
}

// Turns a new selection into a switch of the default device. With device 1 active, selecting row 2
// switches, while selecting row 1 does nothing.
void OVOutputDevicesController::tableViewSelectionDidChange(const Notification& notification) {
    if (!devices_) {
        return;
    }
    const int active = activeRow();
    // Only changes in this controller's own table count.
    if (!tableView || notification.object != static_cast<const ui::TableView*>(tableView.get())) {
        return;
    }
    const int row = tableView->selectedRow();
    // A row of -1 means that the selection was cleared. The check against the active row also
    // stops selections made by selectActiveRow from switching the device again.
    if (row < 0 || row == active || static_cast<size_t>(row) >= devices_->size()) {
        return;
    }
    setDefaultOutputDevice((*devices_)[static_cast<size_t>(row)].id());
    // The click that chose the row is still going on: reloading now would take away the cell under the pointer
    // before the table hears the release (and with it a double click). The rows are remade once it is over.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak] {
        auto self = std::static_pointer_cast<OVOutputDevicesController>(weak.lock());
        if (self && self->tableView) {
            self->tableView->reloadData();
        }
    });
}
