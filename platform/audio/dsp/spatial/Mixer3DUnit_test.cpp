/*
 * Checks the 3D mixer as a host would drive it: the unit is created from the component catalogue,
 * configured through properties and parameters, and fed by render callbacks. Rig holds that set-up
 * and returns output shifted back by the reported latency, so tests compare output and input frame
 * by frame. Head-related rendering is judged against responses that MeasuredSet reads straight
 * from the measured file, while other tests compare two renderings or a level with a known figure.
 * Buses, feeds and properties are set before the first run, which initializes the unit; parameters
 * may also change between blocks.
 */
#include "platform/audio/dsp/spatial/Mixer3DUnit.h"

#include "platform/audio/dsp/spatial/HrtfSet.h"
#include "platform/audio/dsp/spatial/SpatialUnits.h"
#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"
#include "platform/foundation/Log.h"

#include <mysofa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

namespace {

using dsp::Mixer3DUnit;
using dsp::test::peakAbs;
using dsp::test::rms;
using dsp::test::sine;
using dsp::test::toDb;

struct Stereo {
    std::vector<float> left, right;
};

// A 3D mixer from the catalogue with the given input buses (their channel counts), fed from prepared signals and
// rendered in blocks.
class Rig {
public:
    // The bus count goes in before the formats, because each format is addressed to a bus that
    // must already exist. Failures use EXPECT because googletest's ASSERT macros return from the
    // function, which a constructor does not allow.
    Rig(double rate, std::vector<uint32_t> busChannels, uint32_t maxFrames = 1024) : rate_(rate) {
        dsp::registerSpatialUnits();
        EXPECT_EQ(au::Component::instantiate(Mixer3DUnit::kDescription, unit_), au::kNoErr);
        const auto buses = static_cast<uint32_t>(busChannels.size());
        EXPECT_EQ(unit_->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, buses), au::kNoErr);
        // Sized once and never grown afterwards: feed hands the address of an element to the unit
        // as callback context, and a reallocation would leave that pointer dangling.
        feeds_.resize(buses);
        for (uint32_t bus = 0; bus < buses; ++bus) {
            EXPECT_EQ(
                unit_->setStreamFormat(au::kScopeInput, bus, au::StreamDescription::float32(rate, busChannels[bus])),
                au::kNoErr);
        }
        const auto stereo = au::StreamDescription::float32(rate, 2);
        EXPECT_EQ(unit_->setStreamFormat(au::kScopeOutput, 0, stereo), au::kNoErr);
        unit_->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, maxFrames);
        // The output storage holds maxFrames frames, so no block given to run or renderBlock may
        // be longer. A test that renders 4096-frame blocks has to ask for 4096 here.
        storage_.allocate(stereo, maxFrames);
    }

    au::AudioUnit& unit() { return *unit_; }
    void set(au::ParameterId id, uint32_t bus, float value) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test carries
        // on with the old value and the failure is still recorded.
        ASSERT_EQ(unit_->setParameter(id, au::kScopeInput, bus, value), au::kNoErr);
    }
    void setHrtf(uint32_t bus) {
        ASSERT_EQ(unit_->setPropertyValue(Mixer3DUnit::kPropertySpatializationAlgorithm, au::kScopeInput, bus,
                                          Mixer3DUnit::kAlgorithmHrtf),
                  au::kNoErr);
    }
    void setGlobal(au::PropertyId id, uint32_t value) {
        ASSERT_EQ(unit_->setPropertyValue(id, au::kScopeGlobal, 0, value), au::kNoErr);
    }
    // One vector per channel of the bus; the bus is silent after its end.
    void feed(uint32_t bus, std::vector<std::vector<float>> channels) {
        // Moving into the existing element keeps its address, so the callback context stays valid
        // when a bus is fed again. At least one channel is needed, since provide falls back to the
        // last one.
        feeds_[bus] = std::move(channels);
        unit_->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, bus,
                                au::RenderCallback{&provide, &feeds_[bus]});
    }

    // The output's lag behind the inputs, in frames, as the unit reports it.
    std::size_t latencyFrames() {
        double seconds = -1;
        EXPECT_EQ(unit_->getPropertyValue(au::kPropertyLatency, au::kScopeGlobal, 0, seconds), au::kNoErr);
        // Seconds times rate can land a hair below the whole number, where truncation would give
        // 127 instead of 128 and shift every aligned comparison by a frame.
        return static_cast<std::size_t>(std::lround(seconds * rate_));
    }
    // Renders `frames` frames of output aligned with the inputs (the reported latency rendered past and dropped) in
    // blocks, calling `before` with each block's first input frame before rendering it.
    Stereo run(std::size_t frames, uint32_t block = 512, const std::function<void(std::size_t)>& before = {}) {
        return run(frames, std::vector<uint32_t>{block}, before);
    }
    // The same in blocks taken in turn from `blocks`.
    Stereo run(std::size_t frames, const std::vector<uint32_t>& blocks,
               const std::function<void(std::size_t)>& before = {}) {
        Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
        // Initialization waits until the first run so that tests can still set formats, algorithms
        // and feeds after constructing the rig. A later run on the same rig continues from time_
        // and does not start the signals again.
        if (!unit_->isInitialized()) {
            EXPECT_EQ(unit_->initialize(), au::kNoErr);
        }
        const std::size_t latency = latencyFrames();
        std::size_t turn = 0;
        // The loop renders the latency on top of the wanted frames. With 2048 frames, a latency of
        // 128 and blocks of 512, it makes four full blocks and a last one of 128, 2176 frames in
        // total.
        for (std::size_t at = 0; at < frames + latency; ++turn) {
            // The callback gets the input position counted from the start of this run, and it runs
            // before the block is rendered, so a parameter set in it applies to that very block.
            // Positions can reach past `frames` while the latency is being flushed.
            if (before) {
                before(at);
            }
            const auto n =
                static_cast<uint32_t>(std::min<std::size_t>(blocks[turn % blocks.size()], frames + latency - at));
            // A failed render ends the run early. The frames not reached stay zero, and
            // renderBlock has already recorded the failure.
            if (!renderBlock(n)) {
                break;
            }
            // Output frame k of this block belongs to input frame at + k - latency.
            for (uint32_t k = 0; k < n; ++k) {
                // With a latency of 128 the first 128 rendered frames are dropped and frame 128
                // becomes out[0].
                if (at + k >= latency) {
                    out.left[at + k - latency] = storage_.list().floats(0)[k];
                    out.right[at + k - latency] = storage_.list().floats(1)[k];
                }
            }
            at += n;
        }
        return out;
    }
    bool renderBlock(uint32_t frames) {
        au::BufferList& list = storage_.prepare(frames);
        // provide picks its samples by the time stamp it receives, so time_ has to advance by
        // exactly the frames rendered; otherwise the input would skip or repeat at block edges.
        const auto stamp = au::TimeStamp::withSampleTime(time_);
        uint32_t flags = 0;
        const au::OSStatus status = unit_->render(&flags, &stamp, 0, frames, &list);
        EXPECT_EQ(status, au::kNoErr);
        time_ += frames;
        return status == au::kNoErr;
    }

