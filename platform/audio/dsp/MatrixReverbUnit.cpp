/*
 * Wraps the reverb kernel as an audio unit whose fourteen parameters are the only source of the
 * kernel's settings. Each render block reads the parameters afresh, hands them to the kernel,
 * copies the input to the output and lets the kernel work there in place. Choosing a room type
 * writes no settings to the kernel itself: it overwrites parameters 1 to 13, and the next block
 * picks them up. The table columns, the declarations, and the ids read back must therefore stay in
 * the same order.
 */
#include "platform/audio/dsp/MatrixReverbUnit.h"

#include <cstring>

namespace dsp {
namespace {

using K = MatrixReverbKernel;

// Parameters 1 to 13 of each room type.
constexpr float kRooms[MatrixReverbUnit::kRoomTypeCount][13] = {
    // small/large, small size, large size, pre-delay, large delay, small density, large density,
    // large range, small brightness, large brightness, small range, modulation rate, modulation depth
    {20, 0.010f, 0.020f, 0.002f, 0.010f, 0.50f, 0.40f, 0.30f, 0.90f, 0.70f, 0.50f, 1.0f, 0.10f}, // small room
    {35, 0.015f, 0.035f, 0.004f, 0.015f, 0.50f, 0.55f, 0.30f, 0.85f, 0.60f, 0.50f, 1.0f, 0.15f}, // medium room
    {50, 0.020f, 0.050f, 0.008f, 0.020f, 0.45f, 0.65f, 0.30f, 0.80f, 0.55f, 0.50f, 1.0f, 0.20f}, // large room
    {60, 0.020f, 0.070f, 0.012f, 0.025f, 0.40f, 0.75f, 0.35f, 0.75f, 0.50f, 0.50f, 0.8f, 0.25f}, // medium hall
    {70, 0.025f, 0.100f, 0.018f, 0.035f, 0.40f, 0.82f, 0.40f, 0.70f, 0.45f, 0.50f, 0.7f, 0.30f}, // large hall
    {60, 0.005f, 0.030f, 0.001f, 0.005f, 0.80f, 0.85f, 0.50f, 1.00f, 0.90f, 0.70f, 1.5f, 0.35f}, // plate
    {45, 0.015f, 0.045f, 0.006f, 0.018f, 0.60f, 0.70f, 0.30f, 0.85f, 0.65f, 0.50f, 1.0f, 0.15f}, // medium chamber
    {55, 0.020f, 0.065f, 0.010f, 0.025f, 0.60f, 0.78f, 0.30f, 0.80f, 0.60f, 0.50f, 1.0f, 0.20f}, // large chamber
    {80, 0.030f, 0.150f, 0.025f, 0.060f, 0.35f, 0.92f, 0.50f, 0.60f, 0.40f, 0.50f, 0.5f, 0.40f}, // cathedral
    {50, 0.022f, 0.060f, 0.010f, 0.030f, 0.50f, 0.68f, 0.35f, 0.75f, 0.50f, 0.50f, 1.0f, 0.20f}, // large room 2
    {60, 0.020f, 0.075f, 0.014f, 0.030f, 0.45f, 0.78f, 0.40f, 0.80f, 0.55f, 0.50f, 0.8f, 0.25f}, // medium hall 2
    {60, 0.018f, 0.080f, 0.016f, 0.032f, 0.40f, 0.80f, 0.45f, 0.70f, 0.50f, 0.50f, 0.8f, 0.25f}, // medium hall 3
    {75, 0.028f, 0.120f, 0.020f, 0.040f, 0.40f, 0.86f, 0.45f, 0.65f, 0.45f, 0.50f, 0.6f, 0.30f}, // large hall 2
};

} // namespace

MatrixReverbUnit::MatrixReverbUnit() : ProcessingUnit(kDescription) {
    // Declared in id order, so the declaration index equals the id. Defaults: the medium hall.
    const float* room = kRooms[MediumHall];
    using U = au::ParameterUnit;
    // The mix has no column in the room table, so its default stands here: 100, fully wet.
    declare(0, "dry wet mix", 0, 100, 100, U::EqualPowerCrossfade);
    // The table starts at parameter 1, so parameter p takes column p - 1. For the medium hall this
    // default is room[0] = 60.
    declare(1, "small large mix", 0, 100, room[0], U::Percent);
    declare(2, "small size", K::kMinSmallSize, K::kMaxSmallSize, room[1], U::Seconds);
    declare(3, "large size", K::kMinLargeSize, K::kMaxLargeSize, room[2], U::Seconds);
    declare(4, "pre-delay", K::kMinDelay, K::kMaxPreDelay, room[3], U::Seconds);
    declare(5, "large delay", K::kMinDelay, K::kMaxLargeDelay, room[4], U::Seconds);
    declare(6, "small density", 0, 1, room[5], U::Generic);
    declare(7, "large density", 0, 1, room[6], U::Generic);
    declare(8, "large delay range", 0, 1, room[7], U::Generic);
    declare(9, "small brightness", K::kMinBrightness, 1, room[8], U::Generic);
    declare(10, "large brightness", K::kMinBrightness, 1, room[9], U::Generic);
    declare(11, "small delay range", 0, 1, room[10], U::Generic);
    declare(12, "modulation rate", K::kMinModulationRate, K::kMaxModulationRate, room[11], U::Hertz);
    declare(13, "modulation depth", 0, 1, room[12], U::Generic);
}

au::OSStatus MatrixReverbUnit::prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t) {
    // Passes on the stream format only. The settings follow with each block in process().
    kernel_.prepare({sampleRate, static_cast<int>(maxFrames), static_cast<int>(inChannels)});
    return au::kNoErr;
}

