// The 3D surround effect in playing chains on a simulated device: which of its nodes each layout connects, what the
// speaker switches, levels and pause set on its units, where each channel goes, how the woofer and tweeter sound,
// what reaches the graphic equalizer (and on which thread), and that render code neither allocates nor locks.

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/OrvoChainEndUnits.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/RealTimeProbe.h"
#include "engine/chain/testsupport/TestSourceUnit.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/effects/testsupport/Surround3DRig.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/dsp/NBandEQUnit.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/dsp/spatial/Mixer3DUnit.h"
#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/audio/units/Properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

namespace {

using enginetest::ChainHarness;
using enginetest::RealTimeProbe;
using Effect = OrvoMac3DEffect;

constexpr double kRate = 48000;

// Per channel a sine of its own frequency and amplitude (amplitude 0: silent) fed into the chain's source.
struct ChannelFeed {
    std::vector<float> amplitudes;
    std::vector<double> frequencies;
    uint64_t frame = 0;

    void feed(const OrvoEffect& source) {
        source.audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                          au::RenderCallback{&ChannelFeed::render, this});
    }
    // real-time
    static au::OSStatus render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                               au::BufferList* data) {
        auto* self = static_cast<ChannelFeed*>(refCon);
        for (uint32_t c = 0; c < data->count(); ++c) {
            float* out = data->floats(c);
            const float a = c < self->amplitudes.size() ? self->amplitudes[c] : 0.0f;
            const double f = c < self->frequencies.size() ? self->frequencies[c] : 1000.0;
            for (uint32_t i = 0; i < frames; ++i) {
                out[i] = a * static_cast<float>(std::sin(2 * M_PI * f * double(self->frame + i) / kRate));
            }
        }
        self->frame += frames;
        return au::kNoErr;
    }
};

// The labels of a source of n channels: stereo, 5.1, 7.1 (with side surrounds) or mono.
std::vector<uint32_t> labelsFor(uint32_t channels) {
    switch (channels) {
    case 1:
        return {au::kChannelLabelLeft};
    case 2:
        return {au::kChannelLabelLeft, au::kChannelLabelRight};
    case 6:
        return {au::kChannelLabelLeft,      au::kChannelLabelRight,        au::kChannelLabelCenter,
                au::kChannelLabelLFEScreen, au::kChannelLabelLeftSurround, au::kChannelLabelRightSurround};
    default: {
        std::vector<uint32_t> labels = {au::kChannelLabelLeft,
                                        au::kChannelLabelRight,
                                        au::kChannelLabelCenter,
                                        au::kChannelLabelLFEScreen,
                                        au::kChannelLabelLeftSurround,
                                        au::kChannelLabelRightSurround,
                                        au::kChannelLabelLeftSideSurround,
                                        au::kChannelLabelRightSideSurround};
        labels.resize(channels, au::kChannelLabelUnused);
        return labels;
    }
    }
}

// A chain of the given source channels with the 3D effect (and whatever effects follow) on a simulated device.
class SurroundChain {
public:
    // `labels` names the source's channels (empty: labelsFor(channels)); the device runs cycles of `frames`.
    explicit SurroundChain(uint32_t channels, std::vector<std::shared_ptr<OrvoEffect>> after = {},
                           std::function<void(Effect&, LTDefaultAudioSystem&)> before = {},
                           std::vector<uint32_t> labels = {}, uint32_t frames = 512)
        : effect(std::make_shared<Effect>()), frames_(frames) {
        dsp::registerProcessingUnits();
        const uint32_t deviceChannels = effect->enable3DProcessing() && !before ? 2 : channels;
        hal::DeviceDescription description;
        description.uid = "surround-device-" + std::to_string(frames);
        description.outputStreams = {std::max(deviceChannels, 2u)};
        description.sampleRate = kRate;
        description.bufferFrameSize = frames;
        device = harness.sim->addDevice(description);
        harness.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, device);
        ChainHarness::drain();
        source = std::make_shared<enginetest::TestSourceUnit>();
        output = OrvoChainEndUnits::defaultSystemUnit();
        output->setOutputDeviceId(device);
        output->setEnable5_1OutptudevicePlayback(false);
        chain = LTDefaultAudioSystem::initWithSourceUnit(source, output);
        chain->setEnableOutputDeviceFormatBasedOptimization(false);
        chain->setInputFormatDescription(au::StreamDescription::float32(kRate, channels));
        chain->setOutputFormatDescription(au::StreamDescription::float32(kRate, channels));
        effect->configureInputChannelLayout(std::make_shared<LTAudioChannelLayout>(
            LTAudioChannelLayout::withLabels(labels.empty() ? labelsFor(channels) : labels)));
        for (uint32_t speaker = 0; speaker <= 8; ++speaker) {
            effect->setValueForParameter(1.0f, speaker);
            effect->setValueForParameter(1.0f, 10 + speaker);
        }
        if (before) {
            before(*effect, *chain);
        }
        const uint32_t outChannels = effect->supportedOutputFormat().channelsPerFrame == 2 ? 2 : channels;
        chain->setOutputDeviceChannelCount(outChannels);
        output->configureInputChannelLayout(std::make_shared<LTAudioChannelLayout>(
            LTAudioChannelLayout::withLabels(outChannels == 2 ? labelsFor(2) : labelsFor(channels))));
        LTDefaultAudioSystem::Effects effects = {effect};
        effects.insert(effects.end(), after.begin(), after.end());
        prepared = harness.prepare(*chain, effects);
    }
    ~SurroundChain() { chain->destroySystem(); }

    // Starts the engine once and runs cycles, recording the device's output.
    template <typename Feed> auto run(Feed& feed, int cycles) {
        feed.feed(*source);
        auto recording = harness.sim->startRecording(device, size_t(cycles) * frames_);
        if (!started_) {
            started_ = chain->audioEngine()->startEngine() == au::kNoErr;
        }
        harness.sim->runCycles(device, uint32_t(cycles));
        harness.sim->stopRecording(device);
        return recording;
    }

    ChainHarness harness;
    std::shared_ptr<Effect> effect;
    hal::ObjectID device = 0;
    std::shared_ptr<enginetest::TestSourceUnit> source;
    std::shared_ptr<LTOutputUnit> output;
    std::shared_ptr<LTDefaultAudioSystem> chain;
    std::optional<bool> prepared;

private:
    uint32_t frames_;
    bool started_ = false;
};

// Nodes of a set with at least one connected input.
int connectedNodes(const Surround3DNodeSet& set) {
    int count = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        au::AudioUnit* unit = set.unit(int(i));
        if (!unit) {
            continue;
        }
        for (uint32_t bus = 0; bus < unit->elementCount(au::kScopeInput); ++bus) {
            au::Connection c;
            if (unit->getPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, bus, c) == au::kNoErr &&
                c.sourceAudioUnit) {
                ++count;
                break;
            }
        }
    }
    return count;
}

bool inputConnected(au::AudioUnit* unit, uint32_t bus) {
    au::Connection c;
    return unit && unit->getPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, bus, c) == au::kNoErr &&
           c.sourceAudioUnit != nullptr;
}

float mixerGain(au::AudioUnit* mixer, uint32_t bus) {
    float gain = 0;
    mixer->getParameter(dsp::Mixer3DUnit::kParamGain, au::kScopeInput, bus, &gain);
    return gain;
}

