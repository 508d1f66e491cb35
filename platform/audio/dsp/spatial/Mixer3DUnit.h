#pragma once

#include "platform/audio/dsp/spatial/Mixer3DKernel.h"
#include "platform/audio/units/AudioUnit.h"

#include <array>
#include <atomic>
#include <vector>

namespace dsp {

// 'aumx'/'3dmx': places each input bus around the listener and mixes them into two channels (Mixer3DKernel and
// SpatialSource give the signal processing and its laws).
//
// Buses: the input element count may be set from 1 to 64 (default 8); each input is stereo (the default) or mono,
// a stereo input being placed as its mono mix. The output is stereo. All buses run at the output's rate.
// Parameters of each input bus: 0 azimuth (degrees, -180 to 180, 0 ahead, positive to the right), 1 elevation
// (degrees, -90 to 90), 2 distance (metres), 3 gain (dB, -120 is off), 5 reverb blend (%), 7 occlusion (dB),
// 8 obstruction (dB). Output: parameter 0, the volume (linear).
// Properties: 3000 the spatialization algorithm of an input bus (uint32_t; kAlgorithmHrtf renders the measured
// head-related responses, any other value the equal-power pan; default equal-power), 1005 the internal reverb
// (uint32_t, global, non-zero on; default on), 10 the reverb room type (uint32_t, global; the matrix reverb's room
// types, default medium room), 21 bypass (the inputs summed without placement, a mono input into both channels).
// The output lags the inputs by Mixer3DKernel::kLatencyFrames at every rate and block size, bypassed or not; the
// latency property reports it. The head-related responses come from HrtfSet::defaultPath(); initialize() fails
// with kErrInvalidFile when that set cannot be read.
class Mixer3DUnit : public au::AudioUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeMixer, 0x33646d78 /* '3dmx' */,
                                                           au::kManufacturerApple, 0, 0};
    static constexpr au::ParameterId kParamAzimuth = 0;
    static constexpr au::ParameterId kParamElevation = 1;
    static constexpr au::ParameterId kParamDistance = 2;
    static constexpr au::ParameterId kParamGain = 3;
    static constexpr au::ParameterId kParamReverbBlend = 5;
    static constexpr au::ParameterId kParamOcclusion = 7;
    static constexpr au::ParameterId kParamObstruction = 8;
    static constexpr au::ParameterId kParamOutputVolume = 0;
    static constexpr au::PropertyId kPropertySpatializationAlgorithm = 3000;
    static constexpr au::PropertyId kPropertyUsesInternalReverb = 1005;
    static constexpr au::PropertyId kPropertyReverbRoomType = 10;
    static constexpr uint32_t kAlgorithmEqualPowerPanning = 0;
    static constexpr uint32_t kAlgorithmHrtf = 2;
    static constexpr uint32_t kDefaultInputCount = 8;
    static constexpr uint32_t kMaxInputCount = 64;

    Mixer3DUnit();

protected:
    bool isFormatSupported(au::Scope scope, au::Element element, const au::StreamDescription& format) const override;
    bool canChangeElementCount(au::Scope scope, uint32_t count) const override;
    au::OSStatus initializeUnit() override;
    void resetUnit() override;
    double tailSeconds() const override;
    double latencySeconds() const override;
    au::OSStatus renderBus(uint32_t& flags, const au::TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                           au::BufferList& out) noexcept override;
    au::OSStatus ownPropertyInfo(au::PropertyId id, au::Scope scope, au::Element element, uint32_t& size,
                                 bool& writable) override;
    au::OSStatus ownGetProperty(au::PropertyId id, au::Scope scope, au::Element element, void* data,
                                uint32_t& size) override;
    au::OSStatus ownSetProperty(au::PropertyId id, au::Scope scope, au::Element element, const void* data,
                                uint32_t size) override;

private:
    // The value a property id stores, or null when the unit has no such property in that scope and element.
    std::atomic<uint32_t>* propertySlot(au::PropertyId id, au::Scope scope, au::Element element);
    SpatialSource::Settings sourceSettings(uint32_t bus) const noexcept;

    Mixer3DKernel kernel_;
    const MatrixReverbKernel::Settings* rooms_; // settings of each room type
    std::array<std::atomic<uint32_t>, kMaxInputCount> algorithms_{};
    std::atomic<uint32_t> reverbOn_{1};
    std::atomic<uint32_t> roomType_;
    std::atomic<uint32_t> bypass_{0};
    std::vector<const float*> inputs_;  // first channel of each input pulled this cycle, or null
    std::vector<const float*> seconds_; // second channel of stereo inputs, or null
};

} // namespace dsp
