#pragma once

#include <cstdint>

// The `unitType` numbers by which the quality consultant files the units of a chain. Each class sets its own in
// its initializer; 2, 4 and 6 are not used.
inline constexpr int64_t kUnitTypeNone = 0;
inline constexpr int64_t kUnitTypeOutput = 1;
inline constexpr int64_t kUnitTypeGraphicEQ = 3;
inline constexpr int64_t kUnitType3DSurround = 5;
inline constexpr int64_t kUnitTypeClarity = 7;
inline constexpr int64_t kUnitTypeAmbience = 8;
inline constexpr int64_t kUnitTypeSpatial = 9;
inline constexpr int64_t kUnitTypePitch = 10;
inline constexpr int64_t kUnitTypeNightMode = 11;
inline constexpr int64_t kUnitTypeBandAdjustment = 12;
inline constexpr int64_t kUnitTypeReverb = 13;
inline constexpr int64_t kUnitTypeLimiter = 14;
inline constexpr int64_t kUnitTypeAppleUnit = 15;
inline constexpr int64_t kUnitTypeTranscendMode = 16;
inline constexpr int64_t kUnitTypeBassBoost = 17;
