#pragma once

#include "platform/system/MicrophoneMode.h"

namespace sys::test {

// Reports a microphone mode (voice isolation, say) for the life of the object, then the standard mode again.
class ScopedMicrophoneMode {
public:
    explicit ScopedMicrophoneMode(int64_t mode) { MicrophoneMode::shared().setActiveMode(mode); }
    ~ScopedMicrophoneMode() { MicrophoneMode::shared().setActiveMode(MicrophoneMode::kStandard); }
    ScopedMicrophoneMode(const ScopedMicrophoneMode&) = delete;
    ScopedMicrophoneMode& operator=(const ScopedMicrophoneMode&) = delete;
};

} // namespace sys::test
