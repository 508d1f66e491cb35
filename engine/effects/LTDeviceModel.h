#pragma once

#include <cstdint>

// The machine as the effects see it: the model detector's family and model version, or the ones a test set. The
// detector caches its answers from the machine's firmware for the process's life, so tests of machine-dependent
// tuning name the machine here instead.
class LTDeviceModel {
public:
    LTDeviceModel() = delete;

    // The model family (LTDeviceDetector::Family numbers).
    static int64_t family();
    // The major model number of the hardware model identifier.
    static int64_t modelVersion();

    static void setOverride(int64_t family, int64_t modelVersion);
    static void clearOverride();
};
