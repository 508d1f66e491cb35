/*
 * Measures 48 kHz channels recorded from a sink against what was played into them.
 * steadyToneFigures takes the tone's level from medianLevel, trims the channel to its first and
 * last sample at half that level, then walks the middle looking for quiet runs and for departures
 * from the sine's own recurrence. beepFigures instead cuts the channel into runs with soundRuns
 * and counts the whole beeps they hold. Both return a TrackFigures, whose list of breaks the
 * counting and describing methods read. No state is kept between calls, so channels can be
 * measured in any order.
 */
#include "platform/audio/hal/testsupport/TrackFigures.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <utility>

namespace hal::test {

namespace {

constexpr double kRate = TrackFigures::kRate;
// 10 ms: ten periods of 1 kHz, eight of 800 Hz.
constexpr size_t kBlock = 480;
// Below this a block carries no sound (-60 dBFS).
constexpr double kNoise = 0.001;
// One millisecond. A 1 kHz sine is below 2 % of its peak for only about a third of a sample at
// each zero crossing, so a run this long is not part of the tone.
constexpr size_t kDropoutFrames = 48;
constexpr double kDropoutShare = 0.02;
// Compared with the residual of the second difference, not with the signal itself: at a level of
// 0.5 a residual of 0.0005 counts.
constexpr double kSlipShare = 1e-3;
// Ten milliseconds, used both to merge neighbouring discontinuities and to tie a discontinuity to
// a dropout.
constexpr size_t kSameEventFrames = 480;
// A tone heard this much shorter than played lost sound (a recording's edges cost a few milliseconds).
constexpr double kShortBy = 0.1;

// The peak amplitude of a sine, from its power: a sine of amplitude A has a mean square of A²/2,
// so the root of twice the mean gives A. This is exact when the block holds whole periods. The
// caller keeps start + frames within the channel.
double blockLevel(const Channel& samples, size_t start, size_t frames) {
    double power = 0;
    for (size_t i = start; i < start + frames; ++i) {
        power += double(samples[i]) * samples[i];
    }
    return std::sqrt(2.0 * power / double(frames));
}

// Takes its values by copy because nth_element reorders them. An even count gives the upper of the
// two middle values (1, 2, 3, 4 gives 3), an empty list 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The sine's own constant k in x[i+1] - 2x[i] + x[i-1] = -k x[i], fitted window by window and taken at the median,
// so that a break in a window cannot move it, and a clock a little off the nominal rate is no break.
double sineConstant(const Channel& samples, size_t from, size_t to) {
    std::vector<double> constants;
    for (size_t start = from; start + kBlock <= to; start += kBlock) {
        double cross = 0;
        double power = 0;
        for (size_t i = start; i < start + kBlock; ++i) {
            // Reads one sample on either side, so the caller passes a `from` of at least 1 and a
            // `to` no higher than the last index.
            const double second = double(samples[i + 1]) - 2.0 * samples[i] + samples[i - 1];
            cross += second * samples[i];
            power += double(samples[i]) * samples[i];
        }
        // The least-squares fit of second = -k x is k = -cross / power; for 1 kHz that is 2 - 2
        // cos(2π/48), about 0.0171. A window of pure zeros has no fit and would divide by zero.
        if (power > 0) {
            constants.push_back(-cross / power);
        }
    }
    return median(std::move(constants));
}

// The pitch from the first to the last rising zero crossing, each placed between its two samples.
double crossingFrequency(const Channel& samples, size_t from, size_t to) {
    double first = -1;
    double last = -1;
    size_t periods = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // Linear interpolation: samples of -0.1 and 0.3 put the crossing a quarter of the way
            // from the first to the second.
            const double at = double(i - 1) + samples[i - 1] / (double(samples[i - 1]) - samples[i]);
            if (first < 0) {
                first = at;
            } else {
                ++periods;
            }
            last = at;
        }
    }
    // With n + 1 crossings there are n periods between the first and the last. Fewer than two
    // periods are reported as an unknown pitch, 0.
    return periods < 2 ? 0.0 : double(periods) * kRate / (last - first);
}

} // namespace

