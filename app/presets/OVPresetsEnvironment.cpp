/*
 * Holds one process-wide set of callable sources behind a mutex. Setters replace a single source,
 * reset replaces the whole set, and current hands out a copy made under the lock, so a caller can
 * run a source after the lock is released.
 */
#include "app/presets/OVPresetsEnvironment.h"

#include <mutex>
#include <utility>

namespace {

// Installed at start-up from the main thread, read there too; the lock only keeps a stray reader safe.
std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

OVPresetsEnvironment& installedEnvironment() {
    static OVPresetsEnvironment environment;
    return environment;
}

// The member pointer selects the source to replace, so the locking is written once for sources of
// different types.
template <typename Entry> void setEntry(Entry OVPresetsEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installedEnvironment().*entry = std::move(value);
}

} // namespace

OVPresetsEnvironment OVPresetsEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installedEnvironment();
}

std::vector<OVEnvironmentEntry> OVPresetsEnvironment::entries() {
    return OVEnvironmentTable<OVPresetsEnvironment>::entries(current());
}

void OVPresetsEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    installedEnvironment() = OVPresetsEnvironment{};
}

OV_ENVIRONMENT_SETTER(OVPresetsEnvironment, applyProfileChange, setApplyProfileChange)

OV_ENVIRONMENT_SETTER(OVPresetsEnvironment, mainScreenBackingScaleFactor, setMainScreenBackingScaleFactor)
