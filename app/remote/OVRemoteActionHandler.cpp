/*
 * Carries out the phone's requests and describes the engine to it. Effect names are translated and
 * values checked, then a request runs an action object, calls the player listener or uses a
 * service, in many cases with feedback. In the other direction a snapshot is gathered from the
 * panel view models, the services and the settings store, and sent as one packet. Listener and
 * sender are held weakly, so a request locks them anew and copes with their absence. A volume drag
 * spans requests: its steps silence the sender's volume notices until the drag's end.
 */
#include "app/remote/OVRemoteActionHandler.h"

#include "app/effects/OVAdvancedEQAction.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEQPresetChangeWithIdAction.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVEffectsValueAction.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effects/OVRemotePacketSendAction.h"
#include "app/effects/OVVolumeBoostAction.h"
#include "app/effects/OVVolumeChangeAction.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/presets/OVPresetStore.h"
#include "app/remote/OVPlayerEventsListener.h"
#include "app/remote/OVRemoteActionSender.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"

#include "platform/foundation/Value.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

using Generator = OVMacPacketGenerator;

constexpr const char* kPresetIdentifierKey = "PresetIdentifier";
constexpr const char* kSurroundRemoteName = "Surround";
// Only these ids are treated as on/off switches in changeAudioEffectValueTo; a different id goes
// to the action without touching the state of the whole effect.
constexpr const char* kBandAdjustmentParameterIds[] = {"11", "12", "13"};
constexpr int64_t kAdvancedEqualizerBands = 31;
constexpr int64_t kBasicEqualizerBands = 10;

// The phone's names for the effects it knows.
constexpr std::array<std::pair<const char*, const char*>, 8> kRemoteEffectNames = {{
    {"Ambience", oveffects::kAmbienceIdentifier},
    {"Clarity", oveffects::kFidelityIdentifier},
    {"Spatial", oveffects::kSpatialIdentifier},
    {"DRC", oveffects::kDrcIdentifier},
    {"Pitch", oveffects::kPitchIdentifier},
    {kSurroundRemoteName, oveffects::kSurroundSoundIdentifier},
    {"PreampGain", oveffects::kPreampGainIdentifier},
    {"BandAdjustment", oveffects::kBandAdjustmentIdentifier},
}};

// Null both without an audio system and when the system has no such effect, so a caller has to
// test the result. The pointer is borrowed from the system.
OVAudioFilter* activeEffect(std::string_view identifier) {
    OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem();
    return system ? system->audioEffectFor(identifier) : nullptr;
}

// The value within the effect's range; none when it is no finite number.
std::optional<float> keptInRange(float value, float minimum, float maximum) {
    // Has to come before the clamp: std::clamp hands a NaN back unchanged. Infinity is dropped too
    // instead of becoming the nearest bound.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // std::clamp is undefined when the minimum exceeds the maximum, so an unusable range leaves a
    // finite value as it is. changeOrvoVolumeTo relies on this and passes NAN bounds when there is
    // no booster.
    if (std::isfinite(minimum) && std::isfinite(maximum) && minimum <= maximum) {
        return std::clamp(value, minimum, maximum);
    }
    return value;
}

// The maximum comes before the minimum here, while keptInRange takes the minimum first; swapped
// arguments would compile.
fnd::Value parameterValues(float value, float maximum, float minimum) {
    return fnd::Value{{Generator::kAudioEffectParamValueKey, Generator::floatNumber(value)},
                      {Generator::kAudioEffectMaximumValueKey, Generator::floatNumber(maximum)},
                      {Generator::kAudioEffectMinimumValueKey, Generator::floatNumber(minimum)}};
}

void send(const std::optional<OVRemotePacket>& packet) {
    if (packet) {
        OVRemotePacketSendAction(*packet).execute();
    }
}

} // namespace

// Keeps only a weak pointer to the device, so the caller must own it for as long as remoteDevice()
// is to find it.
OVRemoteActionHandler::OVRemoteActionHandler(std::shared_ptr<LTRemoteDevice> remoteDevice, OVRemoteServices services)
    : remoteDevice_(remoteDevice), services_(std::move(services)) {}

