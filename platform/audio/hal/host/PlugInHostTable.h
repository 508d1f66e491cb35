#pragma once

#include "platform/audio/hal/PlugInInterface.h"
#include "platform/audio/hal/host/PlugInHost.h"

#include <atomic>
#include <cstdint>

namespace hal {

// The host interface handed to the driver, with what ties it to its host, and the process's registry of tables
// and of the drivers already initialized.
//
// A table lives as long as the process: the driver keeps the pointer it was given for good, and may call it after
// the host is gone (from a queue of its own); such calls find no owner and do nothing.
struct PlugInHost::HostTable {
    PlugInHostInterface interface {};
    std::atomic<PlugInHost*> owner{nullptr};
    std::atomic<int> calls{0};

    // A new table for `host`, registered for the life of the process.
    static HostTable* create(PlugInHost* host);
    // Marks a driver as initialized; false when it was already (a driver is initialized once in a process).
    static bool claim(PlugInDriverRef driver);

private:
    // Keeps the owner alive for the length of one call.
    class Call {
    public:
        explicit Call(PlugInHostRef ref);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        PlugInHost* owner() const { return owner_; }

    private:
        HostTable* table_;
        PlugInHost* owner_ = nullptr;
    };

    static HostTable* fromRef(PlugInHostRef ref);
    static OSStatus propertiesChanged(PlugInHostRef ref, ObjectID object, uint32_t count,
                                      const PropertyAddress* addresses);
    static OSStatus copyFromStorage(PlugInHostRef ref, const char* key, fnd::Value* out);
    static OSStatus writeToStorage(PlugInHostRef ref, const char* key, const fnd::Value* value);
    static OSStatus requestConfigurationChange(PlugInHostRef ref, ObjectID device, uint64_t action, void* info);
    static uint64_t hostTime(PlugInHostRef ref);
};

} // namespace hal