size_t TrackFigures::count(Break::Kind kind) const {
    return size_t(std::count_if(breaks.begin(), breaks.end(), [kind](const Break& b) { return b.kind == kind; }));
}

// Scaled to the judged stretch: 3 slips in 90 s are 2 a minute. With nothing judged the rate is 0
// rather than a division by zero.
double TrackFigures::perMinute(Break::Kind kind) const {
    const double minutes = judgedSeconds() / 60;
    return minutes > 0 ? double(count(kind)) / minutes : 0.0;
}

// Looks at all kinds of break; slips carry 0 seconds and so never raise the result.
double TrackFigures::longestLossMs() const {
    double longest = 0;
    for (const Break& b : breaks) {
        longest = std::max(longest, b.seconds * 1000);
    }
    return longest;
}

std::string TrackFigures::describe() const {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    out << name << ": ";
    if (!heard()) {
        out << "never heard";
        return out.str();
    }
    // Lists at most twelve places of one kind, so that a badly broken recording still gives a
    // readable line; the count printed before it stays complete.
    const auto times = [&](Break::Kind kind) {
        std::ostringstream at;
        at.setf(std::ios::fixed);
        at.precision(2);
        size_t shown = 0;
        for (const Break& b : breaks) {
            if (b.kind != kind || shown >= 12) {
                continue;
            }
            at << (shown++ == 0 ? "; at " : ", ");
            if (b.at < 0) {
                at << "somewhere";
            } else {
                at << b.at << " s";
            }
            if (b.seconds > 0) {
                at << " (" << b.seconds * 1000 << " ms)";
            }
        }
        return at.str();
    };
    out << count(Break::Kind::Dropout) << " dropouts" << times(Break::Kind::Dropout) << "; " << count(Break::Kind::Slip)
        << " slips (" << perMinute(Break::Kind::Slip) << "/min)" << times(Break::Kind::Slip) << "; ";
    if (count(Break::Kind::LostSound) == 0) {
        out << "nothing lost";
    } else {
        out << count(Break::Kind::LostSound) << " stretches lost" << times(Break::Kind::LostSound);
    }
    out << "; longest loss " << longestLossMs() << " ms over " << judgedSeconds() << " s from " << from << " s, level "
        << level;
    if (frequency > 0) {
        out.precision(3);
        out << ", " << frequency << " Hz";
    }
    if (crosstalkDb > -200) {
        out.precision(1);
        out << ", the other track at " << crosstalkDb << " dB";
    }
    return out.str();
}

// Quiet blocks are left out, so long silences do not pull the median down. The default `to` is
// clamped to the channel's end, and a last partial block is not measured: of 1000 frames the final
// 40 are ignored. Returns 0 when no block rises above the noise.
double medianLevel(const Channel& samples, size_t from, size_t to) {
    to = std::min(to, samples.size());
    std::vector<double> levels;
    for (size_t start = from; start + kBlock <= to; start += kBlock) {
        const double level = blockLevel(samples, start, kBlock);
        if (level > kNoise) {
            levels.push_back(level);
        }
    }
    return median(std::move(levels));
}

double toneLevelDb(const Channel& samples, double frequency, double level, size_t from, size_t to) {
    // Hann-windowed Goertzel over 0.1 s blocks, their powers averaged: a tone a little off the bin leaks into no
    // other tone's bin, and no long recursion drifts.
    constexpr size_t kFrames = 4800;
    to = std::min(to, samples.size());
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / kRate);
    double sum = 0;
    size_t blocks = 0;
    // The recursion starts from zero for each block, and a remainder shorter than a block is not
    // measured.
    for (size_t start = from; start + kFrames <= to; start += kFrames) {
        double previous = 0;
        double beforePrevious = 0;
        for (size_t i = 0; i < kFrames; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(kFrames));
            const double current = window * samples[start + i] + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        // The squared magnitude of the bin, from the last two states of the recursion. Rounding
        // can take it just below zero, hence the clamp before the root.
        const double power =
            previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        // A sine of amplitude A gives a bin of A N / 4 under the window.
        const double amplitude = 4 * std::sqrt(std::max(power, 0.0)) / double(kFrames);
        sum += amplitude * amplitude;
        ++blocks;
    }
    // Covers a range shorter than one block, a level that cannot be divided by, and a zero sum
    // that has no logarithm.
    if (blocks == 0 || level <= 0 || sum <= 0) {
        return -200;
    }
    // Half the level gives about -6 dB; -200 is the floor.
    return std::max(-200.0, 20 * std::log10(std::sqrt(sum / double(blocks)) / level));
}