OVRemoteActionHandler::~OVRemoteActionHandler() = default;

// Compares the text exactly, capitals included: "Ambience" is found, "ambience" gives the empty
// string, which callers take as a request to ignore.
std::string OVRemoteActionHandler::identifierForEffect(const std::string& remoteName) {
    for (const auto& [name, identifier] : kRemoteEffectNames) {
        if (remoteName == name) {
            return identifier;
        }
    }
    return {};
}

std::string OVRemoteActionHandler::effectforIdentifier(const std::string& identifier) {
    for (const auto& [name, effect] : kRemoteEffectNames) {
        if (identifier == effect) {
            return name;
        }
    }
    return {};
}

// Builds the snapshot from scratch on each call; the view models are locals. Keys whose source is
// missing, such as the active preset, the preset list or the Mac model, are left out rather than
// sent empty.
fnd::Value OVRemoteActionHandler::audioEngineState() const {
    fnd::Value state = fnd::Value::dictionary();
    const auto listener = playerEventListener();
    // Without a listener this is an empty array, so the key is still present.
    const auto runningPlayers = [&listener] {
        return listener ? listener->runningPlayersInformation() : fnd::Value::array();
    };

    OVVolumeBoostVM boost{OVEffectsPanelsServices{}};
    state.set(Generator::kOrvoActiveKey, boost.volumeBoostState());
    state.set(Generator::kMaxOrvoVolumeKey, Generator::floatNumber(boost.maximumVolumeLevel()));
    state.set(Generator::kMinOrvoVolumeKey, Generator::floatNumber(boost.minimumVolumeLevel()));
    state.set(Generator::kCurrentOrvoVolumeKey, boost.volumeLevel());

    // The limits are the ones changeMacVolumeTo clamps to, and the two places have to change
    // together.
    state.set(Generator::kMinMacVolumeKey, Generator::floatNumber(0.0f));
    state.set(Generator::kMaxMacVolumeKey, Generator::floatNumber(1.0f));
    state.set(Generator::kCurrentMacVolumeKey, Generator::floatNumber(services_.currentMacVolume()));
    state.set(Generator::kMacVolumeMuteStateKey, services_.macMuted());
    state.set(Generator::kRunningPlayersKey, runningPlayers());
    state.set(Generator::kAirPlayConnectedKey, services_.airPlayRunning());
    state.set(Generator::kFaceTimeRunningKey, services_.faceTimeRunning());
    state.set(Generator::kOutputDeviceStateKey, int64_t{services_.currentOutputDeviceSupportState() == 0 ? 1 : 0});
    state.set(Generator::kOrvoPowerStateKey, OVDefaults::sharedDefaults()->orvoState());
    state.set(Generator::kOrvoDeviceInstalledKey, int64_t{services_.systemwideEnabled() ? 1 : 0});

    OVEffectsVM effects;
    fnd::Value effectsInfo = fnd::Value::dictionary();
    const int64_t bandAdjustment = effects.bandAdjustEffectIndex();
    for (int64_t index = 0; index < effects.effectsCount(); ++index) {
        const std::string name = effectforIdentifier(effects.effectIdentifierAtIndex(index).value_or(""));
        // The phone cannot name an effect it has no name for.
        if (name.empty()) {
            continue;
        }
        // An ordinary effect has one parameter, "0", with value, maximum and minimum. Band
        // adjustment has several ids, so the view model supplies its whole dictionary.
        fnd::Value parameters = index == bandAdjustment
                                    ? effects.getEffectParameterInfoForBandAdjustment()
                                    : fnd::Value{{"0", parameterValues(effects.getEffectParamValueForIndex(index),
                                                                       effects.EffecMaximumValueForIndex(index),
                                                                       effects.EffecMinumumValueForIndex(index))}};
        effectsInfo.set(name, fnd::Value{{Generator::kAudioEffectIdentifierKey, name},
                                         {Generator::kAudioEffectStateKey, effects.isActiveIndexWithIndex(index)},
                                         {Generator::kAudioEffectParameterInfoKey, std::move(parameters)}});
    }
    // Surround is read through getters of its own because it also carries a full-bass value with
    // limits, which the entries from the loop do not have.
    effectsInfo.set(
        kSurroundRemoteName,
        fnd::Value{{Generator::kAudioEffectIdentifierKey, kSurroundRemoteName},
                   {Generator::kAudioEffectStateKey, effects.effectSurroundState()},
                   {Generator::kAudioEffectParameterInfoKey,
                    fnd::Value{{"0", parameterValues(effects.surroundEffectActiveValue(),
                                                     OVEffectsVM::surroundEffectMaximumValue(),
                                                     OVEffectsVM::surroundEffectMinimumValue())}}},
                   {Generator::kOrvo3DFullbassValueKey, Generator::floatNumber(effects.surroundEffectFullBassValue())},
                   {Generator::kOrvo3DFullbassMaxValuesKey,
                    Generator::floatNumber(OVEffectsVM::surroundEffectFullBassMaximumValue())},
                   {Generator::kOrvo3DFullbassMinValueKey,
                    Generator::floatNumber(OVEffectsVM::surroundEffectFullBassMinimumValue())}});
    state.set(Generator::kAudioEffectsInfoKey, std::move(effectsInfo));
    const auto& surround = effects.surroundModel();
    // The null test comes first, so a missing surround model reads as no warning.
    state.set(Generator::kShowHeadphoneStateKey, surround && surround->shouldShowHeadphoneConnectionWarning());
    state.set(Generator::kShouldDisable3DStateKey, effects.shouldDisable3D());

    OVEqualizerVM equalizer;
    state.set(Generator::kEquivalizerActiveKey, equalizer.equalizerState());
    state.set(Generator::kNumberOfEqualizerBandsKey,
              equalizer.hasAdvancedMode() ? kAdvancedEqualizerBands : kBasicEqualizerBands);
    state.set(Generator::kMinimumEqualizerValueKey, Generator::floatNumber(OVEqualizerLineVM::minimumValue()));
    state.set(Generator::kMaximumEqualizerValueKey, Generator::floatNumber(OVEqualizerLineVM::maximumValue()));
    if (const auto& line = equalizer.getLineModel()) {
        state.set(Generator::kActivePresetKey, line->activePresetSavingInfo());
    }
    if (const auto settings = OVEffectsEnvironment::currentSettingsStore()) {
        if (const auto presets = settings->presetStore()) {
            state.set(Generator::kPresetListKey, presets->allPresetsInfo());
        }
    }
    // A fresh reading: the players may have changed while the rest was read.
    state.set(Generator::kRunningPlayersKey, runningPlayers());
    if (const auto model = services_.currentMacModelName()) {
        state.set(Generator::kConnectedMacModelNameKey, *model);
    }
    state.set(Generator::kConnectedAppIdentifierKey, services_.currentBundleIdentifier());
    return state;
}

