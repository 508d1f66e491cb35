#include "platform/audio/dsp/ProcessingUnits.h"

#include "platform/audio/dsp/spatial/Mixer3DUnit.h"
#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <numbers>
#include <string>
#include <unistd.h>

namespace {

using dsp::test::UnitHarness;

constexpr double kRate = 44100;

struct UnitCase {
    const char* name;
    au::ComponentDescription description;
    std::vector<std::pair<au::ParameterId, float>> setup; // applied before each sweep step
    std::vector<au::ParameterId> sweep;                   // empty: every writable parameter
};

constexpr uint32_t kAufx = au::kTypeEffect;
constexpr uint32_t kAppl = au::kManufacturerApple;

std::vector<UnitCase> units() {
    return {
        {"greq", {kAufx, au::fourcc("greq"), kAppl, 0, 0}, {}, {}},
        // One band switched on; its parameters and the global gain are swept.
        {"nbeq", {kAufx, au::fourcc("nbeq"), kAppl, 0, 0}, {{1000, 0}}, {0, 1000, 2000, 3000, 4000, 5000}},
        {"lpas", {kAufx, au::fourcc("lpas"), kAppl, 0, 0}, {}, {}},
        {"hpas", {kAufx, au::fourcc("hpas"), kAppl, 0, 0}, {}, {}},
        {"dcmp", {kAufx, au::fourcc("dcmp"), kAppl, 0, 0}, {}, {}},
        {"mcmp", {kAufx, au::fourcc("mcmp"), kAppl, 0, 0}, {}, {}},
        {"lmtr", {kAufx, au::fourcc("lmtr"), kAppl, 0, 0}, {}, {}},
        {"mrev", {kAufx, au::fourcc("mrev"), kAppl, 0, 0}, {}, {}},
        {"tmpt", {kAufx, au::fourcc("tmpt"), kAppl, 0, 0}, {}, {}},
    };
}

std::vector<au::ParameterInfo> writableParameters(au::AudioUnit& unit) {
    uint32_t size = 0;
    bool writable = false;
    unit.getPropertyInfo(au::kPropertyParameterList, au::kScopeGlobal, 0, &size, &writable);
    std::vector<au::ParameterId> ids(size / sizeof(au::ParameterId));
    unit.getProperty(au::kPropertyParameterList, au::kScopeGlobal, 0, ids.data(), &size);
    std::vector<au::ParameterInfo> out;
    for (au::ParameterId id : ids) {
        au::ParameterInfo info;
        if (unit.getPropertyValue(au::kPropertyParameterInfo, au::kScopeGlobal, id, info) == au::kNoErr &&
            (info.flags & au::kParameterFlagIsWritable)) {
            out.push_back(info);
        }
    }
    return out;
}

// A full-scale sweep over the audio band, so every frequency is met at 0 dBFS.
std::vector<float> fullScaleChirp(std::size_t length) {
    std::vector<float> x(length);
    const double f0 = 20, f1 = 20000, duration = static_cast<double>(length) / kRate;
    const double k = std::log(f1 / f0);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / kRate;
        x[n] =
            static_cast<float>(std::sin(2 * std::numbers::pi * f0 * duration / k * (std::exp(t * k / duration) - 1)));
    }
    return x;
}

TEST(ProcessingUnits, EveryUnitIsInTheCatalogueWithItsDescription) {
    dsp::registerProcessingUnits();
    dsp::registerProcessingUnits(); // a second call adds nothing
    for (const UnitCase& c : units()) {
        EXPECT_EQ(au::Component::count(c.description), 1u) << c.name;
        std::unique_ptr<au::AudioUnit> unit;
        ASSERT_EQ(au::Component::instantiate(c.description, unit), au::kNoErr) << c.name;
        EXPECT_EQ(unit->componentDescription().componentSubType, c.description.componentSubType);
    }
}

