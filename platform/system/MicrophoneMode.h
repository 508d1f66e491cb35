#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sys {

// The microphone mode the system applies to voice input. The desktop applies none, so the mode stays standard
// unless a back end (or a test's fake) reports another one; observers hear every change.
class MicrophoneMode {
public:
    static constexpr int64_t kStandard = 0;
    static constexpr int64_t kWideSpectrum = 1;
    static constexpr int64_t kVoiceIsolation = 2;

    using Observer = std::function<void(int64_t mode)>;
    // Destroying it stops the observation.
    class Observation {
    public:
        virtual ~Observation() = default;
    };

    static MicrophoneMode& shared();

    int64_t activeMode() const;
    // With `initial`, the observer hears the current mode at once. Observers run on the thread that reports.
    std::unique_ptr<Observation> observe(Observer observer, bool initial = true);
    // What the back end reports; a change reaches every observer.
    void setActiveMode(int64_t mode);

    struct State;

private:
    MicrophoneMode();
    std::shared_ptr<State> state_;
};

} // namespace sys