void OVRemoteActionHandler::sendAudioEngineState() {
    send(Generator::packetForNotifyingAudioEngineState(audioEngineState()));
}

// The feedback shows whether or not the action changed something; only changeOrvoPowerStateTo
// looks at a result.
void OVRemoteActionHandler::changeEqualizerStateTo(bool active) {
    OVEQStateChangeAction(active).execute();
    services_.feedback(kFeedbackEqualizerState);
}

void OVRemoteActionHandler::changeOrvoVolumeStateTo(bool active) {
    OVVolumeBoostAction(active).execute();
}

void OVRemoteActionHandler::changeNumberOfEqualizerBandsTo(int64_t bands) {
    OVAdvancedEQAction(bands == kAdvancedEqualizerBands).execute();
}

void OVRemoteActionHandler::changeEqualizerActivePresetTo(const fnd::Value& presetInfo) {
    std::optional<std::string> identifier;
    // An identifier that is missing or is not a string reaches the action as none; the action and
    // the feedback still run.
    if (const fnd::Value* found = presetInfo.find(kPresetIdentifierKey); found && found->isString()) {
        identifier = found->stringValue();
    }
    OVEQPresetChangeWithIdAction(std::move(identifier)).execute();
    services_.feedback(kFeedbackEqualizerPreset);
}