// Each writable parameter at its minimum and at its maximum, the others at their defaults: a full-scale input
// never yields a non-finite sample or a peak above +24 dBFS, and silence stays exactly silent.
TEST(ProcessingUnits, ParameterExtremesStayFiniteBoundedAndSilentOnSilence) {
    const auto chirp = fullScaleChirp(static_cast<std::size_t>(kRate / 2));
    const std::vector<float> silence(static_cast<std::size_t>(kRate / 4), 0.0f);
    const double ceiling = std::pow(10.0, 24 / 20.0) * (1 + 1e-5);
    for (const UnitCase& c : units()) {
        UnitHarness probe(c.description, kRate, 2);
        std::vector<au::ParameterInfo> params = writableParameters(probe.unit());
        if (!c.sweep.empty()) {
            std::erase_if(params, [&](const au::ParameterInfo& p) {
                return std::find(c.sweep.begin(), c.sweep.end(), p.id) == c.sweep.end();
            });
        }
        ASSERT_FALSE(params.empty()) << c.name;
        for (const au::ParameterInfo& p : params) {
            for (float v : {p.minValue, p.maxValue}) {
                for (bool quiet : {false, true}) {
                    UnitHarness h(c.description, kRate, 2);
                    for (const auto& [id, setting] : c.setup) {
                        h.setParameter(id, setting);
                    }
                    ASSERT_EQ(h.setParameter(p.id, v), au::kNoErr);
                    const auto out = h.run(quiet ? silence : chirp);
                    ASSERT_EQ(h.lastStatus(), au::kNoErr) << c.name;
                    for (const auto& channel : out) {
                        const std::string where =
                            std::string(c.name) + " parameter " + std::to_string(p.id) + " = " + std::to_string(v);
                        ASSERT_TRUE(dsp::test::allFinite(channel)) << where;
                        if (quiet) {
                            EXPECT_EQ(dsp::test::peakAbs(channel), 0.0) << where;
                        } else {
                            EXPECT_LE(dsp::test::peakAbs(channel), ceiling) << where;
                        }
                    }
                }
            }
        }
    }
}

TEST(ProcessingUnits, BypassPassesTheInputAndEveryChannelCountRenders) {
    const auto noise = dsp::test::noise(8192, 17, 0.5);
    for (const UnitCase& c : units()) {
        for (int channels : {1, 2, 6}) {
            UnitHarness h(c.description, kRate, channels);
            const auto out = h.run(noise);
            ASSERT_EQ(h.lastStatus(), au::kNoErr) << c.name << " " << channels;
            for (const auto& channel : out) {
                EXPECT_TRUE(dsp::test::allFinite(channel)) << c.name;
            }
        }
        UnitHarness h(c.description, kRate, 2);
        h.unit().setPropertyValue(au::kPropertyBypassEffect, au::kScopeGlobal, 0, uint32_t{1});
        const auto out = h.run(noise);
        EXPECT_EQ(out[0], noise) << c.name;
        EXPECT_EQ(out[1], noise) << c.name;
    }
}

// After the first render, rendering with parameter changes in between allocates nothing.
TEST(ProcessingUnits, RenderingAllocatesNothing) {
    {
        au::test::AllocationCounter selfCheck;
        auto probe = std::make_unique<int>(1);
        ASSERT_EQ(selfCheck.count(), 1u); // the counter sees allocations at all
    }
    const std::vector<std::vector<float>> noise(2, dsp::test::noise(512 * 40, 3, 0.5));
    for (const UnitCase& c : units()) {
        UnitHarness h(c.description, kRate, 2);
        h.setInput(noise);
        ASSERT_EQ(h.renderBlock(512), au::kNoErr);
        const auto params = writableParameters(h.unit());
        std::size_t allocations = 0;
        for (int round = 0; round < 12; ++round) {
            for (const auto& p : params) {
                h.setParameter(p.id, p.minValue + (p.maxValue - p.minValue) * static_cast<float>(round % 3) / 2.0f);
            }
            au::test::AllocationCounter counter;
            h.renderBlock(512);
            h.renderBlock(512);
            allocations += counter.count();
        }
        EXPECT_EQ(allocations, 0u) << c.name;
    }
}

