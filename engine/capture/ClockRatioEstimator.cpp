/*
 * Turns pairs of played and captured frame counts into a clock ratio. Pulls are gathered into
 * buckets, and the pull that passes a bucket's end adds its best point to a ring and refits the
 * whole window. A fit runs twice, the second time without the outliers of the first, and leaves
 * behind the slope and step limit that decide whether the next point begins a new segment. A fit
 * that cannot vouch for its slope leaves the last published ratio standing.
 */
#include "engine/capture/ClockRatioEstimator.h"

#include <algorithm>
#include <cmath>

namespace {

// The median absolute deviation of normal scatter, as a standard deviation.
constexpr double kMadToSigma = 1.4826;
// Points whose residual exceeds this many standard deviations of the scatter are left out of the fit...
constexpr double kRejectSigmas = 4;
// ...but never those within this many frames (a point of a capture buffer's granularity is no outlier).
constexpr double kRejectFloorFrames = 4;
// A step is this many standard deviations of the scatter, at the least kStepFrames.
constexpr double kStepSigmas = 8;

} // namespace

void ClockRatioEstimator::reset(double framesPerPoint) noexcept {
    framesPerPoint_ = framesPerPoint > 0 ? framesPerPoint : 48000;
    first_ = 0;
    count_ = 0;
    kept_ = 0;
    pieceCount_ = 0;
    segment_ = 0;
    breakNext_ = false;
    bucketEnd_ = -1;
    bucketHasPoint_ = false;
    slope_ = 0;
    stepLimit_ = 0;
    ratio_.store(0, std::memory_order_relaxed);
}

// real-time
void ClockRatioEstimator::note(double played, double captured) noexcept {
    // A single NaN or infinity in the window would spoil every sum of the fit until it dropped
    // out.
    if (!std::isfinite(played) || !std::isfinite(captured)) {
        return;
    }
    if (bucketEnd_ < 0) {
        bucketEnd_ = played + framesPerPoint_;
    } else if (played >= bucketEnd_) {
        finishBucket();
        // Normally the ends stay on a fixed grid: with 48000 frames per point, a pull at 48100
        // closes the bucket ending at 48000 and the next ends at 96000. After a jump past that,
        // the new bucket ends at this very pull, so the following one closes it.
        bucketEnd_ = std::max(bucketEnd_ + framesPerPoint_, played);
        bucketHasPoint_ = false;
    }
    const double lead = captured - played;
    if (!bucketHasPoint_ || lead > bestLead_) {
        bestPlayed_ = played;
        bestLead_ = lead;
        bucketHasPoint_ = true;
    }
}

// real-time
void ClockRatioEstimator::breakSegment() noexcept {
    // The half-gathered bucket is dropped, not finished. The segment number rises only with the
    // next finished point, so several breaks in a row cost one segment.
    breakNext_ = true;
    bucketEnd_ = -1;
    bucketHasPoint_ = false;
}

// real-time
void ClockRatioEstimator::finishBucket() noexcept {
    if (!bucketHasPoint_) {
        return;
    }
    Point point{bestPlayed_, bestLead_, segment_, true};
    if (breakNext_) {
        point.segment = ++segment_;
        breakNext_ = false;
    } else if (stepLimit_ > 0 && pieceCount_ > 0) {
        // Off the line its piece has so far by more than the scatter explains: the two sides stepped apart.
        const Piece& last = pieces_[pieceCount_ - 1];
        // Piece indices count from first_, so this must come before the oldest point is dropped
        // below. With a mean of 100 at 480000 played and a slope of 0.0001, the line expects 148
        // at 960000; a lead of 220 is 72 off and, at a limit of 64, begins a segment.
        if (last.kept > 0 && at(last.begin).segment == segment_ &&
            std::fabs(point.lead - (last.lead + slope_ * (point.played - last.played))) > stepLimit_) {
            point.segment = ++segment_;
        }
    }
    if (count_ == kPoints) {
        first_ = (first_ + 1) % kPoints;
        --count_;
    }
    at(count_++) = point;
    fit();
}

// real-time
void ClockRatioEstimator::findPieces() noexcept {
    // Each piece takes at least one point, so pieces_ cannot overflow. A piece with no kept point
    // stays in the list with zero means, and its users must check `kept` first.
    pieceCount_ = 0;
    for (uint32_t begin = 0; begin < count_;) {
        Piece& piece = pieces_[pieceCount_++];
        piece = Piece{begin, begin, 0, 0, 0};
        while (piece.end < count_ && at(piece.end).segment == at(begin).segment) {
            if (const Point& p = at(piece.end); p.kept) {
                piece.played += p.played;
                piece.lead += p.lead;
                ++piece.kept;
            }
            ++piece.end;
        }
        if (piece.kept > 0) {
            piece.played /= piece.kept;
            piece.lead /= piece.kept;
        }
        begin = piece.end;
    }
}

