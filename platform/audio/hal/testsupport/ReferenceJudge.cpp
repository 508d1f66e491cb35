/*
 * Turns the figures of two tracks into one verdict by ruling cases out in a fixed order. First
 * come the checks that make a comparison of breaks meaningless: a track that was not heard, or
 * sound that leaked between the channels. Then each product break is looked up among the
 * reference's breaks, and those without a partner are kept in the judgement. The verdict rests on
 * that list first, and on whether the product broke at all second.
 */
#include "platform/audio/hal/testsupport/ReferenceJudge.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

namespace hal::test {

const char* ReferenceJudge::name(Verdict verdict) {
    switch (verdict) {
    case Verdict::Held:
        return "held";
    case Verdict::ProductBroke:
        return "product broke";
    case Verdict::ReferenceBroke:
        return "reference broke";
    case Verdict::ReferenceUnheard:
        return "reference unheard";
    }
    return "?";
}

std::string ReferenceJudge::Judgement::figures() const {
    return std::string("verdict: ") + name(verdict) + " (" + why + ")\n  " + product.describe() + "\n  " +
           reference.describe();
}

ReferenceJudge::Judgement ReferenceJudge::judge(TrackFigures product, TrackFigures reference, double sameMoment) {
    Judgement judgement;
    judgement.product = std::move(product);
    judgement.reference = std::move(reference);
    // The arguments have been moved from by now, so everything below reads the tracks through the
    // judgement that holds them.
    const TrackFigures& p = judgement.product;
    const TrackFigures& r = judgement.reference;
    const auto verdict = [&](Verdict v, std::string why) {
        judgement.verdict = v;
        judgement.why = std::move(why);
        return judgement;
    };
    // Asked before anything about the product: with no reference heard, even a silent product
    // proves nothing against it.
    if (!r.heard()) {
        return verdict(Verdict::ReferenceUnheard, "the reference never reached the real sink");
    }
    if (!p.heard()) {
        return verdict(Verdict::ProductBroke, "the product was never heard while the reference was");
    }
    if (p.crosstalkDb > kMostCrosstalkDb || r.crosstalkDb > kMostCrosstalkDb) {
        return verdict(Verdict::ProductBroke, "the product mixed the two tracks");
    }
    // A break whose moment is unknown stands beside any of the reference's.
    const auto sameMomentInReference = [&](const TrackFigures::Break& b) {
        // One break of the reference can excuse several of the product's. When the reference has
        // none, nothing is excused, not even a break of unknown moment.
        return std::any_of(r.breaks.begin(), r.breaks.end(), [&](const TrackFigures::Break& other) {
            if (b.at < 0 || other.at < 0) {
                return true;
            }
            // A loss covers the stretch it lasted, not only its start.
            const double end = b.at + b.seconds;
            const double otherEnd = other.at + other.seconds;
            // The two stretches match when they overlap or lie at most sameMoment apart. With 0.3,
            // a product break at 2.0 s matches a reference break at 1.5 s that lasted 0.25 s (2.0
            // <= 1.75 + 0.3), but not one that lasted 0.1 s (2.0 > 1.6 + 0.3).
            return b.at <= otherEnd + sameMoment && other.at <= end + sameMoment;
        });
    };
    for (const TrackFigures::Break& b : p.breaks) {
        if (!sameMomentInReference(b)) {
            judgement.unexcused.push_back(b);
        }
    }
    if (!judgement.unexcused.empty()) {
        std::ostringstream why;
        why.setf(std::ios::fixed);
        why.precision(2);
        why << judgement.unexcused.size() << " of the product's " << p.breaks.size()
            << " breaks where the reference held, the first at ";
        if (judgement.unexcused.front().at < 0) {
            why << "an unknown moment";
        } else {
            why << judgement.unexcused.front().at << " s";
        }
        return verdict(Verdict::ProductBroke, why.str());
    }
    if (!p.breaks.empty()) {
        return verdict(Verdict::ReferenceBroke, "each of the product's " + std::to_string(p.breaks.size()) +
                                                    " breaks came with one of the reference's " +
                                                    std::to_string(r.breaks.size()));
    }
    return verdict(Verdict::Held, r.breaks.empty() ? "neither broke"
                                                   : "the product held where the reference broke " +
                                                         std::to_string(r.breaks.size()) + " times");
}

} // namespace hal::test
