/*
 * Copies one pulled input to whichever output is asked for. The first render at a sample time
 * pulls and keeps the buffer pointer and status; a render of the other output at that time copies
 * from the same buffer.
 */
#include "platform/audio/units/Splitter.h"

#include <algorithm>
#include <cstring>

namespace au {

Splitter::Splitter() : AudioUnit(kDescription, 1, 2) {}

void Splitter::streamFormatChanged(Scope scope, Element) {
    // Both outputs carry the input; keep them in its format unless set otherwise afterwards.
    if (scope == kScopeInput) {
        setFormatDirect(kScopeOutput, 0, streamFormat(kScopeInput, 0));
        setFormatDirect(kScopeOutput, 1, streamFormat(kScopeInput, 0));
    }
}

OSStatus Splitter::initializeUnit() {
    input_ = nullptr;
    cycleStatus_ = kNoErr;
    return kNoErr;
}

// real-time
OSStatus Splitter::renderBus(uint32_t&, const TimeStamp& timeStamp, uint32_t, uint32_t frames,
                             BufferList& out) noexcept {
    // beginRenderCycle() stands first so that it sees every time stamp; a null input_ forces a
    // pull after initialization.
    if (beginRenderCycle(timeStamp) || !input_) {
        cycleStatus_ = pullInput(0, timeStamp, frames, input_);
    }
    if (cycleStatus_ != kNoErr) {
        return cycleStatus_;
    }
    for (uint32_t i = 0; i < out.count(); ++i) {
        AudioBuffer& to = out[i];
        if (i < input_->count() && (*input_)[i].data) {
            // Copies what both buffers can hold and zeroes the rest, so a short input leaves no
            // stale samples.
            const uint32_t n = std::min(to.dataByteSize, (*input_)[i].dataByteSize);
            std::memcpy(to.data, (*input_)[i].data, n);
            std::memset(static_cast<char*>(to.data) + n, 0, to.dataByteSize - n);
        } else {
            std::memset(to.data, 0, to.dataByteSize);
        }
    }
    return kNoErr;
}

} // namespace au
