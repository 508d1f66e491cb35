#pragma once

#include "platform/audio/hal/Backend.h"
#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/rt/ObjectTable.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace fnd {
class DispatchQueue;
}

namespace hal {

class TapDescription;

// The system audio object (id 1) and the door to every other: owns the object-id space and the back ends, routes
// each call by id, merges what the back ends contribute to the system's own properties and delivers property
// listeners on the queue they were registered with, after the change.
//
// Property calls may lock and are for ordinary threads, as on the platform, where each is a message to the audio
// server. getCurrentTime is the one call made for render threads: it never locks.
class System : private Backend::Host {
public:
    // The process's system object.
    static System& shared();

    System();
    ~System() override;
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // A back end joins: its objects get ids and the device list changes. Removing detaches it and releases its ids.
    void addBackend(std::shared_ptr<Backend> backend);
    void removeBackend(const Backend& backend);

    bool hasProperty(ObjectID id, const PropertyAddress& address) const;
    OSStatus isPropertySettable(ObjectID id, const PropertyAddress& address, bool& outSettable) const;
    OSStatus getPropertyDataSize(ObjectID id, const PropertyAddress& address, uint32_t& outSize,
                                 const fnd::Value& qualifier = {}) const;
    // Plain values as bytes: ioSize is the room at outData and becomes the bytes written. Lists are cut to the whole
    // entries that fit, strings such as 'name' to the room given; a fixed-size value that does not fit answers
    // kAudioHardwareBadPropertySizeError.
    OSStatus getPropertyData(ObjectID id, const PropertyAddress& address, uint32_t& ioSize, void* outData,
                             const fnd::Value& qualifier = {}) const;
    OSStatus setPropertyData(ObjectID id, const PropertyAddress& address, uint32_t size, const void* data,
                             const fnd::Value& qualifier = {});
    // Values the platform hands out by reference (strings, arrays, dictionaries); the bytes calls answer
    // kAudioHardwareIllegalOperationError for them.
    OSStatus getPropertyValue(ObjectID id, const PropertyAddress& address, fnd::Value& outValue,
                              const fnd::Value& qualifier = {}) const;
    OSStatus setPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& value,
                              const fnd::Value& qualifier = {});

    // A fixed-size value; anything but exactly sizeof(T) bytes is an error.
    template <typename T>
    OSStatus getProperty(ObjectID id, const PropertyAddress& address, T& out, const fnd::Value& qualifier = {}) const {
        static_assert(std::is_trivially_copyable_v<T>);
        uint32_t size = sizeof(T);
        T value{};
        OSStatus status = getPropertyData(id, address, size, &value, qualifier);
        if (status == kAudioHardwareNoError && size != sizeof(T)) {
            status = kAudioHardwareBadPropertySizeError;
        }
        if (status == kAudioHardwareNoError) {
            out = value;
        }
        return status;
    }
    template <typename T>
    OSStatus setProperty(ObjectID id, const PropertyAddress& address, const T& value,
                         const fnd::Value& qualifier = {}) {
        static_assert(std::is_trivially_copyable_v<T>);
        return setPropertyData(id, address, sizeof(T), &value, qualifier);
    }
    // A list of fixed-size entries, read at the size the object reports.
    template <typename T>
    OSStatus getPropertyList(ObjectID id, const PropertyAddress& address, std::vector<T>& out,
                             const fnd::Value& qualifier = {}) const {
        static_assert(std::is_trivially_copyable_v<T>);
        uint32_t size = 0;
        OSStatus status = getPropertyDataSize(id, address, size, qualifier);
        if (status != kAudioHardwareNoError) {
            return status;
        }
        if (size < sizeof(T)) {
            // An empty list: nothing to fetch, and no room to hand over.
            out.clear();
            return kAudioHardwareNoError;
        }
        std::vector<T> list(size / sizeof(T));
        size = static_cast<uint32_t>(list.size() * sizeof(T));
        status = getPropertyData(id, address, size, list.data(), qualifier);
        if (status == kAudioHardwareNoError) {
            list.resize(size / sizeof(T));
            out = std::move(list);
        }
        return status;
    }
    // A string value; kAudioHardwareUnspecifiedError when the value is of another type.
    OSStatus getPropertyString(ObjectID id, const PropertyAddress& address, std::string& out,
                               const fnd::Value& qualifier = {}) const;

    // Listeners run on `queue` (nullptr: a queue of the system's own) after a change, once per reported change, with
    // the changed addresses that match `address` (wildcards allowed). Adding the same block for the same address and
    // queue again changes nothing; after removal the block is not called again.
    OSStatus addPropertyListener(ObjectID id, const PropertyAddress& address, std::shared_ptr<fnd::DispatchQueue> queue,
                                 const PropertyListenerBlock& block);
    OSStatus removePropertyListener(ObjectID id, const PropertyAddress& address,
                                    const std::shared_ptr<fnd::DispatchQueue>& queue,
                                    const PropertyListenerBlock& block);

    OSStatus createIOProcID(ObjectID device, IOProc proc, void* clientData, IOProcID& outID);
    OSStatus destroyIOProcID(ObjectID device, IOProcID procID);
    // Starts the device's I/O for this procedure; the device runs while at least one procedure is started.
    OSStatus start(ObjectID device, IOProcID procID);
    // After it returns the procedure is not called again (unless called from inside the procedure itself, which
    // takes effect after the cycle).
    OSStatus stop(ObjectID device, IOProcID procID);
    // The device's time now; kAudioHardwareNotRunningError when it is not running. // real-time
    OSStatus getCurrentTime(ObjectID device, au::TimeStamp& outTime) const noexcept;

    // An aggregate device from a composition dictionary (keys in Properties.h). The first back end that can make
    // one makes it.
    OSStatus createAggregateDevice(const fnd::Value& description, ObjectID& outDevice);
    OSStatus destroyAggregateDevice(ObjectID device);
    OSStatus createProcessTap(const TapDescription& description, ObjectID& outTap);
    OSStatus destroyProcessTap(ObjectID tap);

private:
    struct Registration;

    ObjectID newObjectID(Backend& owner) override;
    void releaseObjectID(ObjectID id) override;
    void propertiesChanged(ObjectID id, const std::vector<PropertyAddress>& addresses) override;

    std::shared_ptr<Backend> ownerOf(ObjectID id) const;
    std::vector<std::shared_ptr<Backend>> backends() const;
    bool exists(ObjectID id) const;

    // The system object's own answers.
    bool systemHas(const PropertyAddress& address) const;
    OSStatus systemList(const PropertyAddress& address, std::vector<ObjectID>& out) const;
    OSStatus systemTranslate(const PropertyAddress& address, const fnd::Value& qualifier, ObjectID& out) const;
    std::shared_ptr<Backend> systemResponder(const PropertyAddress& address) const;

    mutable std::mutex routesMutex_;
    std::vector<std::shared_ptr<Backend>> backends_;
    std::unordered_map<ObjectID, Backend*> owners_;
    ObjectTable<Backend> routes_;
    ObjectID nextID_;

    mutable std::mutex listenersMutex_;
    std::unordered_map<ObjectID, std::vector<Registration>> listeners_;
    std::shared_ptr<fnd::DispatchQueue> ownQueue_;
};

} // namespace hal
