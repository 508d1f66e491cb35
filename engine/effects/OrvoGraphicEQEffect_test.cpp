/*
 * Checks the graphic equalizer effect by the lists of band values it schedules. The fixture loads
 * a recording subclass in a rig; the tests then drive it through band gains, parameters and the
 * rig's consultant, and read either the last recorded list or the unit itself. The machine and the
 * device profile are fixed before loading, because the corrections depend on them. Where the
 * consultant's global gain applies, it is multiplied into the expectation when the values are
 * compared.
 */
#include "engine/effects/OrvoGraphicEQEffect.h"

#include "engine/effects/LTDeviceDetector.h"
#include "engine/effects/testsupport/EffectRig.h"
#include "engine/units/LTUnitType.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using effectstest::EffectRig;

// Records every list the effect hands to its unit, and passes it on.
class RecordingEQ : public OrvoGraphicEQEffect {
public:
    // One map per scheduled list, oldest first, keyed by unit parameter. If a list names a
    // parameter twice, the map keeps the later value.
    std::vector<std::map<uint32_t, float>> calls;

protected:
    au::OSStatus scheduleParameterEvents(const au::ParameterEvent* events, uint32_t count) override {
        std::map<uint32_t, float>& call = calls.emplace_back();
        for (uint32_t i = 0; i < count; ++i) {
            call[events[i].parameter] = events[i].value;
        }
        // The base call still has to run, because some tests read parameters back from the unit or
        // measure its response.
        return OrvoGraphicEQEffect::scheduleParameterEvents(events, count);
    }
};

// Builds the form parameter 0 takes, with band numbers as decimal string keys: {5, -30} becomes
// "5" -> -30. Bands that are not named stay absent instead of reading 0, and the effect then
// leaves them out of its list.
fnd::Value gains(std::map<int, double> values) {
    fnd::Value dictionary = fnd::Value::dictionary();
    for (const auto& [band, gain] : values) {
        dictionary.set(std::to_string(band), fnd::Value(gain));
    }
    return dictionary;
}

// Flat user gains for bands 0 to 30, without key 31. With 0 dB from the user, a scheduled value
// shows what the corrections alone contribute.
fnd::Value zeroGains() {
    std::map<int, double> values;
    for (int b = 0; b <= 30; ++b) {
        values[b] = 0;
    }
    return gains(values);
}

class GraphicEQTest : public testing::Test {
protected:
    GraphicEQTest() : rig(std::make_shared<RecordingEQ>()) {
        LTDeviceDetector::setOverride(LTDeviceDetector::kMacBookPro, 15);
        rig.consultant->setDeviceProfile(1);
        rig.effect->applySettings();
    }
    // The override is static state of the detector and would otherwise carry over into the tests
    // that run next.
    ~GraphicEQTest() override { LTDeviceDetector::clearOverride(); }

    // The values of the last scheduled list.
    const std::map<uint32_t, float>& last() { return rig.effect->calls.back(); }
    float globalGain() const { return rig.consultant->equalizerGlobalGain(); }

    EffectRig<RecordingEQ> rig;
};

// No correction type is set here, so the gains go out without the global gain: 20 and -30 dB are
// held to 12 and -12, and 4.5 passes as it is.
TEST_F(GraphicEQTest, WithoutCorrectionTheUnitGetsTheClippedUserGains) {
    rig.effect->setCustomValue(gains({{0, 20}, {5, -30}, {17, 4.5}}), 0);
    ASSERT_EQ(rig.effect->calls.size(), 1u);
    EXPECT_EQ(last(), (std::map<uint32_t, float>{{0, 12}, {5, -12}, {17, 4.5f}}));
    // The model's limits take over when it hands itself over.
    struct Narrow : OrvoGraphicEQGainThreshold {
        float minGainValue() const override { return -3; }
        float maxGainValue() const override { return 3; }
    };
    // The effect keeps only a weak reference, so this local pointer has to outlive the change
    // below.
    auto narrow = std::make_shared<Narrow>();
    rig.effect->setEqGainThreshold(narrow);
    rig.effect->setCustomValue(gains({{0, 20}, {5, -30}}), 0);
    EXPECT_EQ(last(), (std::map<uint32_t, float>{{0, 3}, {5, -3}}));
    // Parameter 31 passes, a key that is no number reads as band 0, and a band the unit lacks is left out.
    fnd::Value odd = gains({{31, 1}, {40, 2}});
    odd.set("x", fnd::Value(2.5));
    rig.effect->setCustomValue(odd, 0);
    EXPECT_EQ(last(), (std::map<uint32_t, float>{{0, 2.5f}, {31, 1}}));
    EXPECT_NEAR(rig.unitParameter(31), 1.0f, 1e-6);
}

