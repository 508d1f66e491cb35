#include "app/effects/OVEffectsEnvironment.h"

#include "app/core/OVServiceLocator.h"
#include "app/settings/OVSettingsStore.h"

#include <mutex>
#include <utility>

namespace {

// Installed at start-up from the main thread, read there too; the lock only keeps a stray reader safe.
std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

OVEffectsEnvironment& installedEnvironment() {
    static OVEffectsEnvironment environment;
    return environment;
}

} // namespace

OVEffectsEnvironment OVEffectsEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installedEnvironment();
}

void OVEffectsEnvironment::setSaveSettings(decltype(saveSettings) entry) {
    std::lock_guard lock(environmentMutex());
    installedEnvironment().saveSettings = std::move(entry);
}

void OVEffectsEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    installedEnvironment() = OVEffectsEnvironment{};
}

void OVEffectsEnvironment::saveSettingsStore() {
    if (auto save = current().saveSettings) {
        save();
        return;
    }
    if (auto store = OVServiceLocator::sharedServiceLocator().settingStore()) {
        store->save();
    }
}
