#pragma once

#include "app/devices/Device.h"
#include "app/statusmenu/OVOutputDevicesControllerDelegate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVClickThroughTableView;
class OVCustomBackgroundView;
class OrvoDeviceManager;

namespace ui {
class ScrollView;
class TextField;
} // namespace ui

// The list of output devices that replaces the status menu's output-device row while that section is open (nib
// "OVOutputDeviceView"): every output device but the product's virtual one, the active one marked; a click on another
// row makes it the system's default output, a double click closes the list. The director's
// "ovOutputDeviceSwitchNotification" reloads it.
//
// Every row is read from the list's own record of the devices, taken at the last reload, never from the device
// manager's list by position: anyone may reload the manager's list in between (an unplugged device shortens it), and
// a row must still name and switch the device it shows. Main thread only.
class OVOutputDevicesController : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr const char* kNibName = "OVOutputDeviceView";
    static constexpr const char* kCellIdentifier = "StatusMenu";
    static constexpr const char* kOutputDeviceSwitchNotification = "ovOutputDeviceSwitchNotification";
    static constexpr const char* kHeaderText = "Select O/P device";
    static constexpr double kStatusMenuRowHeight = 28;
    static constexpr double kRowHeight = 40;

    // The device manager the list reads and switches; none: the program's shared one.
    explicit OVOutputDevicesController(std::shared_ptr<OrvoDeviceManager> deviceManager = nullptr);
    ~OVOutputDevicesController() override;

    // Registers the nib that builds the list's views (idempotent); the constructor calls it.
    static void registerNib();

    bool isStatusMenu() const { return isStatusMenu_; }
    void setIsStatusMenu(bool statusMenu) { isStatusMenu_ = statusMenu; }
    // Not owned: the status menu's device section, which owns this list and clears it before it goes.
    void setDelegate(OVOutputDevicesControllerDelegate* delegate) { delegate_ = delegate; }
    // The listed devices in the device manager's order; none until the view loads.
    const std::optional<std::vector<Device>>& devices() const { return devices_; }
    OrvoDeviceManager& deviceManager() const { return *deviceManager_; }

    // The name a row shows: "Internal Speakers" or "Headphones" for those output data sources, else the device's
    // name; empty for a row outside the record.
    std::string displayNameOfRow(int row) const;
    // The row of the active output device in the record; -1 when it is not listed.
    int activeRow() const;

    // Outlets, set by the nib.
    std::shared_ptr<OVClickThroughTableView> tableView;
    std::shared_ptr<ui::TextField> headerTextField;
    std::shared_ptr<OVCustomBackgroundView> backgoundView;
    std::shared_ptr<ui::ScrollView> scrollView;

    void viewDidLoad() override;
    void viewWillAppear() override;

    // The table's double action: asks the delegate to close the list.
    void collapseButtonClick(ui::ActionTarget* sender);
    // Reloads the record from the device manager and the table.
    void outputDeviceSwitchNotification();

    // ---- Table.
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::optional<double> tableViewHeightOfRow(ui::TableView& table, int row) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;
    std::shared_ptr<ui::TableRowView> tableViewRowViewForRow(ui::TableView& table, int row) override;
    bool tableViewIsGroupRow(ui::TableView&, int) override { return false; }
    bool tableViewShouldSelectRow(ui::TableView&, int) override { return true; }
    void tableViewSelectionDidChange(const Notification& notification) override;

private:
    void configure();
    void selectActiveRow();

    std::shared_ptr<OrvoDeviceManager> deviceManager_;
    bool isStatusMenu_ = false;
    OVOutputDevicesControllerDelegate* delegate_ = nullptr;
    std::optional<std::vector<Device>> devices_;
    std::shared_ptr<fnd::NotificationCenter::Observation> switchObservation_;
};