// One case: the state of consultant and effect, then the user gain of a single band while bands 0
// to 30 are otherwise flat.
struct CorrectionCase {
    // Becomes part of the gtest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int64_t correctionType;
    bool soft;
    int64_t systemProfile;
    std::map<uint32_t, float> parameters; // 1..6
    uint32_t band;
    double gain;
    // The global gain is multiplied in after the corrections and their clamp, so the clamped case
    // expects -16 times that gain.
    double expectedBeforeGlobalGain;
};

class GraphicEQCorrection : public GraphicEQTest, public testing::WithParamInterface<CorrectionCase> {};

// The band gains are set last so that the list read by last() was computed under the whole state.
// This matters for parameter 4, which schedules nothing when it changes alone.
TEST_P(GraphicEQCorrection, BandValueFollowsTheCurvesAndTheGlobalGain) {
    const CorrectionCase& c = GetParam();
    rig.consultant->setSystemProfile(c.systemProfile);
    rig.consultant->setCorrectionType(c.correctionType);
    rig.effect->setSoftRendering(c.soft);
    for (const auto& [id, value] : c.parameters) {
        rig.effect->setValueForParameter(value, id);
    }
    fnd::Value g = zeroGains();
    g.set(std::to_string(c.band), fnd::Value(c.gain));
    rig.effect->setCustomValue(g, 0);
    EXPECT_NEAR(last().at(c.band), c.expectedBeforeGlobalGain * globalGain(), 1e-4);
}

