#pragma once

#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"

#include <memory>

namespace fnd {
class DispatchQueue;
}

namespace hal {

// One property listener, registered for as long as this object lives: the destructor (or reset) removes exactly
// what the constructor added, so add and remove can never fall out of step. Move-only.
class PropertyListenerRegistration {
public:
    PropertyListenerRegistration() = default;
    // Registers `block` through System::shared(); status() tells whether that worked (nothing to remove otherwise).
    PropertyListenerRegistration(ObjectID object, const PropertyAddress& address,
                                 std::shared_ptr<fnd::DispatchQueue> queue, PropertyListenerBlock block);
    ~PropertyListenerRegistration();
    PropertyListenerRegistration(PropertyListenerRegistration&& other) noexcept;
    PropertyListenerRegistration& operator=(PropertyListenerRegistration&& other) noexcept;
    PropertyListenerRegistration(const PropertyListenerRegistration&) = delete;
    PropertyListenerRegistration& operator=(const PropertyListenerRegistration&) = delete;

    // Removes the listener now; the status of the removal (0 when there was nothing to remove).
    OSStatus reset();
    bool isRegistered() const { return registered_; }
    OSStatus status() const { return status_; }
    ObjectID object() const { return object_; }

private:
    ObjectID object_ = kAudioObjectUnknown;
    PropertyAddress address_{};
    std::shared_ptr<fnd::DispatchQueue> queue_;
    PropertyListenerBlock block_;
    OSStatus status_ = 0;
    bool registered_ = false;
};

} // namespace hal
