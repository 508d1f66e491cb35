/*
 * Registers the interface name during static initialisation, with a loader that accepts only an
 * OVNotificationHandler as owner; each constructed handler then loads it.
 */
#include "app/alerts/OVNotificationHandler.h"

#include "platform/ui/Nib.h"

namespace {

bool registered = [] {
    ui::Nib::registerNib(OVNotificationHandler::kNibName,
                         [](ui::ActionTarget& owner) { return dynamic_cast<OVNotificationHandler*>(&owner) != nullptr; });
    return true;
}();

} // namespace

OVNotificationHandler::OVNotificationHandler() {
    ui::Nib::loadNibNamed(kNibName, *this);
}
