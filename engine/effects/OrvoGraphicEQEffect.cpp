/*
 * Computes the band gains of a graphic equalizer and sends them to its unit as one list of events.
 * The user's gains, a dictionary in parameter 0, are combined with the values in parameters 1 to
 * 6, a correction curve chosen by rendering mode and profile, and limits that depend on device or
 * preset. Changes of parameters, profiles or the 3D state lead through lt_didChangeParameter to a
 * full new computation, but only between applySettings, which fills the band tables, and
 * unloadSettings. Preset ramps alter the stored gains step by step and so take the same path.
 */
#include "engine/effects/OrvoGraphicEQEffect.h"

#include "engine/effects/LTDeviceDetector.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Band: intensity, 3D correction, soft correction, 3D correction and soft correction for the wireless earphones'
// profile, the spatial modes' correction.
constexpr double kCurveRows[OrvoGraphicEQEffect::kBandCount][6] = {
    {0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},
    {0.6, 0.5, 0.33, 0.5, 0.33, 0},
    {1.5, 1, 0.33, 1, 0.33, 0},
    {2, 1.22, 0.82, 1.13, 0.82, 0},
    {2, 1.22, 0.82, 1.13, 0.82, 0},
    {1, 0.6, 0.33, 0.5, 0.33, 0},
    {0, 0, 0, 0, 0, 0},
    {0.5, 1, 0.221, 0.5, 0.221, 0},
    {0, 0, 0, 0.221, 0.221, 0},
    {0.5, 1.22, 0.221, 0.91, 0.6, 0},
    {0.5, 0.23, -0.75, 0.5, 0.2, 0},
    {0, 0.5, 0, 0.41, 0.221, 0},
    {0, -0.5, -0.82, 0, -0.41, 0},
    {0, -0.73, 0, 1.22, 1.22, 1},
    {0.5, 0, 0, 0.33, 0.33, 2.4},
    {1, 1.6, 0.5, 1.22, 0.82, 5.1},
    {0.75, 1, 0.221, 0.25, 0.221, 4.2},
    {0.75, 0.25, -0.5, 1, -0.5, 0.5},
    {0.5, 0.75, 0.5, 0.82, 0.82, 1.9},
    {0.5, 0.5, 2.3, 2.21, 2.53, 6.1},
    {0.5, -0.6, 0.5, 0.41, 0.82, 3.9},
    {0.5, 0.5, 0.5, 0.91, 0.82, 4.4},
    {0, -1.22, -3.7, -2.5, -3.7, -6},
    {0.5, -0.5, -1.8, -1, -1.8, -3.7},
    {1, 1.6, 0.221, 0.75, 0.221, -1.2},
    {1.2, 1.2, 0.75, 1, 0.75, 3.4},
    {1.6, 1.22, 1, 1, 1, 0},
    {2, 1.31, 1, 1.22, 1, 0},
    {2, 1.4, 1, 1.22, 1, 0},
    {0, 0.1, 0.1, -0.33, -2, 0},
    {0, 0, 0, -2, -2, 0},
};

// Extracts one column of the table; the indices follow the order named above it, from 0 for the
// intensity to 5 for the spatial modes.
OrvoGraphicEQEffect::Curve column(int index) {
    OrvoGraphicEQEffect::Curve curve{};
    for (int b = 0; b < OrvoGraphicEQEffect::kBandCount; ++b) {
        curve[b] = kCurveRows[b][index];
    }
    return curve;
}

// The system profile of the wireless earphones, which have curves of their own.
constexpr int64_t kSystemProfileWirelessEarphones = 8;
constexpr int64_t kDeviceProfileInternalSpeaker = 0;
constexpr int64_t kDeviceProfileHeadphones = 1;
constexpr int64_t kDeviceProfileTwo = 2;
constexpr int64_t kDeviceProfileFour = 4;
// The limit in either direction when no threshold object is set or it no longer exists.
constexpr float kDefaultGainLimit = 12.0f;
// Bounds bands 22 to 25, where the level dependent changes are added, to ±16 under correction type
// 1.
constexpr double kMidBandClamp = 16.0;
// The 3D effect's full-bass slider ends at 1.18, stored as (v + 0.32) x 4/3.
constexpr float kFullBassStoredMaximum = 2.0f;

