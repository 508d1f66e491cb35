/*
 * Exercises HrtfSet on the set that defaultPath() names and on paths and rates it must refuse.
 * Directions are rendered into plain vectors, and two filters are then compared by their largest
 * tap difference. The expected direction count, measured rate and ring spacing describe the
 * installed set, so these tests depend on that file being present and on the environment not
 * naming a different one. The last test changes that environment variable for the whole process
 * and puts it back.
 */
#include "platform/audio/dsp/spatial/HrtfSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using dsp::HrtfSet;

struct Filters {
    std::vector<float> left, right;
    double delayLeft = 0, delayRight = 0;
};

// Sizes both buffers from filterLength() first, because interpolate writes that many taps through
// bare pointers.
Filters at(const HrtfSet& set, double azimuth, double elevation) {
    Filters f{std::vector<float>(static_cast<std::size_t>(set.filterLength())),
              std::vector<float>(static_cast<std::size_t>(set.filterLength()))};
    set.interpolate(azimuth, elevation, f.left.data(), f.right.data(), f.delayLeft, f.delayRight);
    return f;
}

// The loop runs over the length of `a`, so `b` must be at least as long; two empty vectors give 0.
double maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, static_cast<double>(std::fabs(a[i] - b[i])));
    }
    return worst;
}

TEST(HrtfSet, PreparesTheInstalledSetForTheStreamRate) {
    // Kept in seconds, because the same arrival difference is a different number of frames at
    // 44100 and at 96000.
    double itdSeconds[2];
    const double rates[] = {44100, 96000};
    for (int i = 0; i < 2; ++i) {
        auto loaded = HrtfSet::load(HrtfSet::defaultPath(), rates[i]);
        ASSERT_TRUE(loaded) << loaded.error().localizedDescription();
        const HrtfSet& set = **loaded;
        EXPECT_EQ(set.directionCount(), 710u);
        EXPECT_EQ(set.measuredSampleRate(), 44100);
        EXPECT_EQ(set.filterLength() % 8, 0);
        // The 512 taps at 44100 must still span the same time: at 96000 that is 1114.56, so at
        // least 1115, and the multiple of 8 makes it 1120 or more.
        EXPECT_GE(set.filterLength(), std::ceil(512 * rates[i] / 44100));
        const Filters right = at(set, 90, 0);
        itdSeconds[i] = (right.delayLeft - right.delayRight) / rates[i];
        EXPECT_LE(right.delayLeft, set.maximumDelay());
        // The tolerance is 0.05 ms, about 2.2 frames at 44100 and 4.8 at 96000.
        EXPECT_NEAR(right.delayRight, 0, 0.05 * rates[i] / 1000) << "the near ear at +90 degrees hears first";
    }
    EXPECT_NEAR(itdSeconds[0], itdSeconds[1], 1e-5) << "delays scale with the rate";
}

