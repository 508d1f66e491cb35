#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hal::test {

// What one track of a recording of the real sink carried, measured against what was played into it: where sound was
// lost (dropouts), where the sound jumped or repeated without falling silent (slips), and where a stretch of what was
// played never came out. The product's track and the reference's are measured alike, so that ReferenceJudge can set
// one beside the other.
struct TrackFigures {
    static constexpr double kRate = 48000;

    struct Break {
        enum class Kind { Dropout, Slip, LostSound };
        Kind kind = Kind::Dropout;
        // Where in the recording, in seconds; negative where only the run as a whole is known (a count kept by the
        // code under test rather than heard).
        double at = -1;
        // How long sound was lost; 0 for a slip.
        double seconds = 0;
    };

    std::string name;
    // The median amplitude of the 10 ms blocks that carry the track's sound.
    double level = 0;
    // The track's pitch over the judged stretch (from its rising zero crossings, the median of its seconds), in Hz;
    // 0 where unknown.
    double frequency = 0;
    // The first sample at half the level, in seconds of the recording; negative when the track was never heard.
    double onset = -1;
    // The stretch the breaks were looked for in, in seconds of the recording.
    double from = 0;
    double to = 0;
    // The other track's sound in this one's channel, in dB against this track's level (-200 when none): a product
    // that mixes what it should leave alone, or takes the reference in.
    double crosstalkDb = -200;
    std::vector<Break> breaks;

    bool heard() const { return onset >= 0; }
    double judgedSeconds() const { return to > from ? to - from : 0; }
    size_t count(Break::Kind kind) const;
    double perMinute(Break::Kind kind) const;
    // The longest dropout or lost stretch, in milliseconds.
    double longestLossMs() const;
    // "product: 2 dropouts (longest 120 ms; at 3.10 s, 5.55 s), 0 slips (0/min), nothing lost over 58.5 s at
    // 1000.002 Hz": what a check reports, run by run.
    std::string describe() const;
};

// One channel of a recording, at TrackFigures::kRate.
using Channel = std::vector<float>;

// A steady sine in one channel: its level and edges, and the breaks between `settleSeconds` after its
// first sample at half its level and `endSeconds` before its last (a stream's start and its drained end are no
// steady tone). A tone heard for less than `expectedSeconds` (less a tenth of a second) lost the rest. `other` is the
// other track's frequency (0: none), whose share in this channel is its crosstalk. A dropout is a run of 1 ms or more
// below 2 % of the level; a slip is a discontinuity of -60 dB of the level or more (the sine's second difference less
// the sine's own multiple of it) with no dropout within 10 ms, those within 10 ms of each other one slip.
TrackFigures steadyToneFigures(const std::string& name, const Channel& samples, double other, double expectedSeconds,
                               double settleSeconds = 1.0, double endSeconds = 0.5);

// A run of sound in a channel: from its first to its last frame at half `level` or more, runs closer than
// `joinSeconds` being one (a sine stays below half its peak for a third of its period).
struct SoundRun {
    size_t first = 0;
    size_t frames = 0;
};
std::vector<SoundRun> soundRuns(const Channel& samples, double level, double joinSeconds = 0.001);

// `count` beeps of `beepSeconds` each in one channel, as runs of sound: each run 5 ms or more short of a beep lost
// the rest (at the run's start, where a stream's start is lost), and beeps missing altogether were lost too (at no
// known moment). A run as long as several beeps is as many beeps whole: a playthrough that gives back delay in the
// silence between them may join them.
TrackFigures beepFigures(const std::string& name, const Channel& samples, size_t count, double beepSeconds);

// The median amplitude of the 10 ms blocks from `from` to `to` (frames) above the noise.
double medianLevel(const Channel& samples, size_t from = 0, size_t to = size_t(-1));

// The share of a channel's power from `from` to `to` (frames) at `frequency`, in dB against a sine of `level`.
double toneLevelDb(const Channel& samples, double frequency, double level, size_t from, size_t to);

// Where each click starts: its first frame above `threshold` after at least 100 ms below it.
std::vector<size_t> clickOnsets(const Channel& samples, float threshold);

} // namespace hal::test
