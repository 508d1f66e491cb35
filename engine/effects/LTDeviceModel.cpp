/*
 * Answers from the stored override while the flag is set and from the detector otherwise.
 */
#include "engine/effects/LTDeviceModel.h"

#include "engine/capture/LTDeviceDetector.h"

#include <atomic>

namespace {

std::atomic<bool> overridden{false};
std::atomic<int64_t> overrideFamily{LTDeviceDetector::kMacBookPro};
std::atomic<int64_t> overrideVersion{0};

} // namespace

int64_t LTDeviceModel::family() {
    return overridden.load() ? overrideFamily.load() : LTDeviceDetector::currentDeviceModel();
}

int64_t LTDeviceModel::modelVersion() {
    return overridden.load() ? overrideVersion.load() : LTDeviceDetector::modelVersion();
}

void LTDeviceModel::setOverride(int64_t family, int64_t modelVersion) {
    overrideFamily.store(family);
    overrideVersion.store(modelVersion);
    // The flag goes up last, so a reader that sees it turn on finds both numbers already in place.
    overridden.store(true);
}

void LTDeviceModel::clearOverride() {
    overridden.store(false);
}
