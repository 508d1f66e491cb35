// The system-wide chain with every effect the product offers, on a simulated stereo device with distortion control
// on, while its settings move: every continuous setting moved at 10 Hz leaves no click (high-frequency residual of
// a low tone under -60 dBFS), and the worst values from outside (±1e9, NaN, ±infinity) leave the output finite and
// under full scale, the non-finite ones without a trace.

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/OrvoChainEndUnits.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/TestSourceUnit.h"
#include "engine/effects/BandAdjustmentFilter.h"
#include "engine/effects/OrvoAmbience.h"
#include "engine/effects/OrvoAudioPlugIns.h"
#include "engine/effects/OrvoBassBoostEffect.h"
#include "engine/effects/OrvoClarityEffect.h"
#include "engine/effects/OrvoDRCEffect.h"
#include "engine/effects/OrvoGainLift.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/effects/OrvoSpatialEffect.h"
#include "engine/units/LTQualityConsultant.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/ChannelLayout.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using enginetest::ChainHarness;

constexpr double kRate = 48000;
// Ten cycles make a tenth of a second, the pace at which the settings move.
constexpr uint32_t kCycle = 480;
constexpr int kCyclesPerMove = 10;

// A low tone on both channels, a little apart so that the pair is not mono.
struct ToneFeed {
    uint64_t frame = 0;

    void feed(const OrvoEffect& source) {
        source.audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                          au::RenderCallback{&ToneFeed::render, this});
    }
    // real-time
    static au::OSStatus render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                               au::BufferList* data) {
        auto* self = static_cast<ToneFeed*>(refCon);
        for (uint32_t c = 0; c < data->count(); ++c) {
            float* out = data->floats(c);
            for (uint32_t i = 0; i < frames; ++i) {
                const double t = double(self->frame + i) / kRate;
                out[i] = static_cast<float>(0.25 * std::sin(2 * M_PI * 150.0 * t + 0.7 * c));
            }
        }
        self->frame += frames;
        return au::kNoErr;
    }
};

// The system-wide chain: the 3D surround, then the effects in the order the system player has them, all on with
// middling settings.
class SystemChain {
public:
    SystemChain()
        : surround(std::make_shared<OrvoMac3DEffect>()), equalizer(std::make_shared<OrvoGraphicEQEffect>()),
          clarity(std::make_shared<OrvoClarityEffect>()), ambience(std::make_shared<OrvoAmbience>()),
          boost(std::make_shared<OrvoGainLift>()), nightMode(std::make_shared<OrvoDRCEffect>()),
          spatial(std::make_shared<OrvoSpatialEffect>()), tone(std::make_shared<BandAdjustmentFilter>()),
          bass(std::make_shared<OrvoBassBoostEffect>()) {
        dsp::registerProcessingUnits();
        hal::DeviceDescription description;
        description.uid = "system-chain-device";
        description.outputStreams = {2};
        description.sampleRate = kRate;
        description.bufferFrameSize = kCycle;
        device = harness.sim->addDevice(description);
        harness.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, device);
        ChainHarness::drain();
        source = std::make_shared<enginetest::TestSourceUnit>();
        output = OrvoChainEndUnits::defaultSystemUnit();
        output->setOutputDeviceId(device);
        output->setEnable5_1OutptudevicePlayback(false);
        const auto stereo = std::make_shared<LTAudioChannelLayout>(
            LTAudioChannelLayout::withLabels({au::kChannelLabelLeft, au::kChannelLabelRight}));
        output->configureInputChannelLayout(stereo);
        chain = LTDefaultAudioSystem::initWithSourceUnit(source, output);
        chain->setEnableOutputDeviceFormatBasedOptimization(false);
        chain->setOutputDeviceChannelCount(2);
        chain->setInputFormatDescription(au::StreamDescription::float32(kRate, 2));
        chain->setOutputFormatDescription(au::StreamDescription::float32(kRate, 2));
        const LTDefaultAudioSystem::Effects effects = {surround,  clarity, ambience, equalizer, boost,
                                                       nightMode, spatial, tone,     bass};
        for (const auto& effect : effects) {
            effect->configureInputChannelLayout(stereo);
        }
        for (uint32_t speaker = 0; speaker <= 5; ++speaker) {
            surround->setValueForParameter(1.0f, speaker);
            surround->setValueForParameter(1.0f, 10 + speaker);
        }
        prepared = harness.prepare(*chain, effects);
        chain->qualityConsultant()->setRequiresDistortionControl(true);
        equalizer->setValueForParameter(0.5f, 1);
        equalizer->setCustomValue(std::any(fnd::Value{{"4", 3.0}, {"10", 0.0}, {"20", -2.0}}), 0);
        clarity->setValueForParameter(0.5f, 0);
        ambience->setValueForParameter(1.0f, 0);
        boost->setValueForParameter(2, 0);
        boost->setValueForParameter(1, 1);
        boost->setValueForParameter(1, 2);
        nightMode->setValueForParameter(0.5f, 0);
        spatial->setValueForParameter(0.5f, 0);
        for (const uint32_t on : {BandAdjustmentFilter::kBassSwitch, BandAdjustmentFilter::kMidSwitch,
                                  BandAdjustmentFilter::kTrebleSwitch}) {
            tone->setValueForParameter(1, on);
        }
        bass->setValueForParameter(3, 0);
    }
    ~SystemChain() { chain->destroySystem(); }

    // Plays `cycles` cycles, calling `each` before every cycle with its number, and returns the left and right
    // output one after the other.
    std::vector<float> play(int cycles, const std::function<void(int)>& each) {
        ToneFeed tone;
        tone.feed(*source);
        auto recording = harness.sim->startRecording(device, size_t(cycles) * kCycle);
        if (chain->audioEngine()->startEngine() != au::kNoErr) {
            return {};
        }
        for (int cycle = 0; cycle < cycles; ++cycle) {
            if (each) {
                each(cycle);
            }
            harness.sim->runCycles(device, 1);
        }
        harness.sim->stopRecording(device);
        std::vector<float> out = recording->channel(0);
        const std::vector<float> right = recording->channel(1);
        out.insert(out.end(), right.begin(), right.end());
        return out;
    }

    ChainHarness harness;
    std::shared_ptr<OrvoMac3DEffect> surround;
    std::shared_ptr<OrvoGraphicEQEffect> equalizer;
    std::shared_ptr<OrvoClarityEffect> clarity;
    std::shared_ptr<OrvoAmbience> ambience;
    std::shared_ptr<OrvoGainLift> boost;
    std::shared_ptr<OrvoDRCEffect> nightMode;
    std::shared_ptr<OrvoSpatialEffect> spatial;
    std::shared_ptr<BandAdjustmentFilter> tone;
    std::shared_ptr<OrvoBassBoostEffect> bass;
    hal::ObjectID device = 0;
    std::shared_ptr<enginetest::TestSourceUnit> source;
    std::shared_ptr<LTOutputUnit> output;
    std::shared_ptr<LTDefaultAudioSystem> chain;
    std::optional<bool> prepared;
};

