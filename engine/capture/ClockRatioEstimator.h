#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// How much faster the capture clock runs than the output clock, measured from what playthrough sees of the two: the
// capture device's time against how far the output has played (in capture frames at the nominal ratio, counted from
// its pulls). Their difference drifts by the clocks' true ratio and jitters by everything else: a desktop server hands
// frames over late and in bursts, a device's time is read from those arrivals (late ones make it lag), and its own
// rate scalar, measured from them, wobbles by tenths of a percent. So the ratio is the slope of a line through the
// least late point of each second (a burst only ever brings a late side back to where it belongs), fitted over
// minutes, with points far off the line left out and a new piece of line begun where the two sides stepped apart (an
// output that skipped cycles, a capture side that started over), and it is given only once its standard error is
// small.
//
// Threads: note() and breakSegment() on the render thread (fixed storage, no allocation or lock); reset() while
// nothing renders; ratio() from any thread.
class ClockRatioEstimator {
public:
    // Points (seconds) in the window: four minutes, over which bursts of a tenth of a second still give a ratio.
    static constexpr uint32_t kPoints = 256;
    // Points needed before a ratio is given, and before their scatter tells a step from jitter.
    static constexpr uint32_t kLeastPoints = 12;
    static constexpr uint32_t kScatterPoints = 8;
    // The standard error of the slope below which the ratio is given: 10 ppm, a sixth of a cent. Bursts of a few
    // cycles on both sides take a minute or two to get there.
    static constexpr double kLargestError = 1e-5;
    // Real clocks differ by well under this (0.1 %): a steeper slope is a fault of the measurement, not a clock.
    static constexpr double kLargestOffset = 1e-3;
    // A point this many frames or more off its piece's line begins a new piece (unless the scatter is wider).
    static constexpr double kStepFrames = 64;

    // Forgets what was measured; a point every `framesPerPoint` played frames. While nothing renders.
    void reset(double framesPerPoint) noexcept;
    // At a pull: the output has played `played` frames, the capture device's time is `captured`. // real-time
    void note(double played, double captured) noexcept;
    // What comes next no longer lines up with what came before (the read position was set anew). // real-time
    void breakSegment() noexcept;
    // Captured frames per played frame, or 0 while unknown.
    double ratio() const noexcept { return ratio_.load(std::memory_order_relaxed); }
    // Points in the window, and those the last fit kept.
    uint32_t points() const noexcept { return count_; }
    uint32_t keptPoints() const noexcept { return kept_; }

private:
    struct Point {
        double played = 0;
        // Captured less played.
        double lead = 0;
        uint32_t segment = 0;
        bool kept = true;
    };
    // A run of points of one segment, and the means of its kept ones.
    struct Piece {
        uint32_t begin = 0;
        uint32_t end = 0;
        uint32_t kept = 0;
        double played = 0;
        double lead = 0;
    };
    const Point& at(uint32_t i) const noexcept { return window_[(first_ + i) % kPoints]; }
    Point& at(uint32_t i) noexcept { return window_[(first_ + i) % kPoints]; }
    void finishBucket() noexcept;
    // The pieces of the window (segments only grow, so each is one run) with the means of their kept points.
    void findPieces() noexcept;
    // One slope through every piece of two kept points or more, each with its own offset; false without such a
    // piece. `residualSquares` over `degrees` is the scatter about it, `spread` the played frames' own.
    bool fitSlope(double& slope, double& residualSquares, double& spread, uint32_t& degrees) const noexcept;
    void fit() noexcept;

    double framesPerPoint_ = 48000;
    std::array<Point, kPoints> window_{};
    uint32_t first_ = 0;
    uint32_t count_ = 0;
    uint32_t kept_ = 0;
    std::array<Piece, kPoints> pieces_{};
    uint32_t pieceCount_ = 0;
    uint32_t segment_ = 0;
    bool breakNext_ = false;
    // The bucket being gathered: where it ends, and its least late point.
    double bucketEnd_ = -1;
    double bestPlayed_ = 0;
    double bestLead_ = 0;
    bool bucketHasPoint_ = false;
    // From the last fit: its slope, and how far off its piece's line a point must lie to begin a new piece (0 while
    // too few points tell the scatter).
    double slope_ = 0;
    double stepLimit_ = 0;
    std::array<double, kPoints> scratch_{};
    std::atomic<double> ratio_{0};
};
