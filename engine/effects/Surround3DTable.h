#pragma once

#include "platform/foundation/Value.h"

#include <array>
#include <optional>
#include <vector>

// The 3D surround effect's tuning table ("Zizozo.plist") read into plain numbers: the placement of each virtual
// speaker for the two-channel and the multichannel mixers, the band-equalizer curves, and the spatial bass multiple.
// Every value is clamped into the range of the unit it feeds and entries of the wrong type are ignored (read as
// absent), so that neither the shipped table nor a developer's test file can drive a unit out of its range.
//
// Entries are numbered like the speakers: 0 left front, 1 left surround, 2 right front, 3 right surround,
// 4 tweeter, 5 woofer, 6 centre, 7 left side, 8 right side.
class Surround3DTable {
public:
    static constexpr int kEntries = 9;
    static constexpr int kMaxBands = 16;

    struct Placement {
        float azimuth = 0;     // degrees, -180..180
        float elevation = 0;   // degrees, -90..90
        float distance = 0;    // metres, 0..1000
        float gain = 0;        // dB, -120..12
        float reverbBlend = 0; // %, 0..100
    };
    struct Curve {
        int bands = 0;
        std::array<float, kMaxBands> frequency{}; // Hz, 20..20000
        std::array<float, kMaxBands> bandwidth{}; // octaves, 0.05..5
        std::array<float, kMaxBands> gain{};      // dB, -12..12
    };
    struct Entry {
        Placement stereo;
        Placement multichannel;
        float occlusion = 0;   // dB, -100..0
        float obstruction = 0; // dB, -100..0
        Curve curveStereo;
        Curve curve;
    };

    Surround3DTable() = default;
    // From the table's dictionary (anything else gives an empty table).
    static Surround3DTable fromValue(const fnd::Value& table);

    const Entry& entry(int index) const;
    double spatialBassMultiple() const { return spatialBassMultiple_; }

private:
    std::array<Entry, kEntries> entries_{};
    double spatialBassMultiple_ = 0;
};

// The test gains of a developer's stereo-mix file, each 0..1; absent keys read 0.
struct Surround3DStereoMix {
    float leftFront = 0;
    float rightFront = 0;
    float center = 0;

    static Surround3DStereoMix fromValue(const fnd::Value& values);
};
