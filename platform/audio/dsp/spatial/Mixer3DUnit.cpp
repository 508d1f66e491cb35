/*
 * Wraps the 3D mixer kernel as an audio unit: it declares parameters and properties, checks
 * formats, and on each render cycle pulls the input buses and hands their samples and settings to
 * the kernel. initializeUnit() must succeed before rendering, as it loads the head-related set,
 * prepares the kernel and sizes the pointer arrays that renderBus() walks. Properties live in
 * atomics, which the property calls write and the render cycle reads, so a change is picked up at
 * the next cycle without a lock. The three property methods share propertySlot() to decide which
 * atomic, if any, an id, scope and element stand for.
 */
#include "platform/audio/dsp/spatial/Mixer3DUnit.h"

#include "platform/audio/dsp/MatrixReverbUnit.h"
#include "platform/audio/dsp/spatial/HrtfSet.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace dsp {
namespace {

constexpr const char* kLogComponent = "dsp.Mixer3D";
// Serves both as the declared upper limit of the parameter and as the clamp in sourceSettings(),
// so the two cannot drift apart.
constexpr float kMaxDistance = 10000;

// Declaration indices of the input parameters, in the order the constructor declares them.
enum InputIndex : uint32_t { Azimuth, Elevation, Distance, Gain, ReverbBlend, Occlusion, Obstruction };

using RoomTable = std::array<MatrixReverbKernel::Settings, MatrixReverbUnit::kRoomTypeCount>;

// The room types are the matrix reverb's: its presets, read once through its room-type property.
const RoomTable& rooms() {
    // A function-local static is built on first use, thread-safely, and lives until the program
    // ends, so the pointer each mixer keeps to its data stays valid.
    static const RoomTable table = [] {
        RoomTable t{};
        MatrixReverbUnit reverb;
        for (uint32_t type = 0; type < MatrixReverbUnit::kRoomTypeCount; ++type) {
            // The room type has to be set before the parameters are read, since selecting it is
            // what loads the preset's values into them.
            reverb.setPropertyValue(MatrixReverbUnit::kPropertyRoomType, au::kScopeGlobal, 0, type);
            float v[MatrixReverbUnit::kParameterCount] = {};
            for (au::ParameterId p = 1; p < MatrixReverbUnit::kParameterCount; ++p) {
                reverb.getParameter(p, au::kScopeGlobal, 0, &v[p]);
            }
            MatrixReverbKernel::Settings& s = t[type];
            // The room receives only the sends, and the sources add their direct sound themselves.
            // Any dry share here would add the sends to the mix a second time, without
            // reverberation.
            s.dryWetPercent = 100;
            s.smallLargePercent = v[1];
            s.smallSizeSeconds = v[2];
            s.largeSizeSeconds = v[3];
            s.preDelaySeconds = v[4];
            s.largeDelaySeconds = v[5];
            s.smallDensity = v[6];
            s.largeDensity = v[7];
            s.largeDelayRange = v[8];
            s.smallBrightness = v[9];
            s.largeBrightness = v[10];
            s.smallDelayRange = v[11];
            s.modulationRate = v[12];
            s.modulationDepth = v[13];
        }
        return t;
    }();
    return table;
}

} // namespace

// Calling rooms() here means that the table, which needs a whole reverb unit to build, is ready
// before any rendering.
Mixer3DUnit::Mixer3DUnit()
    : AudioUnit(kDescription, kDefaultInputCount, 1), rooms_(rooms().data()), roomType_(MatrixReverbUnit::MediumRoom) {
    using U = au::ParameterUnit;
    using au::ParameterInfo;
    // The order of these declarations must match InputIndex, because rendering looks values up by
    // position and not by id. The two differ once ids skip numbers: reverb blend has id 5 but
    // index 4, obstruction id 8 but index 6.
    declareParameter(au::kScopeInput, ParameterInfo::make(kParamAzimuth, "Azimuth", -180, 180, 0, U::Degrees));
    declareParameter(au::kScopeInput, ParameterInfo::make(kParamElevation, "Elevation", -90, 90, 0, U::Degrees));
    declareParameter(au::kScopeInput, ParameterInfo::make(kParamDistance, "Distance", 0, kMaxDistance, 1, U::Meters));
    declareParameter(au::kScopeInput, ParameterInfo::make(kParamGain, "Gain", -120, 20, 0, U::Decibels));
    declareParameter(au::kScopeInput, ParameterInfo::make(kParamReverbBlend, "Reverb Blend", 0, 100, 0, U::Percent));
    declareParameter(au::kScopeInput,
                     ParameterInfo::make(kParamOcclusion, "Occlusion Attenuation", -100, 0, 0, U::Decibels));
    declareParameter(au::kScopeInput,
                     ParameterInfo::make(kParamObstruction, "Obstruction Attenuation", -100, 0, 0, U::Decibels));
    // The first declaration in the output scope, hence the index 0 that renderBus() reads.
    declareParameter(au::kScopeOutput,
                     ParameterInfo::make(kParamOutputVolume, "Output Volume", 0, 1, 1, U::LinearGain));
    // Inputs start as two-channel: the surround networks take this default as the format of their whole band path
    // and expect both channels of the music to travel through it.
    const auto stereo = au::StreamDescription::float32(44100, 2);
    for (uint32_t bus = 0; bus < kDefaultInputCount; ++bus) {
        setFormatDirect(au::kScopeInput, bus, stereo);
    }
}

