#pragma once

#include "platform/audio/units/ComponentDescription.h"
#include "platform/audio/units/FourCC.h"

#include <atomic>

namespace enginetest {

// Platform units that the engine's tests put into the catalogue: a gain ('aufx'/'tgan', parameter 0 the linear
// gain, default 1), a fixed low-pass filter ('aufx'/'tflt', y += 0.5 (x - y) per channel) and a unit with a
// stereo output.
inline constexpr au::ComponentDescription kTestGainDescription{au::kTypeEffect, au::fourcc("tgan"), au::fourcc("ortt"),
                                                               0, 0};
inline constexpr au::ComponentDescription kTestFilterDescription{au::kTypeEffect, au::fourcc("tflt"),
                                                                 au::fourcc("ortt"), 0, 0};
// A pass-through that reports two output channels whatever its input ('aufx'/'tst2').
inline constexpr au::ComponentDescription kTestStereoOutDescription{au::kTypeEffect, au::fourcc("tst2"),
                                                                    au::fourcc("ortt"), 0, 0};
// Described but never registered: loading it fails.
inline constexpr au::ComponentDescription kMissingUnitDescription{au::kTypeEffect, au::fourcc("none"),
                                                                  au::fourcc("ortt"), 0, 0};

// Registers the test units once per process.
void registerTestUnits();

// Test gain units made so far, so that tests can tell that a unit was rendered.
extern std::atomic<int> testGainUnitsMade;

} // namespace enginetest
