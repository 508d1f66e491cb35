#include "app/presets/OVEqualizerValueGenerator.h"

namespace {

float gainAt(const fnd::Value& values, const std::string& key) {
    return static_cast<float>(values[key].doubleValue(0.0));
}

} // namespace

const std::array<std::string, 10>& OVEqualizerValueGenerator::tenBandKeys() {
    static const std::array<std::string, 10> keys{"2", "5", "8", "11", "14", "17", "20", "23", "26", "29"};
    return keys;
}

fnd::Value OVEqualizerValueGenerator::generate31BandValuesFrom(const fnd::Value& tenBandValues) const {
    const auto& keys = tenBandKeys();
    fnd::Value result = fnd::Value::dictionary();
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const int first = std::stoi(keys[i]);
        const float b = gainAt(tenBandValues, keys[i]);
        const float d = gainAt(tenBandValues, keys[i + 1]);
        const float g = (b + d) * 0.5f;
        // Quarter points of the line from b to d: the published tables are built this way, so keep it.
        result.set(keys[i], b);
        result.set(std::to_string(first + 1), (b + g) * 0.5f);
        result.set(std::to_string(first + 2), (g + d) * 0.5f);
        result.set(keys[i + 1], d);
    }
    // The two lowest bands continue the slope from "2" to "3".
    const float a = gainAt(result, "2");
    const float slope = gainAt(result, "3") - a;
    const float one = a - slope;
    result.set("1", one);
    result.set("0", one - slope);
    // The highest band mirrors "28" about "29".
    const float z = gainAt(result, "29");
    result.set("30", z - (gainAt(result, "28") - z));
    return result;
}
