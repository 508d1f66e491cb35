#pragma once

// Stands in for the virtual device's shared ring on simulated devices, for the capture tests and the capture
// benchmark: on every cycle of the capture device it writes the cycle's frames at its write index, publishes the
// frames written in the object, and answers 'shms' the way the device does. Like the device, it makes a new object of
// one second at every rate change (recreate).

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/host/SharedRingReader.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace capture_testsupport {

class SharedRingWriter {
public:
    // Fills the two channels of the frame played at `position` (the cycle's output sample time on), at `rate`.
    using Frame = std::function<void(int64_t position, double rate, float* frame)>;

    SharedRingWriter(hal::SimulatedBackend& sim, hal::ObjectID device, const std::string& prefix, Frame frame)
        : device_(device), frame_(std::move(frame)) {
        name_ = prefix + std::to_string(::getpid());
        ::setenv("ORVO3D_SHM_NAME", name_.c_str(), 1);
        recreate(48000);
        hal::CustomProperty mode;
        mode.address = {au::fourcc("shms"), hal::kAudioObjectPropertyScopeWildcard,
                        hal::kAudioObjectPropertyElementWildcard};
        mode.value = fnd::Value("0");
        sim.setCustomProperty(device, mode);
        hal::System::shared().createIOProcID(device_, &SharedRingWriter::write, this, proc_);
        hal::System::shared().start(device_, proc_);
    }
    ~SharedRingWriter() {
        hal::System::shared().stop(device_, proc_);
        hal::System::shared().destroyIOProcID(device_, proc_);
        memory_.reset();
        hal::SharedMemory::unlink(name_);
        ::unsetenv("ORVO3D_SHM_NAME");
    }
    SharedRingWriter(const SharedRingWriter&) = delete;
    SharedRingWriter& operator=(const SharedRingWriter&) = delete;

    // Between cycles only (the simulated clock runs them on the test's thread); false when no object was made.
    bool recreate(double rate) {
        memory_.reset();
        auto memory = hal::SharedRingReader::create(name_, uint32_t(rate), 2);
        if (!memory) {
            return false;
        }
        memory_.emplace(std::move(memory.value()));
        frames_ = uint32_t(rate);
        rate_ = rate;
        writeIndex_ = 0;
        return true;
    }
    void setWriting(bool on) { writing_ = on; }

private:
    static hal::OSStatus write(hal::ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                               au::BufferList* output, const au::TimeStamp* outputTime, void* clientData) {
        auto& self = *static_cast<SharedRingWriter*>(clientData);
        const uint32_t frames = output && output->count() ? output->frames(0) : 0;
        if (!self.writing_ || !self.memory_ || frames == 0) {
            return 0;
        }
        auto* ring = static_cast<float*>(self.memory_->data());
        const auto start = outputTime ? static_cast<int64_t>(outputTime->sampleTime) : 0;
        uint32_t index = self.writeIndex_;
        for (uint32_t i = 0; i < frames; ++i) {
            self.frame_(start + i, self.rate_, &ring[size_t(index) * 2]);
            index = (index + 1) % self.frames_;
        }
        self.writeIndex_ = index;
        hal::SharedRingReader::writePositionOf(*self.memory_)->fetch_add(frames, std::memory_order_release);
        return 0;
    }

    hal::ObjectID device_;
    Frame frame_;
    double rate_ = 48000;
    uint32_t frames_ = 48000;
    std::atomic<bool> writing_{true};
    std::string name_;
    std::optional<hal::SharedMemory> memory_;
    uint32_t writeIndex_ = 0;
    hal::IOProcID proc_ = 0;
};

} // namespace capture_testsupport