bool Mixer3DUnit::isFormatSupported(au::Scope scope, au::Element element, const au::StreamDescription& format) const {
    if (!AudioUnit::isFormatSupported(scope, element, format)) {
        return false;
    }
    // The output must have exactly two channels because renderBus() writes both; an input may have
    // fewer.
    return scope == au::kScopeOutput ? format.channelsPerFrame == 2 : format.channelsPerFrame <= 2;
}

bool Mixer3DUnit::canChangeElementCount(au::Scope scope, uint32_t count) const {
    // The upper limit is also the size of algorithms_, so a valid bus number stays within that
    // array. The output count cannot be changed.
    return scope == au::kScopeInput && count >= 1 && count <= kMaxInputCount;
}

au::OSStatus Mixer3DUnit::initializeUnit() {
    const double rate = streamFormat(au::kScopeOutput, 0).sampleRate;
    const uint32_t count = elementCount(au::kScopeInput);
    for (uint32_t bus = 0; bus < count; ++bus) {
        // The kernel is prepared with a single rate and mixes the buses frame by frame, so an
        // input at another rate is refused here.
        if (streamFormat(au::kScopeInput, bus).sampleRate != rate) {
            return au::kErrFormatNotSupported;
        }
    }
    // The set is required even if every bus uses the equal-power pan, so that a bus can be
    // switched to HRTF while rendering, without loading anything then.
    auto set = HrtfSet::shared(HrtfSet::defaultPath(), rate);
    if (!set) {
        fnd::Log::error(kLogComponent, set.error().localizedDescription());
        return au::kErrInvalidFile;
    }
    kernel_.prepare({rate, static_cast<int>(maximumFramesPerSlice()), 2}, static_cast<int>(count), *set);
    kernel_.setBypass(bypass_.load() != 0);
    // Sized here so that rendering allocates nothing; renderBus() takes its number of buses from
    // this size.
    inputs_.assign(count, nullptr);
    seconds_.assign(count, nullptr);
    return au::kNoErr;
}

void Mixer3DUnit::resetUnit() {
    kernel_.reset();
}

double Mixer3DUnit::tailSeconds() const {
    return kernel_.tailSeconds();
}

double Mixer3DUnit::latencySeconds() const {
    // Uses the output format's rate because the kernel's own is just its 44100 default until it is
    // prepared.
    return Mixer3DKernel::kLatencyFrames / streamFormat(au::kScopeOutput, 0).sampleRate;
}

// real-time
SpatialSource::Settings Mixer3DUnit::sourceSettings(uint32_t bus) const noexcept {
    auto value = [&](uint32_t index, float low, float high, float fallback) -> double {
        const float v = parameterAt(index, au::kScopeInput, bus);
        // Non-finite values are replaced before clamping, since a NaN passes through std::clamp
        // unchanged. A gain of 35 becomes 20, and a NaN distance becomes 1, the declared default.
        return std::isfinite(v) ? std::clamp(v, low, high) : fallback;
    };
    SpatialSource::Settings s;
    // Clamping to ±180 would move a source: 270° means the same as -90°, the left, while 180° is
    // behind.
    s.azimuth = value(Azimuth, -1e6f, 1e6f, 0); // any angle: placement wraps it
    s.elevation = value(Elevation, -90, 90, 0);
    s.distance = value(Distance, 0, kMaxDistance, 1);
    s.gainDb = value(Gain, -120, 20, 0);
    s.reverbBlend = value(ReverbBlend, 0, 100, 0);
    s.occlusionDb = value(Occlusion, -100, 0, 0);
    s.obstructionDb = value(Obstruction, -100, 0, 0);
    // Relaxed order is enough, as the value stands alone and announces no other data.
    s.algorithm = algorithms_[bus].load(std::memory_order_relaxed) == kAlgorithmHrtf
                      ? SpatialSource::Algorithm::Hrtf
                      : SpatialSource::Algorithm::EqualPowerPanning;
    return s;
}