// Between measurements the filters and delays are the weighted blend of the neighbours: halfway along a ring
// (5 degrees apart at eye level), halfway between rings (10 degrees apart), and wrapped or clamped angles.
TEST(HrtfSet, BlendsNeighbouringMeasurements) {
    auto loaded = HrtfSet::shared(HrtfSet::defaultPath(), 44100);
    ASSERT_TRUE(loaded);
    const HrtfSet& set = **loaded;
    // Each case is the exact midpoint of A and B, so both weigh one half. In the last, 182.5 wraps
    // to -177.5, midway between 180 (stored as -180) and -175.
    struct Case {
        double azimuth, elevation, azimuthA, elevationA, azimuthB, elevationB;
    } cases[] = {{32.5, 0, 30, 0, 35, 0}, {-40, 5, -40, 0, -40, 10}, {182.5, 0, 180, 0, -175, 0}};
    for (const Case& c : cases) {
        const Filters blend = at(set, c.azimuth, c.elevation);
        const Filters a = at(set, c.azimuthA, c.elevationA), b = at(set, c.azimuthB, c.elevationB);
        std::vector<float> mean(a.left.size());
        for (std::size_t k = 0; k < mean.size(); ++k) {
            mean[k] = 0.5f * (a.left[k] + b.left[k]);
        }
        EXPECT_LT(maxDifference(blend.left, mean), 1e-6) << c.azimuth << ", " << c.elevation;
        EXPECT_NEAR(blend.delayRight, 0.5 * (a.delayRight + b.delayRight), 1e-9) << c.azimuth << ", " << c.elevation;
        // Without this, a lookup that merely picked one neighbour could pass the blend check on
        // two equal filters.
        EXPECT_GT(maxDifference(a.left, b.left), 1e-3) << "the neighbours differ";
    }
    const Filters wrapped = at(set, 370, 0), ahead = at(set, 10, 0);
    EXPECT_EQ(maxDifference(wrapped.left, ahead.left), 0);
    const Filters below = at(set, 0, -90), lowest = at(set, 0, -40);
    EXPECT_EQ(maxDifference(below.right, lowest.right), 0) << "nothing was measured below -40 degrees";
    const Filters notANumber = at(set, std::numeric_limits<double>::quiet_NaN(), 0), front = at(set, 0, 0);
    EXPECT_EQ(maxDifference(notANumber.left, front.left), 0);
}

TEST(HrtfSet, SharesPreparedSetsByFileAndRate) {
    auto a = HrtfSet::shared(HrtfSet::defaultPath(), 44100);
    auto b = HrtfSet::shared(HrtfSet::defaultPath(), 44100);
    ASSERT_TRUE(a && b);
    // Equal pointers prove that the second call returned the same object instead of preparing
    // another.
    EXPECT_EQ(a->get(), b->get());
}

TEST(HrtfSet, ReportsWhatIsWrongWithAFile) {
    // The process id keeps test runs that overlap on one machine out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("orvo-hrtf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string garbage = (folder / "garbage.sofa").string();
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before load reads it.
    std::ofstream(garbage) << "not an HDF5 file";
    struct Case {
        std::string path;
        double rate;
        int code;
    } cases[] = {{(folder / "missing.sofa").string(), 48000, HrtfSet::kMissingFile},
                 {garbage, 48000, HrtfSet::kUnreadable},
                 {HrtfSet::defaultPath(), 0, HrtfSet::kBadSampleRate},
                 {HrtfSet::defaultPath(), std::numeric_limits<double>::quiet_NaN(), HrtfSet::kBadSampleRate}};
    for (const Case& c : cases) {
        auto loaded = HrtfSet::load(c.path, c.rate);
        ASSERT_FALSE(loaded) << c.path;
        EXPECT_EQ(loaded.error().domain(), HrtfSet::kErrorDomain);
        EXPECT_EQ(loaded.error().code(), c.code) << c.path;
        EXPECT_NE(loaded.error().localizedDescription().find(c.path), std::string::npos);
    }
    std::filesystem::remove_all(folder);
}

TEST(HrtfSet, PathComesFromTheEnvironmentWhenSet) {
    const char* previous = std::getenv(HrtfSet::kPathEnvironmentKey);
    // Copied because the pointer from getenv may no longer be valid once the variable is changed.
    const std::string saved = previous ? previous : "";
    unsetenv(HrtfSet::kPathEnvironmentKey);
    EXPECT_EQ(HrtfSet::defaultPath(), "/usr/share/libmysofa/default.sofa");
    setenv(HrtfSet::kPathEnvironmentKey, "/tmp/listener.sofa", 1);
    EXPECT_EQ(HrtfSet::defaultPath(), "/tmp/listener.sofa");
    // Tests the pointer and not the saved text, so a variable that was set but empty is restored
    // as empty, not removed.
    if (previous) {
        setenv(HrtfSet::kPathEnvironmentKey, saved.c_str(), 1);
    } else {
        unsetenv(HrtfSet::kPathEnvironmentKey);
    }
}

} // namespace
