/*
 * Holds one process-wide table of replaceable callbacks through which the effects code reaches the
 * rest of the program, together with the functions that call them. A caller goes through an
 * accessor, which copies the table under a mutex, releases the lock and then runs the entry if one
 * is installed. Without an entry the accessor falls back to the device manager, the service
 * locator or the audio system, to a neutral value, or to doing nothing. Setters change single
 * entries and reset() empties the table, as the tests do around each case.
 */
#include "app/effects/OVEffectsEnvironment.h"

#include "app/core/OVServiceLocator.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/effects/OVEffectsNotice.h"
#include "app/effects/OVRemotePacket.h"
#include "app/effects/OVStandInNotice.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/audio/units/FourCC.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/UrlOpener.h"

#include <mutex>
#include <utility>

namespace {

// Installed at start-up from the main thread, read there too; the lock only keeps a stray reader safe.
std::mutex& environmentMutex() {
    // A function-local static is created on first use, so the mutex exists even when other static
    // initialisation gets here early.
    static std::mutex mutex;
    return mutex;
}

// Returns the live table without locking; callers must already hold environmentMutex().
OVEffectsEnvironment& installedEnvironment() {
    static OVEffectsEnvironment environment;
    return environment;
}

// The member pointer selects the entry to replace. The old entry is released while the lock is
// held, so whatever it captured must not call back into the environment from a destructor: the
// mutex is not recursive.
template <typename Entry> void setEntry(Entry OVEffectsEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installedEnvironment().*entry = std::move(value);
}

} // namespace

// Returns a copy, so an entry runs after the lock is released. It may therefore install entries or
// call other accessors without deadlock, and a concurrent reset cannot destroy it while it runs.
OVEffectsEnvironment OVEffectsEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installedEnvironment();
}

std::vector<OVEnvironmentEntry> OVEffectsEnvironment::entries() {
    // Works on a snapshot, so the listing is consistent but does not follow later changes.
    return OVEnvironmentTable<OVEffectsEnvironment>::entries(current());
}

OV_ENVIRONMENT_SETTER_WITH_DEFAULT(OVEffectsEnvironment, saveSettings, setSaveSettings)

OV_ENVIRONMENT_SETTER_WITH_DEFAULT(OVEffectsEnvironment, isActiveOutputInternalSpeaker,
                                   setIsActiveOutputInternalSpeaker)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, systemVolume, setSystemVolume)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, usesExternalTransportOutput, setUsesExternalTransportOutput)

OV_ENVIRONMENT_SETTER_WITH_DEFAULT(OVEffectsEnvironment, settingsStore, setSettingsStore)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, autoEQCorrection, setAutoEQCorrection)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, isAutoEQActive, setIsAutoEQActive)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, equalizerDeviceProfileChanged, setEqualizerDeviceProfileChanged)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, applyPreampGainAndEffectStates, setApplyPreampGainAndEffectStates)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, headphoneModels, setHeadphoneModels)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, equalizerFollowsAutoEQ, setEqualizerFollowsAutoEQ)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, systemPlayerSurroundMode, setSystemPlayerSurroundMode)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, switchSystemPlayerSurroundMode, setSwitchSystemPlayerSurroundMode)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, audioSystem, setAudioSystem)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, hasActiveRemoteConnection, setHasActiveRemoteConnection)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, sendRemotePacket, setSendRemotePacket)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, enableEffectAndApplyStates, setEnableEffectAndApplyStates)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, applyEffectStates, setApplyEffectStates)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, applyPreampGain, setApplyPreampGain)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, applySoftRendering, setApplySoftRendering)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, systemwideOutputDeviceState, setSystemwideOutputDeviceState)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, showGainClipAlert, setShowGainClipAlert)

OV_ENVIRONMENT_SETTER_WITH_DEFAULT(OVEffectsEnvironment, openURL, setOpenURL)

OV_ENVIRONMENT_SETTER_WITH_DEFAULT(OVEffectsEnvironment, editionHasOwnHelpPage, setEditionHasOwnHelpPage)

OV_ENVIRONMENT_SETTER_WITH_DEFAULT(OVEffectsEnvironment, systemwideAccessState, setSystemwideAccessState)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, isSystemWideEnabled, setIsSystemWideEnabled)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, updateSystemWidePlayback, setUpdateSystemWidePlayback)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, isSurroundTypeFXSupported, setIsSurroundTypeFXSupported)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, makeUnsupportedFXNotice, setMakeUnsupportedFXNotice)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, makeSurroundTypeSwitchOffer, setMakeSurroundTypeSwitchOffer)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, isSystemPlayerSilent, setIsSystemPlayerSilent)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, systemPlayerContentSourceType, setSystemPlayerContentSourceType)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, areEffectsInterrupted, setAreEffectsInterrupted)

OV_ENVIRONMENT_SETTER(OVEffectsEnvironment, showInterruptNotice, setShowInterruptNotice)

void OVEffectsEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    // Assigning a fresh table drops the installed callbacks with everything they captured. Owners
    // whose callbacks hold a bare pointer to themselves need this before they go away.
    installedEnvironment() = OVEffectsEnvironment{};
}

void OVEffectsEnvironment::saveSettingsStore() {
    // An installed save takes over completely; the store is not asked as well, so a change is not
    // saved twice.
    if (auto save = current().saveSettings) {
        save();
        return;
    }
    // A slider hands over a value at every step of a drag: the store gathers them into one write a second.
    if (auto store = currentSettingsStore()) {
        // With neither an entry nor a store the request is dropped.
        store->saveSoon();
    }
}

bool OVEffectsEnvironment::activeOutputIsInternalSpeaker() {
    if (auto entry = current().isActiveOutputInternalSpeaker) {
        return entry();
    }
    const auto manager = OrvoDeviceManager::shared();
    // Without a device manager the answer is false, and the device's data source is not queried.
    return manager && outputDataSourceOfDevice(manager->activeDeviceId()) == au::fourcc("ispk");
}

float OVEffectsEnvironment::currentSystemVolume() {
    if (auto entry = current().systemVolume) {
        return entry();
    }
    // The fallback is 1, not 0, so code that scales by the volume is not silenced when nobody
    // supplies it.
    return 1.0f;
}

bool OVEffectsEnvironment::outputUsesExternalTransport() {
    if (auto entry = current().usesExternalTransportOutput) {
        return entry();
    }
    return false;
}

std::shared_ptr<OVSettingsStore> OVEffectsEnvironment::currentSettingsStore() {
    // An installed entry has the last word: if it returns null, the service locator is not tried,
    // and callers such as saveSettingsStore() check for that.
    if (auto entry = current().settingsStore) {
        return entry();
    }
    return OVServiceLocator::sharedServiceLocator().settingStore();
}

std::optional<std::vector<float>> OVEffectsEnvironment::currentAutoEQCorrection() {
    if (auto entry = current().autoEQCorrection) {
        return entry();
    }
    // No correction is reported as an empty optional, which stays distinct from a correction
    // without values.
    return std::nullopt;
}

bool OVEffectsEnvironment::autoEQActive() {
    if (auto entry = current().isAutoEQActive) {
        return entry();
    }
    return false;
}

void OVEffectsEnvironment::notifyEqualizerDeviceProfileChanged() {
    // A plain notification: with no listener installed it has no effect and reports nothing.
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
    // Callers get an empty list and can iterate over it without a special case.
    return {};
}

void OVEffectsEnvironment::runEqualizerFollowsAutoEQ(bool active) {
    // The state is passed through unchanged; without an entry the equalizer is not told.
    if (auto entry = current().equalizerFollowsAutoEQ) {
        entry(active);
    }
}

std::optional<int64_t> OVEffectsEnvironment::currentSystemPlayerSurroundMode() {
    if (auto entry = current().systemPlayerSurroundMode) {
        return entry();
    }
    // An empty optional means the mode is unknown, so 0 remains usable as a real mode.
    return std::nullopt;
}

void OVEffectsEnvironment::runSwitchSystemPlayerSurroundMode(int64_t mode, std::function<void()> done) {
    if (auto entry = current().switchSystemPlayerSurroundMode) {
        // From here on the entry owns the completion callback and decides when it runs.
        entry(mode, std::move(done));
        return;
    }
    // Without an entry no mode is switched, but the completion still runs, at once and on the
    // calling thread, so a caller waiting for it can continue. The check is needed because calling
    // an empty std::function throws.
    if (done) {
        done();
    }
}

OrvoAudioSystem* OVEffectsEnvironment::currentAudioSystem() {
    if (auto entry = current().audioSystem) {
        return entry();
    }
    // Null is a normal answer, so callers have to test the pointer before use.
    return nullptr;
}

bool OVEffectsEnvironment::remoteConnectionIsActive() {
    if (auto entry = current().hasActiveRemoteConnection) {
        return entry();
    }
    return false;
}

void OVEffectsEnvironment::sendPacketToRemote(const OVRemotePacket& packet) {
    // Without an entry the packet is discarded silently.
    if (auto entry = current().sendRemotePacket) {
        entry(packet);
    }
}

void OVEffectsEnvironment::runEnableEffectAndApplyStates(const std::string& identifier) {
    if (auto entry = current().enableEffectAndApplyStates) {
        entry(identifier);
        return;
    }
    // The fallback only enables the effect on the current audio system, and does nothing when
    // there is none.
    if (OrvoAudioSystem* system = currentAudioSystem()) {
        system->enableEffect(identifier);
    }
}

void OVEffectsEnvironment::runApplyEffectStates() {
    if (auto entry = current().applyEffectStates) {
        entry();
    }
}

