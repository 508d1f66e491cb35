#pragma once

#include "app/devices/OVDeviceAccessState.h"
#include "app/settings/OVEnvironmentTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVEffectsNotice;
class OVSettingsStore;
class OrvoAudioSystem;
struct LTPacket;
using OVRemotePacket = LTPacket;

// What the effect models need from code above them, installed once at start-up. A source left empty answers as
// its comment says, so the models also work on their own (tests, tools).
struct OVEffectsEnvironment {
    // Writes the settings store's changes after a model changed a stored value. Empty: the shared service
    // locator's settings store writes them within a second (OVSettingsStore::saveSoon).
    std::function<void()> saveSettings;
    // Whether the active output device plays through the computer's built-in speakers. Empty: the device
    // manager's active device reports the internal-speaker data source.
    std::function<bool()> isActiveOutputInternalSpeaker;
    // The system output volume (0...1) that the booster scales against. Empty: 1.
    std::function<float()> systemVolume;
    // The director's answer whether the output leaves through USB, Bluetooth, HDMI or DisplayPort, where the
    // device protects itself and the booster's limiter stays off. Empty: false.
    std::function<bool()> usesExternalTransportOutput;
    // The settings store whose preset store knows the active preset. Empty: the shared service locator's.
    std::function<std::shared_ptr<OVSettingsStore>()> settingsStore;
    // The automatic equalizer's correction (one value in dB per band) while it should be applied, else none.
    // Empty: none.
    std::function<std::optional<std::vector<float>>()> autoEQCorrection;
    // Whether automatic equalization is switched on, which keeps the equalizer's unit running. Empty: false.
    std::function<bool()> isAutoEQActive;
    // After an output change: the automatic equalizer regenerates its correction for the new output and the
    // director recomputes the pre-amplifier factor and re-applies the effect states. Empty: nothing.
    std::function<void()> equalizerDeviceProfileChanged;
    // The director's steps after the automatic equalizer changed: recompute the pre-amplifier factor, then
    // re-apply the effect states. Empty: nothing.
    std::function<void()> applyPreampGainAndEffectStates;
    // The director's answer to the automatic equalizer switching while the user has the equalizer off: true
    // switches the equalizer on again and re-applies the effect states; false disables it and re-applies them.
    // Empty: nothing.
    std::function<void(bool active)> equalizerFollowsAutoEQ;
    // The director's system-wide player's surround mode (0 3D, 1 spatial); none without such a player. Empty: none.
    std::function<std::optional<int64_t>()> systemPlayerSurroundMode;
    // Asks the system-wide player to switch its surround mode and calls back when done. Empty: the callback runs
    // at once.
    std::function<void(int64_t mode, std::function<void()> done)> switchSystemPlayerSurroundMode;
    // The headphone models the bundle's "headphones" list names; only these are looked up as data files.
    // Empty: none, so no correction is read.
    std::function<std::vector<std::string>()> headphoneModels;

