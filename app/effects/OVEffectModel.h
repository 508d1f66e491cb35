#pragma once

#include <string>

class OrvoAudioSystem;

// What a view model holds instead of an effect model: the effect's identifier, asked afresh of the audio system's
// active list on every call, so a switch between the system-wide and the music-player list is always seen.
class OVEffectModel {
public:
    OVEffectModel(const void* executor, std::string effectIdentifier, OrvoAudioSystem* audioSystem)
        : executor_(executor), effectIdentifier_(std::move(effectIdentifier)), audioSystem_(audioSystem) {}

    const void* executor() const { return executor_; }
    const std::string& effectIdentifier() const { return effectIdentifier_; }

    // Both false when there is no audio system or its active list lacks the effect.
    bool isEnabled() const;
    bool supported() const;

private:
    const void* executor_;
    std::string effectIdentifier_;
    OrvoAudioSystem* audioSystem_;
};