bool bypassed(au::AudioUnit* unit) {
    uint32_t flag = 0;
    unit->getPropertyValue(au::kPropertyBypassEffect, au::kScopeGlobal, 0, flag);
    return flag != 0;
}

// Records the RMS of each buffer of one output bus of a unit, after its notifications.
struct BusMeter {
    uint32_t bus;
    std::array<double, 8> sum{};
    uint64_t frames = 0;

    static au::OSStatus notify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus, uint32_t frames,
                               au::BufferList* data) {
        auto* self = static_cast<BusMeter*>(refCon);
        if (!(*flags & au::kRenderActionPostRender) || bus != self->bus) {
            return au::kNoErr;
        }
        for (uint32_t c = 0; c < std::min<uint32_t>(data->count(), 8); ++c) {
            const float* x = data->floats(c);
            for (uint32_t i = 0; i < frames; ++i) {
                self->sum[c] += double(x[i]) * x[i];
            }
        }
        self->frames += frames;
        return au::kNoErr;
    }
    double rms(uint32_t c) const { return frames ? std::sqrt(sum[c] / double(frames)) : 0.0; }
    void clear() {
        sum = {};
        frames = 0;
    }
};

// ---- Creation

TEST(OrvoMac3DEffect, ANewEffectReportsItsCreationValues) {
    LTOrvo3DEffect base;
    EXPECT_FALSE(base.reduceBass());
    EXPECT_EQ(base.fullBassValue(), 0.0f);
    EXPECT_EQ(base.qualitySetting(), 0);

    Effect effect;
    for (uint32_t speaker = 0; speaker <= 8; ++speaker) {
        EXPECT_EQ(effect.valueForParameterId(speaker), speaker <= 5 ? 1.0f : 0.0f) << speaker;
        EXPECT_EQ(effect.valueForParameterId(10 + speaker), 0.0f) << speaker;
    }
    EXPECT_EQ(effect.qualitySetting(), 1);
    EXPECT_TRUE(effect.reduceBass());
    EXPECT_TRUE(effect.enable3DProcessing());
    EXPECT_FALSE(effect.useTapBasedUnit());
    EXPECT_EQ(effect.audioContentSourceMode(), 2u);
    EXPECT_FLOAT_EQ(effect.fullBassValue(), 0.9733334f);
    EXPECT_EQ(effect.unitType(), kUnitType3DSurround);
    EXPECT_TRUE(effect.supports3D());
    EXPECT_FALSE(effect.shouldEnableOutputFormatOptimizationFor5_1());
}

TEST(OrvoMac3DEffect, TheFullBassValueIsMappedAndPassedToTheGraphicEqualizer) {
    auto consultant = std::make_shared<LTQualityConsultant>();
    auto equalizer = std::make_shared<OrvoGraphicEQEffect>();
    consultant->addAudioUnitForQualityConsultion(equalizer);
    auto effect = std::make_shared<Effect>();
    effect->setQualityConsultant(consultant);
    effect->setFullBassValue(0);
    EXPECT_FLOAT_EQ(effect->fullBassValue(), 0.42666668f);
    EXPECT_FLOAT_EQ(equalizer->valueForParameterId(6), 0.42666668f);
    consultant->reset();
}

TEST(OrvoMac3DEffect, ATapReachesTheEffectThroughAny3DEffect) {
    std::shared_ptr<OrvoEffect> effect = std::make_shared<Effect>();
    ASSERT_TRUE(effect->supports3D());
    static_cast<LTOrvo3DEffect&>(*effect).setUseTapBasedUnit(true);
    EXPECT_TRUE(static_cast<Effect&>(*effect).useTapBasedUnit());
}

TEST(OrvoMac3DEffect, SurroundPlaybackAndOutputChannelsFollowLayoutAndProcessing) {
    Effect effect;
    effect.setInputFormat(au::StreamDescription::float32(kRate, 6));
    effect.setOutputFormat(au::StreamDescription::float32(kRate, 6));
    EXPECT_EQ(effect.supportedOutputFormat().channelsPerFrame, 2u);
    effect.setEnable3DProcessing(false);
    EXPECT_EQ(effect.supportedOutputFormat().channelsPerFrame, 6u);
    EXPECT_EQ(effect.audioContentSourceMode(), 3u) << "six channels without a layout: surround, from the format";
    EXPECT_TRUE(effect.isSurroundSoundSourcePlayback());
    effect.configureInputChannelLayout(std::make_shared<LTAudioChannelLayout>(
        LTAudioChannelLayout::withLabels({au::kChannelLabelLeft, au::kChannelLabelRight, 0, 0, 0, 0})));
    EXPECT_EQ(effect.audioContentSourceMode(), 2u) << "a layout that labels only left and right: stereo";
    EXPECT_FALSE(effect.isSurroundSoundSourcePlayback());
    effect.setEnable3DProcessing(true);
    effect.setInputFormat(au::StreamDescription::float32(kRate, 2));
    EXPECT_FALSE(effect.isSurroundSoundSourcePlayback()) << "the two-channel layout with 3D on, whatever the source";
}

// ---- Networks

TEST(OrvoMac3DEffectNetwork, StereoConnectsFifteenNodesAndUseGlobalLeavesWooferAndTweeterOut) {
    SurroundChain rig(2);
    ASSERT_EQ(rig.prepared, true);
    EXPECT_TRUE(rig.effect->hasActiveConnection());
    EXPECT_EQ(connectedNodes(rig.effect->stereoNodes()), 15);
    EXPECT_EQ(connectedNodes(rig.effect->multiChannelNodes()), 0);
    au::AudioUnit* mixer = rig.effect->stereoNodes().unit(Effect::kSurroundMixer);
    EXPECT_EQ(mixer->elementCount(au::kScopeInput), 4u);
    EXPECT_EQ(rig.effect->stereoNodes().unit(Effect::kOwnNode)->elementCount(au::kScopeInput), 3u);
    // The band path runs in the 3D mixer's own input format at the chain's rate.
    const au::StreamDescription& m =
        rig.effect->stereoNodes().unit(Effect::kLeftConverter)->streamFormat(au::kScopeOutput, 0);
    EXPECT_EQ(m.sampleRate, kRate);
    EXPECT_EQ(m.channelsPerFrame, mixer->streamFormat(au::kScopeInput, 0).channelsPerFrame);

    SurroundChain global(2, {},
                         [](Effect&, LTDefaultAudioSystem& chain) { chain.qualityConsultant()->setUseGlobal(true); });
    ASSERT_EQ(global.prepared, true);
    au::AudioUnit* own = global.effect->stereoNodes().unit(Effect::kOwnNode);
    EXPECT_TRUE(inputConnected(own, 0));
    EXPECT_FALSE(inputConnected(own, 1));
    EXPECT_FALSE(inputConnected(own, 2));
}

struct LayoutCase {
    const char* name;
    uint32_t channels;
    int connected;
    bool sevenOne;
};

class MultichannelNetwork : public testing::TestWithParam<LayoutCase> {};

