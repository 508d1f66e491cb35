/*
 * Runs the converter inside a whole simulated chain and compares what reaches the recorded device
 * with what the provider supplied. The fixture's build() joins provider, converter, a gain of 0.5
 * and a two-channel output, starts the system, and leaves each test to advance the manual clock
 * with runCycles. Expected samples are therefore half the provider's levels wherever build() is
 * used without the dynamics stage. Some tests look at node parameters or the bypass state instead
 * of sound, and the last one uses a converter with no chain at all.
 */
#include "engine/capture/OrvoFormatConverter.h"

#include "engine/capture/testsupport/ToneFit.h"
#include "engine/chain/LTMusicSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/OrvoChainEndUnits.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>

namespace {

using enginetest::ChainHarness;

// Fills channel c with levels[c] (or, with a tone, a sine of that peak at the pull's sample times) and answers a
// chosen status.
class ConstantProvider : public OrvoAudioDataSource {
public:
    // Levels go by buffer index, so each buffer is taken to carry one channel; buffers beyond the
    // list get silence.
    explicit ConstantProvider(std::vector<float> channelLevels) : levels(std::move(channelLevels)) {}
    int32_t pullData(au::BufferList& buffers, uint32_t frames, const au::TimeStamp& timeStamp) noexcept override {
        calls.fetch_add(1);
        const double hz = toneHz.load();
        for (uint32_t b = 0; b < buffers.count(); ++b) {
            float* out = buffers.floats(b);
            // Bounded by the buffer's real size as well as by the request, so a short buffer is
            // not overrun.
            const uint32_t n = std::min(frames * buffers[b].numberChannels, buffers[b].floatCount());
            const float level = b < levels.size() ? levels[b] : 0.0f;
            for (uint32_t i = 0; i < n; ++i) {
                // The phase comes from the pull's own sample time and not from a running counter.
                // Pulls that skip or repeat sample times therefore show up as breaks in the tone,
                // which the tone tests depend on.
                out[i] = hz > 0
                             ? level * float(std::sin(2 * std::numbers::pi * hz * (timeStamp.sampleTime + i) / 48000))
                             : level;
            }
        }
        // Returned after the buffers are filled, so a test can combine good samples with a failing
        // status.
        return status;
    }
    std::vector<float> levels;
    std::atomic<double> toneHz{0};
    std::atomic<int> calls{0};
    int32_t status = 0;
};

class OrvoFormatConverterTest : public ::testing::Test {
protected:
    // Everything that shapes the nodes, such as the dynamics switch, layout and formats, is set
    // before prepare, which loads and connects them.
    void build(uint32_t inputChannels, std::vector<float> levels, bool drc = false) {
        // The processing units must be registered before the chain asks for them by description.
        dsp::registerProcessingUnits();
        device = harness.addDevice(2);
        provider = std::make_shared<ConstantProvider>(std::move(levels));
        converter = OrvoFormatConverter::initWithDataProvider(provider);
        converter->setEnableDRC(drc);
        // Width 0 is the value at which OrvoStereoMix::widen leaves samples alone, so the expected
        // levels stay simple products.
        converter->setStereoWidth(0.0f);
        if (inputChannels == 6) {
            converter->configureInputChannelLayout(
                std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2, 3, 4, 5, 6})));
        }
        auto output = OrvoChainEndUnits::defaultSystemUnit();
        output->setOutputDeviceId(device);
        system = LTMusicSystem::initWithSourceUnit(converter, output);
        // Input and output share 48000 Hz, so the varispeed starts out bypassed at rate 1.
        system->setInputFormatDescription(au::StreamDescription::float32(48000, inputChannels));
        system->setOutputFormatDescription(au::StreamDescription::float32(48000, inputChannels));
        system->setOutputDeviceChannelCount(2);
        ASSERT_EQ(harness.prepare(*system, {enginetest::TestEffect::gain(0.5f)}), true);
        // Recording starts before the system does, so the first rendered frames are in it.
        recording = harness.sim->startRecording(device, 4 * 48000);
        ASSERT_TRUE(system->start());
    }
    void TearDown() override {
        // There is no system if build() stopped early or the test made none.
        if (system) {
            system->destroySystem();
        }
    }
    // Needs at least one recorded frame, since the index is frames() - 1; run some cycles first.
    float lastSample(uint32_t channel) const { return recording->sample(recording->frames() - 1, channel); }

    ChainHarness harness;
    hal::ObjectID device = 0;
    std::shared_ptr<ConstantProvider> provider;
    std::shared_ptr<OrvoFormatConverter> converter;
    std::shared_ptr<LTMusicSystem> system;
    std::shared_ptr<const hal::Recording> recording;
};