// Returns early in two cases: a silent channel keeps its negative onset and so reads as never
// heard, and a tone too short to judge keeps its level, onset and lost sound but no pitch,
// dropouts or slips.
TrackFigures steadyToneFigures(const std::string& name, const Channel& samples, double other, double expectedSeconds,
                               double settleSeconds, double endSeconds) {
    TrackFigures figures;
    figures.name = name;
    figures.level = medianLevel(samples);
    if (figures.level <= kNoise) {
        return figures;
    }
    // Some block is at least as loud as the median, and its peak is at least 0.7 of its level, so
    // the scan for half the level finds a sample.
    const double half = figures.level / 2;
    size_t first = 0;
    while (first < samples.size() && std::fabs(samples[first]) < half) {
        ++first;
    }
    size_t last = samples.size();
    while (last > first && std::fabs(samples[last - 1]) < half) {
        --last;
    }
    figures.onset = double(first) / kRate;
    const double heard = double(last - first) / kRate;
    // Compares only the overall span, so a gap inside the tone is left to the dropout search. The
    // loss is placed at the tone's end and given in full: 60 s expected and 59.5 s heard is 0.5 s
    // lost.
    if (heard < expectedSeconds - kShortBy) {
        figures.breaks.push_back({TrackFigures::Break::Kind::LostSound, double(last) / kRate, expectedSeconds - heard});
    }
    // At least 1, because the second difference reads the sample before.
    const size_t from = std::max<size_t>(first + size_t(settleSeconds * kRate), 1);
    const size_t end = size_t(endSeconds * kRate);
    // The check keeps the unsigned subtraction from wrapping, and the cap at the last index leaves
    // samples[i + 1] readable for every i below `to`.
    const size_t to = last > end + 1 ? std::min(last - end, samples.size() - 1) : 0;
    figures.from = double(from) / kRate;
    figures.to = double(std::max(from, to)) / kRate;
    if (to <= from + kBlock) {
        return figures;
    }

    const double constant = sineConstant(samples, from, to);
    const double slipLimit = kSlipShare * figures.level;
    const double quiet = kDropoutShare * figures.level;
    std::vector<size_t> discontinuities;
    std::vector<std::pair<size_t, size_t>> dropouts;
    std::optional<size_t> lastDiscontinuity;
    size_t run = 0;
    // Runs one step past the judged samples: at i == to nothing is read, and a quiet run that
    // reaches the end is closed.
    for (size_t i = from; i <= to; ++i) {
        if (i < to) {
            const double residual =
                std::fabs(double(samples[i + 1]) - 2.0 * samples[i] + samples[i - 1] + constant * samples[i]);
            if (residual >= slipLimit) {
                // The distance is taken from the latest hit, not the first of the event, so a
                // chain merges: hits at 1000, 1400 and 1800 are one discontinuity at 1000.
                if (!lastDiscontinuity || i - *lastDiscontinuity > kSameEventFrames) {
                    discontinuities.push_back(i);
                }
                lastDiscontinuity = i;
            }
            if (std::fabs(samples[i]) < quiet) {
                ++run;
                continue;
            }
        }
        if (run >= kDropoutFrames) {
            // The run ended on the sample before i: quiet samples 1000 to 1099 are closed at i =
            // 1100 and give start 1000, length 100.
            dropouts.emplace_back(i - run, run);
        }
        run = 0;
    }
    for (const auto& [at, frames] : dropouts) {
        figures.breaks.push_back({TrackFigures::Break::Kind::Dropout, double(at) / kRate, double(frames) / kRate});
    }
    // Both lists are in order: one walk pairs each discontinuity with the dropouts about it; one with none near is a
    // slip (a dropout's own edges are no slip of their own).
    size_t d = 0;
    for (const size_t at : discontinuities) {
        // A dropout left behind cannot matter to a later discontinuity, so d never goes back. For
        // a dropout at 1000 of 100 frames, discontinuities from 520 to 1580 belong to it, and 519
        // or 1581 is a slip.
        while (d < dropouts.size() && dropouts[d].first + dropouts[d].second + kSameEventFrames < at) {
            ++d;
        }
        const bool nearDropout = d < dropouts.size() && dropouts[d].first <= at + kSameEventFrames;
        if (!nearDropout) {
            figures.breaks.push_back({TrackFigures::Break::Kind::Slip, double(at) / kRate, 0.0});
        }
    }
    std::sort(figures.breaks.begin(), figures.breaks.end(),
              [](const TrackFigures::Break& a, const TrackFigures::Break& b) { return a.at < b.at; });
    // Second by second, the median: a break spoils the second it falls in, not the pitch.
    std::vector<double> pitches;
    for (size_t start = from; start + size_t(kRate) <= to; start += size_t(kRate)) {
        pitches.push_back(crossingFrequency(samples, start, start + size_t(kRate)));
    }
    // A stretch shorter than a second has no whole second to measure, so its pitch comes from all
    // of it.
    figures.frequency = pitches.empty() ? crossingFrequency(samples, from, to) : median(std::move(pitches));
    if (other > 0) {
        figures.crosstalkDb = toneLevelDb(samples, other, figures.level, from, to);
    }
    return figures;
}

