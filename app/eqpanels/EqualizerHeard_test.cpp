// The equalizer panel's changes heard: the real system-wide player on simulated devices plays what the test feeds
// into the virtual device, and what the built-in output plays is measured before and after a change made the way
// the panel makes it (a band dragged through the band line's model, the level incrementer, the equalizer's switch, a
// headphone model chosen in the search).

#include "app/core/OVDataStore.h"
#include "app/director/testsupport/SoundRig.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVPreampGainFactor.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVHeadphoneEQInstallService.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using directortest::HeardSound;
using directortest::SoundRig;

constexpr double kRate = SoundRig::kSampleRate;
// Long enough for a change to pass the chain's ramps and the equalizer's own preset ramp before anything is measured.
constexpr double kSettle = 1.0;
constexpr const char* kOneKilohertzTitle = "1kHz";
constexpr double kOneKilohertz = 1000;
// Waits of the rig for its player to play (each of a few seconds).
constexpr int kPlayingWaits = 12;
// Quiet enough that the +12 dB band leaves the tone far below full scale.
constexpr float kToneAmplitude = 0.05f;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

std::filesystem::path builtBundle() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "share/orvo3d";
}

// Whether the rig can play the effects as the program does: the units and tables of the bundle built beside the
// test program. Empty when it can.
std::string whyNoBuiltBundle() {
    const auto root = builtBundle().parent_path().parent_path();
    for (const auto& part : {root / "share/orvo3d/Generated/Pitch.plist", root / "lib/orvo3d/GainLift.so"}) {
        if (!std::filesystem::exists(part)) {
            return "the program's bundle is not built beside the tests: " + part.string() + " is missing";
        }
    }
    return {};
}

#define ORVO_REQUIRE_BUILT_BUNDLE()                                                                                    \
    if (const std::string why = whyNoBuiltBundle(); !why.empty()) {                                                    \
        FAIL() << why;                                                                                                 \
    }

// The amplitude of the channel's sine at `frequency`, over whole periods of it.
double amplitudeAt(const HeardSound& heard, int channel, double frequency) {
    const std::vector<float>& samples = heard.channel(channel);
    const size_t periods = size_t(double(samples.size()) * frequency / kRate);
    const size_t count = size_t(double(periods) * kRate / frequency);
    double re = 0;
    double im = 0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 2 * M_PI * frequency * double(i) / kRate;
        re += samples[i] * std::cos(w);
        im -= samples[i] * std::sin(w);
    }
    return count == 0 ? 0.0 : 2 * std::hypot(re, im) / double(count);
}

// A second of pink noise, looped: 400 sines of random phase (from a fixed seed), spread evenly over the octaves from
// 40 Hz to 16 kHz with equal amplitudes, so every octave carries the same power. Kept inside the curve's outer
// bands, so that a level change of the whole curve is heard as such and not diluted by what lies beyond its ends;
// whole hertz, so the loop joins without a click.
hal::Signal pinkNoise() {
    constexpr int kSines = 400;
    std::vector<double> mix(static_cast<size_t>(kRate));
    uint32_t seed = 0x2545F491u;
    double previous = 0;
    for (int k = 0; k < kSines; ++k) {
        const double frequency = std::round(40 * std::pow(16000.0 / 40, double(k) / (kSines - 1)));
        if (frequency == previous) {
            continue;
        }
        previous = frequency;
        seed = seed * 1664525u + 1013904223u;
        const double phase = double(seed >> 8) / double(1u << 24) * 2 * M_PI;
        for (size_t i = 0; i < mix.size(); ++i) {
            mix[i] += std::sin(2 * M_PI * frequency * double(i) / kRate + phase);
        }
    }
    std::vector<float> samples(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        samples[i] = float(0.002 * mix[i]);
    }
    return hal::Signal::samples(std::move(samples), true);
}