private:
    static au::OSStatus provide(void* refCon, uint32_t*, const au::TimeStamp* stamp, uint32_t, uint32_t frames,
                                au::BufferList* data) {
        // The context is the address of one element of feeds_, that is, the channel vectors of a
        // single bus.
        const auto& channels = *static_cast<std::vector<std::vector<float>>*>(refCon);
        const auto from = static_cast<std::size_t>(stamp->sampleTime);
        for (uint32_t c = 0; c < data->count(); ++c) {
            // A bus with more channels than were fed repeats the last one, and surplus fed
            // channels are ignored. A mono bus given two signals therefore plays the first.
            const auto& source = channels[std::min<std::size_t>(c, channels.size() - 1)];
            for (uint32_t n = 0; n < frames; ++n) {
                // Reading past the end gives silence, which is why a one-sample click can be
                // followed by a long run that shows nothing but the unit's own response.
                data->floats(c)[n] = from + n < source.size() ? source[from + n] : 0.0f;
            }
        }
        return au::kNoErr;
    }

    double rate_;
    std::unique_ptr<au::AudioUnit> unit_;
    // Indexed by bus, then channel, then sample.
    std::vector<std::vector<std::vector<float>>> feeds_;
    au::BufferListStorage storage_;
    // Sample time of the next block, carried across calls to run and renderBlock.
    double time_ = 0;
};

// A unit impulse at sample 0, so the output is the impulse response itself. The length must be at
// least 1.
std::vector<float> click(std::size_t length) {
    std::vector<float> x(length, 0.0f);
    x[0] = 1.0f;
    return x;
}

// Where a response first reaches a tenth of its peak, in fractional samples.
double onset(const float* x, std::size_t n) {
    double peak = 0;
    for (std::size_t i = 0; i < n; ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(x[i])));
    }
    // The crossing is interpolated between two neighbouring samples, hence the start at 1. With a
    // peak of 1, magnitudes of 0 at sample 9 and 0.4 at sample 10 give 9 + 0.1 / 0.4 = 9.25. The
    // result is a true crossing when the signal begins below a tenth of its peak.
    for (std::size_t i = 1; i < n; ++i) {
        const double a = std::fabs(x[i - 1]), b = std::fabs(x[i]);
        if (b >= 0.1 * peak) {
            return static_cast<double>(i - 1) + (0.1 * peak - a) / (b - a);
        }
    }
    return 0;
}

// The measured set itself, read directly, with responses addressed by this mixer's angles.
class MeasuredSet {
public:
    MeasuredSet() {
        int status = 0;
        // mysofa_load returns the responses as stored, at the file's own rate, whereas mysofa_open
        // would resample them. Comparisons therefore have to use rate() for the measured side and
        // the rig's rate for the rendered side.
        sofa_ = mysofa_load(dsp::HrtfSet::defaultPath().c_str(), &status);
        if (sofa_) {
            // Positions become azimuth and elevation in degrees plus a radius, the form in which
            // response compares them.
            mysofa_tospherical(sofa_);
        }
    }
    ~MeasuredSet() { mysofa_free(sofa_); }
    // The object owns the loaded set, and a copy would free it a second time.
    MeasuredSet(const MeasuredSet&) = delete;
    MeasuredSet& operator=(const MeasuredSet&) = delete;

    // To be checked first: the other accessors dereference sofa_ without a test, and response
    // assumes two receivers when it steps through the data.
    bool ok() const { return sofa_ && sofa_->R == 2; }
    double rate() const { return sofa_->DataSamplingRate.values[0]; }
    std::size_t taps() const { return sofa_->N; }
    // Ear 0 left, 1 right (the file's receiver 0 sits at +y, the left); azimuth positive to the right.
    const float* response(double azimuth, double elevation, int ear) const {
        // The file counts azimuth anticlockwise from 0 to 360, the mixer clockwise from the front.
        // So 90 becomes 270, -60 becomes 420 and then 60, and 0 becomes 360 and then 0.
        const double sofaAzimuth = std::fmod(360.0 - azimuth, 360.0);
        for (unsigned m = 0; m < sofa_->M; ++m) {
            const float* p = sofa_->SourcePosition.values + m * 3;
            // An exact look-up with slack for float rounding and no interpolation, so a test can
            // ask only for directions that were measured.
            if (std::fabs(p[0] - sofaAzimuth) < 0.01 && std::fabs(p[1] - elevation) < 0.01) {
                // Responses lie by measurement, then ear, then sample: measurement 3, right ear,
                // begins at 7 x N.
                return sofa_->DataIR.values + (m * 2 + static_cast<unsigned>(ear)) * sofa_->N;
            }
        }
        // No measurement lies in this direction; a caller that is not sure of its angles has to
        // test for this.
        return nullptr;
    }

private:
    MYSOFA_HRTF* sofa_ = nullptr;
};

