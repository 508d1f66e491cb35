#pragma once

#include "platform/audio/hal/testsupport/TrackFigures.h"

#include <iostream>
#include <string>
#include <vector>

namespace hal::test {

// How sound is judged on a real server: the product's track is set beside a reference stream played straight into
// the real sink in the same run. A machine or a server that stalls breaks both at the same moment; the product may
// not break where the reference held. The verdict:
// - Held: the product did not break (whatever the reference did);
// - ProductBroke: the product broke where the reference held, was never heard, or mixed what is not its own (its
//   sound in the reference's channel, or the reference in its own);
// - ReferenceBroke: each of the product's breaks came with one of the reference's, so the run cannot tell whose
//   they were: the one case in which a check skips, saying so with both tracks' figures;
// - ReferenceUnheard: the reference never reached the real sink, so nothing was judged: a fault of the check or of
//   a product that moved a stream bound to its sink, never a reason to skip.
class ReferenceJudge {
public:
    enum class Verdict { Held, ProductBroke, ReferenceBroke, ReferenceUnheard };

    // Breaks of the two tracks this close are the same moment's: the product's shows later by what it adds to the
    // delay (a stall before its capture), or at once (a stall of the real sink).
    static constexpr double kSameMomentSeconds = 0.3;
    // The other track's sound in a channel above this is the product's doing.
    static constexpr double kMostCrosstalkDb = -40;

    struct Judgement {
        Verdict verdict = Verdict::Held;
        TrackFigures product;
        TrackFigures reference;
        // The product's breaks with none of the reference's at the same moment.
        std::vector<TrackFigures::Break> unexcused;
        // The verdict in words.
        std::string why;
        // The verdict and both tracks' figures, for a check's report.
        std::string figures() const;
    };

    static Judgement judge(TrackFigures product, TrackFigures reference, double sameMoment = kSameMomentSeconds);
    static const char* name(Verdict verdict);
};

} // namespace hal::test

// Fails the test when the product broke where the reference held (or the reference was never heard), skips it with
// the figures when the reference broke with it, and prints the figures either way.
#define ORVO_EXPECT_HELD_BESIDE_THE_REFERENCE(judgement)                                                               \
    do {                                                                                                               \
        const ::hal::test::ReferenceJudge::Judgement& orvoJudgement_ = (judgement);                                    \
        std::cout << orvoJudgement_.figures() << "\n";                                                                 \
        if (orvoJudgement_.verdict == ::hal::test::ReferenceJudge::Verdict::ReferenceBroke) {                          \
            GTEST_SKIP() << orvoJudgement_.figures();                                                                  \
        }                                                                                                              \
        EXPECT_EQ(orvoJudgement_.verdict, ::hal::test::ReferenceJudge::Verdict::Held) << orvoJudgement_.figures();     \
    } while (false)
