/*
 * Sends a restart request through a shared session-events pointer and tells the caller whether it
 * went out; a failed request is logged first.
 */
#include "app/devicespanels/OVSystemRestartAction.h"

#include "platform/foundation/Log.h"
#include "platform/system/SessionEvents.h"

namespace {

// The pointer is borrowed and never deleted here, so it must be cleared before its object dies.
sys::SessionEvents*& installedEvents() {
    static sys::SessionEvents* events = nullptr;
    return events;
}

} // namespace

void OVSystemRestartAction::setSessionEvents(sys::SessionEvents* events) {
    installedEvents() = events;
}

void OVSystemRestartAction::executeAction(const std::function<void(bool sent)>& block) {
    bool sent = false;
    if (sys::SessionEvents* events = installedEvents()) {
        const fnd::Status status = events->restart();
        if (!status.ok()) {
            fnd::Log::error("OVSystemRestartAction", "restart not asked for: " + status.error().localizedDescription());
        }
        sent = status.ok();
    }
    if (block) {
        block(sent);
    }
}
