#pragma once

#include "platform/audio/units/ExtensionAudioUnit.h"
#include "plugins/Custom3D/BufferedAudioBus.h"

// The input bus: pulls its upstream into its own buffer.
class BufferedInputBus : public BufferedAudioBus {
public:
    // Points the mutable list at the buffer (each entry holding `frames` frames, never more than the buffer) and
    // pulls into it; the pull block's status is answered unchanged. // real-time
    au::OSStatus pullInput(uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t frames, uint32_t inputBus,
                           const au::ExtensionAudioUnit::PullInputBlock& pull) noexcept;
    // The buffers as last pulled.
    au::BufferList& mutableBufferList() { return mutableBufferList_; }
};
