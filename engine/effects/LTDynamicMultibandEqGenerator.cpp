#include "engine/effects/LTDynamicMultibandEqGenerator.h"

#include "engine/effects/LTDeviceDetector.h"

#include <algorithm>
#include <string>

namespace {

constexpr size_t kFirstBandGainIndex = 15;

struct Region {
    int firstBand;
    int lastBand;
    double top; // every band of the region at 12 dB
};

constexpr Region kRegions[4] = {{0, 7, 96}, {8, 15, 96}, {16, 23, 96}, {24, 30, 84}};

} // namespace

LTDynamicMultibandEqGenerator::LTDynamicMultibandEqGenerator()
    : minThreshold_(LTDeviceDetector::currentDeviceModel() == LTDeviceDetector::kMacBookAir ? 12.0 : 5.0) {}

std::vector<double>
LTDynamicMultibandEqGenerator::dynamicMultibandPresetValues(const std::vector<double>& maximumValues,
                                                            const fnd::Value& eqPresetValues) const {
    std::vector<double> result = maximumValues;
    if (result.size() < kFirstBandGainIndex + 4) {
        return result;
    }
    for (size_t r = 0; r < 4; ++r) {
        const Region& region = kRegions[r];
        double sum = 0;
        for (int band = region.firstBand; band <= region.lastBand; ++band) {
            sum += eqPresetValues[std::to_string(band)].doubleValue();
        }
        const int bands = region.lastBand - region.firstBand + 1;
        const double threshold = bands * minThreshold_;
        // Gains above 12 dB could push the sum past the top; where the threshold equals the top (MacBook Air) the
        // formula would divide by zero, so the sum stops at the top and the value stays within [-0.5 v, v].
        sum = std::min(sum, region.top);
        double& v = result[kFirstBandGainIndex + r];
        if (sum > threshold) {
            v = v - 1.5 * v * (sum - threshold) / (region.top - threshold);
        }
    }
    return result;
}