// Two tones at once, on both sides: the headphone corrections differ most between the low and the high middle.
hal::Signal twoTones(double low, double high) {
    std::vector<float> samples(static_cast<size_t>(kRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        samples[i] = float(kToneAmplitude * (std::sin(2 * M_PI * low * t) + std::sin(2 * M_PI * high * t)));
    }
    return hal::Signal::samples(std::move(samples), true);
}

// The rig with the equalizer on and the built bundle's "Flat" preset in force, as a user who picked it from the
// header has it: the preset store starts empty, so the preset is installed first.
class EqualizerHeard : public testing::Test {
protected:
    std::unique_ptr<SoundRig> start(hal::Signal left, hal::Signal right) {
        auto rig =
            std::make_unique<SoundRig>(std::vector<directortest::RigSetting>{{oveffects::kEqualizerIdentifier, true}},
                                       std::move(left), std::move(right));
        // The chain prepares on threads of its own, and on a loaded machine that outlasts one wait's few seconds:
        // a minute in all.
        bool playing = false;
        for (int wait = 0; wait < kPlayingWaits && !playing; ++wait) {
            playing = rig->waitUntilPlaying();
        }
        if (!playing) {
            ADD_FAILURE() << "the system-wide player never came to play";
            return nullptr;
        }
        const fnd::Value presets = OVDataStore(fnd::Bundle::withPath(builtBundle().string())).defaultPresets();
        std::string flat;
        if (const fnd::Array* list = presets.asArray()) {
            for (const fnd::Value& preset : *list) {
                if (preset["PresetName"].stringValue() == "Flat") {
                    flat = preset["PresetIdentifier"].stringValue();
                    rig->store().presetStore()->installPreset(preset, OVEQPresetType::factory);
                }
            }
        }
        flat_ = rig->store().presetStore()->presetWithIdentifier(flat);
        if (!flat_) {
            ADD_FAILURE() << "the built bundle has no \"Flat\" preset";
            return nullptr;
        }
        OVEQPresetChangeAction(flat_).execute();
        // An edit left in the process's defaults by an earlier test would be resumed.
        equalizer_.clearTempPreset();
        rig->play(kSettle);
        return rig;
    }

    // The band line's model as the panel takes it from the equalizer's view model, with its edit begun as the first
    // drag begins it.
    std::shared_ptr<OVEqualizerLineVM> editingLine() {
        auto line = equalizer_.getLineModel();
        if (!line || !line->preset() || line->preset()->presetIdentifier() != flat_->presetIdentifier()) {
            ADD_FAILURE() << "the band line does not show \"Flat\"";
            return nullptr;
        }
        line->beginEditing();
        return line;
    }

    // The key of the band the panel titles `title`, in the band mode stored; empty when no band has that title.
    static std::string bandTitled(const std::string& title) {
        const std::vector<std::string> titles = OVEqualizerLineVM::bandTitles();
        const std::vector<std::string> keys = OVEqualizerLineVM::bandKeys();
        for (size_t i = 0; i < titles.size() && i < keys.size(); ++i) {
            if (titles[i] == title) {
                return keys[i];
            }
        }
        return {};
    }

    std::shared_ptr<OVEQPreset> flat_;
    OVEqualizerVM equalizer_;
};

TEST_F(EqualizerHeard, TheOneKilohertzBandAtItsTopLiftsAOneKilohertzToneByTenDecibels) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    auto rig =
        start(hal::Signal::sine(kOneKilohertz, kToneAmplitude), hal::Signal::sine(kOneKilohertz, kToneAmplitude));
    ASSERT_TRUE(rig);
    const double flat = amplitudeAt(rig->record(1.0), 0, kOneKilohertz);
    ASSERT_GT(flat, kToneAmplitude / 4) << "the tone is heard at \"Flat\"";

    // The knob dragged to the top in the ten-band curve the panel opens with.
    const std::string band = bandTitled(kOneKilohertzTitle);
    ASSERT_FALSE(band.empty()) << "no band is titled " << kOneKilohertzTitle;
    auto line = editingLine();
    ASSERT_TRUE(line);
    line->changeBandGain(band, OVEqualizerLineVM::maximumValue());
    rig->play(kSettle);
    const HeardSound lifted = rig->record(1.0);
    for (int channel : {0, 1}) {
        EXPECT_GE(decibels(amplitudeAt(lifted, channel, kOneKilohertz) / flat), 10.0)
            << "channel " << channel << ": " << flat << " at \"Flat\", " << amplitudeAt(lifted, channel, kOneKilohertz)
            << " lifted";
    }
}

TEST_F(EqualizerHeard, TheLevelIncrementerAtPlusThreeRaisesPinkNoiseByThreeDecibels) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    auto rig = start(pinkNoise(), pinkNoise());
    ASSERT_TRUE(rig);
    const HeardSound flat = rig->record(2.0);
    ASSERT_GT(flat.level(0), 0.005) << "the noise is heard at \"Flat\"";

    // The incrementer moved from 0 to +3: the panel shifts by what it moved.
    auto line = editingLine();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->canShiftAllBands(3.0f));
    line->shiftAllBands(3.0f);
    rig->play(kSettle);
    const HeardSound raised = rig->record(2.0);
    for (int channel : {0, 1}) {
        EXPECT_NEAR(decibels(raised.level(channel) / flat.level(channel)), 3.0, 0.5)
            << "channel " << channel << ": " << flat.level(channel) << " at \"Flat\", " << raised.level(channel)
            << " raised";
    }
}