    // The director's audio system, whose active list the actions change. Empty: none, and every action that needs
    // an effect skips its change.
    std::function<OrvoAudioSystem*()> audioSystem;
    // Whether a phone is connected to the remote service now. Empty: false, so nothing is reported.
    std::function<bool()> hasActiveRemoteConnection;
    // Queues a packet on the connected phone's session. Empty: the packet is dropped.
    std::function<void(const OVRemotePacket& packet)> sendRemotePacket;
    // The director switching one effect on, un-muting it on the active player and applying the effect states.
    // Empty: the audio system enables the effect.
    std::function<void(const std::string& identifier)> enableEffectAndApplyStates;
    // The director handing the active player the effect states again. Empty: nothing.
    std::function<void()> applyEffectStates;
    // The director recomputing the pre-amplifier factor and handing it to the players. Empty: nothing.
    std::function<void()> applyPreampGain;
    // The director keeping the soft-rendering state and passing it to the player the effects run on. Empty:
    // nothing.
    std::function<void(bool state)> applySoftRendering;
    // Whether the director has a system-wide player and, if so, its output device's system-wide state (0 usable,
    // else why not). Empty: no such player.
    std::function<std::optional<int64_t>()> systemwideOutputDeviceState;
    // Shows the notice that imported gains lie outside the equalizer's range, modally. Empty: nothing is shown.
    std::function<void()> showGainClipAlert;
    // Opens a page in the default browser. Empty: the desktop's URL handler.
    std::function<void(const std::string& url)> openURL;
    // Whether this build is the partner edition with a help page of its own. Empty: false.
    std::function<bool()> editionHasOwnHelpPage;
    // The device manager's access state for system-wide capture. Empty: the shared device manager's.
    std::function<OVDeviceAccessState()> systemwideAccessState;
    // Whether the director plays system-wide now. Empty: the audio system's flag.
    std::function<bool()> isSystemWideEnabled;
    // The director starting (or stopping) system-wide playback as the current state allows. Empty: nothing.
    std::function<void()> updateSystemWidePlayback;
    // The director's answer whether the selection holds a surround-type effect that the output's channels suit.
    // Empty: false, as on a stereo output.
    std::function<bool(const std::vector<std::string>& identifiers)> isSurroundTypeFXSupported;
    // Makes, without showing it, the notice about the effect selection; `didHide` runs once the notice has closed,
    // whoever closed it. Empty: a logged stand-in, closed only by its owner.
    std::function<std::shared_ptr<OVEffectsNotice>(const std::string& infoMessage, bool showSuppressionButton,
                                                   std::function<void()> didHide)>
        makeUnsupportedFXNotice;
    // Makes, without showing it, the one-time offer to switch the surround type automatically: its OK button runs
    // `toggleAutoSwitch`, and closing it in any way runs `dismiss`. Empty: a logged stand-in nobody answers.
    std::function<std::shared_ptr<OVEffectsNotice>(std::function<void()> toggleAutoSwitch,
                                                   std::function<void()> dismiss)>
        makeSurroundTypeSwitchOffer;
    // Whether the director's system-wide player is silent: none there, not playing, or quiet for over a second.
    // Empty: true, as without such a player.
    std::function<bool()> isSystemPlayerSilent;
    // The channel layout the system-wide player's source reports (1 mono, 2 stereo, 3 5.1, 0 other); none without
    // such a player. Empty: none.
    std::function<std::optional<int64_t>()> systemPlayerContentSourceType;
    // Whether the director reports the effects as interrupted. Empty: false.
    std::function<bool()> areEffectsInterrupted;
    // Shows the notice that the effects were interrupted. Empty: logged.
    std::function<void()> showInterruptNotice;