void OVRemoteActionHandler::changeOrvoVolumeTo(float volume) {
    const OVAudioFilter* booster = activeEffect(oveffects::kGainLiftIdentifier);
    const auto level =
        booster ? keptInRange(volume, booster->minimumValue(), booster->maximumValue()) : keptInRange(volume, NAN, NAN);
    if (!level) {
        return;
    }
    OVVolumeChangeAction action(*level);
    // The phone shows the value it sent already.
    action.setWithShouldUpdateRemote(false);
    action.execute();
    services_.feedback(kFeedbackBoostLevelUp);
}

// The number is not used: the steps before it went through changeOrvoVolumeTo, and the end only
// confirms.
void OVRemoteActionHandler::orvoVolumeChangeEndedTo(float /*volume*/) {
    services_.confirmVolumeChange();
}

void OVRemoteActionHandler::changeMacVolumeTo(float volume) {
    const auto level = keptInRange(volume, 0.0f, 1.0f);
    if (!level) {
        return;
    }
    // Each step of the drag would come back to the phone as a notice; the drag's end (request 38) resumes them.
    if (const auto sender = actionSender()) {
        // Must precede the change of volume, or this step's notice could still go out. A dropped
        // value has returned already and so does not start the silence. Repeated calls need only
        // one end.
        sender->beginIgnoringVolumeEvents();
    }
    // Read before the change, because the direction of the drag is judged against it: from 0.5 to
    // 0.7 the second feedback is up, from 0.5 to 0.3 it is down.
    const float old = services_.currentMacVolume();
    services_.changeMacVolume(*level);
    services_.feedback(kFeedbackMacVolumeUp);
    // At the top the window shows the full level, whichever way the drag went.
    services_.feedback(old > *level || *level == 1.0f ? kFeedbackMacVolumeDown : kFeedbackMacVolumeUp);
}

void OVRemoteActionHandler::changeMacVolumeDidEnd() {
    if (const auto sender = actionSender()) {
        sender->endIgnoringVolumeEvents();
    }
}

void OVRemoteActionHandler::togglePlayer() {
    const auto listener = playerEventListener();
    // Taken before the toggle, which may change it: a playing player shows the pause feedback, a
    // paused one play. No listener counts as not playing.
    const bool wasPlaying = listener && listener->isActivePlayerPlaying();
    services_.feedback(wasPlaying ? kFeedbackPause : kFeedbackPlay);
    if (listener) {
        listener->togglePlayer();
    }
}

void OVRemoteActionHandler::playNextTrack() {
    if (const auto listener = playerEventListener()) {
        listener->gotoNextTrack();
    }
    services_.feedback(kFeedbackNextTrack);
}

void OVRemoteActionHandler::playPreviousTrack() {
    if (const auto listener = playerEventListener()) {
        listener->gotoPreviousTrack();
    }
    services_.feedback(kFeedbackPreviousTrack);
}

// Begins or continues a rate run that rateChangeDidEnded() closes; the feedback appears even
// without a listener.
void OVRemoteActionHandler::fastForward() {
    if (const auto listener = playerEventListener()) {
        listener->fastforward();
    }
    services_.feedback(kFeedbackFastForward);
}

void OVRemoteActionHandler::rewind() {
    if (const auto listener = playerEventListener()) {
        listener->rewind();
    }
    services_.feedback(kFeedbackRewind);
}

void OVRemoteActionHandler::rateChangeDidEnded() {
    if (const auto listener = playerEventListener()) {
        listener->rateChangeDidEnded();
    }
}

void OVRemoteActionHandler::changeActivePlayerTo(const std::string& playerIdentifier) {
    // Has to be read before the new identifier is stored, or the two would compare equal and the
    // change would go unannounced. With no earlier player the optional is empty and differs from
    // the new identifier.
    const std::optional<std::string> previous = services_.currentActivePlayerIdentifier();
    if (const auto listener = playerEventListener()) {
        listener->changeActivePlayerTo(playerIdentifier);
    }
    services_.storeActivePlayerIdentifier(playerIdentifier);
    if (previous != playerIdentifier) {
        services_.feedback(kFeedbackPlayerChange);
    }
}

void OVRemoteActionHandler::displayOrvoWindow() {
    services_.openMainWindow();
}

