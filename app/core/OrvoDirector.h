#pragma once

#include <optional>
#include <string>
#include <vector>

namespace core {

// The core's view of the director's life cycle: the begin step that the router's launch preparation runs and the
// end step that the core's director service runs at quit. The director itself lives above the core (app/director)
// and is reached through the core environment's directorBegin entry; the program installs its own director
// service in place of the core's. Main thread only.
class OrvoDirector {
public:
    static constexpr const char* kAudioEngineEffectInterruptedNotification =
        "OVAudioEngineEffectInterruptedNotification";
    static constexpr const char* kAudioEngineEffectInterruptionClearedNotification =
        "OVAudioEngineEffectInterruptionClearedNotification";
    static constexpr const char* kAudioEngineInterruptedEffectId = "OVAudioEngineInterruptedEffectId";
    static constexpr const char* kAudioProfileChangeNotification = "OVAudioProfileChangeNotification";

    static OrvoDirector& director();

    // Starts the audio side once the application has launched: the core environment's directorBegin entry, once.
    void begin();
    // Takes the audio side down. Runs only after begin ran, so that quitting early never tears down (and saves
    // over) state that was never set up.
    void end();
    bool hasBegun() const { return begun_; }
    bool hasEnded() const { return ended_; }

    bool isSystemWideEnabled() const { return isSystemWideEnabled_; }
    bool isEffectsInterrupted() const { return isEffectsInterrupted_; }
    const std::optional<std::vector<std::string>>& interruptedEffectIds() const { return interruptedEffectIds_; }
    void setInterruptedEffectIds(std::optional<std::vector<std::string>> ids) {
        interruptedEffectIds_ = std::move(ids);
    }
    void setIsEffectsInterrupted(bool interrupted) { isEffectsInterrupted_ = interrupted; }

    // Back to the state of a fresh process, for tests.
    void reset();

private:
    bool begun_ = false;
    bool ended_ = false;
    bool isSystemWideEnabled_ = false;
    bool isEffectsInterrupted_ = false;
    std::optional<std::vector<std::string>> interruptedEffectIds_;
};

} // namespace core

// The core's callers name it as before; no file includes both this and app/director/OrvoDirector.h.
using core::OrvoDirector;
