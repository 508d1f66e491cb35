/*
 * Adapts an aggregate device to the input interface, keeping the prepared sample rate for the
 * stream format and buffer duration.
 */
#include "engine/capture/SystemAudioTapInput.h"

#include "platform/foundation/UserDefaults.h"

SystemAudioTapInput::SystemAudioTapInput(hal::ObjectID outputDevice, std::shared_ptr<fnd::UserDefaults> defaults)
    : aggregate_(std::make_unique<AggregateDevice>(outputDevice, defaults ? std::move(defaults)
                                                                          : fnd::UserDefaults::standardUserDefaults())),
      deviceId_(outputDevice) {}

SystemAudioTapInput::~SystemAudioTapInput() = default;

int32_t SystemAudioTapInput::prepareWithOutputSampleRate(double sampleRate) {
    sampleRate_ = sampleRate;
    // The factors cancel to 512 / sampleRate: at 48000 Hz, 4096 / 384000 is about 0.01067 s. A
    // rate of zero or below gives 0 instead of dividing.
    frameDuration_ = sampleRate > 0 ? (2.0 * kBufferFrameSize * 4) / (2.0 * 32 / 8 * sampleRate) : 0.0;
    return 0;
}

au::StreamDescription SystemAudioTapInput::deviceStreamDescription() const {
    au::StreamDescription format = au::StreamDescription::float32(sampleRate_, 2);
    return format;
}
