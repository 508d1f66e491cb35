#include "engine/capture/ClockRatioEstimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kCaptureFrames = 512;
constexpr uint32_t kPullFrames = 480;

// A capture side and an output on clocks `ratio` apart, as a loaded desktop hands them over: each capture buffer up
// to `late` seconds after its frames exist and each pull up to `pullLate` after it is due (both in order, so that a
// late one and those due meanwhile come as a burst). From second 30 on, the output may skip `stall` seconds of cycles,
// or the capture side deliver nothing for `captureStall` seconds and then all of it at once.
struct Clocks {
    const char* name;
    double ratio;
    double late;
    double pullLate;
    // By when the ratio must be known.
    int knownBy = 120;
    double stall = 0;
    double captureStall = 0;
};

class Sides {
public:
    Sides(const Clocks& run, ClockRatioEstimator& estimator) : run_(run), estimator_(estimator) {}

    // Both sides' events in time order until `seconds`; each pull tells the estimator what it found.
    void until(double seconds) {
        for (;;) {
            if (capture_ < 0) {
                const double due = double(captures_ + 1) * kCaptureFrames / (kRate * run_.ratio);
                double at = due + random() * run_.late;
                if (due >= 30 && due < 30 + run_.captureStall) {
                    at = 30 + run_.captureStall;
                }
                capture_ = std::max(at, lastCapture_);
            }
            if (pull_ < 0) {
                pull_ = std::max(double(pulls_ + 1) * kPullFrames / kRate + random() * run_.pullLate, lastPull_);
            }
            if (std::min(capture_, pull_) > seconds) {
                return;
            }
            if (capture_ <= pull_) {
                captured_ += kCaptureFrames;
                lastCapture_ = capture_;
                capture_ = -1;
                ++captures_;
                continue;
            }
            lastPull_ = pull_;
            pull_ = -1;
            ++pulls_;
            if (lastPull_ >= 30 && lastPull_ < 30 + run_.stall) {
                continue; // a skipped cycle: nothing of it was played
            }
            played_ += kPullFrames;
            estimator_.note(played_, captured_);
        }
    }

private:
    // splitmix64: each run is the same.
    double random() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return double((z ^ (z >> 31)) >> 11) / double(1ull << 53);
    }

    const Clocks run_;
    ClockRatioEstimator& estimator_;
    uint64_t state_ = 12345;
    double captured_ = 0;
    double played_ = 0;
    uint64_t captures_ = 0;
    uint64_t pulls_ = 0;
    double lastCapture_ = 0;
    double lastPull_ = 0;
    double capture_ = -1;
    double pull_ = -1;
};

// Bursts and late pulls, realistic clock differences, an output that skipped cycles and a capture side that stalled
// and caught up: none of it moves the estimate off the true ratio by more than a few parts per million, and nothing
// is given before there is enough to go on.
TEST(ClockRatioEstimator, FindsTheTrueRatioThroughBurstsStallsAndSteps) {
    const Clocks runs[] = {
        {"one clock, bursty", 1.0, 0.030, 0.010},
        {"capture 300 ppm fast", 1.0003, 0.030, 0.010},
        {"capture 200 ppm slow, bursts of a tenth of a second", 0.9998, 0.100, 0.020, 240},
        {"the output skipped a tenth of a second", 1.0001, 0.030, 0.010, 120, 0.1},
        {"the capture side stalled for a second and a half", 1.0001, 0.030, 0.010, 120, 0, 1.5},
    };
    for (const Clocks& run : runs) {
        SCOPED_TRACE(run.name);
        ClockRatioEstimator estimator;
        estimator.reset(kRate);
        Sides sides(run, estimator);
        sides.until(ClockRatioEstimator::kLeastPoints - 2);
        EXPECT_EQ(estimator.ratio(), 0.0) << "too early to tell";
        for (int second = int(ClockRatioEstimator::kLeastPoints); second <= 300; second += 5) {
            sides.until(second);
            if (second >= run.knownBy || estimator.ratio() != 0) {
                ASSERT_NE(estimator.ratio(), 0.0) << "second " << second;
                EXPECT_NEAR(estimator.ratio(), run.ratio, 3e-5) << "second " << second;
            }
        }
    }
}

// A measure that says the clocks differ by a percent measures something else: the ratio stays within what real clocks
// do. After a reset nothing of the old measure is left.
TEST(ClockRatioEstimator, NeverGivesMoreThanRealClocksDifferAndForgetsOnReset) {
    ClockRatioEstimator estimator;
    estimator.reset(kRate);
    Sides far({"a percent", 1.01, 0, 0}, estimator);
    far.until(40);
    EXPECT_DOUBLE_EQ(estimator.ratio(), 1 + ClockRatioEstimator::kLargestOffset);
    estimator.reset(kRate);
    EXPECT_EQ(estimator.ratio(), 0.0);
    EXPECT_EQ(estimator.points(), 0u);
}

} // namespace