// The band of a gain key; keys that are no number read as band 0.
int64_t bandOfKey(const std::string& key) {
    int64_t band = 0;
    // Reading stops at the first character that is no digit, so "12x" gives 12. A negative key
    // such as "-3" comes through as -3 and is dropped by the range check in computeBandValues.
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), band);
    (void)end;
    return error == std::errc() ? band : 0;
}

std::string bandKey(int64_t band) {
    // Enough for the longest 64-bit number: 19 digits, a sign and the terminator make 21.
    char text[24];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(band));
    return text;
}

// Tells whether a band's value is to be replaced by 0 on this output. Only the internal speaker
// and profile 4 lose bands, and only at the low end.
bool silencedBand(int64_t deviceProfile, int64_t band) {
    if (deviceProfile == kDeviceProfileInternalSpeaker) {
        // Desktops (and recent portables) have room for bass down to the sixth band; older portables do not.
        const int64_t family = LTDeviceDetector::currentDeviceModel();
        const bool desktop = family == LTDeviceDetector::kIMac || family == LTDeviceDetector::kMacMini ||
                             family == LTDeviceDetector::kMacPro;
        // The two cases differ in band 6 alone: it is kept on desktops and on models above version
        // 12, and silenced elsewhere.
        return band < (LTDeviceDetector::modelVersion() > 12 || desktop ? 6 : 7);
    }
    return deviceProfile == kDeviceProfileFour && band < 6;
}

} // namespace

OrvoGraphicEQEffect::OrvoGraphicEQEffect() : OrvoEffect(LTAudioComponentDescription::getGraphicEQDescription()) {
    setUnitType(kUnitTypeGraphicEQ);
}

const OrvoGraphicEQEffect::Curve& OrvoGraphicEQEffect::intensityCurve() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference. The same goes for the five curves below.
    static const Curve curve = column(0);
    return curve;
}
const OrvoGraphicEQEffect::Curve& OrvoGraphicEQEffect::correction3DCurve() {
    static const Curve curve = column(1);
    return curve;
}
const OrvoGraphicEQEffect::Curve& OrvoGraphicEQEffect::softCorrectionCurve() {
    static const Curve curve = column(2);
    return curve;
}
const OrvoGraphicEQEffect::Curve& OrvoGraphicEQEffect::correction3DCurveWLessAirpod() {
    static const Curve curve = column(3);
    return curve;
}
const OrvoGraphicEQEffect::Curve& OrvoGraphicEQEffect::softCorrectionCurveWLessAirPod() {
    static const Curve curve = column(4);
    return curve;
}
const OrvoGraphicEQEffect::Curve& OrvoGraphicEQEffect::correctionCurveSpatialMode() {
    static const Curve curve = column(5);
    return curve;
}

// ---------------------------------------------------------------------------------------------------------------
// Life cycle

au::OSStatus OrvoGraphicEQEffect::applySettings() {
    // On a first load or after an unload the tables are not ready during this call, so a change
    // hook raised in it sends nothing. They are filled afterwards whatever the status is.
    const au::OSStatus status = OrvoEffect::applySettings();
    defineCorrectionCurves();
    // The full-bass value is the 3D effect's to send again after a load; stored without the change hooks.
    OrvoEffect::lt_updateParameterValue(std::any(0.0f), 6);
    return status;
}

au::OSStatus OrvoGraphicEQEffect::unloadSettings() {
    // Until the next load changes are ignored.
    bandTablesReady_ = false;
    return OrvoEffect::unloadSettings();
}

void OrvoGraphicEQEffect::defineCorrectionCurves() {
    if (bandTablesReady_) {
        return;
    }
    // Each of these four lists serves bands 22 to 25 in that order. The first two belong to normal
    // rendering, the two with the cr prefix to soft rendering.
    midLevelGainChanges_ = {-0.5f, -0.6f, -2.8f, -1.0f};
    midLevelVolumeChanges_ = {-1.2f, -1.4f, -8.2f, -2.21f};
    crMidLevelGainChanges_ = {-0.25f, -0.9f, -1.0f, -0.25f};
    crMidLevelVolumeChanges_ = {-1.0f, -2.8f, -3.7f, -1.0f};
    // One factor for each of bands 0 to 6, multiplied by the stored full-bass value: at 1.0, band
    // 4 gains 2.12 dB.
    fullbassGains_ = {0.0f, 0.0f, 1.0f, 1.6f, 2.12f, 2.12f, 1.5f};
    bandTablesReady_ = true;
}