std::vector<SoundRun> soundRuns(const Channel& samples, double level, double joinSeconds) {
    std::vector<SoundRun> runs;
    const double half = level / 2;
    const size_t join = size_t(joinSeconds * kRate);
    std::optional<size_t> lastLoud;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) < half) {
            continue;
        }
        // A 1 kHz sine dips below half its peak for about 8 samples at a time, well within the
        // default join of 1 ms, so the tone is not cut at each zero crossing.
        if (!lastLoud || i - *lastLoud > join) {
            runs.push_back({i, 1});
        } else {
            // Counts both ends, so a run from 100 to 579 has 480 frames; the quiet samples inside
            // it count too.
            runs.back().frames = i - runs.back().first + 1;
        }
        lastLoud = i;
    }
    return runs;
}

TrackFigures beepFigures(const std::string& name, const Channel& samples, size_t count, double beepSeconds) {
    // Hides the file's own kShortBy of 0.1 s, which would be too coarse for single beeps.
    constexpr double kShortBy = 0.005;
    TrackFigures figures;
    figures.name = name;
    figures.level = medianLevel(samples);
    if (figures.level <= kNoise) {
        return figures;
    }
    const std::vector<SoundRun> runs = soundRuns(samples, figures.level);
    if (runs.empty()) {
        return figures;
    }
    figures.onset = double(runs.front().first) / kRate;
    figures.from = figures.onset;
    figures.to = double(runs.back().first + runs.back().frames) / kRate;
    size_t whole = 0;
    for (const SoundRun& run : runs) {
        const double seconds = double(run.frames) / kRate;
        if (seconds < beepSeconds - kShortBy) {
            figures.breaks.push_back(
                {TrackFigures::Break::Kind::LostSound, double(run.first) / kRate, beepSeconds - seconds});
        }
        // With beeps of 0.1 s a run of 0.203 s counts as two. A short run of 0.06 s still counts
        // as one, since its missing part is already listed above and must not be counted again as
        // a missing beep.
        whole += std::max<size_t>(1, size_t((seconds + kShortBy) / beepSeconds));
    }
    if (whole < count) {
        // One entry stands for all missing beeps together: 8 whole of 10 at 0.1 s give a single
        // loss of 0.2 s.
        figures.breaks.push_back({TrackFigures::Break::Kind::LostSound, -1, double(count - whole) * beepSeconds});
    }
    return figures;
}

std::vector<size_t> clickOnsets(const Channel& samples, float threshold) {
    std::vector<size_t> onsets;
    std::optional<size_t> last;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            // `last` moves with each loud frame, so the 100 ms of quiet are measured from the end
            // of the previous click, and a long loud stretch gives one onset.
            if (!last || i - *last > size_t(0.1 * kRate)) {
                onsets.push_back(i);
            }
            last = i;
        }
    }
    return onsets;
}

} // namespace hal::test
