/*
 * Turns a loosely typed property-list value into plain structs of bounded numbers. Each scalar
 * goes through number, which looks up a key, checks its type and clamps it; placement and the two
 * fromValue functions are built on it, while curve applies the same checks to three parallel
 * arrays. Nothing here reports an error: what can't be read keeps its default, so a caller gets a
 * complete table even from a broken file.
 */
#include "engine/effects/Surround3DTable.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A finite number outside the range moves to the nearest end, so an azimuth of 400 becomes 180,
// while a missing, wrongly typed or non-finite one gives the fallback. The fallback itself is not
// clamped, so callers must pass one within lo..hi.
float number(const fnd::Value& dictionary, const char* key, float lo, float hi, float fallback) {
    const fnd::Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    if (!value || !(value->isInteger() || value->isReal())) {
        return fallback;
    }
    const double v = value->doubleValue();
    // NaN has to be caught first because std::clamp would let it through. Clamping as double
    // before narrowing keeps a huge value from overflowing the float.
    return std::isfinite(v) ? static_cast<float>(std::clamp(v, double(lo), double(hi))) : fallback;
}

// The suffix picks the set of keys within one entry: "_Stereo" reads "Azimuth_Stereo", an empty
// suffix reads "Azimuth".
Surround3DTable::Placement placement(const fnd::Value& entry, const std::string& suffix) {
    Surround3DTable::Placement p;
    p.azimuth = number(entry, ("Azimuth" + suffix).c_str(), -180, 180, 0);
    // The tuning tables have always spelled it so.
    p.elevation = number(entry, ("Elavation" + suffix).c_str(), -90, 90, 0);
    p.distance = number(entry, ("Distance" + suffix).c_str(), 0, 1000, 0);
    p.gain = number(entry, ("Gain" + suffix).c_str(), -120, 12, 0);
    p.reverbBlend = number(entry, ("ReverbBlend" + suffix).c_str(), 0, 100, 0);
    return p;
}

// A curve's bands: as many as its "Gain" array has numbers, no more than the other two arrays hold.
Surround3DTable::Curve curve(const fnd::Value& entry, const char* key) {
    Surround3DTable::Curve c;
    const fnd::Value* dictionary = entry.isDictionary() ? entry.find(key) : nullptr;
    if (!dictionary || !dictionary->isDictionary()) {
        return c;
    }
    const fnd::Value& gains = (*dictionary)["Gain"];
    const fnd::Value& frequencies = (*dictionary)["Frequency"];
    const fnd::Value& bandwidths = (*dictionary)["Bandwidth"];
    if (!gains.isArray() || !frequencies.isArray() || !bandwidths.isArray()) {
        return c;
    }
    // The kMaxBands cap keeps the writes below inside the curve's fixed arrays, however long the
    // lists are.
    const size_t bands =
        std::min({gains.size(), frequencies.size(), bandwidths.size(), size_t{Surround3DTable::kMaxBands}});
    for (size_t k = 0; k < bands; ++k) {
        const fnd::Value& g = gains[k];
        const fnd::Value& f = frequencies[k];
        const fnd::Value& b = bandwidths[k];
        if (!(g.isInteger() || g.isReal()) || !(f.isInteger() || f.isReal()) || !(b.isInteger() || b.isReal()) ||
            !std::isfinite(g.doubleValue()) || !std::isfinite(f.doubleValue()) || !std::isfinite(b.doubleValue())) {
            // Stops rather than skips, so a curve is an unbroken run from the first band: gains of
            // 1, 2, "x", 4 leave two bands.
            break;
        }
        const auto i = static_cast<size_t>(c.bands);
        c.gain[i] = static_cast<float>(std::clamp(g.doubleValue(), -12.0, 12.0));
        c.frequency[i] = static_cast<float>(std::clamp(f.doubleValue(), 20.0, 20000.0));
        c.bandwidth[i] = static_cast<float>(std::clamp(b.doubleValue(), 0.05, 5.0));
        ++c.bands;
    }
    return c;
}

} // namespace

Surround3DTable Surround3DTable::fromValue(const fnd::Value& table) {
    Surround3DTable result;
    if (!table.isDictionary()) {
        return result;
    }
    // Read before the channels are checked, so a table without "3DChannels" still keeps its bass
    // multiple.
    result.spatialBassMultiple_ = number(table, "spatial_bass_multiple", 0, 4, 0);
    const fnd::Value& channels = table["3DChannels"];
    if (!channels.isArray()) {
        return result;
    }
    for (size_t i = 0; i < std::min(channels.size(), size_t{kEntries}); ++i) {
        const fnd::Value& value = channels[i];
        if (!value.isDictionary()) {
            // Unlike a bad band in a curve, a bad entry is passed over and the rest keep their own
            // positions, because the index says which speaker is meant.
            continue;
        }
        Entry& entry = result.entries_[i];
        entry.stereo = placement(value, "_Stereo");
        entry.multichannel = placement(value, "");
        entry.occlusion = number(value, "Occlusion", -100, 0, 0);
        entry.obstruction = number(value, "Obstruction", -100, 0, 0);
        entry.curveStereo = curve(value, "EQ_Stereo");
        entry.curve = curve(value, "EQ");
    }
    return result;
}

// An index outside 0..8 gets a shared all-zero entry, so callers need no check. A reference to a
// real entry is good only as long as the table lives.
const Surround3DTable::Entry& Surround3DTable::entry(int index) const {
    static const Entry empty;
    return index >= 0 && index < kEntries ? entries_[static_cast<size_t>(index)] : empty;
}

Surround3DStereoMix Surround3DStereoMix::fromValue(const fnd::Value& values) {
    Surround3DStereoMix mix;
    mix.leftFront = number(values, "left_front", 0, 1, 0);
    mix.rightFront = number(values, "right_front", 0, 1, 0);
    mix.center = number(values, "center", 0, 1, 0);
    return mix;
}