// One setting a user moves: how to set it, its ends and the value the chain starts with.
struct Setting {
    std::string name;
    std::function<void(SystemChain&, float)> set;
    float low;
    float high;
    float normal;
};

std::vector<Setting> settings() {
    std::vector<Setting> table = {
        {"3D intensity", [](SystemChain& s, float v) { s.equalizer->setValueForParameter(v, 1); }, -1, 1, 0.5f},
        {"3D full bass", [](SystemChain& s, float v) { s.surround->setFullBassValue(v); }, -0.32f, 1.18f, 0.41f},
        {"equalizer band",
         [](SystemChain& s, float v) {
             s.equalizer->setCustomValue(std::any(fnd::Value{{"4", 3.0}, {"10", double(v)}, {"20", -2.0}}), 0);
         },
         -12, 12, 0},
        {"clarity", [](SystemChain& s, float v) { s.clarity->setValueForParameter(v, 0); }, 0, 1, 0.5f},
        {"ambience", [](SystemChain& s, float v) { s.ambience->setValueForParameter(v, 0); }, 0, 3, 1},
        {"volume boost", [](SystemChain& s, float v) { s.boost->setValueForParameter(v, 0); }, 1, 4, 2},
        {"night mode", [](SystemChain& s, float v) { s.nightMode->setValueForParameter(v, 0); }, 0, 1, 0.5f},
        {"spatial", [](SystemChain& s, float v) { s.spatial->setValueForParameter(v, 0); }, 0, 1, 0.5f},
        {"tone bass",
         [](SystemChain& s, float v) { s.tone->setValueForParameter(v, BandAdjustmentFilter::kBassValue); }, -6, 6, 0},
        {"tone mid", [](SystemChain& s, float v) { s.tone->setValueForParameter(v, BandAdjustmentFilter::kMidValue); },
         -6, 6, 0},
        {"tone treble",
         [](SystemChain& s, float v) { s.tone->setValueForParameter(v, BandAdjustmentFilter::kTrebleValue); }, -6, 6,
         0},
        {"bass boost", [](SystemChain& s, float v) { s.bass->setValueForParameter(v, 0); }, 0, 6, 3},
    };
    for (uint32_t speaker = 0; speaker <= 5; ++speaker) {
        const uint32_t id = 10 + speaker;
        table.push_back({"3D level " + std::to_string(id),
                         [id](SystemChain& s, float v) { s.surround->setValueForParameter(v, id); }, 0, 1, 1});
    }
    return table;
}