// Power in a sixth of an octave around a frequency, in dB: smooths the deepest notches, where any filter of
// finite length differs, and keeps what one hears.
double bandDb(const float* x, std::size_t n, double centre, double rate) {
    const std::vector<float> ir(x, x + n);
    double power = 0;
    const int points = 9;
    for (int i = 0; i < points; ++i) {
        // The nine points run from 1/12 octave below the centre to 1/12 above it: around 1000 Hz,
        // from about 944 to 1059 Hz.
        const double f = centre * std::pow(2.0, (i - (points - 1) / 2.0) / (6.0 * (points - 1)));
        // Power is averaged, not decibels, so a notch cannot dominate: if one point of nine fell
        // to nothing and the rest stayed level, the result would drop by about 0.5 dB, where a
        // mean of decibels would plunge.
        power += std::pow(10.0, dsp::test::responseDbAt(ir, f, rate) / 10);
    }
    return 10 * std::log10(power / points);
}

// --- bus, format and property set-up ---

TEST(Mixer3DUnit, ComesFromTheCatalogueWithStereoInputsAndOutput) {
    dsp::registerSpatialUnits();
    std::unique_ptr<au::AudioUnit> unit;
    // The description is written out in numbers instead of taken from kDescription, so a change to
    // that constant fails here and does not silently alter what hosts look up.
    ASSERT_EQ(au::Component::instantiate({au::kTypeMixer, 0x33646d78, au::kManufacturerApple, 0, 0}, unit), au::kNoErr);
    ASSERT_NE(dynamic_cast<Mixer3DUnit*>(unit.get()), nullptr);
    EXPECT_EQ(unit->elementCount(au::kScopeInput), Mixer3DUnit::kDefaultInputCount);
    EXPECT_EQ(unit->streamFormat(au::kScopeInput, 0).channelsPerFrame, 2u);
    EXPECT_EQ(unit->streamFormat(au::kScopeOutput, 0).channelsPerFrame, 2u);

    // The last bus is the one probed after each change of count, since it shows that newly added
    // elements have a stereo format and accept parameters like the first ones.
    for (const uint32_t count : {4u, 5u, 7u}) {
        EXPECT_EQ(unit->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, count), au::kNoErr);
        EXPECT_EQ(unit->elementCount(au::kScopeInput), count);
        EXPECT_EQ(unit->streamFormat(au::kScopeInput, count - 1).channelsPerFrame, 2u);
        EXPECT_EQ(unit->setParameter(Mixer3DUnit::kParamObstruction, au::kScopeInput, count - 1, -6), au::kNoErr);
    }
    EXPECT_NE(unit->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, 65u), au::kNoErr);

    struct Default {
        au::ParameterId id;
        float value;
    } defaults[] = {{Mixer3DUnit::kParamAzimuth, 0},     {Mixer3DUnit::kParamElevation, 0},
                    {Mixer3DUnit::kParamDistance, 1},    {Mixer3DUnit::kParamGain, 0},
                    {Mixer3DUnit::kParamReverbBlend, 0}, {Mixer3DUnit::kParamOcclusion, 0},
                    {Mixer3DUnit::kParamObstruction, 0}};
    for (const Default& d : defaults) {
        // None of the defaults is -1, so a call that reports success without writing the value is
        // caught.
        float v = -1;
        EXPECT_EQ(unit->getParameter(d.id, au::kScopeInput, 0, &v), au::kNoErr) << d.id;
        EXPECT_EQ(v, d.value) << d.id;
    }
    float volume = 0;
    EXPECT_EQ(unit->getParameter(Mixer3DUnit::kParamOutputVolume, au::kScopeOutput, 0, &volume), au::kNoErr);
    EXPECT_EQ(volume, 1.0f);

    const auto rate = 48000.0;
    EXPECT_EQ(unit->setStreamFormat(au::kScopeInput, 1, au::StreamDescription::float32(rate, 2)), au::kNoErr);
    EXPECT_EQ(unit->setStreamFormat(au::kScopeInput, 1, au::StreamDescription::float32(rate, 3)),
              au::kErrFormatNotSupported);
    // One channel is fine on an input, as the mono rigs below show, but the output has to be
    // stereo.
    EXPECT_EQ(unit->setStreamFormat(au::kScopeOutput, 0, au::StreamDescription::float32(rate, 1)),
              au::kErrFormatNotSupported);
}