void OVEffectsEnvironment::runApplyPreampGain() {
    if (auto entry = current().applyPreampGain) {
        entry();
    }
}

void OVEffectsEnvironment::runApplySoftRendering(bool state) {
    if (auto entry = current().applySoftRendering) {
        entry(state);
    }
}

std::optional<int64_t> OVEffectsEnvironment::currentSystemwideOutputDeviceState() {
    if (auto entry = current().systemwideOutputDeviceState) {
        return entry();
    }
    // Empty means no state is known, which a caller has to tell apart from a state of 0.
    return std::nullopt;
}

void OVEffectsEnvironment::runShowGainClipAlert() {
    if (auto entry = current().showGainClipAlert) {
        entry();
    }
}

void OVEffectsEnvironment::openPage(const std::string& url) {
    if (auto entry = current().openURL) {
        entry(url);
        return;
    }
    // Reached only without an installed entry, so a test can record the address instead of
    // launching a browser. The result is discarded: a page that fails to open goes unreported.
    sys::UrlOpener opener;
    (void)opener.openURL(url);
}

bool OVEffectsEnvironment::currentEditionHasOwnHelpPage() {
    if (auto entry = current().editionHasOwnHelpPage) {
        return entry();
    }
    return false;
}

OVDeviceAccessState OVEffectsEnvironment::currentSystemwideAccessState() {
    if (auto entry = current().systemwideAccessState) {
        return entry();
    }
    const auto manager = OrvoDeviceManager::shared();
    // Despite its name, isSystemwideEnabled() yields an access state rather than a yes or no; a
    // missing manager is reported as an unavailable driver.
    return manager ? manager->isSystemwideEnabled() : OVDeviceAccessState::driverUnavailable;
}

bool OVEffectsEnvironment::systemWideEnabled() {
    if (auto entry = current().isSystemWideEnabled) {
        return entry();
    }
    // A second level of fallback: installing only an audioSystem entry is enough to make this
    // follow that system's own state.
    OrvoAudioSystem* system = currentAudioSystem();
    return system && system->isSystemWideEnabled();
}

void OVEffectsEnvironment::runUpdateSystemWidePlayback() {
    if (auto entry = current().updateSystemWidePlayback) {
        entry();
    }
}

bool OVEffectsEnvironment::surroundTypeFXSupported(const std::vector<std::string>& identifiers) {
    if (auto entry = current().isSurroundTypeFXSupported) {
        return entry(identifiers);
    }
    // Without an entry nothing counts as supported, whatever identifiers are passed, even an empty
    // list.
    return false;
}

std::shared_ptr<OVEffectsNotice> OVEffectsEnvironment::newUnsupportedFXNotice(const std::string& infoMessage,
                                                                              bool showSuppressionButton,
                                                                              std::function<void()> didHide) {
    if (auto entry = current().makeUnsupportedFXNotice) {
        return entry(infoMessage, showSuppressionButton, std::move(didHide));
    }
    // The stand-in has no check box the user could tick, so closing it enables the surround-type notice as an
    // unticked box would.
    return std::make_shared<OVStandInNotice>(infoMessage, [didHide = std::move(didHide)] {
        // Runs before the caller's callback, so that one already sees the updated default.
        OVDefaults::sharedDefaults()->setShouldShowSurroundTypeFXNotification(true);
        if (didHide) {
            didHide();
        }
    });
}

std::shared_ptr<OVEffectsNotice>
OVEffectsEnvironment::newSurroundTypeSwitchOffer(std::function<void()> toggleAutoSwitch,
                                                 std::function<void()> dismiss) {
    if (auto entry = current().makeSurroundTypeSwitchOffer) {
        return entry(std::move(toggleAutoSwitch), std::move(dismiss));
    }
    return std::make_shared<OVStandInNotice>("Surround type auto-switch offer", nullptr);
}

bool OVEffectsEnvironment::systemPlayerSilent() {
    if (auto entry = current().isSystemPlayerSilent) {
        return entry();
    }
    // Unlike the other yes/no fallbacks this one is true: with nobody to ask, the system player is
    // taken to be silent.
    return true;
}

std::optional<int64_t> OVEffectsEnvironment::currentSystemPlayerContentSourceType() {
    if (auto entry = current().systemPlayerContentSourceType) {
        return entry();
    }
    // An empty optional says that the source type is unknown, rather than naming a default type.
    return std::nullopt;
}

bool OVEffectsEnvironment::effectsInterrupted() {
    if (auto entry = current().areEffectsInterrupted) {
        return entry();
    }
    return false;
}

void OVEffectsEnvironment::runShowInterruptNotice() {
    if (auto entry = current().showInterruptNotice) {
        entry();
        return;
    }
    // Logged so that the interruption leaves a trace even when no notice can be shown.
    fnd::Log::info("effects", "notice: the effects were interrupted");
}
