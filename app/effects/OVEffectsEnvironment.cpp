#include "app/effects/OVEffectsEnvironment.h"

#include "app/core/OVServiceLocator.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/audio/units/FourCC.h"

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

template <typename Entry> void setEntry(Entry OVEffectsEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installedEnvironment().*entry = std::move(value);
}

} // namespace

OVEffectsEnvironment OVEffectsEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installedEnvironment();
}

void OVEffectsEnvironment::setSaveSettings(decltype(saveSettings) entry) {
    setEntry(&OVEffectsEnvironment::saveSettings, std::move(entry));
}

void OVEffectsEnvironment::setIsActiveOutputInternalSpeaker(decltype(isActiveOutputInternalSpeaker) entry) {
    setEntry(&OVEffectsEnvironment::isActiveOutputInternalSpeaker, std::move(entry));
}

void OVEffectsEnvironment::setSystemVolume(decltype(systemVolume) entry) {
    setEntry(&OVEffectsEnvironment::systemVolume, std::move(entry));
}

void OVEffectsEnvironment::setUsesExternalTransportOutput(decltype(usesExternalTransportOutput) entry) {
    setEntry(&OVEffectsEnvironment::usesExternalTransportOutput, std::move(entry));
}

void OVEffectsEnvironment::setSettingsStore(decltype(settingsStore) entry) {
    setEntry(&OVEffectsEnvironment::settingsStore, std::move(entry));
}

void OVEffectsEnvironment::setAutoEQCorrection(decltype(autoEQCorrection) entry) {
    setEntry(&OVEffectsEnvironment::autoEQCorrection, std::move(entry));
}

void OVEffectsEnvironment::setIsAutoEQActive(decltype(isAutoEQActive) entry) {
    setEntry(&OVEffectsEnvironment::isAutoEQActive, std::move(entry));
}

void OVEffectsEnvironment::setEqualizerDeviceProfileChanged(decltype(equalizerDeviceProfileChanged) entry) {
    setEntry(&OVEffectsEnvironment::equalizerDeviceProfileChanged, std::move(entry));
}

void OVEffectsEnvironment::setApplyPreampGainAndEffectStates(decltype(applyPreampGainAndEffectStates) entry) {
    setEntry(&OVEffectsEnvironment::applyPreampGainAndEffectStates, std::move(entry));
}

void OVEffectsEnvironment::setHeadphoneModels(decltype(headphoneModels) entry) {
    setEntry(&OVEffectsEnvironment::headphoneModels, std::move(entry));
}

void OVEffectsEnvironment::setEqualizerFollowsAutoEQ(decltype(equalizerFollowsAutoEQ) entry) {
    setEntry(&OVEffectsEnvironment::equalizerFollowsAutoEQ, std::move(entry));
}

void OVEffectsEnvironment::setSystemPlayerSurroundMode(decltype(systemPlayerSurroundMode) entry) {
    setEntry(&OVEffectsEnvironment::systemPlayerSurroundMode, std::move(entry));
}

void OVEffectsEnvironment::setSwitchSystemPlayerSurroundMode(decltype(switchSystemPlayerSurroundMode) entry) {
    setEntry(&OVEffectsEnvironment::switchSystemPlayerSurroundMode, std::move(entry));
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
    if (auto store = currentSettingsStore()) {
        store->save();
    }
}

bool OVEffectsEnvironment::activeOutputIsInternalSpeaker() {
    if (auto entry = current().isActiveOutputInternalSpeaker) {
        return entry();
    }
    const auto manager = OrvoDeviceManager::shared();
    return manager && outputDataSourceOfDevice(manager->activeDeviceId()) == au::fourcc("ispk");
}

float OVEffectsEnvironment::currentSystemVolume() {
    if (auto entry = current().systemVolume) {
        return entry();
    }
    return 1.0f;
}

bool OVEffectsEnvironment::outputUsesExternalTransport() {
    if (auto entry = current().usesExternalTransportOutput) {
        return entry();
    }
    return false;
}

std::shared_ptr<OVSettingsStore> OVEffectsEnvironment::currentSettingsStore() {
    if (auto entry = current().settingsStore) {
        return entry();
    }
    return OVServiceLocator::sharedServiceLocator().settingStore();
}

std::optional<std::vector<float>> OVEffectsEnvironment::currentAutoEQCorrection() {
    if (auto entry = current().autoEQCorrection) {
        return entry();
    }
    return std::nullopt;
}

bool OVEffectsEnvironment::autoEQActive() {
    if (auto entry = current().isAutoEQActive) {
        return entry();
    }
    return false;
}

void OVEffectsEnvironment::notifyEqualizerDeviceProfileChanged() {
    if (auto entry = current().equalizerDeviceProfileChanged) {
        entry();
    }
}

void OVEffectsEnvironment::runApplyPreampGainAndEffectStates() {
    if (auto entry = current().applyPreampGainAndEffectStates) {
        entry();
    }
}

std::vector<std::string> OVEffectsEnvironment::knownHeadphoneModels() {
    if (auto entry = current().headphoneModels) {
        return entry();
    }
    return {};
}

void OVEffectsEnvironment::runEqualizerFollowsAutoEQ(bool active) {
    if (auto entry = current().equalizerFollowsAutoEQ) {
        entry(active);
    }
}

std::optional<int64_t> OVEffectsEnvironment::currentSystemPlayerSurroundMode() {
    if (auto entry = current().systemPlayerSurroundMode) {
        return entry();
    }
    return std::nullopt;
}

void OVEffectsEnvironment::runSwitchSystemPlayerSurroundMode(int64_t mode, std::function<void()> done) {
    if (auto entry = current().switchSystemPlayerSurroundMode) {
        entry(mode, std::move(done));
        return;
    }
    if (done) {
        done();
    }
}