TEST(Mixer3DUnit, PropertiesKeepTheirValuesAndRejectWrongAddresses) {
    Rig rig(48000, {1, 1, 1, 1});
    au::AudioUnit& unit = rig.unit();
    uint32_t value = 99;
    EXPECT_EQ(unit.getPropertyValue(Mixer3DUnit::kPropertySpatializationAlgorithm, au::kScopeInput, 2, value),
              au::kNoErr);
    EXPECT_EQ(value, Mixer3DUnit::kAlgorithmEqualPowerPanning);
    rig.setHrtf(2);
    EXPECT_EQ(unit.getPropertyValue(Mixer3DUnit::kPropertySpatializationAlgorithm, au::kScopeInput, 2, value),
              au::kNoErr);
    EXPECT_EQ(value, Mixer3DUnit::kAlgorithmHrtf);
    // Four buses are numbered 0 to 3, so 4 is the first address past the end.
    EXPECT_EQ(unit.setPropertyValue(Mixer3DUnit::kPropertySpatializationAlgorithm, au::kScopeInput, 4, 2u),
              au::kErrInvalidElement);
    // The algorithm belongs to a bus and the reverb switch further down to the whole unit; each
    // must be refused in the other's scope.
    EXPECT_EQ(unit.setPropertyValue(Mixer3DUnit::kPropertySpatializationAlgorithm, au::kScopeGlobal, 0, 2u),
              au::kErrInvalidScope);

    EXPECT_EQ(unit.getPropertyValue(Mixer3DUnit::kPropertyUsesInternalReverb, au::kScopeGlobal, 0, value), au::kNoErr);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(unit.getPropertyValue(Mixer3DUnit::kPropertyReverbRoomType, au::kScopeGlobal, 0, value), au::kNoErr);
    EXPECT_EQ(value, 1u) << "medium room";
    for (const uint32_t room : {0u, 1u, 12u}) {
        EXPECT_EQ(unit.setPropertyValue(Mixer3DUnit::kPropertyReverbRoomType, au::kScopeGlobal, 0, room), au::kNoErr);
    }
    // Room types run from 0 to 12, so 13 is the first value refused.
    EXPECT_EQ(unit.setPropertyValue(Mixer3DUnit::kPropertyReverbRoomType, au::kScopeGlobal, 0, 13u),
              au::kErrInvalidPropertyValue);
    EXPECT_EQ(unit.setPropertyValue(Mixer3DUnit::kPropertyUsesInternalReverb, au::kScopeInput, 0, 0u),
              au::kErrInvalidScope);
}

TEST(Mixer3DUnit, InitializeFailsClearlyWithoutTheMeasuredSet) {
    const char* previous = std::getenv(dsp::HrtfSet::kPathEnvironmentKey);
    // Copied because setenv may invalidate the string that getenv returned.
    const std::string saved = previous ? previous : "";
    setenv(dsp::HrtfSet::kPathEnvironmentKey, "/nonexistent/orvo-test/missing.sofa", 1);
    fnd::LogCapture log;
    Rig rig(48000, {1});
    // Checked with EXPECT so that a failure does not leave the test before the environment is put
    // back, which would make later tests in this process look for the missing file.
    EXPECT_EQ(rig.unit().initialize(), au::kErrInvalidFile);
    EXPECT_FALSE(rig.unit().isInitialized());
    EXPECT_TRUE(log.contains("/nonexistent/orvo-test/missing.sofa"));
    // A variable that was unset is removed again, not set to an empty string, because the two
    // states differ for whoever reads it.
    if (previous) {
        setenv(dsp::HrtfSet::kPathEnvironmentKey, saved.c_str(), 1);
    } else {
        unsetenv(dsp::HrtfSet::kPathEnvironmentKey);
    }
}

TEST(Mixer3DUnit, InputsMustRunAtTheOutputRate) {
    Rig rig(48000, {1, 1});
    rig.unit().setStreamFormat(au::kScopeInput, 1, au::StreamDescription::float32(44100, 1));
    // The differing rate is turned down at initialization, when the formats of the buses and the
    // output can be judged together.
    EXPECT_EQ(rig.unit().initialize(), au::kErrFormatNotSupported);
}

// --- rendering against the measured data ---

TEST(Mixer3DUnit, ClickAtTheRightReachesTheRightEarFirstWithTheMeasuredTimeDifference) {
    MeasuredSet measured;
    ASSERT_TRUE(measured.ok());
    const double rate = 48000;
    Rig rig(rate, {1});
    rig.setHrtf(0);
    rig.set(Mixer3DUnit::kParamAzimuth, 0, 90);
    // Silence before the click, so that an ear whose response starts at full height still shows where it rises.
    std::vector<float> late(2048, 0.0f);
    late[64] = 1.0f;
    rig.feed(0, {late});
    const Stereo out = rig.run(2048);

    // Each pair of onsets is turned into seconds with its own rate, as the file's may differ from
    // the rig's. The value is positive when the left, far ear hears the click later.
    const double itd = (onset(out.left.data(), 2048) - onset(out.right.data(), 2048)) / rate;
    const double measuredItd =
        (onset(measured.response(90, 0, 0), measured.taps()) - onset(measured.response(90, 0, 1), measured.taps())) /
        measured.rate();
    // The source rounds each ear's delay to a whole sample, up to half a sample off, so the
    // difference between the ears may be off by one sample, about 21 microseconds.
    EXPECT_NEAR(itd, measuredItd, 1.0 / rate);
    // Plausible bounds for a human head that do not depend on the file: 26.4 to 36 samples at 48
    // kHz. They catch a wrong reading that the file comparison would share.
    EXPECT_GT(itd, 0.55e-3);
    EXPECT_LT(itd, 0.75e-3);
    EXPECT_GT(rms(out.right, 0, 2048), 2 * rms(out.left, 0, 2048)) << "the near ear is louder";

    Rig front(rate, {1});
    front.setHrtf(0);
    front.feed(0, {click(2048)});
    const Stereo ahead = front.run(2048);
    // Straight ahead the two ears must match, so any swap or offset between the left and right
    // paths shows up here.
    EXPECT_NEAR(onset(ahead.left.data(), 2048), onset(ahead.right.data(), 2048), 1e-9);
    for (std::size_t n = 0; n < 2048; ++n) {
        ASSERT_NEAR(ahead.left[n], ahead.right[n], 1e-6) << n;
    }
}