void MatrixReverbUnit::resetUnit() {
    kernel_.reset();
}

double MatrixReverbUnit::tailSeconds() const {
    // Worked out from the parameters as they stand now, not from what the kernel last received, so
    // a room change shows in the tail before another block is rendered.
    return MatrixReverbKernel::tailSecondsFor(settings());
}

MatrixReverbKernel::Settings MatrixReverbUnit::settings() const noexcept {
    MatrixReverbKernel::Settings s;
    s.dryWetPercent = value(0);
    s.smallLargePercent = value(1);
    s.smallSizeSeconds = value(2);
    s.largeSizeSeconds = value(3);
    s.preDelaySeconds = value(4);
    s.largeDelaySeconds = value(5);
    s.smallDensity = value(6);
    s.largeDensity = value(7);
    s.largeDelayRange = value(8);
    s.smallBrightness = value(9);
    s.largeBrightness = value(10);
    // The small delay range is id 11, apart from its large counterpart at id 8. The table keeps
    // the same order, so swapping the two here would exchange their presets.
    s.smallDelayRange = value(11);
    s.modulationRate = value(12);
    s.modulationDepth = value(13);
    return s;
}

void MatrixReverbUnit::process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                               uint32_t frames) noexcept { // real-time
    // Settings go in before the audio, so a parameter change is heard from the start of a block.
    kernel_.setSettings(settings());
    // The kernel is given no separate input: the output buffers must already hold the dry signal
    // when it runs.
    copyThrough(in, inChannels, out, outChannels, frames);
    kernel_.process(out, static_cast<int>(outChannels), static_cast<int>(frames));
}

au::OSStatus MatrixReverbUnit::ownPropertyInfo(au::PropertyId id, au::Scope scope, au::Element, uint32_t& size,
                                               bool& writable) {
    // The id is tested before the scope, so an unknown property gives kErrInvalidProperty whatever
    // its scope. The get and set calls below keep this order.
    if (id != kPropertyRoomType) {
        return au::kErrInvalidProperty;
    }
    if (scope != au::kScopeGlobal) {
        return au::kErrInvalidScope;
    }
    size = sizeof(uint32_t);
    writable = true;
    return au::kNoErr;
}

au::OSStatus MatrixReverbUnit::ownGetProperty(au::PropertyId id, au::Scope scope, au::Element, void* data,
                                              uint32_t& size) {
    if (id != kPropertyRoomType) {
        return au::kErrInvalidProperty;
    }
    if (scope != au::kScopeGlobal) {
        return au::kErrInvalidScope;
    }
    // A larger buffer is accepted, and size is then cut to the four bytes written. Setting, by
    // contrast, demands the exact size.
    if (size < sizeof(uint32_t)) {
        return au::kErrInvalidPropertyValue;
    }
    // The room last chosen, which need not match the parameters: editing one of them afterwards
    // leaves this number unchanged.
    const uint32_t room = roomType_.load();
    std::memcpy(data, &room, sizeof room);
    size = sizeof room;
    return au::kNoErr;
}

au::OSStatus MatrixReverbUnit::ownSetProperty(au::PropertyId id, au::Scope scope, au::Element, const void* data,
                                              uint32_t size) {
    if (id != kPropertyRoomType) {
        return au::kErrInvalidProperty;
    }
    if (scope != au::kScopeGlobal) {
        return au::kErrInvalidScope;
    }
    uint32_t room = 0;
    if (size != sizeof room) {
        return au::kErrInvalidPropertyValue;
    }
    std::memcpy(&room, data, sizeof room);
    // Valid rooms are 0 to 12, and this test keeps the table index below in range. It comes before
    // any write, so a refused value such as 13 leaves both the stored room and the parameters as
    // they were.
    if (room >= kRoomTypeCount) {
        return au::kErrInvalidPropertyValue;
    }
    roomType_.store(room);
    // Starts at 1 to spare the mix. For the cathedral, room 8, parameter 3 gets kRooms[8][2], a
    // large size of 0.150 s.
    for (au::ParameterId p = 1; p < kParameterCount; ++p) {
        setParameter(p, au::kScopeGlobal, 0, kRooms[room][p - 1]);
    }
    return au::kNoErr;
}

} // namespace dsp
