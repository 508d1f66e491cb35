#pragma once

#include "app/statusmenu/OVOutputDevicesControllerDelegate.h"

#include "platform/ui/ActionTarget.h"

#include <memory>
#include <string>

class OVOutputDeviceCellView;
class OVOutputDevicesController;
class OVStatusViewController;
class OrvoDeviceManager;

namespace ui {
class TableView;
class View;
} // namespace ui

// The status menu's output-device section: collapsed, one row naming the device the product plays on, with an
// expand button; open (mode OutputDevices), the device list in its place, where a click makes a device the system's
// default output and a double click closes the list again. The row's controls send their actions to this object.
// Main thread only.
class OVStatusDeviceSection : public ui::ActionTarget, public OVOutputDevicesControllerDelegate {
public:
    static constexpr const char* kCellIdentifier = "OutputDevices";
    static constexpr const char* kTitle = "O/P Device";
    static constexpr const char* kToolTipDescription = "HeadphoneProxyButtonToolTip - tipDescription";
    static constexpr double kRowHeight = 56;
    static constexpr double kListRowLimit = 180;
    static constexpr double kListRowPerDevice = 40;
    static constexpr double kContentSourceHeight = 78;

    explicit OVStatusDeviceSection(OVStatusViewController& owner);
    ~OVStatusDeviceSection() override;

    // The device manager the section reads and switches; none (the default): the program's shared one.
    void setDeviceManager(std::shared_ptr<OrvoDeviceManager> manager);
    OrvoDeviceManager& deviceManager() const;

    // The collapsed row and the list row (both "OutputDevices").
    std::shared_ptr<ui::View> makeOutputDeviceRow(ui::TableView& table);
    std::shared_ptr<ui::View> makeOutputDeviceListRow(ui::TableView& table);
    // Output devices other than the virtual device, read afresh.
    int outputDeviceCount();
    // The list row's height for that many devices: room for the header and the rows, at most 180.
    static double outputDeviceListHeight(int devices);
    // The name the collapsed row shows for the active device: "Internal Speakers" and "Headphones" for those
    // output data sources, else its name; empty when the active device is not listed.
    std::string activeDeviceDisplayName();

    // The expand button's action: closes the preset list first, then opens the device list.
    void expandOutputDevices(ui::ActionTarget* sender);
    // Back to the collapsed row; also what the list asks for on a double click.
    void collapseDevicesView() override;
    // Reloads the section's row (and the content-source row above it when shown), whose height changes.
    void reloadOutputDeviceRows();
    // A pop-up's action: the device whose id is the selected item's tag becomes the default output.
    void outputDeviceSwitch(ui::ActionTarget* sender);
    void registerOutputDeviceToolTips(OVOutputDeviceCellView& cell);

    // The list, made on first use of the list row; none before and after tearDown.
    const std::shared_ptr<OVOutputDevicesController>& outputDeviceController() const { return outputDeviceController_; }
    // Drops the device list (tear-down).
    void tearDown();

private:
    OVStatusViewController& owner_;
    std::shared_ptr<OrvoDeviceManager> deviceManager_;
    std::shared_ptr<OVOutputDevicesController> outputDeviceController_;
};
