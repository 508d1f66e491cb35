#pragma once

#include <cstdint>
#include <optional>

// How far the launch sequence has got.
enum class OVServiceStage : int64_t {
    eInstallScreen = 0,
    eOnboardingVideo = 1,
    // Defined for completeness; no part of the program sets it.
    eWhatsNew = 2,
    // The router's launchApp has run.
    eLaunchApp = 3,
};

// None for a raw value outside 0 to 3.
inline std::optional<OVServiceStage> serviceStageFromRawValue(int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<OVServiceStage>(rawValue);
}