TEST_P(MultichannelNetwork, ConnectsTheNetworkOfItsLayout) {
    SurroundChain rig(GetParam().channels);
    ASSERT_EQ(rig.prepared, true);
    EXPECT_TRUE(rig.effect->hasActiveConnection());
    const Surround3DNodeSet& set = rig.effect->multiChannelNodes();
    EXPECT_EQ(connectedNodes(set), GetParam().connected);
    EXPECT_EQ(connectedNodes(rig.effect->stereoNodes()), 0);
    EXPECT_EQ(inputConnected(set.unit(Effect::kMixer71), 0), GetParam().sevenOne);
    EXPECT_EQ(inputConnected(set.unit(Effect::kMixer51), 0), !GetParam().sevenOne);
    EXPECT_EQ(rig.effect->multiChannelCount(), GetParam().channels);
    // Unconnected nodes are formatted all the same.
    EXPECT_EQ(set.unit(Effect::kSideSplitter)->streamFormat(au::kScopeInput, 0).sampleRate, kRate);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MultichannelNetwork,
                         testing::Values(LayoutCase{"Six", 6, 16, false}, LayoutCase{"Seven", 7, 20, true},
                                         LayoutCase{"Eight", 8, 20, true}, LayoutCase{"Mono", 1, 20, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An engine whose connection into one node fails.
class FailingEngine : public LTAudioGraphEngine {
public:
    std::shared_ptr<LTAudioEngineNode> failInto;
    au::OSStatus connectSource(const std::shared_ptr<LTAudioEngineNode>& source,
                               const std::shared_ptr<LTAudioEngineNode>& destination, uint8_t fromBus,
                               uint8_t toBus) override {
        if (destination && destination == failInto) {
            return au::kErrParam;
        }
        return LTAudioGraphEngine::connectSource(source, destination, fromBus, toBus);
    }
};

TEST(OrvoMac3DEffectNetwork, AFailureIntoBandEqualizerTwoStopsTheWiringUnmarked) {
    dsp::registerProcessingUnits();
    auto engine = std::make_shared<FailingEngine>();
    ASSERT_EQ(engine->lt_setupGraph(), au::kNoErr);
    auto effect = std::make_shared<Effect>();
    effect->setInputFormat(au::StreamDescription::float32(kRate, 6));
    effect->setOutputFormat(au::StreamDescription::float32(kRate, 6));
    std::optional<std::optional<fnd::Error>> loaded;
    engine->loadUnit(effect, [&](std::optional<fnd::Error> error) { loaded = error; });
    ASSERT_TRUE(ChainHarness::runUntil([&] { return loaded.has_value(); }));
    ASSERT_FALSE(*loaded);
    engine->failInto = effect->multiChannelNodes().node(Effect::kMultiBand2);

    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const au::OSStatus status = effect->connectToUnit(nullptr, *engine);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, au::kErrParam);
    EXPECT_FALSE(effect->hasActiveConnection());
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find("LTAudioSystem Error: "), std::string::npos);
    EXPECT_NE(printed.find("OrvoMac3DEffect"), std::string::npos);
    // Disconnecting a connection that was never marked does nothing and succeeds.
    EXPECT_EQ(effect->removeConnectionfromGraph(*engine), au::kNoErr);
    effect->unloadUnitFromEngine(*engine);
}

TEST(OrvoMac3DEffectNetwork, AChainReloadRebuildsTheNetworkAndItPlaysAgain) {
    SurroundChain rig(6);
    ASSERT_EQ(rig.prepared, true);
    ChannelFeed feed{std::vector<float>(6, 0.2f), {300, 400, 500, 60, 700, 800}};
    rig.run(feed, 4);
    std::optional<bool> reloaded;
    rig.chain->reloadSystemWithCompletion([&](bool ok) { reloaded = ok; });
    ASSERT_TRUE(ChainHarness::runUntil([&] { return reloaded.has_value(); }));
    ASSERT_EQ(reloaded, true);
    EXPECT_TRUE(rig.effect->hasActiveConnection());
    EXPECT_EQ(connectedNodes(rig.effect->multiChannelNodes()), 16);
    EXPECT_EQ(rig.effect->multiChannelCount(), 6);
    auto recording = rig.run(feed, 20);
    const std::vector<float> left = recording->channel(0);
    ASSERT_GT(left.size(), 4096u);
    EXPECT_TRUE(dsp::test::allFinite(left));
    EXPECT_GT(dsp::test::rms(left, left.size() / 2, left.size()), 0.01);
}

// The delay of the 3D mixer's block convolution is the effect's: what the chain sums into its latency.
TEST(OrvoMac3DEffectNetwork, ReportsTheLatencyOfItsMixerPathInEveryLayout) {
    for (uint32_t channels : {2u, 6u, 8u}) {
        SurroundChain rig(channels);
        ASSERT_EQ(rig.prepared, true);
        double mixer = -1;
        ASSERT_EQ(
            rig.effect->getSurroundMixerUnit()->getPropertyValue(au::kPropertyLatency, au::kScopeGlobal, 0, mixer),
            au::kNoErr);
        EXPECT_DOUBLE_EQ(rig.effect->latencySeconds(), mixer) << channels << " channels";
        EXPECT_GE(OrvoEffect::lineLatencySeconds(*rig.source, {rig.effect}, *rig.output), mixer);
    }
    SurroundChain off(6, {}, [](Effect& effect, LTDefaultAudioSystem&) { effect.setEnable3DProcessing(false); });
    ASSERT_EQ(off.prepared, true);
    EXPECT_EQ(off.effect->latencySeconds(), 0.0) << "with 3D off only the pass-through plays";
}

// ---- Woofer and tweeter in time with the speakers

// An impulse of `amplitude` on every channel at frame `at` of the source, silence elsewhere.
struct ImpulseFeed {
    float amplitude = 0.5f;
    uint64_t at = UINT64_MAX;
    uint64_t frame = 0;

    void feed(const OrvoEffect& source) {
        source.audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                          au::RenderCallback{&ImpulseFeed::render, this});
    }
    // real-time
    static au::OSStatus render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                               au::BufferList* data) {
        auto* self = static_cast<ImpulseFeed*>(refCon);
        for (uint32_t c = 0; c < data->count(); ++c) {
            std::fill_n(data->floats(c), frames, 0.0f);
            if (self->at >= self->frame && self->at < self->frame + frames) {
                data->floats(c)[self->at - self->frame] = self->amplitude;
            }
        }
        self->frame += frames;
        return au::kNoErr;
    }
};

// The first two channels of output bus 0 of a unit, after its notifications, from the cycle it starts watching.
struct BusRecorder {
    au::AudioUnit* unit;
    std::array<std::vector<float>, 2> channels;

    explicit BusRecorder(au::AudioUnit* watched) : unit(watched) {
        for (auto& c : channels) {
            c.reserve(1 << 14);
        }
        unit->addRenderNotify(&BusRecorder::notify, this);
    }
    ~BusRecorder() { unit->removeRenderNotify(&BusRecorder::notify, this); }
    BusRecorder(const BusRecorder&) = delete;
    BusRecorder& operator=(const BusRecorder&) = delete;