    // A copy of the installed sources.
    static OVEffectsEnvironment current();
    // Every entry with whether it is installed (the program's start-up check).
    static std::vector<OVEnvironmentEntry> entries();
    // One setter per source; an empty function clears it.
    static void setSaveSettings(decltype(saveSettings) entry);
    static void setIsActiveOutputInternalSpeaker(decltype(isActiveOutputInternalSpeaker) entry);
    static void setSystemVolume(decltype(systemVolume) entry);
    static void setUsesExternalTransportOutput(decltype(usesExternalTransportOutput) entry);
    static void setSettingsStore(decltype(settingsStore) entry);
    static void setAutoEQCorrection(decltype(autoEQCorrection) entry);
    static void setIsAutoEQActive(decltype(isAutoEQActive) entry);
    static void setEqualizerDeviceProfileChanged(decltype(equalizerDeviceProfileChanged) entry);
    static void setApplyPreampGainAndEffectStates(decltype(applyPreampGainAndEffectStates) entry);
    static void setHeadphoneModels(decltype(headphoneModels) entry);
    static void setEqualizerFollowsAutoEQ(decltype(equalizerFollowsAutoEQ) entry);
    static void setSystemPlayerSurroundMode(decltype(systemPlayerSurroundMode) entry);
    static void setSwitchSystemPlayerSurroundMode(decltype(switchSystemPlayerSurroundMode) entry);
    static void setAudioSystem(decltype(audioSystem) entry);
    static void setHasActiveRemoteConnection(decltype(hasActiveRemoteConnection) entry);
    static void setSendRemotePacket(decltype(sendRemotePacket) entry);
    static void setEnableEffectAndApplyStates(decltype(enableEffectAndApplyStates) entry);
    static void setApplyEffectStates(decltype(applyEffectStates) entry);
    static void setApplyPreampGain(decltype(applyPreampGain) entry);
    static void setApplySoftRendering(decltype(applySoftRendering) entry);
    static void setSystemwideOutputDeviceState(decltype(systemwideOutputDeviceState) entry);
    static void setShowGainClipAlert(decltype(showGainClipAlert) entry);
    static void setOpenURL(decltype(openURL) entry);
    static void setEditionHasOwnHelpPage(decltype(editionHasOwnHelpPage) entry);
    static void setSystemwideAccessState(decltype(systemwideAccessState) entry);
    static void setIsSystemWideEnabled(decltype(isSystemWideEnabled) entry);
    static void setUpdateSystemWidePlayback(decltype(updateSystemWidePlayback) entry);
    static void setIsSurroundTypeFXSupported(decltype(isSurroundTypeFXSupported) entry);
    static void setMakeUnsupportedFXNotice(decltype(makeUnsupportedFXNotice) entry);
    static void setMakeSurroundTypeSwitchOffer(decltype(makeSurroundTypeSwitchOffer) entry);
    static void setIsSystemPlayerSilent(decltype(isSystemPlayerSilent) entry);
    static void setSystemPlayerContentSourceType(decltype(systemPlayerContentSourceType) entry);
    static void setAreEffectsInterrupted(decltype(areEffectsInterrupted) entry);
    static void setShowInterruptNotice(decltype(showInterruptNotice) entry);
    // Clears every source, as in a fresh process (tests).
    static void reset();

    // Runs the installed save, or the fallback.
    static void saveSettingsStore();
    // The installed answers, or their fallbacks.
    static bool activeOutputIsInternalSpeaker();
    static float currentSystemVolume();
    static bool outputUsesExternalTransport();
    static std::shared_ptr<OVSettingsStore> currentSettingsStore();
    static std::optional<std::vector<float>> currentAutoEQCorrection();
    static bool autoEQActive();
    static void notifyEqualizerDeviceProfileChanged();
    static void runApplyPreampGainAndEffectStates();
    static std::vector<std::string> knownHeadphoneModels();
    static void runEqualizerFollowsAutoEQ(bool active);
    static std::optional<int64_t> currentSystemPlayerSurroundMode();
    static void runSwitchSystemPlayerSurroundMode(int64_t mode, std::function<void()> done);
    static OrvoAudioSystem* currentAudioSystem();
    static bool remoteConnectionIsActive();
    static void sendPacketToRemote(const OVRemotePacket& packet);
    static void runEnableEffectAndApplyStates(const std::string& identifier);
    static void runApplyEffectStates();
    static void runApplyPreampGain();
    static void runApplySoftRendering(bool state);
    static std::optional<int64_t> currentSystemwideOutputDeviceState();
    static void runShowGainClipAlert();
    static void openPage(const std::string& url);
    static bool currentEditionHasOwnHelpPage();
    static OVDeviceAccessState currentSystemwideAccessState();
    static bool systemWideEnabled();
    static void runUpdateSystemWidePlayback();
    static bool surroundTypeFXSupported(const std::vector<std::string>& identifiers);
    static std::shared_ptr<OVEffectsNotice>
    newUnsupportedFXNotice(const std::string& infoMessage, bool showSuppressionButton, std::function<void()> didHide);
    static std::shared_ptr<OVEffectsNotice> newSurroundTypeSwitchOffer(std::function<void()> toggleAutoSwitch,
                                                                       std::function<void()> dismiss);
    static bool systemPlayerSilent();
    static std::optional<int64_t> currentSystemPlayerContentSourceType();
    static bool effectsInterrupted();
    static void runShowInterruptNotice();
};
