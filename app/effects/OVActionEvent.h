#pragma once

#include <cstdint>
#include <optional>

// Which kind of action ran, as "OVActionEventType" of "OVActionExecutedNotification". 8 and 10 are never used.
enum class OVActionEvent : int64_t {
    volumeBoostState = 0,
    equalizerState = 1,
    advancedEqualizerState = 2,
    effectsState = 3,
    volumeChange = 4,
    controlBoostState = 5,
    effectsValue = 6,
    equalizerPresetChange = 7,
    fullBassValue = 9,
    equalizerPresetGainChange = 11,
    equalizerPresetDelete = 12,
    equalizerReset = 13,
    orvoState = 14,
    preampGain = 15,
    audioProfileCreate = 16,
};

// None for 8, 10, negative numbers and anything above 16.
std::optional<OVActionEvent> actionEventFromRawValue(int64_t rawValue);
