#pragma once

#include "app/devices/Device.h"
#include "app/devicespanels/OVOutputDeviceHandlerDelegate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVOutputDeviceTableCellView;
class OVOutputDeviceTableView;
class OrvoDeviceManager;

namespace ui {
class ScrollView;
}

// The list of real output devices in the headphone pop-over (nib "OVOutputDeviceHandlerView"): one row per device of
// the device manager's list without the virtual device, the active one marked with its arrow; a click on another row
// makes that device the system's default output. The director's "ovOutputDeviceSwitchNotification", posted once it
// has followed the change, reloads the list and marks the new active row; the notification's contents are not used.
// Rows of this list and of the manager's `devices` stand at the same positions: the list is the one the manager
// keeps after the reload. Main thread only.
class OVOutputDeviceHandlerVC : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public OVOutputDeviceHandlerDelegate {
public:
    static constexpr const char* kNibName = "OVOutputDeviceHandlerView";
    static constexpr const char* kOutputDeviceSwitchNotification = "ovOutputDeviceSwitchNotification";
    static constexpr const char* kArrowIconImageName = "output_device_arrow";
    static constexpr double kFontSize = 14;
    static constexpr double kRowHeight = 30;

    // The device manager the list reads and switches; none: the program's shared one.
    explicit OVOutputDeviceHandlerVC(std::shared_ptr<OrvoDeviceManager> deviceManager = nullptr);
    ~OVOutputDeviceHandlerVC() override;

    // Registers the nib that builds the list's views; the pop-over's registration calls it.
    static void registerNib();

    // Outlets, set by the nib.
    std::shared_ptr<OVOutputDeviceTableView> tableView;
    std::shared_ptr<ui::ScrollView> scrollView;

    // None until the view loads.
    const std::optional<std::vector<Device>>& devices() const { return devices_; }
    const std::string& tableViewIdentifier() const { return tableViewIdentifier_; }
    int currentSelectedRow() const { return currentSelectedRow_; }
    int previousSelectedRow() const { return previousSelectedRow_; }
    ui::Color textColorSelected() const { return textColorSelected_; }
    ui::Color textColorNormal() const { return textColorNormal_; }
    OrvoDeviceManager& deviceManager() const { return *deviceManager_; }

    void viewDidLoad() override;
    void outputDeviceSwitchNotification();

    // ---- Table.
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;
    std::shared_ptr<ui::TableRowView> tableViewRowViewForRow(ui::TableView& table, int row) override;
    void tableViewSelectionDidChange(const Notification& notification) override;

    bool isActiveOutputDeviceVirtual() override;

private:
    void configureTableView();
    void selectActiveDeviceRow();
    void updateSelectionAppearance();
    // The row's cell while it is laid out; nullptr for a row below 0 or off screen.
    OVOutputDeviceTableCellView* cellAtRow(int row) const;

    std::shared_ptr<OrvoDeviceManager> deviceManager_;
    std::optional<std::vector<Device>> devices_;
    std::string tableViewIdentifier_ = "ovOutputDeviceCell";
    int currentSelectedRow_ = -1;
    int previousSelectedRow_ = -1;
    ui::Color textColorSelected_ = ui::Color::rgb(0.76171875, 0.796875, 0.8359375, 1.0);
    ui::Color textColorNormal_ = ui::Color::rgb(0.76171875, 0.796875, 0.8359375, 0.4);
    bool tableConfigured_ = false;
    std::shared_ptr<fnd::NotificationCenter::Observation> switchObservation_;
};
