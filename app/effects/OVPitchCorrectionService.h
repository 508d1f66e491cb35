#pragma once

#include "app/core/ApplicationService.h"

// Converts stored pitch values once per user from the earlier scale, on which the same sound took twice the value:
// on the first launch that finds the conversion not done it halves the pitch value of every stored profile (not
// only the one in force, whose siblings would otherwise sound twice as far off when chosen later) and hands the
// active pitch effect its new value. Main thread only.
class OVPitchCorrectionService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVPitchCorrectionService";

    std::string_view serviceName() const override { return kServiceName; }
    // The conversion, then the completion, on every path, before returning.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    // The conversion on its own; true when it ran (the flag was not yet set).
    static bool correctPitchIfNeeded();
    // The value on the current scale, computed in single precision in this order: half the stored one.
    static float correctedPitch(float stored);
};
