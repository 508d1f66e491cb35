#pragma once

#include "platform/audio/dsp/MatrixReverbKernel.h"
#include "platform/audio/dsp/ProcessingUnit.h"

#include <atomic>

namespace dsp {

// 'aufx'/'mrev': two-section room reverb (MatrixReverbKernel). Parameters: 0 dry/wet mix %, 1 small/large mix %,
// 2 small size s, 3 large size s, 4 pre-delay s, 5 large delay s, 6 small density, 7 large density, 8 large delay
// range, 9 small brightness, 10 large brightness, 11 small delay range, 12 modulation rate Hz, 13 modulation depth.
// Property 10 (uint32_t, global) picks a room type and sets parameters 1 to 13 to its preset; the dry/wet mix
// stays the caller's.
class MatrixReverbUnit : public ProcessingUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, 0x6d726576 /* 'mrev' */,
                                                           au::kManufacturerApple, 0, 0};
    static constexpr au::PropertyId kPropertyRoomType = 10;
    enum RoomType : uint32_t {
        SmallRoom = 0,
        MediumRoom = 1,
        LargeRoom = 2,
        MediumHall = 3,
        LargeHall = 4,
        Plate = 5,
        MediumChamber = 6,
        LargeChamber = 7,
        Cathedral = 8,
        LargeRoom2 = 9,
        MediumHall2 = 10,
        MediumHall3 = 11,
        LargeHall2 = 12,
    };
    static constexpr uint32_t kRoomTypeCount = 13;
    static constexpr au::ParameterId kParameterCount = 14;

    MatrixReverbUnit();

protected:
    au::OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) override;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override;
    void resetUnit() override;
    double tailSeconds() const override;
    au::OSStatus ownPropertyInfo(au::PropertyId id, au::Scope scope, au::Element element, uint32_t& size,
                                 bool& writable) override;
    au::OSStatus ownGetProperty(au::PropertyId id, au::Scope scope, au::Element element, void* data,
                                uint32_t& size) override;
    au::OSStatus ownSetProperty(au::PropertyId id, au::Scope scope, au::Element element, const void* data,
                                uint32_t size) override;

private:
    // The parameters as kernel settings (atomic reads: any thread).
    MatrixReverbKernel::Settings settings() const noexcept;

    MatrixReverbKernel kernel_;
    std::atomic<uint32_t> roomType_{MediumHall};
};

} // namespace dsp
