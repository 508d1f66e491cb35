#pragma once

#include <memory>

class OVStatusViewController;

namespace ui {
class ActionTarget;
class TableView;
class View;
} // namespace ui

// The status menu's output-device row and the device list that replaces it while open. Main thread only.
class OVStatusDeviceSection {
public:
    explicit OVStatusDeviceSection(OVStatusViewController& owner);
    ~OVStatusDeviceSection();

    // The collapsed row and the list row (both "OutputDevices").
    std::shared_ptr<ui::View> makeOutputDeviceRow(ui::TableView& table);
    std::shared_ptr<ui::View> makeOutputDeviceListRow(ui::TableView& table);
    // Output devices other than the virtual device, as the list shows them now.
    int outputDeviceCount();
    void collapseDevicesView();
    // Drops the device list (tear-down).
    void tearDown();

private:
    OVStatusViewController& owner_;
};
