/*
 * Gives a driver the table of functions through which it calls back, and routes each call to the
 * PlugInHost that owns the table. Tables live in a registry that is never freed, so a driver may
 * keep its pointer for good. The owner may be null, and then each function gives a fixed answer or
 * a fallback. Every entry point builds a Call first, which counts itself in before it reads the
 * owner and out when it ends.
 */
#include "platform/audio/hal/host/PlugInHostTable.h"

#include "platform/audio/hal/io/IOThread.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace hal {

namespace {

// The mutex guards both members; callbacks from the driver do not take it.
struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<PlugInHost::HostTable>> tables;
    std::set<PlugInDriverRef> initialized;
};

// Never destroyed: a driver may call its host table from a thread of its own until the process has ended.
Registry& registry() {
    static Registry& r = *std::make_unique<Registry>().release();
    return r;
}

} // namespace

// Functions and owner are filled in before the pointer is returned. The registry keeps ownership,
// so callers must not delete it.
PlugInHost::HostTable* PlugInHost::HostTable::create(PlugInHost* host) {
    auto table = std::make_unique<HostTable>();
    table->interface.PropertiesChanged = &HostTable::propertiesChanged;
    table->interface.CopyFromStorage = &HostTable::copyFromStorage;
    table->interface.WriteToStorage = &HostTable::writeToStorage;
    table->interface.RequestDeviceConfigurationChange = &HostTable::requestConfigurationChange;
    table->interface.HostTime = &HostTable::hostTime;
    table->owner.store(host);
    HostTable* result = table.get();
    std::lock_guard lock(registry().mutex);
    registry().tables.push_back(std::move(table));
    return result;
}

// True for the first claim of a driver in this process and false for each later one.
bool PlugInHost::HostTable::claim(PlugInDriverRef driver) {
    std::lock_guard lock(registry().mutex);
    return registry().initialized.insert(driver).second;
}

PlugInHost::HostTable::Call::Call(PlugInHostRef ref) : table_(fromRef(ref)) {
    if (table_ != nullptr) {
        // Counted before the owner is read: code that clears owner and then sees calls at 0 knows
        // that no call still uses the old owner.
        table_->calls.fetch_add(1);
        owner_ = table_->owner.load();
    }
}

PlugInHost::HostTable::Call::~Call() {
    if (table_ != nullptr) {
        table_->calls.fetch_sub(1);
    }
}

PlugInHost::HostTable* PlugInHost::HostTable::fromRef(PlugInHostRef ref) {
    // The interface is the table's first member, so the two share an address.
    return ref == nullptr ? nullptr : reinterpret_cast<HostTable*>(const_cast<PlugInHostInterface*>(ref));
}

OSStatus PlugInHost::HostTable::propertiesChanged(PlugInHostRef ref, ObjectID object, uint32_t count,
                                                  const PropertyAddress* addresses) {
    Call call(ref);
    // A null list is accepted only with a count of 0.
    if (call.owner() != nullptr && (addresses != nullptr || count == 0)) {
        call.owner()->driverPropertiesChanged(object, count, addresses);
    }
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::HostTable::copyFromStorage(PlugInHostRef ref, const char* key, fnd::Value* out) {
    Call call(ref);
    return call.owner() ? call.owner()->copyFromStorage(key, out) : kAudioHardwareNotRunningError;
}

OSStatus PlugInHost::HostTable::writeToStorage(PlugInHostRef ref, const char* key, const fnd::Value* value) {
    Call call(ref);
    return call.owner() ? call.owner()->writeToStorage(key, value) : kAudioHardwareNotRunningError;
}

OSStatus PlugInHost::HostTable::requestConfigurationChange(PlugInHostRef ref, ObjectID device, uint64_t action,
                                                           void* info) {
    Call call(ref);
    if (call.owner() == nullptr) {
        return kAudioHardwareNotRunningError;
    }
    call.owner()->requestConfigurationChange(device, action, info);
    return kAudioHardwareNoError;
}

uint64_t PlugInHost::HostTable::hostTime(PlugInHostRef ref) {
    Call call(ref);
    // A time has no room for an error, so without an owner the monotonic clock answers.
    return call.owner() ? call.owner()->hostTime() : IOThread::monotonicNow();
}

} // namespace hal