// Every direction and ear keeps what sets it apart from the others: the rendered response is the measured one
// times one curve common to all of them (the set's own colour taken out), and the frontal pair carries a total
// energy of one.
TEST(Mixer3DUnit, EachEarFollowsTheMeasuredResponseAtEyeLevel) {
    MeasuredSet measured;
    ASSERT_TRUE(measured.ok());
    // From above the band where every response holds its level (the measurements carry no direction there).
    const auto frequencies = dsp::test::logFrequencies(250, 16000, 50);
    for (const double rate : {44100.0, 48000.0}) {
        struct Ear {
            double azimuth;
            int ear;
            std::vector<double> difference; // rendered less measured, dB, at each frequency
        };
        std::vector<Ear> ears;
        for (const double azimuth : {0.0, 30.0, 90.0, 135.0, 180.0, -60.0, -90.0}) {
            // A new rig for each direction, so that no history or crossfade from the previous one
            // enters the response.
            Rig rig(rate, {1});
            rig.setHrtf(0);
            rig.set(Mixer3DUnit::kParamAzimuth, 0, static_cast<float>(azimuth));
            rig.feed(0, {click(1024)});
            const Stereo out = rig.run(1024);
            if (azimuth == 0) {
                // The mean square times 1024 frames is the sum of squares. The click has an energy
                // of one, so this is the energy gain of both ears together.
                const double energy = (rms(out.left, 0, 1024) * rms(out.left, 0, 1024) +
                                       rms(out.right, 0, 1024) * rms(out.right, 0, 1024)) *
                                      1024;
                EXPECT_NEAR(energy, 1.0, 0.01) << rate << " Hz: the frontal pair's energy";
            }
            for (int ear = 0; ear < 2; ++ear) {
                const float* reference = measured.response(azimuth, 0, ear);
                ASSERT_NE(reference, nullptr);
                const std::vector<float>& rendered = ear == 0 ? out.left : out.right;
                Ear e{azimuth, ear, {}};
                for (const double f : frequencies) {
                    e.difference.push_back(bandDb(rendered.data(), rendered.size(), f, rate) -
                                           bandDb(reference, measured.taps(), f, measured.rate()));
                }
                ears.push_back(std::move(e));
            }
        }
        for (std::size_t i = 0; i < frequencies.size(); ++i) {
            std::vector<double> column;
            for (const Ear& e : ears) {
                column.push_back(e.difference[i]);
            }
            // The common curve is not known beforehand, so the median of the 14 ears (seven
            // azimuths, two ears each) stands for it at each frequency. It is the element at index
            // 7 in sorted order, and one stray ear cannot pull it as it would a mean.
            std::nth_element(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(column.size() / 2),
                             column.end());
            const double common = column[column.size() / 2];
            // Above 8 kHz the common curve itself moves within a sixth of an octave, which the smoothing blurs
            // differently around each ear's own notches.
            const double tolerance = frequencies[i] < 8000 ? 1.0 : 2.0;
            for (const Ear& e : ears) {
                EXPECT_NEAR(e.difference[i], common, tolerance)
                    << rate << " Hz, azimuth " << e.azimuth << ", ear " << e.ear << " at " << frequencies[i] << " Hz";
            }
        }
    }
}

// Low notes come out of a placed speaker about as loud as an equal-power pan makes them and within an eighth of a
// turn of its phase (the head's delay included), so that a woofer or any unplaced path added to the mix reinforces
// them rather than cancelling them.
TEST(Mixer3DUnit, LowNotesKeepThePansLevelAndPhase) {
    const double rate = 48000;
    const std::size_t frames = 16384;
    for (const double frequency : {40.0, 82.0, 120.0}) {
        std::vector<float> tone(frames);
        for (std::size_t n = 0; n < frames; ++n) {
            tone[n] =
                static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(n) / rate));
        }
        Rig placed(rate, {1});
        placed.setHrtf(0);
        placed.feed(0, {tone});
        const Stereo hrtf = placed.run(frames);
        // No algorithm is set, so this bus stays on the default equal-power pan. At azimuth 0 that
        // gives each ear cos(45 degrees), about 0.707 of the input.
        Rig panned(rate, {1});
        panned.feed(0, {tone});
        const Stereo pan = panned.run(frames);
        // Levels are taken over the second half, after the filters have settled; even at 40 Hz
        // that leaves nearly seven periods.
        const std::size_t from = frames / 2;
        for (int ear = 0; ear < 2; ++ear) {
            const std::vector<float>& a = ear == 0 ? hrtf.left : hrtf.right;
            const std::vector<float>& b = ear == 0 ? pan.left : pan.right;
            EXPECT_NEAR(toDb(rms(a, from, frames) / rms(b, from, frames)), 0.0, 2.0) << frequency << " Hz, ear " << ear;
            double dot = 0;
            for (std::size_t n = from; n < frames; ++n) {
                dot += static_cast<double>(a[n]) * b[n];
            }
            // The normalized product of two sines of equal frequency is close to the cosine of
            // their phase difference, whatever their levels. An eighth of a turn gives 0.707, and
            // opposite phase would give -1.
            const double cosine =
                dot / (static_cast<double>(frames - from) * rms(a, from, frames) * rms(b, from, frames));
            EXPECT_GT(cosine, std::cos(std::numbers::pi / 4)) << frequency << " Hz, ear " << ear << ": out of phase";
        }
    }
}

