#pragma once

#include "engine/capture/OrvoAudioInputObserver.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/units/StreamDescription.h"

#include <cstdint>
#include <memory>

// One way of capturing system audio, as the system audio player drives it. Every call but the delivery to the
// observer happens on the main thread. The device id is given at construction; nothing is opened until prepare.
class DeviceInput {
public:
    virtual ~DeviceInput() = default;

    // 0 when ready; anything else aborts the player's preparation.
    virtual int32_t prepareWithOutputSampleRate(double sampleRate) = 0;
    // Valid after preparation: the chain's formats and the ring buffer's geometry.
    virtual au::StreamDescription deviceStreamDescription() const = 0;
    // Safe when not started.
    virtual void stopAudio() = 0;
    // The observer is held weakly.
    virtual void startAudio(std::weak_ptr<OrvoAudioInputObserver> observer) = 0;
    // Releases every device resource; the capturer is not used afterwards.
    virtual void destroy() = 0;
    virtual uint32_t bufferframeSize() const = 0;

    // Optional members; capturers without them keep these defaults.
    // Seconds of one captured buffer, for silence detection; 0 when unknown.
    virtual double frameDuration() const { return 0.0; }
    virtual void pause() {}
    virtual void resume() {}
};
