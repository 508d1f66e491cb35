#pragma once

#include "driver/LTAudioDriverMutex.h"
#include "platform/audio/hal/PlugInInterface.h"
#include "platform/audio/hal/Types.h"

#include <cstdint>
#include <initializer_list>

// The base of the driver's objects: the host (for change reports and requests) and a state mutex of the object's
// own, with the five property operations every object answers.
class LTAudioDriverObject {
public:
    virtual ~LTAudioDriverObject() = default;

    void Initialize(hal::PlugInHostRef host);

    virtual bool HasProperty(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address) const = 0;
    virtual hal::OSStatus IsPropertySettable(hal::ObjectID objectID, int32_t clientPID,
                                             const hal::PropertyAddress& address, bool& outSettable) const = 0;
    virtual hal::OSStatus GetPropertyDataSize(hal::ObjectID objectID, int32_t clientPID,
                                              const hal::PropertyAddress& address, uint32_t qualifierSize,
                                              const void* qualifier, uint32_t& outSize) const = 0;
    virtual hal::OSStatus GetPropertyData(hal::ObjectID objectID, int32_t clientPID,
                                          const hal::PropertyAddress& address, uint32_t qualifierSize,
                                          const void* qualifier, uint32_t dataSize, uint32_t& outSize,
                                          void* outData) const = 0;
    // Up to two changed addresses go to `outChanged`; the entry reports them after the call.
    virtual hal::OSStatus SetPropertyData(hal::ObjectID objectID, int32_t clientPID,
                                          const hal::PropertyAddress& address, uint32_t qualifierSize,
                                          const void* qualifier, uint32_t dataSize, const void* data,
                                          uint32_t& outChangedCount, hal::PropertyAddress outChanged[2]) = 0;

protected:
    LTAudioDriverObject() = default;

    // Reports changes of one object to the host, on the calling thread. // real-time
    void ReportChanges(hal::ObjectID objectID, std::initializer_list<hal::PropertyAddress> addresses) const noexcept;
    hal::PlugInHostRef Host() const { return host_; }

    mutable LTAudioDriverMutex stateMutex_;

private:
    hal::PlugInHostRef host_ = nullptr;
};