    static au::OSStatus notify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus, uint32_t frames,
                               au::BufferList* data) {
        auto* self = static_cast<BusRecorder*>(refCon);
        if (!(*flags & au::kRenderActionPostRender) || bus != 0) {
            return au::kNoErr;
        }
        for (uint32_t c = 0; c < 2; ++c) {
            const float* x = data->floats(std::min(c, data->count() - 1));
            self->channels[c].insert(self->channels[c].end(), x, x + frames);
        }
        return au::kNoErr;
    }
    // The first frame where either channel rises above -130 dBFS: over the block convolution's round-off (some
    // 1e-8, spread over the partition that takes the impulse in) and under the woofer's first sample (some 1e-5).
    size_t onset() const {
        constexpr float kSilence = 3e-7f;
        return std::min(arrival(channels[0], kSilence), arrival(channels[1], kSilence));
    }
    static size_t arrival(const std::vector<float>& x, float threshold) {
        const auto it = std::find_if(x.begin(), x.end(), [threshold](float v) { return std::fabs(v) > threshold; });
        return static_cast<size_t>(it - x.begin());
    }
};

struct AlignmentCase {
    const char* name;
    uint32_t channels;
    uint32_t frames;
    bool stereoContent; // labels on the first two channels only
};

class BranchAlignment : public testing::TestWithParam<AlignmentCase> {};

// The 3D mixer's block convolution delays the speakers by the latency it reports. The woofer and the tweeter reach
// the final mixer beside it and must be held back by just as much: an impulse leaves both branches exactly the
// mixer's latency after it entered the effect, nothing leaves the effect before then, and the speakers arrive no
// earlier and within their head responses' onset (without the delay the branches came 128 frames early and combed
// with the speakers at the crossovers). At a desktop cycle that is no multiple of the mixer's partition and at 512.
TEST_P(BranchAlignment, WooferAndTweeterArriveWithTheSpeakers) {
    const AlignmentCase& c = GetParam();
    std::vector<uint32_t> labels;
    if (c.stereoContent) {
        labels.assign(c.channels, au::kChannelLabelUnused);
        labels[0] = au::kChannelLabelLeft;
        labels[1] = au::kChannelLabelRight;
    }
    SurroundChain rig(c.channels, {}, {}, labels, c.frames);
    ASSERT_EQ(rig.prepared, true);
    au::AudioUnit* mixer = rig.effect->getSurroundMixerUnit();
    double seconds = 0;
    ASSERT_EQ(mixer->getPropertyValue(au::kPropertyLatency, au::kScopeGlobal, 0, seconds), au::kNoErr);
    const auto latency = static_cast<size_t>(std::lround(seconds * kRate));
    ASSERT_GT(latency, 0u);

    // Silence past the woofer's fade-in, so that both branches sound.
    ImpulseFeed feed;
    rig.run(feed, 110);
    const bool twoChannel = c.channels == 2;
    const Surround3DNodeSet& set = twoChannel ? rig.effect->stereoNodes() : rig.effect->multiChannelNodes();
    BusRecorder input(rig.effect->getInputAudioUnit()->audioUnit());
    BusRecorder speakers(mixer);
    BusRecorder woofer(set.unit(twoChannel ? int(Effect::kWooferBand) : int(Effect::kMultiWooferBand)));
    BusRecorder tweeter(set.unit(twoChannel ? int(Effect::kTweeter) : int(Effect::kMultiTweeter)));
    BusRecorder output(rig.effect->getOutputAudioUnit()->audioUnit());
    feed.at = feed.frame + 100;
    rig.run(feed, int((100 + 2 * latency) / c.frames) + 2);

    const size_t in = input.onset();
    ASSERT_LT(in, input.channels[0].size()) << "the impulse reached the effect";
    ASSERT_LT(woofer.onset(), woofer.channels[0].size()) << "the woofer sounds";
    ASSERT_LT(tweeter.onset(), tweeter.channels[0].size()) << "the tweeter sounds";
    EXPECT_EQ(woofer.onset(), in + latency);
    EXPECT_EQ(tweeter.onset(), in + latency);
    EXPECT_EQ(output.onset(), in + latency);
    EXPECT_GE(speakers.onset(), in + latency);
    EXPECT_LT(speakers.onset(), in + latency + 48) << "the head responses begin within a millisecond";
}

