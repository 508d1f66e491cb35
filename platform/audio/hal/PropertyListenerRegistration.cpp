/*
 * Ties one listener on the shared System to the lifetime of an object. The constructor adds it and
 * registered_ records whether that worked; the flag alone decides whether reset, which the
 * destructor and move assignment also run, has something to remove. A move hands the flag over, so
 * the source no longer removes.
 */
#include "platform/audio/hal/PropertyListenerRegistration.h"

#include "platform/audio/hal/System.h"

#include <utility>

namespace hal {

PropertyListenerRegistration::PropertyListenerRegistration(ObjectID object, const PropertyAddress& address,
                                                           std::shared_ptr<fnd::DispatchQueue> queue,
                                                           PropertyListenerBlock block)
    : object_(object), address_(address), queue_(std::move(queue)), block_(std::move(block)) {
    status_ = System::shared().addPropertyListener(object_, address_, queue_, block_);
    registered_ = status_ == 0;
}

PropertyListenerRegistration::~PropertyListenerRegistration() {
    reset();
}

PropertyListenerRegistration::PropertyListenerRegistration(PropertyListenerRegistration&& other) noexcept
    : object_(other.object_), address_(other.address_), queue_(std::move(other.queue_)),
      block_(std::move(other.block_)), status_(other.status_), registered_(std::exchange(other.registered_, false)) {}

PropertyListenerRegistration& PropertyListenerRegistration::operator=(PropertyListenerRegistration&& other) noexcept {
    if (this != &other) {
        // The listener held so far goes first, because removal is matched on the address, queue
        // and block overwritten below.
        reset();
        object_ = other.object_;
        address_ = other.address_;
        queue_ = std::move(other.queue_);
        block_ = std::move(other.block_);
        status_ = other.status_;
        registered_ = std::exchange(other.registered_, false);
    }
    return *this;
}

OSStatus PropertyListenerRegistration::reset() {
    if (!registered_) {
        return 0;
    }
    // Cleared whatever the removal answers, so a second call returns 0 without asking again.
    registered_ = false;
    const OSStatus status = System::shared().removePropertyListener(object_, address_, queue_, block_);
    block_ = {};
    queue_.reset();
    return status;
}

} // namespace hal