// A sine carried around the head, the azimuth changing every render cycle, steps from sample to sample no more
// than a sine of its local amplitude can.
TEST(Mixer3DUnit, MovingAroundTheHeadHasNoDiscontinuity) {
    const double rate = 48000, frequency = 1000;
    for (const uint32_t block : {64u, 256u}) {
        Rig rig(rate, {1});
        rig.setHrtf(0);
        rig.feed(0, {sine(frequency, rate, 48000, 0.5)});
        const Stereo out = rig.run(48000, block, [&](std::size_t at) {
            // One full turn takes a second, so the azimuth moves 0.48 degrees per block of 64
            // frames and 1.92 per block of 256. Nearly every block therefore crossfades between
            // two placements.
            const double turn = static_cast<double>(at) / 48000;
            rig.set(Mixer3DUnit::kParamAzimuth, 0, static_cast<float>(-180 + 360 * turn));
            rig.set(Mixer3DUnit::kParamElevation, 0, static_cast<float>(20 * std::sin(2 * std::numbers::pi * turn)));
        });
        // The largest step a sine of amplitude 1 can take between neighbouring samples: 2 sin(pi /
        // 48), about 0.131 at 1 kHz.
        const double sineStep = 2 * std::sin(std::numbers::pi * frequency / rate);
        const auto period = static_cast<std::size_t>(rate / frequency);
        for (const auto* channel : {&out.left, &out.right}) {
            const std::vector<float>& y = *channel;
            double worst = 0;
            // Skipping the first 2048 frames leaves out the onset and keeps n - period inside the
            // signal.
            for (std::size_t n = 2048; n + period < y.size(); ++n) {
                // The level changes as the source moves, so each step is measured against the peak
                // within about one period, 48 samples, on either side. A ratio above 1.05 means a
                // jump the tone cannot make itself.
                const double amplitude = peakAbs(y, n - period, n + period);
                worst = std::max(worst, std::fabs(y[n] - y[n - 1]) / (sineStep * amplitude));
            }
            EXPECT_LT(worst, 1.05) << "block " << block;
        }
    }
}

// --- cycle sizes and latency ---

TEST(Mixer3DUnit, ReportsOnePartitionOfLatencyAtEveryRate) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        Rig rig(rate, {1});
        // The latency is fixed in frames, not in time: 128 frames last about 2.9 ms at 44.1 kHz
        // and 1.3 ms at 96 kHz.
        EXPECT_EQ(rig.latencyFrames(), 128u) << rate;
    }
}

// Whatever cycles the device runs, the mixer renders the same whole partitions: the desktop's cycles (220 frames at
// 44.1 kHz; 240, 480 and 960 at 48 kHz) give the output of 512-frame cycles after the reported latency, with a
// still and a moving head-related source, a panned stereo bus and the room, and so does a stream whose cycle size
// changes from one cycle to the next. The moving source changes place where both schedules start a cycle.
TEST(Mixer3DUnit, EveryCycleSizeGivesTheOutputOfWholePartitions) {
    struct Case {
        double rate;
        std::vector<uint32_t> blocks;
        bool moving;
    } cases[] = {{44100, {220}, true},
                 {48000, {240}, true},
                 {48000, {480}, true},
                 {48000, {960}, true},
                 {44100, {512, 240, 7, 960, 220, 1, 4096, 333}, false}};
    for (const Case& c : cases) {
        // Positions may change only where both schedules begin a block. For 220 and 512 that is
        // every 28160 frames; for 240, 480 and 960 it is every 7680. The irregular schedule has no
        // such regular meeting point, so its source stands still and 0 marks that.
        const uint32_t period = c.moving ? std::lcm(c.blocks.front(), 512u) : 0;
        // Three periods of the longest case and eleven of the 7680-frame ones, so each moving case
        // changes place several times.
        const std::size_t frames = 3 * 28160;
        auto render = [&](const std::vector<uint32_t>& blocks) {
            // The largest block in the cases is 4096 frames, above the rig's default of 1024.
            Rig rig(c.rate, {1, 1, 2}, 4096);
            rig.setHrtf(0);
            rig.setHrtf(1);
            rig.set(Mixer3DUnit::kParamAzimuth, 0, -30);
            rig.set(Mixer3DUnit::kParamReverbBlend, 0, 20);
            rig.set(Mixer3DUnit::kParamAzimuth, 2, 60);
            rig.set(Mixer3DUnit::kParamGain, 2, -3);
            rig.feed(0, {dsp::test::noise(frames, 1, 0.3)});
            rig.feed(1, {sine(700, c.rate, frames, 0.3)});
            rig.feed(2, {sine(300, c.rate, frames, 0.2), dsp::test::noise(frames, 2, 0.2)});
            return rig.run(frames, blocks, [&](std::size_t at) {
                const double stage = period ? static_cast<double>(at / period) : 0;
                rig.set(Mixer3DUnit::kParamAzimuth, 1, static_cast<float>(-120 + 70 * stage));
                rig.set(Mixer3DUnit::kParamElevation, 1, static_cast<float>(10 * stage));
            });
        };
        // A source glides its gains and crossfades its placements over the block it is handed. The
        // two outputs can agree only if the mixer hands out the same pieces whatever the cycle
        // size.
        const Stereo reference = render({512});
        const Stereo out = render(c.blocks);
        double worst = 0;
        for (std::size_t n = 0; n < frames; ++n) {
            worst = std::max({worst, std::fabs(static_cast<double>(out.left[n]) - reference.left[n]),
                              std::fabs(static_cast<double>(out.right[n]) - reference.right[n])});
        }
        EXPECT_LT(worst, 1e-6) << c.rate << " Hz, first block " << c.blocks.front();
        // Two silent outputs would also agree, so the level is checked as well.
        EXPECT_GT(rms(out.left, 0, frames), 0.05) << c.rate << " Hz, first block " << c.blocks.front();
    }
}