void OVRemoteActionHandler::changeAudioEffectStateTo(bool state, const std::string& effectName) {
    const std::string identifier = identifierForEffect(effectName);
    if (identifier.empty()) {
        return;
    }
    // Read once, so the choice to run the action and the choice to show feedback rest on the same
    // answer.
    const bool surroundTypeFXEnabled = services_.surroundTypeFXEnabled();
    OVEffectsStateAction action(state, identifier);
    // Effects in the unsupported list run only while surround-type effects are allowed; the others
    // run regardless.
    if (surroundTypeFXEnabled || !OrvoAudioSystem::unsupported51filters().contains(identifier)) {
        action.execute();
    }
    if (identifier == oveffects::kSurroundSoundIdentifier && surroundTypeFXEnabled) {
        services_.feedback(kFeedback3DState);
    }
}

void OVRemoteActionHandler::changeAudioEffectValueTo(float value, const std::string& effectName,
                                                     const std::string& parameterId) {
    const std::string identifier = identifierForEffect(effectName);
    // Rejects NaN and infinity for both paths below, so the band switches get a real number too.
    if (identifier.empty() || !std::isfinite(value)) {
        return;
    }
    const OVAudioFilter* effect = activeEffect(identifier);
    if (identifier != oveffects::kBandAdjustmentIdentifier) {
        // Holds a value in both cases: the input is finite here, and keptInRange returns none only
        // for input that is not. Without an effect there is no range and the value passes
        // unchanged.
        const auto kept = effect ? keptInRange(value, effect->minimumValue(), effect->maximumValue()) : value;
        OVEffectsValueAction action(*kept, identifier);
        action.setShouldUpdateRemote(false);
        action.setWithExecutor(this);
        action.execute();
        return;
    }

    OVEffectsValueAction action(value, identifier);
    action.setShouldUpdateRemote(false);
    action.setWithExecutor(this);
    const auto* bandAdjustment = dynamic_cast<const OVEffect*>(effect);
    const bool isSwitch = std::find(std::begin(kBandAdjustmentParameterIds), std::end(kBandAdjustmentParameterIds),
                                    parameterId) != std::end(kBandAdjustmentParameterIds);
    if (isSwitch && bandAdjustment && bandAdjustment->isSupported() && bandAdjustment->effectSetting()) {
        const auto& setting = *bandAdjustment->effectSetting();
        bool othersOn = false;
        bool thisOn = false;
        // Splits the stored switches into the requested one and the rest. With only "12" on, a
        // request of 0 for it gives thisOn true and othersOn false, so the whole effect goes off;
        // with "11" on as well, othersOn is true and the whole effect is left alone.
        for (const char* id : kBandAdjustmentParameterIds) {
            const bool on = setting.settingValueForKey(id).boolValue();
            if (parameterId == id) {
                thisOn = on;
            } else {
                othersOn = othersOn || on;
            }
        }
        // The request says what the switch becomes; the whole effect follows when this switch is the only one.
        const bool wanted = value != 0.0f;
        // A request that repeats the present state meets neither branch, such as 1 for a switch
        // that is on already.
        if (!othersOn && thisOn && !wanted) {
            changeAudioEffectStateTo(false, effectName);
        } else if (!othersOn && !thisOn && wanted) {
            changeAudioEffectStateTo(true, effectName);
        }
    }
    // Runs for switches and other ids alike, after the states above were read and the whole effect
    // was switched.
    action.executeForBandAdjustmentWithParameterId(parameterId);
}

void OVRemoteActionHandler::mute() {
    services_.changeMacMuted(true);
    services_.feedback(kFeedbackMacMute);
}

void OVRemoteActionHandler::unmute() {
    services_.changeMacMuted(false);
    services_.feedback(kFeedbackMacUnmute);
}

// Part of the delegate interface, but the request has no effect here.
void OVRemoteActionHandler::changeFeedbackDisplayStateTo(bool /*state*/) {}

void OVRemoteActionHandler::changeOrvoPowerStateTo(bool state) {
    // The action's answer decides: false means no feedback.
    if (OVOrvoStateChangeAction(state).executeAction()) {
        services_.feedback(kFeedbackPowerState);
    }
}
