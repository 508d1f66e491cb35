/*
 * Keeps the host reference that Initialize stores and passes change reports straight through it.
 */
#include "driver/LTAudioDriverObject.h"

void LTAudioDriverObject::Initialize(hal::PlugInHostRef host) {
    host_ = host;
}

// real-time
void LTAudioDriverObject::ReportChanges(hal::ObjectID objectID,
                                        std::initializer_list<hal::PropertyAddress> addresses) const noexcept {
    // Until Initialize has supplied a host, a report is dropped silently.
    if (host_ != nullptr && host_->PropertiesChanged != nullptr && addresses.size() > 0) {
        host_->PropertiesChanged(host_, objectID, static_cast<uint32_t>(addresses.size()), addresses.begin());
    }
}