// Everything written to the process's standard error while it lives, read back by text().
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        std::snprintf(path_, sizeof path_, "/tmp/orvo-dsp-stderr-XXXXXX");
        file_ = mkstemp(path_);
        dup2(file_, 2);
    }
    ~StderrCapture() {
        restore();
        close(file_);
        unlink(path_);
    }
    std::string text() {
        restore();
        std::string out;
        char buffer[4096];
        lseek(file_, 0, SEEK_SET);
        for (ssize_t got; (got = read(file_, buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return out;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }
    char path_[64] = {};
    int file_ = -1;
    int saved_ = -1;
};

constexpr uint32_t kBlock = 512;

enum class Burst { NaN, PlusInfinity, MinusInfinity, Denormal };

// Noise with a burst of one kind of bad value in the middle; the burst ends mid-block.
std::vector<float> noiseWithBurst(Burst kind, std::size_t length, std::size_t from, std::size_t to) {
    auto x = dsp::test::noise(length, 23, 0.3);
    const float bad = kind == Burst::NaN             ? std::numeric_limits<float>::quiet_NaN()
                      : kind == Burst::PlusInfinity  ? std::numeric_limits<float>::infinity()
                      : kind == Burst::MinusInfinity ? -std::numeric_limits<float>::infinity()
                                                     : 1e-41f;
    for (std::size_t n = from; n < to; ++n) {
        x[n] = kind == Burst::Denormal && n % 2 ? -bad : bad;
    }
    return x;
}

// The effects and the 3D mixer (one stereo input placed with HRTF and sent half to its room).
std::vector<UnitCase> unitsAndMixer() {
    auto all = units();
    all.push_back({"3dmx", dsp::Mixer3DUnit::kDescription, {}, {}});
    return all;
}

void setUpMixer(UnitHarness& h) {
    au::AudioUnit& unit = h.unit();
    unit.setPropertyValue(dsp::Mixer3DUnit::kPropertySpatializationAlgorithm, au::kScopeInput, 0,
                          dsp::Mixer3DUnit::kAlgorithmHrtf);
    unit.setParameter(dsp::Mixer3DUnit::kParamReverbBlend, au::kScopeInput, 0, 50);
    unit.setParameter(dsp::Mixer3DUnit::kParamAzimuth, au::kScopeInput, 0, 40);
}

// Renders the input in blocks and checks that the output is finite from the block after the one where the burst
// ends (everywhere for the limiter, the last stage), and bounded by +24 dBFS wherever it is finite.
void expectRecovers(const UnitCase& c, UnitHarness& h, const std::vector<float>& input, std::size_t burstEnd,
                    const std::string& where) {
    const auto out = h.run(input, kBlock);
    ASSERT_EQ(h.lastStatus(), au::kNoErr) << where;
    const bool limiter = std::string(c.name) == "lmtr";
    const std::size_t finiteFrom = limiter ? 0 : (burstEnd + kBlock - 1) / kBlock * kBlock + kBlock;
    for (const auto& channel : out) {
        for (std::size_t n = finiteFrom; n < channel.size(); ++n) {
            ASSERT_TRUE(std::isfinite(channel[n])) << where << " at frame " << n;
        }
        for (std::size_t n = 0; n < channel.size(); ++n) {
            if (std::isfinite(channel[n])) {
                ASSERT_LE(std::abs(channel[n]), std::pow(10.0f, 24 / 20.0f)) << where << " at frame " << n;
            }
        }
    }
}

// Every unit meets NaN, infinite and denormal bursts, full-scale square waves and DC, at its default settings and
// with each parameter beyond both ends of its range or not a number: its output is finite again one block after a
// burst ends, and nothing reaches standard error or the log while it renders, even with every parameter changing
// at every block.
TEST(ProcessingUnits, EveryUnitSurvivesBadInputAndBadParameters) {
    const std::size_t length = 16384;
    const std::size_t from = 4000, to = 5000;
    std::vector<std::pair<std::string, std::vector<float>>> signals;
    for (auto [kind, name] : {std::pair{Burst::NaN, "NaN"}, std::pair{Burst::PlusInfinity, "+Inf"},
                              std::pair{Burst::MinusInfinity, "-Inf"}, std::pair{Burst::Denormal, "denormal"}}) {
        signals.emplace_back(std::string(name) + " burst", noiseWithBurst(kind, length, from, to));
    }
    std::vector<float> square(length), dc(length, 1.0f);
    for (std::size_t n = 0; n < length; ++n) {
        square[n] = (n / 220) % 2 ? -1.0f : 1.0f;
    }
    signals.emplace_back("full-scale square", square);
    signals.emplace_back("DC", dc);
    const auto nan = noiseWithBurst(Burst::NaN, length, from, to);

    fnd::LogCapture log;
    StderrCapture errors;
    for (const UnitCase& c : unitsAndMixer()) {
        const bool mixer = std::string(c.name) == "3dmx";
        for (const auto& [name, signal] : signals) {
            UnitHarness h(c.description, kRate, 2);
            if (mixer) {
                setUpMixer(h);
            }
            expectRecovers(c, h, signal, to, std::string(c.name) + ", " + name);
        }
        if (mixer) {
            continue; // its parameters live on the input buses; the mixer's own tests sweep them
        }
        UnitHarness probe(c.description, kRate, 2);
        {
            // Every parameter flipped between its ends at every block while rendering.
            const std::vector<std::vector<float>> input(2, nan);
            probe.setInput(input);
            const auto params = writableParameters(probe.unit());
            for (int block = 0; block < 12; ++block) {
                for (const auto& p : params) {
                    probe.setParameter(p.id, block % 2 ? p.maxValue : p.minValue);
                }
                ASSERT_EQ(probe.renderBlock(kBlock), au::kNoErr) << c.name;
            }
        }
        for (const au::ParameterInfo& p : writableParameters(probe.unit())) {
            const float span = p.maxValue - p.minValue;
            for (float v : {p.minValue - span, p.maxValue + span, std::numeric_limits<float>::quiet_NaN()}) {
                UnitHarness h(c.description, kRate, 2);
                for (const auto& [id, setting] : c.setup) {
                    h.setParameter(id, setting);
                }
                h.setParameter(p.id, v); // refused or clamped: either way the unit must stay sound
                expectRecovers(c, h, nan, to,
                               std::string(c.name) + " parameter " + std::to_string(p.id) + " = " + std::to_string(v));
            }
        }
    }
    EXPECT_EQ(errors.text(), "");
    EXPECT_TRUE(log.entries().empty());
}

} // namespace