// real-time
au::OSStatus Mixer3DUnit::renderBus(uint32_t&, const au::TimeStamp& timeStamp, uint32_t, uint32_t frames,
                                    au::BufferList& out) noexcept {
    for (uint32_t bus = 0; bus < inputs_.size(); ++bus) {
        // Pointers from the last cycle must not survive, so each bus starts as silent and stays so
        // unless its pull succeeds.
        inputs_[bus] = nullptr;
        seconds_[bus] = nullptr;
        if (!hasInputSource(bus)) {
            continue;
        }
        au::BufferList* in = nullptr;
        const au::OSStatus status = pullInput(bus, timeStamp, frames, in);
        // A bus that lost its connection counts as silence. Other errors end the cycle before the
        // kernel has been touched, so its partition does not advance.
        if (status == au::kErrNoConnection) {
            continue;
        }
        if (status != au::kNoErr) {
            return status;
        }
        inputs_[bus] = in->floats(0);
        if (in->count() > 1) {
            seconds_[bus] = in->floats(1);
        }
    }
    kernel_.setBypass(bypass_.load(std::memory_order_relaxed) != 0);
    // Keeps the index inside the room table whatever the atomic holds.
    const uint32_t room = std::min(roomType_.load(std::memory_order_relaxed), MatrixReverbUnit::kRoomTypeCount - 1);
    kernel_.setRoom(reverbOn_.load(std::memory_order_relaxed) != 0, rooms_[room]);
    for (uint32_t bus = 0; bus < inputs_.size(); ++bus) {
        // Silent buses get their settings too, so their placement is current when sound returns.
        kernel_.setSource(static_cast<int>(bus), sourceSettings(bus));
    }
    const float volume = parameterAt(0, au::kScopeOutput, 0);
    // A non-finite volume counts as 1, the declared default.
    kernel_.setOutputVolume(std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f);
    kernel_.process(inputs_.data(), seconds_.data(), out.floats(0), out.floats(1), static_cast<int>(frames));
    return au::kNoErr;
}

std::atomic<uint32_t>* Mixer3DUnit::propertySlot(au::PropertyId id, au::Scope scope, au::Element element) {
    switch (id) {
    case kPropertySpatializationAlgorithm:
        // The limit is the current number of buses, not the array's size: with 8 inputs, element 8
        // gives null although 64 slots exist.
        return scope == au::kScopeInput && element < elementCount(au::kScopeInput) ? &algorithms_[element] : nullptr;
    case kPropertyUsesInternalReverb:
        return scope == au::kScopeGlobal ? &reverbOn_ : nullptr;
    case kPropertyReverbRoomType:
        return scope == au::kScopeGlobal ? &roomType_ : nullptr;
    case au::kPropertyBypassEffect:
        // Global, input and output scope all reach the same switch. As with the two global
        // properties above, the element is not looked at.
        return scope <= au::kScopeOutput ? &bypass_ : nullptr;
    default:
        return nullptr;
    }
}

au::OSStatus Mixer3DUnit::ownPropertyInfo(au::PropertyId id, au::Scope scope, au::Element element, uint32_t& size,
                                          bool& writable) {
    if (id != kPropertySpatializationAlgorithm && id != kPropertyUsesInternalReverb && id != kPropertyReverbRoomType &&
        id != au::kPropertyBypassEffect) {
        return au::kErrInvalidProperty;
    }
    // The id is known by now, so a missing slot means a wrong scope or element. With 8 inputs,
    // asking for the algorithm of input 8 gives kErrInvalidElement, while asking for it in the
    // global scope gives kErrInvalidScope.
    if (!propertySlot(id, scope, element)) {
        return id == kPropertySpatializationAlgorithm && scope == au::kScopeInput ? au::kErrInvalidElement
                                                                                  : au::kErrInvalidScope;
    }
    size = sizeof(uint32_t);
    writable = true;
    return au::kNoErr;
}

au::OSStatus Mixer3DUnit::ownGetProperty(au::PropertyId id, au::Scope scope, au::Element element, void* data,
                                         uint32_t& size) {
    bool writable = false;
    uint32_t needed = 0;
    const au::OSStatus status = ownPropertyInfo(id, scope, element, needed, writable);
    if (status != au::kNoErr) {
        return status;
    }
    // `size` comes in as the buffer's capacity and goes out as the bytes written, so a larger
    // buffer is accepted.
    if (!data || size < needed) {
        return au::kErrParam;
    }
    // The slot cannot be null here, since ownPropertyInfo() has just found it for the same
    // arguments.
    const uint32_t value = propertySlot(id, scope, element)->load();
    std::memcpy(data, &value, sizeof value);
    size = sizeof value;
    return au::kNoErr;
}

au::OSStatus Mixer3DUnit::ownSetProperty(au::PropertyId id, au::Scope scope, au::Element element, const void* data,
                                         uint32_t size) {
    bool writable = false;
    uint32_t needed = 0;
    const au::OSStatus status = ownPropertyInfo(id, scope, element, needed, writable);
    if (status != au::kNoErr) {
        return status;
    }
    uint32_t value = 0;
    // Unlike reading, writing needs exactly four bytes.
    if (!data || size != sizeof value) {
        return au::kErrInvalidPropertyValue;
    }
    std::memcpy(&value, data, sizeof value);
    // Only the room type has a limited range, as it indexes a table. The algorithm accepts any
    // number, and the two switches treat any non-zero value as on.
    if (id == kPropertyReverbRoomType && value >= MatrixReverbUnit::kRoomTypeCount) {
        return au::kErrInvalidPropertyValue;
    }
    propertySlot(id, scope, element)->store(value);
    return au::kNoErr;
}

} // namespace dsp