// A source whose input turns NaN or infinite for a while sounds as if it were silent meanwhile: every output frame
// stays finite, the other sources go on, and the source is heard again right after.
TEST(Mixer3DUnit, NonFiniteInputSoundsAsSilence) {
    const std::size_t frames = 24000;
    auto input = dsp::test::noise(frames, 3, 0.3);
    auto silenced = input;
    // The bad stretch starts and ends inside 240-frame blocks, so blocks that are partly good are
    // covered too.
    for (std::size_t n = 5000; n < 5700; ++n) {
        const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
        input[n] = bad[n % 3];
        silenced[n] = 0;
    }
    Stereo out[2];
    // The first pass renders the bad samples and the second the same signal with zeros in their
    // place. The reverb is on because filter history, shelf and room all keep past samples, and
    // one NaN in any of them would last far beyond the 700 frames.
    for (int clean = 0; clean < 2; ++clean) {
        Rig rig(48000, {1, 1});
        rig.setHrtf(0);
        rig.set(Mixer3DUnit::kParamReverbBlend, 0, 30);
        rig.set(Mixer3DUnit::kParamAzimuth, 1, 45);
        rig.feed(0, {clean ? silenced : input});
        rig.feed(1, {sine(500, 48000, frames, 0.3)});
        out[clean] = rig.run(frames, 240);
    }
    for (std::size_t n = 0; n < frames; ++n) {
        ASSERT_TRUE(std::isfinite(out[0].left[n]) && std::isfinite(out[0].right[n])) << n;
        ASSERT_NEAR(out[0].left[n], out[1].left[n], 1e-6) << n;
        ASSERT_NEAR(out[0].right[n], out[1].right[n], 1e-6) << n;
    }
}

// --- levels and the room through the parameters ---

TEST(Mixer3DUnit, GainOfMinus120DecibelsSilencesABus) {
    Rig rig(48000, {1, 1});
    for (uint32_t bus = 0; bus < 2; ++bus) {
        rig.setHrtf(bus);
        rig.set(Mixer3DUnit::kParamReverbBlend, bus, 30);
        rig.feed(bus, {sine(440 + 200 * bus, 48000, 4800, 0.5)});
    }
    rig.set(Mixer3DUnit::kParamAzimuth, 1, 90);
    rig.set(Mixer3DUnit::kParamGain, 1, -120);
    const Stereo both = rig.run(4800);

    Rig alone(48000, {1, 1});
    alone.setHrtf(0);
    alone.set(Mixer3DUnit::kParamReverbBlend, 0, 30);
    alone.feed(0, {sine(440, 48000, 4800, 0.5)});
    const Stereo reference = alone.run(4800);
    // Exact equality is meant. Minus 120 dB taken as a plain gain would be a millionth and could
    // leave a trace, so the bus has to drop to true zero, its share of the room included.
    EXPECT_EQ(both.left, reference.left);
    EXPECT_EQ(both.right, reference.right);
}

TEST(Mixer3DUnit, DistanceDoublingLowersTheLevelBySixDecibels) {
    std::vector<double> levels;
    for (const float distance : {1.0f, 2.0f, 4.0f}) {
        Rig rig(48000, {1});
        rig.setHrtf(0);
        rig.set(Mixer3DUnit::kParamAzimuth, 0, 30);
        rig.set(Mixer3DUnit::kParamDistance, 0, distance);
        rig.feed(0, {sine(1000, 48000, 9600, 0.5)});
        const Stereo out = rig.run(9600);
        levels.push_back(toDb(rms(out.left, 4800, 9600)));
    }
    // The gain is the reference distance over the distance, so each doubling halves it: 20
    // log10(0.5) = -6.02 dB.
    EXPECT_NEAR(levels[1] - levels[0], -6.02, 0.01);
    EXPECT_NEAR(levels[2] - levels[1], -6.02, 0.01);
}

TEST(Mixer3DUnit, OcclusionAndObstructionParametersReachTheSource) {
    struct Case {
        au::ParameterId id;
        float value;
        double low, high;
    } cases[] = {{Mixer3DUnit::kParamOcclusion, -20, -5, -20}, {Mixer3DUnit::kParamObstruction, -20, -5, -20}};
    for (const Case& c : cases) {
        for (const double frequency : {60.0, 16000.0}) {
            double level[2];
            // The untouched rendering is the reference, so the pan's own gain cancels out of the
            // difference.
            for (int occluded = 0; occluded < 2; ++occluded) {
                Rig rig(48000, {1});
                rig.set(c.id, 0, occluded ? c.value : 0.0f);
                rig.feed(0, {sine(frequency, 48000, 9600, 0.5)});
                level[occluded] = toDb(rms(rig.run(9600).left, 4800, 9600));
            }
            EXPECT_NEAR(level[1] - level[0], frequency < 1000 ? c.low : c.high, 0.5) << c.id << " at " << frequency;
        }
    }
}

TEST(Mixer3DUnit, ReverbBlendAddsTheRoomOnlyWhenTheInternalReverbIsOn) {
    struct Case {
        float blend;
        uint32_t reverb;
        bool ringing;
    } cases[] = {{0, 1, false}, {100, 1, true}, {100, 0, false}, {40, 1, true}};
    std::vector<float> dry;
    for (const Case& c : cases) {
        Rig rig(48000, {1});
        rig.setHrtf(0);
        rig.setGlobal(Mixer3DUnit::kPropertyUsesInternalReverb, c.reverb);
        rig.set(Mixer3DUnit::kParamReverbBlend, 0, c.blend);
        rig.feed(0, {click(1)});
        const Stereo out = rig.run(24000);
        // The direct sound is over after its filter and delay; only a room is heard later.
        const double late = rms(out.left, 4800, 24000) + rms(out.right, 4800, 24000);
        EXPECT_EQ(late > 1e-5, c.ringing) << c.blend << " % with reverb " << c.reverb;
        if (!c.ringing) {
            // The first case without a room supplies the reference, and the later one must match
            // it bit for bit.
            if (dry.empty()) {
                dry = out.left;
            }
            EXPECT_EQ(out.left, dry) << "a room that is off or not fed leaves the dry sound";
        }
    }
}