// real-time
bool ClockRatioEstimator::fitSlope(double& slope, double& residualSquares, double& spread,
                                   uint32_t& degrees) const noexcept {
    double sxx = 0;
    double sxy = 0;
    uint32_t points = 0;
    uint32_t pieces = 0;
    for (uint32_t k = 0; k < pieceCount_; ++k) {
        const Piece& piece = pieces_[k];
        // A lone point lies on its own mean and says nothing about the slope.
        if (piece.kept < 2) {
            continue;
        }
        for (uint32_t i = piece.begin; i < piece.end; ++i) {
            if (const Point& p = at(i); p.kept) {
                const double dx = p.played - piece.played;
                sxx += dx * dx;
                sxy += dx * (p.lead - piece.lead);
            }
        }
        points += piece.kept;
        ++pieces;
    }
    // This also keeps `degrees` from wrapping below zero: one degree goes to each piece's offset
    // and one to the slope, so pieces of 5 and 4 points leave 9 - 2 - 1 = 6.
    if (sxx <= 0 || points < pieces + 2) {
        return false;
    }
    slope = sxy / sxx;
    spread = sxx;
    degrees = points - pieces - 1;
    residualSquares = 0;
    for (uint32_t k = 0; k < pieceCount_; ++k) {
        const Piece& piece = pieces_[k];
        for (uint32_t i = piece.begin; piece.kept >= 2 && i < piece.end; ++i) {
            if (const Point& p = at(i); p.kept) {
                const double r = p.lead - piece.lead - slope * (p.played - piece.played);
                residualSquares += r * r;
            }
        }
    }
    return true;
}

// real-time
void ClockRatioEstimator::fit() noexcept {
    // Points rejected by an earlier fit get another chance, since the line may have moved since.
    for (uint32_t i = 0; i < count_; ++i) {
        at(i).kept = true;
    }
    findPieces();
    kept_ = count_;
    double slope = 0;
    double squares = 0;
    double spread = 0;
    uint32_t degrees = 0;
    if (!fitSlope(slope, squares, spread, degrees)) {
        return;
    }
    // The scatter about the line, robustly: the median absolute residual of the points on pieces with a line.
    uint32_t n = 0;
    for (uint32_t k = 0; k < pieceCount_; ++k) {
        const Piece& piece = pieces_[k];
        for (uint32_t i = piece.begin; piece.kept >= 2 && i < piece.end; ++i) {
            scratch_[n++] = std::fabs(at(i).lead - piece.lead - slope * (at(i).played - piece.played));
        }
    }
    std::nth_element(scratch_.begin(), scratch_.begin() + n / 2, scratch_.begin() + n);
    const double sigma = kMadToSigma * scratch_[n / 2];
    // A median residual of 10 frames gives a sigma of 14.8 and a limit of 59.3; one of 0.5 would
    // give 3, so the floor of 4 applies.
    const double limit = std::max(kRejectFloorFrames, kRejectSigmas * sigma);
    for (uint32_t k = 0; k < pieceCount_; ++k) {
        const Piece& piece = pieces_[k];
        for (uint32_t i = piece.begin; piece.kept >= 2 && i < piece.end; ++i) {
            Point& p = at(i);
            if (std::fabs(p.lead - piece.lead - slope * (p.played - piece.played)) > limit) {
                p.kept = false;
                --kept_;
            }
        }
    }
    // The rejected points had pulled the means of their pieces, so these are taken anew before the
    // second fit.
    findPieces();
    if (!fitSlope(slope, squares, spread, degrees)) {
        return;
    }
    slope_ = slope;
    // 0 turns step detection off while there are too few points.
    stepLimit_ = n >= kScatterPoints ? std::max(kStepFrames, kStepSigmas * sigma) : 0;
    if (kept_ < kLeastPoints || degrees == 0) {
        return;
    }
    if (const double error = std::sqrt(squares / degrees / spread); error <= kLargestError) {
        // The slope is that of captured less played, hence the 1: 0.0003 gives 1.0003, and 0.01 is
        // held to 1.001.
        ratio_.store(1 + std::clamp(slope, -kLargestOffset, kLargestOffset), std::memory_order_relaxed);
    }
}
