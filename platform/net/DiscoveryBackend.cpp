/*
 * Keeps the process's discovery back end in one slot behind a mutex. shared() fills an empty slot
 * with the Avahi back end, so setting null makes the next call create a fresh one.
 */
#include "platform/net/DiscoveryBackend.h"

#include "platform/net/AvahiDiscoveryBackend.h"

#include <mutex>

namespace net {

namespace {

std::mutex& backendMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DiscoveryBackend>& backendSlot() {
    static auto* slot = new std::shared_ptr<DiscoveryBackend>(); // never destroyed: services may stop during exit
    return *slot;
}

} // namespace

std::shared_ptr<DiscoveryBackend> DiscoveryBackend::shared() {
    std::lock_guard lock(backendMutex());
    auto& slot = backendSlot();
    if (!slot) {
        slot = std::make_shared<AvahiDiscoveryBackend>();
    }
    return slot;
}

std::shared_ptr<DiscoveryBackend> DiscoveryBackend::setShared(std::shared_ptr<DiscoveryBackend> backend) {
    std::lock_guard lock(backendMutex());
    // The old back end passes to the caller, so replacing it does not destroy it under the lock.
    std::shared_ptr<DiscoveryBackend> previous = std::move(backendSlot());
    backendSlot() = std::move(backend);
    return previous;
}

} // namespace net