TEST(Mixer3DUnit, RoomTypeSetsHowLongTheRoomRings) {
    double tails[2];
    const uint32_t rooms[] = {0 /* small room */, 8 /* cathedral */};
    for (int i = 0; i < 2; ++i) {
        Rig rig(48000, {1});
        rig.setGlobal(Mixer3DUnit::kPropertyReverbRoomType, rooms[i]);
        rig.set(Mixer3DUnit::kParamReverbBlend, 0, 100);
        rig.feed(0, {click(1)});
        const Stereo out = rig.run(48000);
        // The tail is taken relative to the first tenth of a second, so rooms that differ in
        // loudness can still be compared. The blend of 100 removes the direct sound from both
        // figures.
        tails[i] = rms(out.left, 24000, 48000) / rms(out.left, 0, 4800);
    }
    // A factor of ten in amplitude is 20 dB.
    EXPECT_LT(tails[0] * 10, tails[1]);
}

TEST(Mixer3DUnit, BypassPassesTheInputsThrough) {
    Rig rig(48000, {1, 2});
    const auto a = sine(300, 48000, 2048, 0.25), b = sine(700, 48000, 2048, 0.25), c = sine(900, 48000, 2048, 0.25);
    rig.feed(0, {a});
    rig.feed(1, {b, c});
    rig.setHrtf(0);
    rig.set(Mixer3DUnit::kParamAzimuth, 0, 90);
    rig.set(Mixer3DUnit::kParamGain, 1, -20);
    rig.setGlobal(au::kPropertyBypassEffect, 1);
    uint32_t bypass = 0;
    EXPECT_EQ(rig.unit().getPropertyValue(au::kPropertyBypassEffect, au::kScopeGlobal, 0, bypass), au::kNoErr);
    EXPECT_EQ(bypass, 1u);
    const Stereo out = rig.run(2048);
    for (std::size_t n = 0; n < 2048; ++n) {
        // The mono bus goes to both sides and the stereo bus keeps its own, with neither the
        // azimuth nor the -20 dB gain applied. Since run drops the reported latency, a match also
        // shows that bypassed sound is delayed by just that much.
        ASSERT_FLOAT_EQ(out.left[n], a[n] + b[n]) << n;
        ASSERT_FLOAT_EQ(out.right[n], a[n] + c[n]) << n;
    }
}

TEST(Mixer3DUnit, StereoBusIsPlacedAsItsMonoMix) {
    const auto x = sine(500, 48000, 4096, 0.5), y = sine(1500, 48000, 4096, 0.5);
    std::vector<float> mix(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        // The average of the two channels, not their sum, so a stereo bus with equal channels is
        // as loud as a mono one. The blend set below makes the comparison cover the room send as
        // well.
        mix[n] = 0.5f * (x[n] + y[n]);
    }
    Stereo out[2];
    for (int stereo = 0; stereo < 2; ++stereo) {
        Rig rig(48000, {stereo ? 2u : 1u});
        rig.setHrtf(0);
        rig.set(Mixer3DUnit::kParamAzimuth, 0, -45);
        rig.set(Mixer3DUnit::kParamReverbBlend, 0, 20);
        if (stereo) {
            rig.feed(0, {x, y});
        } else {
            rig.feed(0, {mix});
        }
        out[stereo] = rig.run(4096);
    }
    EXPECT_EQ(out[0].left, out[1].left);
    EXPECT_EQ(out[0].right, out[1].right);
}

TEST(Mixer3DUnit, RenderingAllocatesNothing) {
    Rig rig(48000, {1, 2, 1, 1, 1});
    for (uint32_t bus = 0; bus < 5; ++bus) {
        rig.setHrtf(bus);
        rig.set(Mixer3DUnit::kParamReverbBlend, bus, 25);
        rig.set(Mixer3DUnit::kParamOcclusion, bus, -6);
        rig.feed(bus, {sine(200 + 100 * bus, 48000, 24000, 0.2), sine(450, 48000, 24000, 0.2)});
    }
    // Initialization and first use may allocate, so they happen before the counter starts.
    rig.run(512);
    au::test::AllocationCounter counter;
    // renderBlock is called directly because run would allocate its own result vectors. The
    // setters are counted too, so changing parameters and properties between blocks must also be
    // free of allocation.
    for (uint32_t block = 0; block < 90; ++block) {
        rig.set(Mixer3DUnit::kParamAzimuth, 0, static_cast<float>(block * 4));
        // Every fourth block silences this bus and the next wakes it, which takes it through the
        // stop and restart paths.
        rig.set(Mixer3DUnit::kParamGain, 2, block % 4 == 0 ? -120.0f : 0.0f);
        rig.setGlobal(au::kPropertyBypassEffect, block % 16 == 0 ? 1 : 0);
        // The remainder stays within the accepted room types 0 to 12 and visits each of them
        // several times in 90 blocks.
        rig.setGlobal(Mixer3DUnit::kPropertyReverbRoomType, block % 13);
        rig.renderBlock(256);
    }
    EXPECT_EQ(counter.count(), 0u);
}

} // namespace
