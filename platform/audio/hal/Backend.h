#pragma once

#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/ValueFwd.h"

#include <cstdint>
#include <vector>

namespace hal {

class TapDescription;

// A source of audio objects: simulated devices, the plug-in host of the virtual device, the desktop's sound server.
// The system object routes every call to the back end that owns the object id; code above the system never sees a
// back end. The interface is narrow and carries only values (ids, addresses, bytes, property-list values) so that a
// back end can later live in another process.
//
// Besides its own objects a back end answers on kAudioObjectSystemObject for what it contributes to the system:
// its devices ('#dev'), processes ('prs#') and taps ('tps#'), UID and pid translations, and, when it provides them,
// the default devices. The system merges the lists and asks the back ends in turn for the rest.
class Backend {
public:
    // What the system offers a back end.
    class Host {
    public:
        virtual ~Host() = default;
        // A new id routed to `owner`; 0 when the id space is exhausted.
        virtual ObjectID newObjectID(Backend& owner) = 0;
        // The id no longer names an object; calls with it answer kAudioHardwareBadObjectError.
        virtual void releaseObjectID(ObjectID id) = 0;
        // Properties of an object changed. Any thread but a real-time one; listeners run later on their queues.
        virtual void propertiesChanged(ObjectID id, const std::vector<PropertyAddress>& addresses) = 0;
    };

    virtual ~Backend() = default;

    // Called by the system when the back end joins (with the system as host) and leaves (with nullptr). A back end
    // publishes its objects when it joins and releases their ids when it leaves.
    virtual void attach(Host* host) = 0;

    virtual bool hasProperty(ObjectID id, const PropertyAddress& address) = 0;
    virtual OSStatus isPropertySettable(ObjectID id, const PropertyAddress& address, bool& outSettable) = 0;
    // For values handed out by reference the size is kPropertyReferenceSize.
    virtual OSStatus getPropertyDataSize(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                         uint32_t& outSize) = 0;
    // Bytes of a plain value; ioSize is the room given and becomes the bytes written.
    virtual OSStatus getPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                     uint32_t& ioSize, void* outData) = 0;
    virtual OSStatus setPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                     uint32_t size, const void* data) = 0;
    // A value handed out by reference: string, array, dictionary.
    virtual OSStatus getPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                      fnd::Value& outValue) = 0;
    virtual OSStatus setPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                      const fnd::Value& value) = 0;

    virtual OSStatus createIOProcID(ObjectID device, IOProc proc, void* clientData, IOProcID& outID) = 0;
    virtual OSStatus destroyIOProcID(ObjectID device, IOProcID procID) = 0;
    virtual OSStatus startDevice(ObjectID device, IOProcID procID) = 0;
    virtual OSStatus stopDevice(ObjectID device, IOProcID procID) = 0;
    // Must not lock: render threads ask for it in every cycle.
    virtual OSStatus getCurrentTime(ObjectID device, au::TimeStamp& outTime) noexcept = 0;

    // Aggregate devices and process taps; back ends that cannot make them answer
    // kAudioHardwareUnsupportedOperationError.
    virtual OSStatus createAggregateDevice(const fnd::Value& description, ObjectID& outDevice);
    virtual OSStatus destroyAggregateDevice(ObjectID device);
    virtual OSStatus createProcessTap(const TapDescription& description, ObjectID& outTap);
    virtual OSStatus destroyProcessTap(ObjectID tap);
};

} // namespace hal
