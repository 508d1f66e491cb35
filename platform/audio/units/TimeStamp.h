#pragma once

#include <cstdint>

namespace au {

constexpr uint32_t kTimeStampSampleTimeValid = 1u << 0;
constexpr uint32_t kTimeStampHostTimeValid = 1u << 1;
constexpr uint32_t kTimeStampRateScalarValid = 1u << 2;
constexpr uint32_t kTimeStampWordClockTimeValid = 1u << 3;

// A point in time of a stream: sample time, host time (CLOCK_MONOTONIC nanoseconds) and the device's rate scalar;
// flags say which are valid.
struct TimeStamp {
    double sampleTime = 0;
    uint64_t hostTime = 0;
    double rateScalar = 0;
    uint64_t wordClockTime = 0;
    uint32_t flags = 0;

    static TimeStamp withSampleTime(double sampleTime) {
        TimeStamp t;
        t.sampleTime = sampleTime;
        t.flags = kTimeStampSampleTimeValid;
        return t;
    }
    bool hasSampleTime() const { return (flags & kTimeStampSampleTimeValid) != 0; }
    bool hasHostTime() const { return (flags & kTimeStampHostTimeValid) != 0; }
    bool hasRateScalar() const { return (flags & kTimeStampRateScalarValid) != 0; }
};

} // namespace au
