#pragma once

#include <optional>
#include <string>
#include <vector>

// The coordinator of the audio side, one object for the life of the process. This is its life-cycle frame: the
// begin step that the router's launch preparation runs and the end step that the director service runs at quit.
// The engine, devices, helper link and remote service join these steps as their subsystems arrive. Main thread only.
class OrvoDirector {
public:
    static constexpr const char* kAudioEngineEffectInterruptedNotification =
        "OVAudioEngineEffectInterruptedNotification";
    static constexpr const char* kAudioEngineEffectInterruptionClearedNotification =
        "OVAudioEngineEffectInterruptionClearedNotification";
    static constexpr const char* kAudioEngineInterruptedEffectId = "OVAudioEngineInterruptedEffectId";
    static constexpr const char* kAudioProfileChangeNotification = "OVAudioProfileChangeNotification";

    static OrvoDirector& director();

    // Starts the audio side once the application has launched.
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