// The peak (dBFS) of the high-passed output over cycles [from, to) of each channel.
double residualDb(const std::vector<float>& out, int cycles, int from, int to) {
    const size_t frames = size_t(cycles) * kCycle;
    double peak = 0;
    for (size_t c = 0; c < 2; ++c) {
        const std::vector<float> channel(out.begin() + std::ptrdiff_t(c * frames),
                                         out.begin() + std::ptrdiff_t((c + 1) * frames));
        const std::vector<float> high = dsp::test::highPassed(channel, kRate);
        peak = std::max(peak, dsp::test::peakAbs(high, size_t(from) * kCycle, size_t(to) * kCycle));
    }
    return dsp::test::toDb(peak);
}

TEST(SystemChainSettings, EveryContinuousSettingMovedAtTenHertzLeavesNoClick) {
    ASSERT_EQ(OrvoAudioPlugIns::registerBuiltInUnits(), au::kNoErr);
    // A second and a half to settle (fades, the woofer's fade-in), half a second held, then two seconds of moves:
    // from one end to the other in ten steps and back, a step every tenth of a second.
    constexpr int kSettle = 150;
    constexpr int kHeld = 50;
    constexpr int kSteps = 20;
    constexpr int kCycles = kSettle + kHeld + kSteps * kCyclesPerMove + 20;
    for (const Setting& setting : settings()) {
        SystemChain rig;
        ASSERT_EQ(rig.prepared, true) << setting.name;
        setting.set(rig, setting.low);
        const std::vector<float> out = rig.play(kCycles, [&](int cycle) {
            const int moving = cycle - kSettle - kHeld;
            if (moving >= 0 && moving % kCyclesPerMove == 0 && moving / kCyclesPerMove < kSteps) {
                const int step = moving / kCyclesPerMove + 1;
                const float f = static_cast<float>(step <= kSteps / 2 ? step : kSteps - step) / (kSteps / 2);
                setting.set(rig, setting.low + f * (setting.high - setting.low));
            }
        });
        ASSERT_EQ(out.size(), size_t(2 * kCycles) * kCycle) << setting.name;
        const double held = residualDb(out, kCycles, kSettle, kSettle + kHeld);
        const double moving = residualDb(out, kCycles, kSettle + kHeld, kCycles);
        std::printf("%-16s held %7.1f dBFS, moving %7.1f dBFS\n", setting.name.c_str(), held, moving);
        EXPECT_LT(moving, -60.0) << setting.name;
    }
}

// Every setting takes each of the worst values for four cycles and its normal value again for four, one after the
// other. NaN and infinities are refused wherever they arrive, so the output is the untouched run's to the last bit;
// ±1e9 clamp to a setting's ends, which is loud but legitimate, and the output stays finite and under full scale.
TEST(SystemChainSettings, TheWorstValuesFromOutsideLeaveTheOutputFiniteAndUnderTheCeiling) {
    ASSERT_EQ(OrvoAudioPlugIns::registerBuiltInUnits(), au::kNoErr);
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const std::vector<Setting> table = settings();
    constexpr int kStart = 100;
    auto run = [&](const std::vector<float>& wild) {
        const int automated = int(table.size() * wild.size()) * 8;
        SystemChain rig;
        EXPECT_EQ(rig.prepared, true);
        return rig.play(kStart + automated + 100, [&](int cycle) {
            const int k = cycle - kStart;
            if (wild.empty() || k < 0 || k >= automated) {
                return;
            }
            const Setting& setting = table[size_t(k / 8) / wild.size()];
            if (k % 8 == 0) {
                setting.set(rig, wild[size_t(k / 8) % wild.size()]);
            } else if (k % 8 == 4) {
                setting.set(rig, setting.normal);
            }
        });
    };
    const std::vector<float> refused = run({kNaN, kInf, -kInf});
    // The untouched run, as long as the refused one.
    const int untouchedCycles = int(refused.size() / (2 * kCycle));
    SystemChain rig;
    ASSERT_EQ(rig.prepared, true);
    const std::vector<float> reference = rig.play(untouchedCycles, {});
    ASSERT_EQ(refused.size(), reference.size());
    size_t differing = 0;
    for (size_t i = 0; i < refused.size(); ++i) {
        differing += refused[i] != reference[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "a refused value changed the sound";

    const std::vector<float> clamped = run({1e9f, -1e9f});
    ASSERT_FALSE(clamped.empty());
    EXPECT_TRUE(dsp::test::allFinite(clamped));
    EXPECT_LE(dsp::test::peakAbs(clamped), 1.0);
    std::printf("clamped: peak %.1f dBFS\n", dsp::test::toDb(dsp::test::peakAbs(clamped)));
}

} // namespace
