#pragma once

#include "app/mainwindow/OVRouterEnvironment.h"

#include <memory>

class OVNotifictaionWindowController;

// The output-device notice as the router holds it: the router shows it for a device, and may hide it for a moment
// (fully transparent and ordered out) to show it again for another device; the notice's own buttons close it for
// good, which the router hears through its dismissal step.
class OVRouterDeviceNotice : public OVDeviceNotice {
public:
    explicit OVRouterDeviceNotice(std::shared_ptr<OVNotifictaionWindowController> notice);

    uint32_t deviceID() const override;
    void setDeviceID(uint32_t device) override;
    void showNotice(std::optional<uint32_t> device) override;
    void hideNotice() override;

    const std::shared_ptr<OVNotifictaionWindowController>& notice() const { return notice_; }

private:
    std::shared_ptr<OVNotifictaionWindowController> notice_;
};