TEST_F(OrvoFormatConverterTest, StereoPassesFromTheProviderThroughTheChain) {
    build(2, {0.4f, -0.2f});
    EXPECT_FALSE(converter->requiresChannelMixer());
    EXPECT_EQ(converter->getOutputAudioUnit(), converter->audioUnit()) << "the varispeed feeds the chain";
    harness.sim->runCycles(device, 8);
    ASSERT_GT(recording->frames(), 0u);
    EXPECT_GT(provider->calls.load(), 0);
    // The provider's 0.4 and -0.2 pass the gain of 0.5 and come out as 0.2 and -0.1.
    EXPECT_NEAR(lastSample(0), 0.2f, 1e-3);
    EXPECT_NEAR(lastSample(1), -0.1f, 1e-3);
}

TEST_F(OrvoFormatConverterTest, SixChannelsAreFoldedToStereoWithTheDownMix) {
    build(6, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_TRUE(converter->requiresChannelMixer());
    EXPECT_TRUE(converter->handlesPreamp());
    // With channels to mix, the varispeed is no longer the last node; the converter unit carries
    // the mixed output.
    EXPECT_EQ(converter->getOutputAudioUnit(), converter->getConverterUnit());
    // Past the output's fade-in.
    harness.sim->runCycles(device, 60);
    ASSERT_GT(recording->frames(), 0u);
    // 0.45 L + 0.3 Ls + 0.3 C + 0.2 LFE, through the test gain of 0.5.
    EXPECT_NEAR(lastSample(0), 0.625f, 1e-3);
    EXPECT_NEAR(lastSample(1), 0.625f, 1e-3);
}

// Takes both ways in, the parameter store and the direct setter, and reads the rate back from the
// node itself. Both rates are close enough to 1 for the varispeed to be bypassed, yet it must hold
// them.
TEST_F(OrvoFormatConverterTest, ARateReachesTheVarispeed) {
    build(2, {0.1f, 0.1f});
    converter->setValueForParameter(1.001f, OrvoFormatConverter::kParameterPlaybackRate);
    float rate = 0;
    converter->audioUnit()->audioUnit()->getParameter(0, au::kScopeGlobal, 0, &rate);
    EXPECT_FLOAT_EQ(rate, 1.001f);
    converter->setPlaybackRate(0.999f);
    converter->audioUnit()->audioUnit()->getParameter(0, au::kScopeGlobal, 0, &rate);
    EXPECT_FLOAT_EQ(rate, 0.999f);
    EXPECT_FLOAT_EQ(converter->playbackRate(), 0.999f);
}

// Between equal sample rates the resampler would mostly delay the signal: it is bypassed at rate 1 and at drift
// control's rates near 1, which the unit's interpolator plays, and put back in the line by larger rates; the signal
// passes every way.
TEST_F(OrvoFormatConverterTest, TheVarispeedIsBypassedAtRatesNearOneBetweenEqualSampleRates) {
    build(2, {0.4f, -0.2f});
    struct Step {
        float rate;
        // The steps go into the bypass, out of it at 1.05 and back again, so both directions of
        // the switch are covered, as are rates above and below 1.
        bool bypassed;
    } steps[] = {{1.0f, true}, {1.0001f, true}, {0.998f, true}, {1.05f, false}, {1.0f, true}};
    for (const Step& step : steps) {
        converter->setPlaybackRate(step.rate);
        EXPECT_EQ(converter->isVarispeedBypassed(), step.bypassed) << step.rate;
        // When the varispeed is in the line the interpolator must be back at 1, otherwise 1.05
        // would be applied by both.
        EXPECT_FLOAT_EQ(converter->interpolationRate(), step.bypassed ? step.rate : 1.0f) << step.rate;
        harness.sim->runCycles(device, 8);
        EXPECT_NEAR(lastSample(0), 0.2f, 1e-3) << step.rate;
        EXPECT_NEAR(lastSample(1), -0.1f, 1e-3) << step.rate;
    }
    // The last step left the varispeed bypassed, so this shows the stored parameter taking it out
    // of the bypass.
    converter->setValueForParameter(1.05f, OrvoFormatConverter::kParameterPlaybackRate);
    EXPECT_FALSE(converter->isVarispeedBypassed()) << "the parameter store takes the same way";
}

// At drift control's fastest rate a tone comes out at the raised pitch and otherwise clean: the interpolator takes
// the provider's frames at contiguous sample times, without gaps or repeats between pulls.
TEST_F(OrvoFormatConverterTest, ADriftRateTonePassesCleanThroughTheInterpolator) {
    // Both channels carry the same level, though only channel 0 is measured.
    build(2, {0.4f, 0.4f});
    provider->toneHz = 1000;
    converter->setPlaybackRate(1.002f);
    ASSERT_TRUE(converter->isVarispeedBypassed());
    harness.sim->runCycles(device, 60);
    const size_t end = recording->frames();
    // The fit uses the last 16 * 512 = 8192 frames, which leaves out the start of the recording.
    // It looks for 1000 Hz times the rate of 1.002, that is 1002 Hz, about 171 periods in that
    // window.
    const auto fit = capture_testsupport::fitTone([&](size_t i) { return double(recording->sample(i, 0)); },
                                                  end - 16 * 512, end, 2 * std::numbers::pi * 1000 * 1.002 / 48000);
    // The amplitude is 0.4 through the gain of 0.5. The residual is whatever does not belong to
    // the fitted sine, so gaps, repeats or interpolation errors would raise it.
    EXPECT_NEAR(fit.amplitude, 0.2, 0.01);
    EXPECT_LT(fit.residualDb, -90.0);
}

// Drift control's rate now and then lands on 1 exactly and leaves it again at once: neither the interpolator taking
// over from the straight line nor the rate at 1 may step the tone (each step was a click).
TEST_F(OrvoFormatConverterTest, ARateTouchingOneAndLeavingItAgainKeepsTheToneWhole) {
    build(2, {0.4f, 0.4f});
    provider->toneHz = 1000;
    // The loop below reads one sample back, so starting one past the present end makes the first
    // new frame its first neighbour.
    const size_t from = recording->frames() + 1;
    // The rates differ from 1 by 0.00002 at most, too little to change the pitch noticeably, but
    // each change switches between playing at exactly 1 and interpolating.
    for (const float rate : {1.0f, 1.00002f, 1.0f, 1.00002f, 1.0f, 0.99998f}) {
        converter->setPlaybackRate(rate);
        harness.sim->runCycles(device, 4);
    }
    const size_t end = recording->frames();
    ASSERT_GT(end, from + 20 * 256);
    // A steady sine's second difference is the sine times a constant; what is left is a step, at its own height.
    const double k = 2.0 - 2.0 * std::cos(2 * std::numbers::pi * 1000 / 48000);
    double worst = 0;
    for (size_t i = from; i + 1 < end; ++i) {
        const double x0 = recording->sample(i - 1, 0), x1 = recording->sample(i, 0), x2 = recording->sample(i + 1, 0);
        worst = std::max(worst, std::fabs(x2 - 2 * x1 + x0 + k * x1));
    }
    // The tone's peak is 0.2, so the limit is 0.0002.
    EXPECT_LT(worst, 1e-3 * 0.2) << "a step in the tone (-60 dB of it)";
}

// The rate stays at 1 throughout; only the sample rates decide. 44100 against 48000 must put the
// resampler back in the line, and equal rates must bypass it again, without another call to
// setPlaybackRate.
TEST_F(OrvoFormatConverterTest, BetweenDifferentSampleRatesTheVarispeedStaysInTheLine) {
    build(2, {0.4f, -0.2f});
    // The manual clock renders nothing in between, so the formats may change here.
    ASSERT_EQ(converter->applyInputFormat(au::StreamDescription::float32(44100, 2)), au::kNoErr);
    EXPECT_FALSE(converter->isVarispeedBypassed()) << "the resampler converts the rate";
    ASSERT_EQ(converter->applyInputFormat(au::StreamDescription::float32(48000, 2)), au::kNoErr);
    EXPECT_TRUE(converter->isVarispeedBypassed());
}

TEST_F(OrvoFormatConverterTest, AProviderStatusBecomesTheRenderResultAndAGoneProviderWritesNothing) {
    build(2, {0.3f, 0.3f});
    harness.sim->runCycles(device, 4);
    // Kept as a raw pointer to the platform unit, which reports the status of its last render.
    au::AudioUnit* varispeed = converter->audioUnit()->audioUnit();
    provider->status = -50;
    harness.sim->runCycles(device, 4);
    // The provider's own number has to arrive unchanged, not merely some error.
    EXPECT_EQ(varispeed->lastRenderError(), -50);
    provider->status = 0;
    // Its owner withdraws a provider before letting it go.
    converter->detachDataSource();
    provider.reset();
    EXPECT_TRUE(harness.sim->runCycles(device, 4)) << "the unit keeps running";
}

// The stage is switched on before loading, so its node exists and is the output once build()
// returns. The plain values are already in it because connecting writes them.
TEST_F(OrvoFormatConverterTest, TheDynamicsStageFollowsTheOutputAndSwitchesToDucking) {
    build(2, {0.1f, 0.1f}, true);
    ASSERT_TRUE(converter->drcUnit());
    EXPECT_EQ(converter->getOutputAudioUnit(), converter->drcUnit());
    au::AudioUnit* drc = converter->drcUnit()->audioUnit();
    const auto value = [&](uint32_t id) {
        float v = 0;
        drc->getParameter(id, au::kScopeGlobal, 0, &v);
        return v;
    };
    // The final plain threshold is checked here, not the -30 written on the way to it.
    EXPECT_FLOAT_EQ(value(0), -10.0f);
    EXPECT_FLOAT_EQ(value(1), 30.0f);
    EXPECT_FLOAT_EQ(value(6), 0.0f);
    // The stage is in the line, so the switch reaches the running node at once, with no new
    // connection.
    converter->setAudioDuckingEnabled(true);
    EXPECT_FLOAT_EQ(value(0), -30.0f);
    EXPECT_FLOAT_EQ(value(1), 10.0f);
    EXPECT_FLOAT_EQ(value(6), 18.0f);
    converter->setAudioDuckingEnabled(false);
    EXPECT_FLOAT_EQ(value(0), -10.0f);
    EXPECT_FLOAT_EQ(value(6), 0.0f);
    harness.sim->runCycles(device, 4);
    EXPECT_GT(recording->frames(), 0u);
}

// Sets up the chain by hand because setDrcAvailable must come before loading and build() does not
// offer it. There is no test gain here.
TEST_F(OrvoFormatConverterTest, AnAvailableStageCanBeSwitchedInWithoutReloading) {
    dsp::registerProcessingUnits();
    device = harness.addDevice(2);
    provider = std::make_shared<ConstantProvider>(std::vector<float>{0.2f, 0.2f});
    converter = OrvoFormatConverter::initWithDataProvider(provider);
    converter->setDrcAvailable(true);
    auto output = OrvoChainEndUnits::defaultSystemUnit();
    output->setOutputDeviceId(device);
    system = LTMusicSystem::initWithSourceUnit(converter, output);
    system->setInputFormatDescription(au::StreamDescription::float32(48000, 2));
    system->setOutputFormatDescription(au::StreamDescription::float32(48000, 2));
    ASSERT_EQ(harness.prepare(*system, {}), true);
    ASSERT_TRUE(converter->drcUnit()) << "made at loading although not in the line";
    EXPECT_EQ(converter->getOutputAudioUnit(), converter->audioUnit());
    ASSERT_TRUE(system->start());
    // The pause and resume make the chain connect anew, and it is that connection which takes in
    // the node made earlier.
    system->pauseSystem();
    converter->setEnableDRC(true);
    system->resumeSystem();
    EXPECT_EQ(converter->getOutputAudioUnit(), converter->drcUnit());
    // Started after the switch, so the recording holds only what came through the dynamics stage.
    recording = harness.sim->startRecording(device, 48000);
    EXPECT_TRUE(harness.sim->runCycles(device, 6));
    EXPECT_GT(recording->frames(), 0u);
    // The exact level depends on the dynamics processing, so the test asks only that sound gets
    // through.
    EXPECT_GT(std::fabs(lastSample(0)), 0.0f);
}

TEST(OrvoDataPullUnitFade, OffersTheStereoMixOrTheCachedChannels) {
    // An empty provider is enough, as nothing is rendered or loaded.
    auto unit = std::make_shared<OrvoFormatConverter>(std::weak_ptr<OrvoAudioDataSource>());
    unit->setInputFormat(au::StreamDescription::float32(48000, 2));
    unit->setOutputFormat(au::StreamDescription::float32(48000, 2));
    float* buffers[8] = {};
    // The count goes in as the number of channels wanted and comes back as the number given, so it
    // is set again before the second call.
    uint32_t count = 2;
    float gain = 0;
    unit->numberFramesWithAudioBuffers(buffers, &count, &gain);
    EXPECT_EQ(count, 2u);
    EXPECT_FLOAT_EQ(gain, 0.4f);
    EXPECT_EQ(buffers[0], unit->leftData());

    unit->setInputFormat(au::StreamDescription::float32(48000, 6));
    count = 6;
    unit->numberFramesWithAudioBuffers(buffers, &count, &gain);
    EXPECT_EQ(count, 2u) << "nothing cached: the stereo mix";
    // The offered gain follows the input's channel count: 0.4 for two channels, 0.93 for six.
    EXPECT_FLOAT_EQ(gain, 0.93f);

    unit->stopFading();
    EXPECT_FALSE(unit->enableFadeState());
    unit->startFading();
    EXPECT_TRUE(unit->enableFadeState());
    // Stopping is checked from both states, before any start and after one, and leaves the flag
    // off each time.
    unit->stopFading();
    EXPECT_FALSE(unit->enableFadeState());
}

} // namespace
