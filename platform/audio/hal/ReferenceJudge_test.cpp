// The judge of the live checks, on recordings made here: what it finds in one track, and its verdict on the
// product's track beside the reference's.

#include "platform/audio/hal/testsupport/ReferenceJudge.h"
#include "platform/audio/hal/testsupport/ReferencedPlayback.h"
#include "platform/audio/hal/testsupport/TrackFigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace hal::test {
namespace {

using Kind = TrackFigures::Break::Kind;
using Verdict = ReferenceJudge::Verdict;

constexpr double kRate = TrackFigures::kRate;
constexpr double kProductFrequency = 1000;
constexpr double kProductLevel = 0.158;
constexpr double kReferenceLevel = 0.25;
constexpr double kSeconds = 10;
// A recording starts a little before the sound.
constexpr size_t kLead = 4800;

// A tone as a 16-bit sink hands it over, after a lead of silence and with a tail of it.
Channel recordedTone(double frequency, double amplitude, double seconds = kSeconds) {
    Channel samples(kLead, 0.0f);
    for (float s : sineSignal(frequency, amplitude, seconds)) {
        samples.push_back(float(std::lround(s * 32768.0) / 32768.0));
    }
    samples.resize(samples.size() + kLead, 0.0f);
    return samples;
}

size_t frameAt(double seconds) {
    return kLead + size_t(seconds * kRate);
}

void dropout(Channel& samples, double at, double seconds) {
    std::fill_n(samples.begin() + std::ptrdiff_t(frameAt(at)), size_t(seconds * kRate), 0.0f);
}

TrackFigures productFigures(const Channel& samples, double seconds = kSeconds) {
    return steadyToneFigures("product", samples, ReferencedPlayback::kReferenceFrequency, seconds);
}

TrackFigures referenceFigures(const Channel& samples) {
    return steadyToneFigures("reference", samples, kProductFrequency, kSeconds);
}

// Quiet on a clean tone (also one whose clock runs a little fast), and each kind of break found once, where it was.
TEST(TrackFigures, ASteadyToneShowsEachBreakOnceWhereItWasAndNothingWhenClean) {
    const TrackFigures clean = productFigures(recordedTone(kProductFrequency, kProductLevel));
    EXPECT_TRUE(clean.breaks.empty()) << clean.describe();
    EXPECT_NEAR(clean.level, kProductLevel, 0.002);
    EXPECT_NEAR(clean.frequency, kProductFrequency, 0.001);
    EXPECT_NEAR(clean.onset, double(kLead) / kRate, 0.001);
    const TrackFigures fast = productFigures(recordedTone(kProductFrequency * 1.001, kProductLevel));
    EXPECT_TRUE(fast.breaks.empty()) << fast.describe();
    EXPECT_NEAR(fast.frequency, kProductFrequency * 1.001, 0.001);

    struct Fault {
        const char* name;
        std::function<void(Channel&)> make;
        Kind kind;
        double lostMs;
    };
    const double at = 5.0;
    const std::vector<Fault> faults{
        {"a step at -54 dB",
         [&](Channel& s) {
             for (size_t i = frameAt(at); i < s.size(); ++i) {
                 s[i] += float(2e-3 * kProductLevel);
             }
         },
         Kind::Slip, 0},
        {"one frame lost", [&](Channel& s) { s.erase(s.begin() + std::ptrdiff_t(frameAt(at))); }, Kind::Slip, 0},
        {"half a period repeated",
         [&](Channel& s) {
             const auto from = s.begin() + std::ptrdiff_t(frameAt(at));
             s.insert(from, from - 24, from);
         },
         Kind::Slip, 0},
        {"a lone click at -50 dB", [&](Channel& s) { s[frameAt(at)] += float(3e-3 * kProductLevel); }, Kind::Slip, 0},
        {"a 5 ms dropout", [&](Channel& s) { dropout(s, at, 0.005); }, Kind::Dropout, 5},
        {"a 300 ms dropout", [&](Channel& s) { dropout(s, at, 0.3); }, Kind::Dropout, 300},
    };
    for (const Fault& fault : faults) {
        Channel samples = recordedTone(kProductFrequency, kProductLevel);
        fault.make(samples);
        const TrackFigures figures = productFigures(samples);
        ASSERT_EQ(figures.breaks.size(), 1u) << fault.name << ": " << figures.describe();
        EXPECT_EQ(figures.breaks.front().kind, fault.kind) << fault.name;
        EXPECT_NEAR(figures.breaks.front().at, double(frameAt(at)) / kRate, 0.001) << fault.name;
        EXPECT_NEAR(figures.longestLossMs(), fault.lostMs, 0.1) << fault.name;
    }

    // Cut short: the rest is lost, at the tone's end.
    const TrackFigures cut = productFigures(recordedTone(kProductFrequency, kProductLevel, kSeconds - 2));
    ASSERT_EQ(cut.count(Kind::LostSound), 1u) << cut.describe();
    EXPECT_NEAR(cut.longestLossMs(), 2000, 1);
}

// Twenty beeps of 0.1 s a beep apart: a beep cut at its start, one missing, and two joined where the silence between
// them was given back.
TEST(TrackFigures, BeepsShortOrMissingAreLostAndJoinedOnesAreWhole) {
    constexpr size_t kBeeps = 20;
    constexpr double kBeep = 0.1;
    const auto beeps = [](const std::function<void(Channel&)>& change) {
        Channel samples(kLead, 0.0f);
        const Channel beep = sineSignal(kProductFrequency, kProductLevel, kBeep);
        for (size_t i = 0; i < kBeeps; ++i) {
            samples.insert(samples.end(), beep.begin(), beep.end());
            samples.resize(samples.size() + beep.size(), 0.0f);
        }
        change(samples);
        return beepFigures("product", samples, kBeeps, kBeep);
    };
    EXPECT_TRUE(beeps([](Channel&) {}).breaks.empty());
    const TrackFigures cut = beeps([](Channel& s) { std::fill_n(s.begin() + kLead, 480, 0.0f); });
    ASSERT_EQ(cut.breaks.size(), 1u) << cut.describe();
    EXPECT_NEAR(cut.breaks.front().at, double(kLead + 480) / kRate, 0.001);
    EXPECT_NEAR(cut.longestLossMs(), 10, 0.5);
    const TrackFigures missing =
        beeps([](Channel& s) { std::fill_n(s.begin() + std::ptrdiff_t(frameAt(1.0)), 4800, 0.0f); });
    ASSERT_EQ(missing.breaks.size(), 1u) << missing.describe();
    EXPECT_LT(missing.breaks.front().at, 0);
    const TrackFigures joined = beeps([](Channel& s) {
        // The silence after the third beep left out.
        s.erase(s.begin() + std::ptrdiff_t(frameAt(0.5)), s.begin() + std::ptrdiff_t(frameAt(0.6)));
    });
    EXPECT_TRUE(joined.breaks.empty()) << joined.describe();
}

// The verdict on the product's track beside the reference's, from recordings with their breaks put in.
TEST(ReferenceJudge, TheProductFailsOnlyWhereTheReferenceHeldAndSkipsOnlyWhereItBrokeToo) {
    struct Case {
        const char* name;
        std::function<void(Channel& product, Channel& reference)> make;
        Verdict verdict;
    };
    const std::vector<Case> cases{
        {"both clean", [](Channel&, Channel&) {}, Verdict::Held},
        {"the product drops out alone", [](Channel& p, Channel&) { dropout(p, 5.0, 0.1); }, Verdict::ProductBroke},
        {"the product slips alone", [](Channel& p, Channel&) { p.erase(p.begin() + std::ptrdiff_t(frameAt(4.0))); },
         Verdict::ProductBroke},
        {"both drop out, the product a little later",
         [](Channel& p, Channel& r) {
             dropout(p, 5.1, 0.1);
             dropout(r, 5.0, 0.05);
         },
         Verdict::ReferenceBroke},
        {"both drop out, far apart",
         [](Channel& p, Channel& r) {
             dropout(p, 3.0, 0.1);
             dropout(r, 7.0, 0.1);
         },
         Verdict::ProductBroke},
        {"one of two of the product's with the reference's",
         [](Channel& p, Channel& r) {
             dropout(p, 3.0, 0.1);
             dropout(p, 7.0, 0.1);
             dropout(r, 3.0, 0.1);
         },
         Verdict::ProductBroke},
        {"the reference drops out alone", [](Channel&, Channel& r) { dropout(r, 5.0, 0.1); }, Verdict::Held},
        {"the product never heard", [](Channel& p, Channel&) { std::fill(p.begin(), p.end(), 0.0f); },
         Verdict::ProductBroke},
        {"the product's sound in the reference's channel at -30 dB",
         [](Channel& p, Channel& r) {
             for (size_t i = 0; i < r.size(); ++i) {
                 r[i] += p[i] * 0.0316f;
             }
         },
         Verdict::ProductBroke},
        {"the reference never heard", [](Channel&, Channel& r) { std::fill(r.begin(), r.end(), 0.0f); },
         Verdict::ReferenceUnheard},
    };
    for (const Case& c : cases) {
        Channel product = recordedTone(kProductFrequency, kProductLevel);
        Channel reference = recordedTone(ReferencedPlayback::kReferenceFrequency, kReferenceLevel);
        c.make(product, reference);
        const auto judgement = ReferenceJudge::judge(productFigures(product), referenceFigures(reference));
        EXPECT_EQ(judgement.verdict, c.verdict) << c.name << "\n" << judgement.figures();
    }
}

// A count kept by the code under test has no moment: any break of the reference's may be its cause, and none at all
// leaves it the product's.
TEST(ReferenceJudge, ABreakWithoutAMomentIsTheProductsUnlessTheReferenceBrokeAtAll) {
    TrackFigures product = productFigures(recordedTone(kProductFrequency, kProductLevel));
    product.breaks.push_back({Kind::LostSound, -1, 0.02});
    Channel reference = recordedTone(ReferencedPlayback::kReferenceFrequency, kReferenceLevel);
    EXPECT_EQ(ReferenceJudge::judge(product, referenceFigures(reference)).verdict, Verdict::ProductBroke);
    dropout(reference, 8.0, 0.1);
    EXPECT_EQ(ReferenceJudge::judge(product, referenceFigures(reference)).verdict, Verdict::ReferenceBroke);
}

} // namespace
} // namespace hal::test