// The expected values are left as sums so that each term can be seen. Worked out, FullBassWooferOn
// is 2 x 2.28 = 4.56, MidBand is -3.22, and SoftBass is 0.82 + 0.725 x 0.875 x 0.82, about 1.34.
// In UserGainAddsOnce the curve counts twice but the user's gain once: 3 + 2 x 1.0 = 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphicEQCorrection,
    testing::Values(
        // Woofer off: the bass bands get -0.25 twice; band 8 gets the 3D curve's 1.0 twice.
        CorrectionCase{"WooferOffBand0", 1, false, 0, {}, 0, 0, -0.5},
        CorrectionCase{"WooferOffBand8", 1, false, 0, {}, 8, 0, 2.0},
        CorrectionCase{"UserGainAddsOnce", 1, false, 0, {}, 8, 3, 5.0},
        // Woofer on with full bass: band 4's curve 1.22 + 0.5 x 2.12, counted twice.
        CorrectionCase{"FullBassWooferOn", 1, false, 0, {{5, 1}, {6, 0.5f}}, 4, 0, 2 * (1.22 + 0.5 * 2.12)},
        // Intensity scales the intensity curve (band 28: 2 dB per unit).
        CorrectionCase{"Intensity", 1, false, 0, {{1, 0.5f}}, 28, 0, 2 * 1.31 + 0.5 * 2},
        // Mid band 23 at full volume and no mid level: -1.22 - 0.6 - 1.4.
        CorrectionCase{"MidBand", 1, false, 0, {{2, 1}}, 23, 0, -1.22 - 0.6 - 1.4},
        CorrectionCase{"MidBandClamped", 1, false, 0, {{2, 1}}, 24, -12, -16},
        // Headphones on system profile 2 lower positive top bands to 60 %.
        CorrectionCase{"HPTopBand", 1, false, 2, {}, 26, 0, 0.6 * 2.4},
        // Soft rendering: band 4 on the soft curve, scaled by the volume and analyser terms.
        CorrectionCase{"SoftBass",
                       1,
                       true,
                       0,
                       {{2, 0.5f}, {4, 1}, {5, 1}},
                       4,
                       0,
                       0.82 + 0.725 * 1.0 * (0.75 + 4 * 0.03125) * 0.82},
        // The wireless earphones' profile has its own curve.
        CorrectionCase{"WirelessProfile", 1, false, 8, {}, 31, 0, -4},
        // Multichannel output: bass bands carry the spatial full bass, the others the spatial curve, plus V1.
        CorrectionCase{"SpatialBass", 2, false, 0, {{1, 0.25f}, {6, 1}}, 4, 1, 1 + 2.12 + 0.25},
        CorrectionCase{"SpatialCurve", 3, false, 0, {}, 16, 0, 5.1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphicEQTest, InternalSpeakersSilenceTheBassBandsByMachine) {
    struct Machine {
        int64_t family;
        int64_t version;
        // The lowest band that still gets a correction: with 6, bands 0 to 5 must be exactly 0 and
        // bands 6 to 8 must not be.
        int64_t firstLoud;
    };
    rig.effect->setCustomValue(zeroGains(), 0);
    rig.consultant->setCorrectionType(1);
    for (const Machine& m : {Machine{LTDeviceDetector::kIMac, 10, 6}, Machine{LTDeviceDetector::kMacBookPro, 12, 7},
                             Machine{LTDeviceDetector::kMacBookPro, 13, 6}}) {
        // No band gains are set inside the loop, so the new list has to come from setting the
        // profile, even for the second and third machine, where it is 0 already. The override must
        // come first for that list to reflect the machine.
        LTDeviceDetector::setOverride(m.family, m.version);
        rig.consultant->setDeviceProfile(0);
        for (int64_t b = 0; b < 9; ++b) {
            if (b < m.firstLoud) {
                EXPECT_EQ(last().at(static_cast<uint32_t>(b)), 0.0f) << m.family << "/" << m.version << " band " << b;
            } else {
                EXPECT_NE(last().at(static_cast<uint32_t>(b)), 0.0f) << m.family << "/" << m.version << " band " << b;
            }
        }
    }
}

TEST_F(GraphicEQTest, OneListPerChangeAndNoneForTheAnalyserLevelAlone) {
    rig.effect->setCustomValue(zeroGains(), 0);
    ASSERT_EQ(rig.effect->calls.size(), 1u);
    EXPECT_EQ(last().size(), 31u);
    rig.effect->setValueForParameter(0.7f, 4);
    rig.effect->setValueForParameter(1.0f, 9);
    EXPECT_EQ(rig.effect->calls.size(), 1u);
    for (uint32_t id : {1u, 2u, 3u, 5u, 6u}) {
        rig.effect->setValueForParameter(0.5f, id);
    }
    rig.consultant->setCorrectionType(1);
    // One list from the band gains, five from the parameters in the loop and one from the
    // correction type make 7; parameters 4 and 9 added none.
    EXPECT_EQ(rig.effect->calls.size(), 7u);
    // Unloaded, changes wait for the next load.
    rig.effect->unloadSettings();
    rig.effect->setValueForParameter(0.2f, 1);
    EXPECT_EQ(rig.effect->calls.size(), 7u);
}

// Muting drops the user's gains but not the corrections while the 3D effect is active: the 6 dB on
// band 8 vanish and 2 x 1.0 remains, and the -6 dB on band 12 vanish in the same way. Muting the
// 3D effect as well lets the unit be skipped again.
TEST_F(GraphicEQTest, MutedWithThe3DEffectActiveItStaysWithCorrectionsOnly) {
    auto surround = std::make_shared<OrvoEffect>(kUnitType3DSurround);
    rig.consultant->addAudioUnitForQualityConsultion(surround);
    rig.consultant->setCorrectionType(1);
    rig.effect->setMute(true);
    EXPECT_TRUE(rig.effect->shouldSkipUnit());
    rig.consultant->setSupports3D(true);
    EXPECT_FALSE(rig.effect->shouldSkipUnit());
    rig.effect->setCustomValue(gains({{8, 6}, {12, -6}}), 0);
    EXPECT_NEAR(last().at(8), 2.0f * globalGain(), 1e-5);
    EXPECT_NEAR(last().at(12), 1.0f * globalGain(), 1e-5);
    surround->setMute(true);
    EXPECT_TRUE(rig.effect->shouldSkipUnit());
}

TEST_F(GraphicEQTest, PresetCutOffsReplaceFinetuning) {
    rig.consultant->setCorrectionType(1);
    // Cut-offs are given at three places: for everyone, for a preset and for a device model. Band
    // 8 first comes out at the shared 1.5, then at Rock's 1.2 once that preset is named; band 10
    // gets its -1 only through Mac1.
    rig.effect->setPresetThresholdInfo(fnd::Value{{"Common", gains({{8, 1.5}})},
                                                  {"Rock", fnd::Value{{"Common", gains({{8, 1.2}})}}},
                                                  {"Mac1", fnd::Value{{"Common", gains({{10, -1}})}}}});
    rig.effect->setCustomValue(zeroGains(), 0);
    EXPECT_FLOAT_EQ(last().at(8), 1.5f);
    EXPECT_NEAR(last().at(10), 2 * 1.22, 1e-5); // no cut-off: e itself, without the global gain
    rig.effect->setPresetIdentifier("Rock");
    rig.effect->setDeviceModelIdentifier("Mac1");
    // The two identifiers are plain fields whose setters schedule nothing, so the gains are set
    // again to produce a new list.
    rig.effect->setCustomValue(zeroGains(), 0);
    EXPECT_FLOAT_EQ(last().at(8), 1.2f);
    EXPECT_FLOAT_EQ(last().at(10), -1.0f);
}

TEST_F(GraphicEQTest, RampMovesTheBandGainsOverItsCycles) {
    rig.effect->setIsInGraphState(true);
    rig.effect->setCustomValue(gains({{3, 0}, {4, 2}}), 0);
    // Only band 3 is ramped. After 43 cycles it stands halfway, at 4.3 of 8.6; at that rate it
    // arrives after 86, so the 60 further cycles run past the end and must not overshoot. Band 4
    // is no target and keeps its 2 dB.
    rig.effect->rampPresetChanges({{3, 8.6f}});
    for (int cycle = 0; cycle < 43; ++cycle) {
        rig.harness.run(std::vector<float>(128, 0.0f), 128);
    }
    rig.effect->serviceRenderResults();
    // Fetches the dictionary anew on each call, since the ramp changes it. The cast throws if
    // parameter 0 holds another type.
    auto current = [&] { return std::any_cast<fnd::Value>(rig.effect->customValueForParameterId(0)); };
    EXPECT_NEAR(current()["3"].doubleValue(), 4.3, 1e-4);
    for (int cycle = 0; cycle < 60; ++cycle) {
        rig.harness.run(std::vector<float>(128, 0.0f), 128);
    }
    rig.effect->serviceRenderResults();
    EXPECT_NEAR(current()["3"].doubleValue(), 8.6, 1e-4);
    EXPECT_DOUBLE_EQ(current()["4"].doubleValue(), 2.0);
    EXPECT_FALSE(rig.effect->isRamping());
}

TEST_F(GraphicEQTest, PostsItsChangesAndLiftsTheBandItSets) {
    int posted = 0;
    const void* object = nullptr;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OrvoGraphicEQEffect::kParameterDidChangeNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& n) {
            ++posted;
            object = n.object;
        });
    // Band 17 is centred on 1 kHz.
    rig.effect->setCustomValue(gains({{17, 12}}), 0);
    EXPECT_EQ(posted, 1);
    // The addresses are compared untyped, so the effect is converted to its OrvoEffect base first;
    // a pointer to the derived object need not have the same address.
    EXPECT_EQ(object, static_cast<const OrvoEffect*>(rig.effect.get()));
    // The boost must stay local: 12 dB at the band's centre, and nearly nothing a decade below.
    EXPECT_NEAR(rig.gainDbAt(1000), 12.0, 1.0);
    EXPECT_NEAR(rig.gainDbAt(100), 0.0, 1.0);
}

} // namespace