// 7.1 plays its tweeter for two-channel content only.
INSTANTIATE_TEST_SUITE_P(Layouts, BranchAlignment,
                         testing::Values(AlignmentCase{"Stereo240", 2, 240, false},
                                         AlignmentCase{"Stereo512", 2, 512, false},
                                         AlignmentCase{"FiveOne240", 6, 240, false},
                                         AlignmentCase{"FiveOne512", 6, 512, false},
                                         AlignmentCase{"SevenOneStereoContent240", 8, 240, true},
                                         AlignmentCase{"SevenOneStereoContent512", 8, 512, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Speakers, levels and pause

TEST(OrvoMac3DEffectSpeakers, ASpeakerOffGoesToTheFloorAndBackToItsTableGain) {
    SurroundChain rig(2);
    ASSERT_EQ(rig.prepared, true);
    au::AudioUnit* mixer = rig.effect->stereoNodes().unit(Effect::kSurroundMixer);
    const float tableGain = rig.effect->table().entry(1).stereo.gain;
    const float frontGain = mixerGain(mixer, 0);
    EXPECT_EQ(mixerGain(mixer, 1), tableGain);
    rig.effect->setValueForParameter(0, 1);
    EXPECT_EQ(mixerGain(mixer, 1), -120.0f);
    EXPECT_EQ(mixerGain(mixer, 0), frontGain) << "the other speaker of the side keeps its gain";
    rig.effect->setValueForParameter(1, 1);
    EXPECT_EQ(mixerGain(mixer, 1), tableGain);
}

TEST(OrvoMac3DEffectSpeakers, EachSpeakerFeedRunsOnItsOwnBusAtItsLevel) {
    SurroundChain rig(2);
    ASSERT_EQ(rig.prepared, true);
    BusMeter front{0};
    BusMeter surround{1};
    au::AudioUnit* leftSplitter = rig.effect->stereoNodes().unit(Effect::kLeftSplitter);
    leftSplitter->addRenderNotify(&BusMeter::notify, &front);
    leftSplitter->addRenderNotify(&BusMeter::notify, &surround);
    ChannelFeed feed{{0.5f, 0.0f}, {1000, 1000}};
    rig.effect->setValueForParameter(0.5f, 11);
    rig.run(feed, 20);
    const double input = 0.5 / std::sqrt(2.0);
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_NEAR(front.rms(c), input * 0.41, 0.01) << "every buffer of the front bus carries the front feed";
        EXPECT_NEAR(surround.rms(c), input * 0.41 * 0.5, 0.01) << "the surround bus carries its own level";
    }
    // Off, a speaker's feed is silent once it has glided down, and the front's does not move.
    rig.effect->setValueForParameter(0, 1);
    rig.run(feed, 2);
    front.clear();
    surround.clear();
    rig.run(feed, 10);
    EXPECT_NEAR(front.rms(0), input * 0.41, 0.01);
    EXPECT_EQ(surround.rms(0), 0.0);
    leftSplitter->removeRenderNotify(&BusMeter::notify, &front);
    leftSplitter->removeRenderNotify(&BusMeter::notify, &surround);
}

TEST(OrvoMac3DEffectSpeakers, ALevelChangeReappliesTheCurvesOnly) {
    SurroundChain rig(2);
    ASSERT_EQ(rig.prepared, true);
    au::AudioUnit* mixer = rig.effect->stereoNodes().unit(Effect::kSurroundMixer);
    au::AudioUnit* band = rig.effect->stereoNodes().unit(Effect::kBand0);
    mixer->setParameter(dsp::Mixer3DUnit::kParamGain, au::kScopeInput, 0, -7.0f);
    band->setParameter(dsp::NBandEQUnit::kParamGain + 0, au::kScopeGlobal, 0, 9.0f);
    rig.effect->setValueForParameter(0.3f, 10);
    EXPECT_EQ(mixerGain(mixer, 0), -7.0f) << "no mixer gain moves";
    float gain = 0;
    band->getParameter(dsp::NBandEQUnit::kParamGain + 0, au::kScopeGlobal, 0, &gain);
    const float expected =
        rig.effect->table().entry(0).curveStereo.gain[0] * rig.chain->qualityConsultant()->equalizerGlobalGain();
    EXPECT_FLOAT_EQ(gain, expected) << "the curve times the equalizers' global gain";
}

TEST(OrvoMac3DEffectSpeakers, PauseDucksAndBypassesAndResumeRestores) {
    SurroundChain rig(2);
    ASSERT_EQ(rig.prepared, true);
    const Surround3DNodeSet& set = rig.effect->stereoNodes();
    rig.effect->setPause(true);
    float volume = 0;
    set.unit(Effect::kOwnNode)->getParameter(0, au::kScopeOutput, 0, &volume);
    EXPECT_FLOAT_EQ(volume, 0.7f);
    EXPECT_EQ(rig.chain->qualityConsultant()->renderingMode(), 0);
    for (int node : {int(Effect::kSurroundMixer), int(Effect::kBand0), int(Effect::kBand1), int(Effect::kBand2),
                     int(Effect::kBand3), int(Effect::kWooferBand), int(Effect::kTweeter)}) {
        EXPECT_TRUE(bypassed(set.unit(node))) << node;
    }
    rig.effect->setPause(false);
    set.unit(Effect::kOwnNode)->getParameter(0, au::kScopeOutput, 0, &volume);
    EXPECT_FLOAT_EQ(volume, 1.0f);
    EXPECT_EQ(rig.chain->qualityConsultant()->renderingMode(), 1);
    EXPECT_FALSE(bypassed(set.unit(Effect::kSurroundMixer)));
    EXPECT_FALSE(bypassed(set.unit(Effect::kBand2)));
}

TEST(OrvoMac3DEffectSpeakers, TheSevenOneCentreSwitchMutesTheCentreNotTheLeftSide) {
    SurroundChain rig(8);
    ASSERT_EQ(rig.prepared, true);
    au::AudioUnit* mixer = rig.effect->multiChannelNodes().unit(Effect::kMixer71);
    const float side = mixerGain(mixer, 4);
    rig.effect->setValueForParameter(0, 6);
    EXPECT_EQ(mixerGain(mixer, 6), -120.0f);
    EXPECT_EQ(mixerGain(mixer, 4), side);
    rig.effect->setValueForParameter(1, 6);
    EXPECT_EQ(mixerGain(mixer, 6), rig.effect->table().entry(6).multichannel.gain);
}

// ---- Multichannel content

struct ContentCase {
    const char* name;
    uint32_t channels;
    int lastBypassed;
};

class MultichannelContent : public testing::TestWithParam<ContentCase> {};

TEST_P(MultichannelContent, BypassesTheSpeakersBandEqualizers) {
    const ContentCase& c = GetParam();
    SurroundChain rig(c.channels);
    ASSERT_EQ(rig.prepared, true);
    // Taken from the format as the chain loads the effect, before anything renders, and kept while it plays.
    const Surround3DNodeSet& set = rig.effect->multiChannelNodes();
    EXPECT_EQ(rig.effect->audioContentSourceMode(), c.channels == 8 ? 4u : 3u);
    EXPECT_TRUE(bypassed(set.unit(Effect::kMultiBand0)));
    ChannelFeed feed{std::vector<float>(c.channels, 0.2f), {}};
    feed.amplitudes[0] = 0;
    rig.run(feed, 4);
    rig.effect->serviceRenderResults();
    EXPECT_EQ(rig.effect->audioContentSourceMode(), c.channels == 8 ? 4u : 3u);
    EXPECT_EQ(rig.chain->qualityConsultant()->correctionType(), 3);
    for (int band = Effect::kMultiBand0; band <= Effect::kMultiBand5; ++band) {
        EXPECT_EQ(bypassed(set.unit(band)), band <= Effect::kMultiBand0 + c.lastBypassed) << band;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MultichannelContent,
                         testing::Values(ContentCase{"FiveOneSix", 6, 3}, ContentCase{"SevenOneEight", 8, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrvoMac3DEffectRouting, WithThreeDOffAFiveOneStreamPassesWithEachChannelsLevel) {
    SurroundChain rig(6, {}, [](Effect& effect, LTDefaultAudioSystem&) {
        effect.setEnable3DProcessing(false);
        effect.setValueForParameter(0.5f, 10);  // left front
        effect.setValueForParameter(0.25f, 16); // centre
        effect.setValueForParameter(0, 3);      // right surround off
    });
    ASSERT_EQ(rig.prepared, true);
    EXPECT_TRUE(rig.effect->hasActiveConnection());
    EXPECT_EQ(rig.effect->getOutputAudioUnit(), rig.effect->multiChannelNodes().node(Effect::kPassthrough));
    BusMeter meter{0};
    au::AudioUnit* passthrough = rig.effect->multiChannelNodes().unit(Effect::kPassthrough);
    passthrough->addRenderNotify(&BusMeter::notify, &meter);
    ChannelFeed feed{{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {500, 500, 500, 500, 500, 500}};
    rig.run(feed, 20);
    passthrough->removeRenderNotify(&BusMeter::notify, &meter);
    // L, R, C, LFE, left surround, right surround.
    const float levels[] = {0.5f, 1, 0.25f, 1, 1, 0};
    for (uint32_t c = 0; c < 6; ++c) {
        EXPECT_NEAR(meter.rms(c), feed.amplitudes[c] * levels[c] / std::sqrt(2.0), 0.002) << "channel " << c;
    }
    rig.effect->serviceRenderResults();
    EXPECT_TRUE(rig.effect->isSurroundSoundSourcePlayback()) << "the source is still detected";
    EXPECT_EQ(rig.chain->qualityConsultant()->correctionType(), 0) << "no correction with 3D off";
}

// Meters on output buses of the multichannel network's units, for one run of a feed.
struct FeedMeters {
    std::vector<std::pair<au::AudioUnit*, std::unique_ptr<BusMeter>>> meters;

    BusMeter& watch(au::AudioUnit* unit, uint32_t bus) {
        meters.emplace_back(unit, std::make_unique<BusMeter>(BusMeter{bus}));
        unit->addRenderNotify(&BusMeter::notify, meters.back().second.get());
        return *meters.back().second;
    }
    ~FeedMeters() {
        for (auto& [unit, meter] : meters) {
            unit->removeRenderNotify(&BusMeter::notify, meter.get());
        }
    }
};

TEST(OrvoMac3DEffectRouting, TheCentreInputCarriesTheCentreOnceScaledInEveryBuffer) {
    SurroundChain rig(6);
    ASSERT_EQ(rig.prepared, true);
    FeedMeters meters;
    BusMeter& centre = meters.watch(rig.effect->multiChannelNodes().unit(Effect::kMultiSurroundRootSplitter), 1);
    // Surround content: every channel carries sound, the centre at 0.4.
    ChannelFeed feed{{0.1f, 0.1f, 0.4f, 0.1f, 0.1f, 0.1f}, {300, 310, 500, 60, 700, 710}};
    rig.effect->setValueForParameter(0.5f, 16);
    rig.run(feed, 20);
    const double expected = 0.4 / std::sqrt(2.0) * 0.5 * 0.77;
    EXPECT_NEAR(centre.rms(0), expected, 0.003);
    EXPECT_NEAR(centre.rms(1), expected, 0.003) << "the second buffer is not scaled twice";
}

// Stereo content in a multichannel stream: a layout that labels only its left and right channels.
TEST(OrvoMac3DEffectRouting, StereoContentInFiveOneAndSevenOneFeedsTheSpeakersByTheirRules) {
    const double input = 0.4 / std::sqrt(2.0);
    auto frontsOnly = [](uint32_t channels) {
        std::vector<uint32_t> labels(channels, au::kChannelLabelUnused);
        labels[0] = au::kChannelLabelLeft;
        labels[1] = au::kChannelLabelRight;
        return labels;
    };
    {
        SurroundChain rig(6, {}, {}, frontsOnly(6));
        ASSERT_EQ(rig.prepared, true);
        const Surround3DNodeSet& set = rig.effect->multiChannelNodes();
        FeedMeters meters;
        BusMeter& front = meters.watch(set.unit(Effect::kMultiLeftSplitter), 0);
        BusMeter& rear = meters.watch(set.unit(Effect::kMultiLeftSplitter), 1);
        BusMeter& centre = meters.watch(set.unit(Effect::kMultiSurroundRootSplitter), 1);
        BusMeter& woofer = meters.watch(set.unit(Effect::kMultiFilterSplitter), 0);
        ChannelFeed feed{{0.4f, 0.4f, 0, 0, 0, 0}, {500, 500}};
        rig.run(feed, 20);
        EXPECT_NEAR(front.rms(0), input * 0.55, 0.003);
        EXPECT_NEAR(front.rms(1), input * 0.55, 0.003);
        EXPECT_EQ(rear.rms(0), 0.0) << "the surrounds are silent for stereo content";
        EXPECT_EQ(centre.rms(0), 0.0);
        EXPECT_NEAR(woofer.rms(0), input * 0.64, 0.003);
        EXPECT_NEAR(woofer.rms(1), input * 0.64, 0.003);
    }
    {
        SurroundChain rig(8, {}, {}, frontsOnly(8));
        ASSERT_EQ(rig.prepared, true);
        const Surround3DNodeSet& set = rig.effect->multiChannelNodes();
        FeedMeters meters;
        BusMeter& rear = meters.watch(set.unit(Effect::kMultiLeftSplitter), 1);
        BusMeter& leftSide = meters.watch(set.unit(Effect::kSideSplitter), 0);
        BusMeter& rightSide = meters.watch(set.unit(Effect::kSideSplitter), 1);
        ChannelFeed feed{{0.4f, 0.4f, 0, 0, 0, 0, 0, 0}, {500, 500}};
        rig.run(feed, 20);
        EXPECT_NEAR(rear.rms(0), input * 0.55, 0.003);
        EXPECT_NEAR(leftSide.rms(0), input * 0.2, 0.003);
        EXPECT_NEAR(rightSide.rms(0), input * 0.25, 0.003);
    }
}

// ---- Layout by format: a silent channel moves no other

// The amplitude of the tone at `frequency` over the last `length` samples (a whole number of its periods).
double toneAmplitude(const std::vector<float>& x, double frequency, size_t length) {
    double re = 0;
    double im = 0;
    const size_t from = x.size() - length;
    for (size_t i = 0; i < length; ++i) {
        const double phase = 2 * M_PI * frequency * double(i) / kRate;
        re += x[from + i] * std::cos(phase);
        im += x[from + i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(length);
}

enum class Side { Left, Right, Both };

struct SourceChannel {
    uint32_t label;
    double frequency; // a multiple of 10 Hz, so that the tones are apart over 0.1 s windows
    Side side;
};

const SourceChannel kLeft{au::kChannelLabelLeft, 440, Side::Left};
const SourceChannel kRight{au::kChannelLabelRight, 560, Side::Right};
const SourceChannel kCentre{au::kChannelLabelCenter, 680, Side::Both};
const SourceChannel kWoofer{au::kChannelLabelLFEScreen, 50, Side::Both};
const SourceChannel kLeftSurround{au::kChannelLabelLeftSurround, 800, Side::Left};
const SourceChannel kRightSurround{au::kChannelLabelRightSurround, 920, Side::Right};
const SourceChannel kLeftSide{au::kChannelLabelLeftSideSurround, 1040, Side::Left};
const SourceChannel kRightSide{au::kChannelLabelRightSideSurround, 1160, Side::Right};

struct SourceLayout {
    const char* name;
    std::vector<SourceChannel> channels;
};

class SilentChannel : public testing::TestWithParam<SourceLayout> {};

// Each channel of the stream carries a tone of its own. With every channel playing, and then with each one silent in
// turn (a quiet centre or woofer is normal), every other channel keeps its level and its side of the head. The level
// may move a little with the output stage's dynamics, far from the loss of a channel sent nowhere. The side is the
// ear at least 10 % louder: a channel sent to the other side reads under 1. The fronts' tones (440 and 560 Hz) get
// little level difference from the head, and where the stream has no woofer channel the woofer branch plays the
// fronts' low end in time with the speakers, whose leak at those tones, following the bass gain, takes the fronts of
// 4.0 and 3.0 down to some 1.14.
TEST_P(SilentChannel, KeepsEveryOtherChannelOnItsSide) {
    const std::vector<SourceChannel>& channels = GetParam().channels;
    const auto count = static_cast<uint32_t>(channels.size());
    std::vector<uint32_t> labels;
    ChannelFeed feed;
    for (const SourceChannel& c : channels) {
        labels.push_back(c.label);
        feed.amplitudes.push_back(0.2f);
        feed.frequencies.push_back(c.frequency);
    }
    SurroundChain rig(count, {}, {}, labels);
    ASSERT_EQ(rig.prepared, true);
    // Past the woofer's fade-in.
    rig.run(feed, 110);

    constexpr size_t kWindow = 9600;
    // Per channel its tone's amplitude in the left and the right ear.
    auto measure = [&] {
        rig.run(feed, 8);
        auto recording = rig.run(feed, 20);
        const std::vector<float> left = recording->channel(0);
        const std::vector<float> right = recording->channel(1);
        EXPECT_TRUE(dsp::test::allFinite(left) && dsp::test::allFinite(right));
        std::vector<std::pair<double, double>> ears;
        for (const SourceChannel& c : channels) {
            ears.emplace_back(toneAmplitude(left, c.frequency, kWindow), toneAmplitude(right, c.frequency, kWindow));
        }
        return ears;
    };
    const auto all = measure();
    for (uint32_t silent = 0; silent < count; ++silent) {
        feed.amplitudes.assign(count, 0.2f);
        feed.amplitudes[silent] = 0;
        const auto ears = measure();
        for (uint32_t c = 0; c < count; ++c) {
            if (c == silent) {
                continue;
            }
            const auto [left, right] = ears[c];
            const auto [allLeft, allRight] = all[c];
            const std::string where =
                std::string("channel ") + std::to_string(c) + " with channel " + std::to_string(silent) + " silent";
            switch (channels[c].side) {
            case Side::Left:
                EXPECT_GT(left, right * 1.1) << where;
                EXPECT_NEAR(dsp::test::toDb(left / allLeft), 0, 3.0) << where;
                break;
            case Side::Right:
                EXPECT_GT(right, left * 1.1) << where;
                EXPECT_NEAR(dsp::test::toDb(right / allRight), 0, 3.0) << where;
                break;
            case Side::Both:
                EXPECT_NEAR(dsp::test::toDb((left + right) / (allLeft + allRight)), 0, 3.0) << where;
                break;
            }
        }
    }
    // Every channel was heard to begin with.
    for (uint32_t c = 0; c < count; ++c) {
        EXPECT_GT(all[c].first + all[c].second, 1e-3) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SilentChannel,
    testing::Values(SourceLayout{"SevenOne",
                                 {kLeft, kRight, kCentre, kWoofer, kLeftSurround, kRightSurround, kLeftSide,
                                  kRightSide}},
                    SourceLayout{"FiveOne", {kLeft, kRight, kCentre, kWoofer, kLeftSurround, kRightSurround}},
                    SourceLayout{"FiveZero", {kLeft, kRight, kCentre, kLeftSurround, kRightSurround}},
                    SourceLayout{"FourZero", {kLeft, kRight, kLeftSurround, kRightSurround}},
                    SourceLayout{"ThreeZero", {kLeft, kRight, kCentre}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- How it sounds

// First frame where a channel exceeds a threshold.
size_t arrival(const std::vector<float>& x, float threshold) {
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > threshold) {
            return i;
        }
    }
    return x.size();
}

TEST(OrvoMac3DEffectSound, ALeftToneReachesTheLeftEarEarlierAndLouder) {
    SurroundChain rig(2);
    ASSERT_EQ(rig.prepared, true);
    ChannelFeed feed{{0.5f, 0.0f}, {700, 700}};
    auto recording = rig.run(feed, 40);
    const std::vector<float> left = recording->channel(0);
    const std::vector<float> right = recording->channel(1);
    ASSERT_GT(left.size(), 10000u);
    EXPECT_TRUE(dsp::test::allFinite(left));
    const double l = dsp::test::rms(left, left.size() / 2, left.size());
    const double r = dsp::test::rms(right, right.size() / 2, right.size());
    EXPECT_GT(l, r * 1.4) << "louder on the left";
    EXPECT_LT(arrival(left, 0.01f), arrival(right, 0.01f)) << "earlier on the left";
}

TEST(OrvoMac3DEffectSound, WooferAndTweeterCarryTheirBandsAndTheWooferFadesIn) {
    SurroundChain rig(2);
    ASSERT_EQ(rig.prepared, true);
    BusMeter woofer{0};
    BusMeter tweeter{0};
    rig.effect->stereoNodes().unit(Effect::kWooferBand)->addRenderNotify(&BusMeter::notify, &woofer);
    rig.effect->stereoNodes().unit(Effect::kTweeter)->addRenderNotify(&BusMeter::notify, &tweeter);
    auto levels = [&](double frequency) {
        ChannelFeed feed{{0.3f, 0.3f}, {frequency, frequency}};
        rig.run(feed, 10);
        woofer.clear();
        tweeter.clear();
        rig.run(feed, 20);
        return std::pair{woofer.rms(0), tweeter.rms(0)};
    };
    ChannelFeed first{{0.3f, 0.3f}, {40, 40}};
    rig.run(first, 50);
    EXPECT_NEAR(rig.effect->fadeInLevel(), 0.5f, 0.02f) << "halfway after fifty cycles";
    rig.run(first, 60);
    EXPECT_GE(rig.effect->fadeInLevel(), 1.0f);
    const auto low = levels(40);
    const auto mid = levels(1000);
    const auto high = levels(14000);
    EXPECT_GT(low.first, mid.first * 10) << "the woofer carries what is below 82 Hz";
    EXPECT_GT(high.second, mid.second * 10) << "the tweeter what is above 8.2 kHz";
    rig.effect->stereoNodes().unit(Effect::kWooferBand)->removeRenderNotify(&BusMeter::notify, &woofer);
    rig.effect->stereoNodes().unit(Effect::kTweeter)->removeRenderNotify(&BusMeter::notify, &tweeter);
}

// The shipped tuning: turning 3D on at the default intensity keeps the loudness of a stereo source near that of 3D
// off, across the bass, the mids and the treble. With the head responses' common colour taken out every band sits
// some 2 to 7 dB under 3D off (it used to be 10 to 12 dB under in the bass and mids and 4 dB over at 2 kHz, which
// happened to add up to the same total).
TEST(OrvoMac3DEffectSound, ThreeDOnKeepsTheLoudnessOfThreeDOff) {
    auto loudness = [](bool threeD) {
        SurroundChain rig(2, {},
                          [threeD](Effect& effect, LTDefaultAudioSystem&) { effect.setEnable3DProcessing(threeD); });
        EXPECT_EQ(rig.prepared, true);
        double power = 0;
        for (double frequency : {120.0, 500.0, 2000.0, 6000.0}) {
            // Partly correlated channels, as music mostly is.
            ChannelFeed feed{{0.3f, 0.2f}, {frequency, frequency * 1.01}};
            auto recording = rig.run(feed, 40);
            for (uint32_t c = 0; c < 2; ++c) {
                const std::vector<float> x = recording->channel(c);
                const double r = dsp::test::rms(x, x.size() / 2, x.size());
                power += r * r;
            }
        }
        return 10 * std::log10(power);
    };
    const double on = loudness(true);
    const double off = loudness(false);
    EXPECT_NEAR(on, off, 4.0);
}

// ---- Any cycle

// The effect pulled in cycles of one size, recorded (two channels, one after the other) for `frames` frames;
// `before` runs ahead of each cycle with the frames done so far.
std::vector<float> renderInCycles(uint32_t channels, uint32_t cycle, size_t frames,
                                  const std::function<void(Effect&, size_t)>& before = {}) {
    effectstest::Surround3DRig rig(channels);
    std::vector<float> out(2 * frames);
    for (size_t done = 0; done < frames;) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(cycle, frames - done));
        if (before) {
            before(*rig.effect, done);
        }
        rig.render(n);
        for (uint32_t c = 0; c < 2; ++c) {
            std::copy_n(rig.output().floats(c), n, out.begin() + std::ptrdiff_t(c * frames + done));
        }
        done += n;
    }
    return out;
}

// Two seconds of noise on every channel, from the first sample on (the woofer's fade-in and the analysers' first
// moves included), sound the same in cycles of any size as in cycles of 512: the woofer's and the tweeter's gains
// follow the stream's samples, not its cycles.
TEST(OrvoMac3DEffectCycles, EveryCycleSizeSoundsLikeFiveHundredTwelve) {
    constexpr size_t kFrames = 96000;
    for (const uint32_t channels : {2u, 6u, 8u}) {
        const std::vector<float> reference = renderInCycles(channels, 512, kFrames);
        double power = 0;
        for (float x : reference) {
            power += double(x) * x;
        }
        ASSERT_GT(power, 0.0);
        for (const uint32_t cycle : {220u, 240u, 480u, 960u, 1024u, 2048u, 4096u}) {
            const std::vector<float> other = renderInCycles(channels, cycle, kFrames);
            double difference = 0;
            for (size_t i = 0; i < other.size(); ++i) {
                const double d = double(other[i]) - reference[i];
                difference += d * d;
            }
            const double db = difference > 0 ? 10 * std::log10(difference / power) : -300;
            EXPECT_LT(db, -60.0) << channels << " channels, cycles of " << cycle;
            std::printf("%u channels, cycles of %u: %.1f dB from 512\n", channels, cycle, db);
        }
    }
}

// ---- Values from outside

// Every value the effect stores, set to the worst a stored profile, an imported preset or the phone may send, for
// a while and then restored: the output stays finite and below full scale throughout. NaN and infinities are
// refused, so the output never leaves the untouched run's; ±1e9 clamp to a setting's ends, and once restored the
// output glides back and is the untouched run's again when the room's tail of the clamped stretch has rung out.
TEST(OrvoMac3DEffectValues, TheWorstValuesLeaveTheOutputFiniteAndComeBackToTheReference) {
    constexpr uint32_t kCycle = 512;
    constexpr size_t kFrames = 80 * kCycle;
    constexpr size_t kWildFrom = 16 * kCycle;
    constexpr size_t kRestoredAt = 24 * kCycle;
    constexpr size_t kComparedFrom = kRestoredAt + 48 * kCycle;
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    struct Setting {
        std::string name;
        std::function<void(Effect&, float)> set;
        float normal;
    };
    std::vector<Setting> settings;
    for (uint32_t id = 0; id <= 18; ++id) {
        if (id != 9) {
            settings.push_back(
                {"parameter " + std::to_string(id), [id](Effect& e, float v) { e.setValueForParameter(v, id); }, 1.0f});
        }
    }
    settings.push_back({"full bass", [](Effect& e, float v) { e.setFullBassValue(v); }, 0.41f});
    for (const uint32_t channels : {2u, 8u}) {
        const std::vector<float> reference = renderInCycles(channels, kCycle, kFrames);
        for (const Setting& setting : settings) {
            for (const float wild : {1e9f, -1e9f, kNaN, kInf, -kInf}) {
                const std::vector<float> out =
                    renderInCycles(channels, kCycle, kFrames, [&](Effect& effect, size_t done) {
                        if (done == kWildFrom) {
                            setting.set(effect, wild);
                        } else if (done == kRestoredAt) {
                            setting.set(effect, setting.normal);
                        }
                    });
                const std::string what =
                    std::to_string(channels) + " channels, " + setting.name + " = " + std::to_string(wild);
                float peak = 0;
                bool finite = true;
                double difference = 0;
                double power = 0;
                bool untouched = true;
                for (uint32_t c = 0; c < 2; ++c) {
                    for (size_t i = 0; i < kFrames; ++i) {
                        const float x = out[c * kFrames + i];
                        finite = finite && std::isfinite(x);
                        peak = std::max(peak, std::fabs(x));
                        untouched = untouched && x == reference[c * kFrames + i];
                        if (i >= kComparedFrom) {
                            const double r = reference[c * kFrames + i];
                            difference += (x - r) * (x - r);
                            power += r * r;
                        }
                    }
                }
                ASSERT_TRUE(finite) << what;
                EXPECT_LT(peak, 1.0f) << what;
                EXPECT_LT(10 * std::log10(std::max(difference, 1e-30) / power), -80.0) << what;
                if (!std::isfinite(wild)) {
                    EXPECT_TRUE(untouched) << what;
                }
            }
        }
    }
}

// ---- Results for the graphic equalizer, and render code

TEST(OrvoMac3DEffectResults, CorrectionMidAndBassLevelsReachTheEqualizerOnTheMainThread) {
    auto equalizer = std::make_shared<OrvoGraphicEQEffect>();
    SurroundChain rig(2, {equalizer});
    ASSERT_EQ(rig.prepared, true);
    EXPECT_EQ(rig.chain->qualityConsultant()->correctionType(), 1);
    rig.effect->setSoftRendering(true);
    equalizer->setValueForParameter(1.0f, 3);
    // Loud mids in the soft band (around 4.5 kHz) pull the mid level down.
    ChannelFeed feed{{0.8f, 0.8f}, {4500, 4500}};
    rig.run(feed, 16);
    EXPECT_LT(rig.effect->leftAnalyser().midFactor, 1.0f);
    EXPECT_EQ(equalizer->valueForParameterId(3), 1.0f) << "nothing is applied on the render thread";
    rig.effect->serviceRenderResults();
    EXPECT_LT(equalizer->valueForParameterId(3), 1.0f) << "applied by the main thread's service";
    EXPECT_FLOAT_EQ(equalizer->valueForParameterId(4), rig.effect->leftAnalyser().bassFactor);
    rig.effect->setMute(true);
    EXPECT_EQ(rig.chain->qualityConsultant()->correctionType(), 0);
}

struct ProbeCase {
    const char* name;
    uint32_t channels;
};

class RenderCode : public testing::TestWithParam<ProbeCase> {};

TEST_P(RenderCode, NeitherAllocatesNorLocksAfterPreparation) {
    auto equalizer = std::make_shared<OrvoGraphicEQEffect>();
    SurroundChain rig(GetParam().channels, {equalizer});
    ASSERT_EQ(rig.prepared, true);
    equalizer->setValueForParameter(0.8f, 1);
    ChannelFeed feed{std::vector<float>(GetParam().channels, 0.3f), {}};
    rig.run(feed, 4);
    au::AudioUnit* end = rig.output->audioUnit()->audioUnit();
    ASSERT_EQ(end->addRenderNotify(&RealTimeProbe::renderWindow, nullptr), au::kNoErr);
    RealTimeProbe::reset();
    for (int i = 0; i < 30; ++i) {
        // Content changes between stereo and all channels, so that source reports flow too.
        feed.amplitudes.assign(GetParam().channels, 0.0f);
        feed.amplitudes[0] = 0.3f;
        if (GetParam().channels > 1) {
            feed.amplitudes[1] = 0.3f;
        }
        if (i % 10 >= 5) {
            feed.amplitudes.assign(GetParam().channels, 0.3f);
        }
        rig.run(feed, 1);
        if (i % 7 == 0) {
            rig.effect->serviceRenderResults();
        }
    }
    end->removeRenderNotify(&RealTimeProbe::renderWindow, nullptr);
    EXPECT_EQ(RealTimeProbe::windows(), 30u);
    EXPECT_EQ(RealTimeProbe::allocations(), 0u);
    EXPECT_EQ(RealTimeProbe::locks(), 0u);
    EXPECT_EQ(RealTimeProbe::releases(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RenderCode,
                         testing::Values(ProbeCase{"Stereo", 2}, ProbeCase{"FiveOne", 6}, ProbeCase{"SevenOne", 8}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
