#include "platform/ui/HotKeyCenter.h"

#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/HotKeyCenterPortal.h"
#include "platform/ui/HotKeyCenterX11.h"
#include "platform/ui/KeyCodes.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace ui {
namespace {

// Never destroyed: the grabs and the portal's session end with the process, and nothing may run them down while
// other statics go.
std::unique_ptr<HotKeyCenter>& sharedCenter() {
    static auto* const center = std::make_unique<std::unique_ptr<HotKeyCenter>>().release();
    return *center;
}

bool isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type && *type) {
        return std::string_view(type) == "wayland";
    }
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
}

} // namespace

HotKeyCenter::~HotKeyCenter() = default;

std::unique_ptr<HotKeyCenter> HotKeyCenter::create(const std::string& busAddress) {
    // Under Wayland an X grab works only while an X window has the focus, so the portal is the only real service.
    if (!isWaylandSession()) {
        const char* display = std::getenv("DISPLAY");
        if (display && *display) {
            if (std::unique_ptr<HotKeyCenterX11> x11 = HotKeyCenterX11::open()) {
                return x11;
            }
        }
    }
    return HotKeyCenterPortal::open(busAddress);
}

HotKeyCenter& HotKeyCenter::shared() {
    std::unique_ptr<HotKeyCenter>& center = sharedCenter();
    if (!center) {
        center = create();
    }
    return *center;
}

void HotKeyCenter::setShared(std::unique_ptr<HotKeyCenter> center) {
    sharedCenter() = std::move(center);
}

HotKeyCenter::Result HotKeyCenter::registerHotKey(uint16_t keyCode, uint32_t modifiers, uint32_t id,
                                                  std::string description) {
    modifiers &= DesktopModifiers::kServiceMask;
    if (KeyCodes::toEvdev(keyCode) < 0) {
        return {Status::Unavailable, kNoRef};
    }
    const bool held = std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
        return r.keyCode == keyCode && r.modifiers == modifiers;
    });
    if (held) {
        return {Status::InUse, kNoRef};
    }
    Registration registration{nextRef_, keyCode, modifiers, id, std::move(description)};
    const Status status = add(registration);
    if (status != Status::Ok) {
        return {status, kNoRef};
    }
    ++nextRef_;
    registrations_.push_back(std::move(registration));
    return {Status::Ok, registrations_.back().ref};
}

void HotKeyCenter::unregisterHotKey(Ref ref) {
    auto it =
        std::find_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) { return r.ref == ref; });
    if (it == registrations_.end()) {
        return;
    }
    const Registration registration = *it;
    registrations_.erase(it);
    remove(registration);
}

void HotKeyCenter::setHandler(Handler handler) {
    handler_ = std::move(handler);
}

void HotKeyCenter::deliver(uint32_t id) {
    const bool held =
        std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration& r) { return r.id == id; });
    if (!held || !handler_) {
        return;
    }
    // A copy, so a handler that replaces itself or unregisters keys runs to its end.
    Handler handler = handler_;
    handler(id);
}

} // namespace ui
