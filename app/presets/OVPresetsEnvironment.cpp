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

template <typename Entry> void setEntry(Entry OVPresetsEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installedEnvironment().*entry = std::move(value);
}

} // namespace

OVPresetsEnvironment OVPresetsEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installedEnvironment();
}

void OVPresetsEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    installedEnvironment() = OVPresetsEnvironment{};
}

void OVPresetsEnvironment::setApplyProfileChange(decltype(applyProfileChange) entry) {
    setEntry(&OVPresetsEnvironment::applyProfileChange, std::move(entry));
}

void OVPresetsEnvironment::setMainScreenBackingScaleFactor(decltype(mainScreenBackingScaleFactor) entry) {
    setEntry(&OVPresetsEnvironment::mainScreenBackingScaleFactor, std::move(entry));
}
