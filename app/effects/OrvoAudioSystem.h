#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class OVAudioFilter;
class OVAutoEqualizer;
class OVPreampGain;
class OrvoEffectsPlayer;
class OrvoEffectslist;

// The registry of effect models: one effect list for system-wide playthrough and one for the music player, the
// active one chosen by isSystemWideEnabled. Every switch of an effect by actions, view models, hotkeys or the
// remote peer goes through here to the models and the active player. The director owns the one instance. Main
// thread only.
class OrvoAudioSystem {
public:
    // Takes the pre-amplifier setting and builds the system-wide list (whose automatic equalizer it keeps) from
    // the active profile; the music player's list is built on first use.
    OrvoAudioSystem();
    ~OrvoAudioSystem();
    OrvoAudioSystem(const OrvoAudioSystem&) = delete;
    OrvoAudioSystem& operator=(const OrvoAudioSystem&) = delete;

    bool isSystemWideEnabled() const { return isSystemWideEnabled_; }
    void setIsSystemWideEnabled(bool enabled) { isSystemWideEnabled_ = enabled; }
    OrvoEffectsPlayer* activePlayer() const { return activePlayer_; }
    // Not owned: the director keeps its players.
    void setActivePlayer(OrvoEffectsPlayer* player) { activePlayer_ = player; }

    OrvoEffectslist& systemAudioEffectslist();
    OrvoEffectslist& mediaPlayerEffectslist();
    OrvoEffectslist& activeList();
    const std::shared_ptr<OVPreampGain>& preampGainConfig() const { return preampGainConfig_; }
    const std::shared_ptr<OVAutoEqualizer>& autoEQSetting() const { return autoEQSetting_; }

    // None for an identifier outside the catalogue or an effect the active list lacks; callers skip their step.
    OVAudioFilter* audioEffectFor(std::string_view identifier);

    // Keeps 3D surround off a legacy laptop's speakers and brings it back elsewhere.
    void deviceProfileChange();
    // Rereads the correction, has the director re-apply the pre-amplifier and effect states, reloads every effect.
    void reloadAutoEQ();
    // Hands every model its setting from the active profile again (no engine change).
    void reloadProfileSettings();
    void markEffectSupported(std::string_view identifier);
    // The equalizer stays on while the automatic correction needs it.
    void disableEffect(std::string_view identifier);
    void enableEffect(std::string_view identifier);
    // Switches several effects at once and hands the player the changed ones.
    void setEffectStates(const std::map<std::string, bool>& states);
    void unmuteAllEffects();
    // The completion is dropped without an active player.
    void unmuteEffects(std::function<void(bool)> completion);
    void muteEffects();

    static std::set<std::string> unsupported51filters();
    // The first effect switched on in the active profile, by panel priority; none when none is.
    std::optional<std::string> activeEffectIdentifier() const;

private:
    bool autoEQApplies() const;
    // Keeps the system-wide player's surround mode in line with the stored one, then refreshes.
    void reconcileSurroundMode();
    void setEnabledStatesFromSettings();

    bool isSystemWideEnabled_ = false;
    std::shared_ptr<OrvoEffectslist> systemAudioEffectslist_;
    std::shared_ptr<OrvoEffectslist> mediaPlayerEffectslist_;
    std::shared_ptr<OVPreampGain> preampGainConfig_;
    std::shared_ptr<OVAutoEqualizer> autoEQSetting_;
    OrvoEffectsPlayer* activePlayer_ = nullptr;
};
