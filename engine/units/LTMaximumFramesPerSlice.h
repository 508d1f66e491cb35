#pragma once

#include <cstdint>

// The most frames one render slice carries anywhere in the engine. Every unit gets it when it is loaded, and
// per-render scratch memory is sized by it.
inline constexpr uint32_t LTMaximumFramesPerSlice = 4096;
