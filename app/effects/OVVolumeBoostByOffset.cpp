/*
 * Moves the booster one step from the level kept in its setting, then gives the same computed
 * level to the booster and to the report.
 */
#include "app/effects/OVVolumeBoostByOffset.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVMacPacketGenerator.h"

#include <algorithm>

float OVVolumeBoostByOffset::steppedLevel(float current, float maximum, bool up) {
    // A maximum below 1 counts as 1, which makes the step zero and keeps the clamp's bounds in
    // order. For maximum 2 the step is 0.0625.
    const float ceiling = std::max(maximum, 1.0f);
    const float step = (ceiling - 1.0f) * kStepFraction;
    return std::clamp(up ? current + step : current - step, 1.0f, ceiling);
}

void OVVolumeBoostByOffset::execute() {
    auto* booster = dynamic_cast<OVGainLift*>(activeEffect(oveffects::kGainLiftIdentifier));
    if (!booster) {
        return;
    }
    float current = 1.0f;
    if (const auto& setting = booster->effectSetting()) {
        const fnd::Value stored = setting->settingValueForKey("0");
        current = stored.isNumber() ? static_cast<float>(stored.doubleValue()) : 1.0f;
    }
    const float level = steppedLevel(current, booster->maximumValue(), increaseGain_);
    booster->setGainWithValue(level);
    postExecuted(OVActionEvent::volumeChange);
    reportToRemote([&] { return OVMacPacketGenerator::packetForNotifyingOrvoVolumeChange(level); });
}
