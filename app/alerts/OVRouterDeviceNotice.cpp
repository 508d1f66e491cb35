/*
 * Forwards the router's calls to the notice window controller whose ownership it shares, keeping
 * no device state of its own.
 */
#include "app/alerts/OVRouterDeviceNotice.h"

#include "app/alerts/OVNotifictaionWindowController.h"

#include "platform/ui/Window.h"

#include <utility>

OVRouterDeviceNotice::OVRouterDeviceNotice(std::shared_ptr<OVNotifictaionWindowController> notice)
    : notice_(std::move(notice)) {}

uint32_t OVRouterDeviceNotice::deviceID() const {
    return notice_->deviceID();
}

void OVRouterDeviceNotice::setDeviceID(uint32_t device) {
    notice_->setDeviceID(device);
}

void OVRouterDeviceNotice::showNotice(std::optional<uint32_t> device) {
    // No device becomes an empty Value, so an ID of 0 still counts as a device.
    notice_->showNotice(device ? fnd::Value(static_cast<int64_t>(*device)) : fnd::Value());
}

void OVRouterDeviceNotice::hideNotice() {
    // Asking for the window can load it, so a notice that never loaded is left alone.
    if (notice_->isWindowLoaded()) {
        notice_->window()->setAlphaValue(0.0);
        notice_->window()->orderOut();
    }
}