// ---------------------------------------------------------------------------------------------------------------
// Parameters and hooks

void OrvoGraphicEQEffect::setCustomValue(std::any value, uint32_t parameterId) {
    OrvoEffect::setCustomValue(std::move(value), parameterId);
    // Posted after the base has taken the value, so that observers read the new gains. The sender
    // is passed as an OrvoEffect pointer, and observers have to compare it as that type. Each
    // stage of a ramp posts as well, since it stores its gains through this method.
    fnd::NotificationCenter::defaultCenter().post(kParameterDidChangeNotification,
                                                  static_cast<const OrvoEffect*>(this));
}

std::optional<float> OrvoGraphicEQEffect::acceptedValue(uint32_t parameterId, float value) const {
    // The base decides first whether a value is acceptable at all; the ranges below only narrow
    // what it lets through.
    const std::optional<float> finite = OrvoEffect::acceptedValue(parameterId, value);
    if (!finite) {
        return finite;
    }
    switch (parameterId) {
    case 1:
        // The only one of the clamped parameters that may be negative: -1.5 is stored as -1.
        return std::clamp(*finite, -1.0f, 1.0f);
    case 2:
    case 3:
    case 4:
    case 5:
        return std::clamp(*finite, 0.0f, 1.0f);
    case 6:
        return std::clamp(*finite, 0.0f, kFullBassStoredMaximum);
    default:
        return finite;
    }
}

bool OrvoGraphicEQEffect::shouldSkipUnit() const {
    // The 3D correction lives here, so the unit stays in the chain while the 3D effect plays, even when the user
    // switched the equalizer off (its gains then read as 0).
    if (auto consultant = qualityConsultant();
        consultant && consultant->supports3D() && consultant->hasActiveUnit(kUnitType3DSurround) != 0) {
        return false;
    }
    return OrvoEffect::shouldSkipUnit();
}

void OrvoGraphicEQEffect::didChangeSystemProfile() {
    OrvoEffect::didChangeSystemProfile();
    // The id merely has to pass the filter in lt_didChangeParameter; the computation covers all
    // bands whichever id is given. The two hooks below do the same.
    lt_didChangeParameter(0);
}

void OrvoGraphicEQEffect::didChangeOutputDeviceProfile() {
    OrvoEffect::didChangeOutputDeviceProfile();
    lt_didChangeParameter(0);
}

void OrvoGraphicEQEffect::didChangeStateFor3DCorrection() {
    OrvoEffect::didChangeStateFor3DCorrection();
    lt_didChangeParameter(0);
}

void OrvoGraphicEQEffect::lt_didChangeParameter(uint32_t parameterId) {
    // The analysers' level (4) changes every few cycles and only matters together with another change.
    if (parameterId == 4 || parameterId > 6 || !bandTablesReady_) {
        return;
    }
    // Twice the number of bands. Different keys can read as the same band, as "0" and "x" do, so
    // computeBandValues also checks for a full array.
    std::array<au::ParameterEvent, 64> events;
    const size_t count = computeBandValues(events);
    if (count > 0) {
        scheduleParameterEvents(events.data(), static_cast<uint32_t>(count));
    }
}

au::OSStatus OrvoGraphicEQEffect::scheduleParameterEvents(const au::ParameterEvent* events, uint32_t count) {
    au::AudioUnit* unit = platformUnit(audioUnit());
    // Without a node the events are not kept for later; the next change computes the full list
    // again.
    return unit ? unit->scheduleParameters(events, count) : au::kErrParam;
}

