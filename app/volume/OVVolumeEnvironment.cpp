/*
 * Keeps one process-wide set of installed callbacks and answers the volume side's questions
 * through them. Each query takes its entry from a copy made by current(), which holds the lock
 * only while copying, then calls the entry or uses the fallback. Because the lock is free by then,
 * a callback may itself use the environment, and one that another thread replaces meanwhile stays
 * alive until its call ends. The preset fallbacks go through the shared service locator's settings
 * store; the others are a rule table, a fixed value or no action.
 */
#include "app/volume/OVVolumeEnvironment.h"

#include "app/core/OVServiceLocator.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/volume/OVAudioClientGroupRules.h"

#include <mutex>
#include <utility>

namespace {

// Installed at start-up from the main thread; the generation thread reads the rules, so the lock keeps it safe.
std::mutex& environmentMutex() {
    // A function-local static is made on first use, exactly once even with several threads, so the
    // lock is ready however early an entry is installed.
    static std::mutex mutex;
    return mutex;
}

OVVolumeEnvironment& installedEnvironment() {
    static OVVolumeEnvironment environment;
    return environment;
}

// The member pointer picks the field to write. Both arguments must deduce the same Entry, so a
// lambda has to become the entry's std::function type before the call.
template <typename Entry> void setEntry(Entry OVVolumeEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installedEnvironment().*entry = std::move(value);
}

} // namespace

// Returns a copy on purpose: a reference would be read after the lock is released.
OVVolumeEnvironment OVVolumeEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installedEnvironment();
}

std::vector<OVEnvironmentEntry> OVVolumeEnvironment::entries() {
    return OVEnvironmentTable<OVVolumeEnvironment>::entries(current());
}

// The three setters marked with a default belong to the entries that fall back to the shared
// service locator's stores when empty.
OV_ENVIRONMENT_SETTER(OVVolumeEnvironment, appwideVolumeController, setAppwideVolumeController)
OV_ENVIRONMENT_SETTER(OVVolumeEnvironment, startDriverService, setStartDriverService)
OV_ENVIRONMENT_SETTER(OVVolumeEnvironment, audioClientGroups, setAudioClientGroups)
OV_ENVIRONMENT_SETTER_WITH_DEFAULT(OVVolumeEnvironment, applyPresetChange, setApplyPresetChange)
OV_ENVIRONMENT_SETTER_WITH_DEFAULT(OVVolumeEnvironment, activePresetIdentifier, setActivePresetIdentifier)
OV_ENVIRONMENT_SETTER_WITH_DEFAULT(OVVolumeEnvironment, presetExists, setPresetExists)
OV_ENVIRONMENT_SETTER(OVVolumeEnvironment, showBalanceShiftAlert, setShowBalanceShiftAlert)
OV_ENVIRONMENT_SETTER(OVVolumeEnvironment, showBalanceShiftUpdateDriverAlert, setShowBalanceShiftUpdateDriverAlert)
OV_ENVIRONMENT_SETTER(OVVolumeEnvironment, showActionFeedback, setShowActionFeedback)
OV_ENVIRONMENT_SETTER(OVVolumeEnvironment, hasActiveRemoteConnection, setHasActiveRemoteConnection)
OV_ENVIRONMENT_SETTER(OVVolumeEnvironment, sendAudioPowerLevel, setSendAudioPowerLevel)

void OVVolumeEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    // A default-constructed environment has only empty functions, so the fallbacks answer again.
    installedEnvironment() = OVVolumeEnvironment();
}

std::shared_ptr<OVAppwideVolumeController> OVVolumeEnvironment::currentAppwideVolumeController() {
    const auto entry = current().appwideVolumeController;
    // Null means either that no entry is installed or that the entry has no controller now;
    // callers need just one check.
    return entry ? entry() : nullptr;
}

void OVVolumeEnvironment::runStartDriverService() {
    if (const auto entry = current().startDriverService) {
        entry();
    }
}

fnd::Value OVVolumeEnvironment::currentAudioClientGroups() {
    const auto entry = current().audioClientGroups;
    return entry ? entry() : OVAudioClientGroupRules::audioClientGroups();
}

void OVVolumeEnvironment::runApplyPresetChange(const std::string& presetIdentifier, const void* executor) {
    // An installed entry replaces the whole path below, including the check that the preset
    // exists.
    if (const auto entry = current().applyPresetChange) {
        entry(presetIdentifier, executor);
        return;
    }
    const std::shared_ptr<OVSettingsStore> settings = OVServiceLocator::sharedServiceLocator().settingStore();
    const std::shared_ptr<OVPresetStore> presets = settings ? settings->presetStore() : nullptr;
    std::shared_ptr<OVEQPreset> preset = presets ? presets->presetWithIdentifier(presetIdentifier) : nullptr;
    // A missing settings store, a missing preset store and an unknown identifier all end here
    // without an action.
    if (!preset) {
        return;
    }
    OVEQPresetChangeAction action(std::move(preset));
    // The executor has to be set before execute(), which takes no argument for it.
    action.setWithExecutor(executor);
    action.execute();
}

std::optional<std::string> OVVolumeEnvironment::currentActivePresetIdentifier() {
    if (const auto entry = current().activePresetIdentifier) {
        return entry();
    }
    const std::shared_ptr<OVSettingsStore> settings = OVServiceLocator::sharedServiceLocator().settingStore();
    if (!settings) {
        return std::nullopt;
    }
    const std::shared_ptr<OVPresetStore> presets = settings->presetStore();
    const std::shared_ptr<OVEQPreset> active = presets ? presets->activePreset(*settings) : nullptr;
    // An active preset with an empty identifier counts as none, so this fallback never returns an
    // empty string. An installed entry's answer is passed on unchanged.
    if (!active || active->presetIdentifier().empty()) {
        return std::nullopt;
    }
    return active->presetIdentifier();
}

bool OVVolumeEnvironment::hasPreset(const std::string& presetIdentifier) {
    if (const auto entry = current().presetExists) {
        return entry(presetIdentifier);
    }
    const std::shared_ptr<OVSettingsStore> settings = OVServiceLocator::sharedServiceLocator().settingStore();
    const std::shared_ptr<OVPresetStore> presets = settings ? settings->presetStore() : nullptr;
    return presets && presets->presetWithIdentifier(presetIdentifier) != nullptr;
}

int64_t OVVolumeEnvironment::runBalanceShiftAlert(bool issueExists) {
    const auto entry = current().showBalanceShiftAlert;
    // With nobody to ask, the answer is the index of Cancel, so the caller sees a declined alert.
    return entry ? entry(issueExists) : 1;
}

int64_t OVVolumeEnvironment::runBalanceShiftUpdateDriverAlert(bool fromSettings) {
    const auto entry = current().showBalanceShiftUpdateDriverAlert;
    return entry ? entry(fromSettings) : 1;
}

void OVVolumeEnvironment::runActionFeedback(int64_t actionType, bool force) {
    if (const auto entry = current().showActionFeedback) {
        entry(actionType, force);
    }
}

bool OVVolumeEnvironment::remoteConnected() {
    const auto entry = current().hasActiveRemoteConnection;
    // The entry is tested first because calling an empty std::function throws.
    return entry && entry();
}

void OVVolumeEnvironment::runSendAudioPowerLevel(float level) {
    if (const auto entry = current().sendAudioPowerLevel) {
        entry(level);
    }
}