TEST_F(EqualizerHeard, SwitchedOffTheEqualizerGivesTheDryLevelBack) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    auto rig =
        start(hal::Signal::sine(kOneKilohertz, kToneAmplitude), hal::Signal::sine(kOneKilohertz, kToneAmplitude));
    ASSERT_TRUE(rig);
    // What passes with the equalizer off from the start: the dry tone through the pre-amplifier alone.
    OVEQStateChangeAction(false).execute();
    rig->play(kSettle);
    const double dry = amplitudeAt(rig->record(1.0), 0, kOneKilohertz);
    ASSERT_GT(dry, kToneAmplitude / 4);
    OVEQStateChangeAction(true).execute();
    auto line = editingLine();
    ASSERT_TRUE(line);
    line->changeBandGain(bandTitled(kOneKilohertzTitle), OVEqualizerLineVM::maximumValue());
    rig->play(kSettle);
    const double lifted = amplitudeAt(rig->record(1.0), 0, kOneKilohertz);
    ASSERT_GE(decibels(lifted / dry), 10.0) << "the lifted band is heard before the switch";

    // The switch as the panel's header flips it.
    OVEQStateChangeAction(false).execute();
    EXPECT_FALSE(equalizer_.equalizerState());
    rig->play(kSettle);
    const HeardSound off = rig->record(1.0);
    for (int channel : {0, 1}) {
        EXPECT_NEAR(decibels(amplitudeAt(off, channel, kOneKilohertz) / dry), 0.0, 0.5)
            << "channel " << channel << ": dry " << dry << ", off " << amplitudeAt(off, channel, kOneKilohertz);
    }
}

// A headphone model's correction table: its 31 values in dB, by band.
std::vector<float> correctionOf(const std::string& model) {
    std::vector<float> none;
    const auto path = builtBundle() / "Resources/headphoneeq/models" / (model + ".tsv");
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::string text(OVAutoEqualizer::kMaximumFileSize, '\0');
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        return OVAutoEqualizer::parseCorrectionTable(text).value_or(none);
    }
    return none;
}

TEST_F(EqualizerHeard, AChosenHeadphoneModelsCorrectionIsHeardAtTwoBands) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    // 125 Hz (band 8) and 3150 Hz (band 22): the model lowers the one and lifts the other, 8 dB apart.
    constexpr double kLow = 125;
    constexpr double kHigh = 3150;
    constexpr size_t kLowBand = 8;
    constexpr size_t kHighBand = 22;
    const std::string model = "Tamsin Buds";
    auto rig = start(twoTones(kLow, kHigh), twoTones(kLow, kHigh));
    ASSERT_TRUE(rig);
    const std::vector<float> table = correctionOf(model);
    ASSERT_EQ(table.size(), OVAutoEqualizer::kBandCount) << "the built bundle carries no table for " << model;

    // The program's data as the launch installs it, and the entries through which the equalizer hears the
    // correction. The program's start-up fills those from the audio system's automatic equalizer; the rig installs
    // only the director's own entries, so this test fills them the same way from that equalizer itself.
    auto bundle = fnd::Bundle::withPath(builtBundle().string());
    ASSERT_TRUE(OVHeadphoneEQInstallService(bundle).installIfNeeded());
    const std::vector<std::string> models = OVHeadphoneEQInstallService::headphoneModelNames(bundle);
    OVEffectsEnvironment::setHeadphoneModels([models] { return models; });
    OrvoAudioSystem* system = &rig->audioSystem();
    OVEffectsEnvironment::setAutoEQCorrection([system]() -> std::optional<std::vector<float>> {
        const auto& autoEQ = system->autoEQSetting();
        if (!autoEQ || !autoEQ->shouldApplyAutoEQ() || autoEQ->autoeqValues().size() != OVAutoEqualizer::kBandCount) {
            return std::nullopt;
        }
        return autoEQ->autoeqValues();
    });
    OVEffectsEnvironment::setIsAutoEQActive([system] {
        const auto& autoEQ = system->autoEQSetting();
        return autoEQ && autoEQ->isAutoEQActive();
    });
    const std::shared_ptr<OVAutoEqualizer>& autoEQ = system->autoEQSetting();
    ASSERT_TRUE(autoEQ) << "the active list has no automatic equalizer";
    const HeardSound before = rig->record(1.0);

    // What a choice in the headphone search does: the model stored, then applied.
    autoEQ->setActiveHeadphone(model);
    autoEQ->updateIsAutoEqActiveWithState(true, true);
    ASSERT_EQ(autoEQ->autoeqValues().size(), OVAutoEqualizer::kBandCount) << "the model's table was not read";
    rig->play(kSettle);
    const HeardSound after = rig->record(1.0);

    // Each band moves by the model's value there, and the whole by the automatic equalizer's pre-amplifier part
    // (10^(median/20) + 1 over the model's median correction), which the director multiplies in.
    const double whole = decibels(oveffects::autoEQPart(true, OVAutoEqualizer::medianMagnitude(table)));
    const struct {
        double frequency;
        size_t band;
    } bands[] = {{kLow, kLowBand}, {kHigh, kHighBand}};
    for (const auto& band : bands) {
        const double moved = decibels(amplitudeAt(after, 0, band.frequency) / amplitudeAt(before, 0, band.frequency));
        EXPECT_NEAR(moved, table[band.band] + whole, 0.5) << "at " << band.frequency << " Hz: the model's value "
                                                          << table[band.band] << " dB, the whole " << whole << " dB";
    }
}

} // namespace