// Returns a pointer into the stored parameters, so it must not be used after parameter 0 has been
// set again. Null means that no gains are stored or that the value is not a dictionary.
const fnd::Value* OrvoGraphicEQEffect::bandGains() const {
    const auto& list = parametersList();
    auto it = list.find(0);
    if (it == list.end()) {
        return nullptr;
    }
    const auto* value = std::any_cast<fnd::Value>(&it->second);
    return value && value->isDictionary() ? value : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The computation

const OrvoGraphicEQEffect::Curve& OrvoGraphicEQEffect::correctionCurve() const {
    auto consultant = qualityConsultant();
    const int64_t systemProfile = consultant ? consultant->systemProfile() : 0;
    const int64_t correctionType = consultant ? consultant->correctionType() : 0;
    const bool soft = softRendering();
    // The order of the tests sets the priority: soft rendering first, then the wireless earphones,
    // then the spatial types 2 and 3. With the earphones' profile, type 2 therefore still gets the
    // earphones' 3D curve.
    if (soft && systemProfile == kSystemProfileWirelessEarphones) {
        return softCorrectionCurveWLessAirPod();
    }
    if (soft) {
        return softCorrectionCurve();
    }
    if (systemProfile == kSystemProfileWirelessEarphones) {
        return correction3DCurveWLessAirpod();
    }
    if (correctionType == 2 || correctionType == 3) {
        return correctionCurveSpatialMode();
    }
    return correction3DCurve();
}

float OrvoGraphicEQEffect::clipGainValues(float gain) const {
    // The threshold object is held weakly, so its limits count only while someone else keeps it
    // alive. Its minimum must not exceed its maximum, as std::clamp requires. Without it, a gain
    // of 15 becomes 12.
    if (auto threshold = eqGainThreshold_.lock()) {
        return std::clamp(gain, threshold->minGainValue(), threshold->maxGainValue());
    }
    return std::clamp(gain, -kDefaultGainLimit, kDefaultGainLimit);
}

float OrvoGraphicEQEffect::finetunedParamValue(float value, int64_t band) const {
    auto consultant = qualityConsultant();
    const int64_t deviceProfile = consultant ? consultant->deviceProfile() : 0;
    // Silencing comes first, so neither the global gain nor the reduction below can bring a
    // silenced band back.
    double e = silencedBand(deviceProfile, band) ? 0.0 : value;
    e *= consultant ? consultant->equalizerGlobalGain() : 1.0f;
    if (reduceInputGain_) {
        // Boosts up to band 7 are divided by 1.5, and everything else is scaled by 0.82. At a
        // global gain of 1, 6 dB becomes 4 in band 5 and 4.92 in band 10, while -6 dB becomes
        // -4.92 in both.
        e = band <= 7 && e > 0 ? e / 1.5 : e * 0.82;
    }
    return static_cast<float>(e);
}

double OrvoGraphicEQEffect::cutOffValue(const fnd::Value& info, const std::string& key, double defaultValue) const {
    auto consultant = qualityConsultant();
    const int64_t deviceProfile = consultant ? consultant->deviceProfile() : 0;
    // Only one of the two blocks is consulted. If the internal speaker has no entry for the band,
    // the default applies and not the "Common" entry.
    const char* profileKey = deviceProfile == kDeviceProfileInternalSpeaker ? "internalSpeaker" : "Common";
    const fnd::Value* profile = info.find(profileKey);
    const fnd::Value* entry = profile ? profile->find(key) : nullptr;
    return entry && entry->isNumber() ? entry->doubleValue() : defaultValue;
}

float OrvoGraphicEQEffect::applyCutOffValueForParameter(const std::string& key, double defaultValue,
                                                        const fnd::Value& info, const std::string& presetId) const {
    double value = cutOffValue(info, key, defaultValue);
    if (!presetId.empty()) {
        // The preset's own entry replaces the general one; where it has none, the general value,
        // or else the default, stays.
        value = cutOffValue(info[presetId], key, value);
    }
    return static_cast<float>(value);
}

float OrvoGraphicEQEffect::applyPresetThresholdInfoToParamValue(float value, int64_t band) const {
    const std::string key = bandKey(band);
    // The value itself serves as default, so a band without any entry is compared with itself and
    // stays unlimited.
    float cutOff = applyCutOffValueForParameter(key, value, presetThresholdInfo_, presetIdentifier_);
    // A block for the device model takes precedence over the cut-off found so far, which remains
    // where that block has no entry.
    if (!deviceModelIdentifier_.empty()) {
        cutOff =
            applyCutOffValueForParameter(key, cutOff, presetThresholdInfo_[deviceModelIdentifier_], presetIdentifier_);
    }
    // The cut-off bounds upwards only: at a cut-off of 3, a value of 5 becomes 3 and -8 stays -8.
    return std::min(value, cutOff);
}

size_t OrvoGraphicEQEffect::computeBandValues(std::array<au::ParameterEvent, 64>& events) const {
    // Fills the array from the front and returns the number of events. Without ready tables or
    // stored gains it returns 0, and the unit keeps its values.
    const fnd::Value* gains = bandGains();
    if (!bandTablesReady_ || !gains) {
        return 0;
    }
    auto consultant = qualityConsultant();
    const double v1 = valueForParameterId(1);
    const double v2 = valueForParameterId(2);
    const double v3 = valueForParameterId(3);
    const double v4 = valueForParameterId(4);
    const double w = valueForParameterId(6);
    // Truncated like a whole-number switch, so 0.9 still counts as off.
    const bool wooferOn = static_cast<int>(std::trunc(valueForParameterId(5))) != 0;
    // With type 0 the clipped gain goes to the unit as it is: no curve, no silenced bands, no
    // global gain and no preset thresholds.
    const int64_t correctionType = shouldSupport3DIndependentBass_ || !consultant ? 0 : consultant->correctionType();
    const int64_t deviceProfile = consultant ? consultant->deviceProfile() : 0;
    const int64_t systemProfile = consultant ? consultant->systemProfile() : 0;
    const double spatialBass = consultant ? consultant->spatialBassMultiple() : 1.0;
    const bool hp = deviceProfile == kDeviceProfileHeadphones && (systemProfile == 2 || systemProfile == 3);
    const bool soft = softRendering();
    const bool muted = isMute();
    const bool withThresholds = !presetThresholdInfo_.isNull();
    const Curve& curve = correctionCurve();
    const Curve& intensity = intensityCurve();

    size_t count = 0;
    for (const auto& [key, entry] : *gains->asDictionary()) {
        const int64_t b = bandOfKey(key);
        // The unit has bands 0 to 31 only, and one list with any other id would be refused as a whole. A band whose
        // stored gain is no number keeps what the unit has.
        if (b < 0 || b >= kBandCount || count == events.size() || !std::isfinite(entry.doubleValue())) {
            continue;
        }
        // Muting removes the user's gain only; under types 1 to 3 the correction is still added
        // below.
        const double g = muted ? 0.0 : clipGainValues(static_cast<float>(entry.doubleValue()));
        const double i = intensity[b];
        const double c = curve[b];
        double value = g;
        if (correctionType == 1) {
            const double cBass = b < 7 ? c + w * fullbassGains_[b] : c;
            // With the woofer switch off, bands 0 to 7 get a flat -0.25 in place of curve and full
            // bass. For band 4 of the 3D curve at w = 1, that is -0.25 against 1.22 + 2.12 = 3.34.
            const double f = b >= 8 || wooferOn ? cBass : -0.25;
            double t = g + f;
            if (systemSpecificPresetIsSet_ &&
                (deviceProfile == kDeviceProfileHeadphones || deviceProfile == kDeviceProfileTwo) &&
                (b <= 1 || (b >= 7 && b <= 9)) && t > 0) {
                // Only boosts in bands 0, 1 and 7 to 9 are reduced, 2.4 dB to 1 dB; cuts pass
                // unchanged.
                t /= 2.4;
            }
            double e = 0;
            const bool mid = b >= 22 && b <= 25;
            // Maps bands 22 to 25 to entries 0 to 3 of the level lists; outside them the index is
            // not used.
            const size_t k = mid ? static_cast<size_t>(b - 22) : 0;
            if (!soft) {
                if (mid) {
                    // v3 fades both level changes out: at 1 they vanish. At v3 = 0 and v2 = 1,
                    // band 24 is lowered by 2.8 + 8.2 = 11 dB before the clamp.
                    e = t + i * v1 + (1 - v3) * midLevelGainChanges_[k] + v2 * (1 - v3) * midLevelVolumeChanges_[k];
                    e = std::clamp(e, -kMidBandClamp, kMidBandClamp);
                } else {
                    e = i * v1 + f + t;
                }
                // Headphones with system profile 2 or 3 get 60 % of a boost from band 24 up, so 5
                // dB becomes 3 dB; cuts stay whole.
                if (hp && b >= 24 && e > 0) {
                    e *= 0.6;
                }
            } else if (mid) {
                // Headphones weight the two changes more heavily. At v2 = 1 and v3 = 0, band 23 is
                // lowered by 1.098 + 4.2 = 5.298 dB, against 0.9 + 2.8 = 3.7 dB otherwise.
                e = hp ? t + i * v1 + 1.22 * (1 - v3) * crMidLevelGainChanges_[k] +
                             1.5 * v2 * (1 - v3) * crMidLevelVolumeChanges_[k]
                       : t + i * v1 + (1 - v3) * crMidLevelGainChanges_[k] +
                             v2 * (1 - v3) * crMidLevelVolumeChanges_[k];
                e = std::clamp(e, -kMidBandClamp, kMidBandClamp);
            } else {
                double t2 = t;
                if (b <= 8 && t > 0) {
                    // Scales bass boosts by three factors, the last rising from 0.75 at band 0 to
                    // 1 at band 8. At v2 = 0 the first two are 1. At v2 = 1 and v4 = 0.5, band 8
                    // keeps 0.45 × 0.5 × 1 = 0.225 of its boost, so 4 dB becomes 0.9 dB.
                    t2 = (1 - 0.55 * v2) * (v2 * v4 + 1 - v2) * (0.75 + static_cast<double>(b) * 0.03125) * t;
                }
                if (hp && b >= 26 && t2 > 0) {
                    t2 *= 0.6;
                }
                e = i * v1 + f + t2;
            }
            // The two ways exclude each other: once threshold data is set, silenced bands, global
            // gain and input reduction no longer apply.
            value = withThresholds ? applyPresetThresholdInfoToParamValue(static_cast<float>(e), b)
                                   : finetunedParamValue(static_cast<float>(e), b);
        } else if (correctionType == 2 || correctionType == 3) {
            // In the spatial modes bands 0 to 6 take the scaled full bass in place of the curve,
            // and v1 is added to each band without the intensity curve. With a multiple of 1 and w
            // = 1, band 4 gets 2.12 dB.
            const double cSpatial = b <= 6 ? spatialBass * w * fullbassGains_[b] : c;
            const double e = g + cSpatial + v1;
            value = withThresholds ? applyPresetThresholdInfoToParamValue(static_cast<float>(e), b)
                                   : finetunedParamValue(static_cast<float>(e), b);
        }
        // The count advances only for accepted entries, so skipped keys leave no gaps in the list.
        au::ParameterEvent& event = events[count++];
        event.scope = au::kScopeGlobal;
        event.element = 0;
        event.parameter = static_cast<au::ParameterId>(b);
        event.bufferOffset = 0;
        event.value = static_cast<float>(value);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------------------
// Ramp

void OrvoGraphicEQEffect::rampPresetChanges(const std::map<uint32_t, float>& targets) {
    const fnd::Value* gains = bandGains();
    std::map<uint32_t, float> steps;
    for (const auto& [band, target] : targets) {
        if (!std::isfinite(target)) {
            continue;
        }
        const float current = gains ? static_cast<float>((*gains)[bandKey(band)].doubleValue()) : 0.0f;
        // The distance is split into equal steps: from 2 dB to 8 dB with animationStep() at 20,
        // each stage adds 0.3 dB. Bands without a finite target are left out and keep their gain.
        steps[band] = (target - current) / animationStep();
    }
    // The base resets the stage count and starts counting cycles; the steps are band steps, not parameter steps.
    OrvoEffect::rampPresetChanges({});
    setParameterAnimationInfo(std::move(steps));
}

void OrvoGraphicEQEffect::applyStageFadeValues() {
    const fnd::Value* gains = bandGains();
    // Works on a copy, because bandGains points into the storage that setCustomValue replaces.
    // Bands outside the ramp are carried over unchanged.
    fnd::Value next = gains ? *gains : fnd::Value::dictionary();
    for (const auto& [band, step] : parameterAnimationInfo()) {
        const std::string key = bandKey(band);
        next.set(key, fnd::Value(next[key].doubleValue() + step));
    }
    // Storing the whole dictionary makes each stage an ordinary change, which recomputes the bands
    // and notifies observers.
    setCustomValue(std::any(std::move(next)), 0);
}
