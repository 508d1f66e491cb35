#pragma once

#include "platform/audio/hal/desktop/DesktopMixHistory.h"

#include <cstdint>
#include <vector>

namespace hal {

// A new application stream's capture is connected one round trip after the server announced the stream, and the
// stream may have played by then (more so on a loaded machine). What it played meanwhile is in the sink's mix: this
// finds where the capture's first frame lies in the mix, by matching the capture's first sound against it, and puts
// the mix's frames from the announcement up to there before the capture, so that the stream is heard from its start
// with neither a gap nor a doubled stretch.
//
// The mix's level is the sink's volume times the stream's: each channel's gain comes from the match and is undone.
// When the mix holds other sound than this stream's over the match (another application playing), no place
// matches and the capture goes on alone, as it would have without the splice. A periodic sound matches at every
// period; the place nearest to where the capture arrived is taken, and a splice a period off is seamless.
//
// Fed and asked on one thread (the client library's), never on a real-time one.
class DesktopStartSplice {
public:
    // The stretch of the capture's first sound matched against the mix: long enough that a sound with little in it
    // (a tone switched on and off) matches in one place only.
    static constexpr uint32_t kWindowFrames = 768;
    // How far after where the capture arrived its place in the mix is looked for (the two reach this process apart
    // by a fragment or two, more on a loaded machine); before it, back to the announcement. Beside another stream,
    // this far either way and less far.
    static constexpr uint32_t kReachFrames = 2400;
    static constexpr uint32_t kSharedReachFrames = 480;
    // A capture silent this long settles on what the mix holds without a match.
    static constexpr uint32_t kSilentFrames = 4800;
    // A sample below this is silence to the match.
    static constexpr float kQuiet = 1.0f / 1024.0f;

    // `announcedAt`: the mix's frame count when the server announced the stream (none of its frames came before).
    DesktopStartSplice(uint32_t channels, uint64_t announcedAt);

    // Frames the capture delivered (null: a hole, as silence), with the mix's frame count as they came.
    void captured(const float* frames, uint32_t count, uint64_t mixWritten);
    // The stream ended (no more capture comes); the mix is waited for a while longer, as it may lag the news.
    void end(uint64_t mixWritten);
    // True once the splice is decided: frames() then holds the mix's part and the capture so far, in order. With
    // `now`, decides on what is there (the stream ended, or the caller cannot wait).
    bool settle(const DesktopMixHistory& mix, bool now = false);
    // Another application's stream shares the sink since the announcement: only a match says what is this one's.
    void share() { alone_ = false; }
    const std::vector<float>& frames() const { return out_; }
    // Frames taken from the mix (0 when nothing was missing, or no place matched).
    uint32_t recoveredFrames() const { return recovered_; }
    // The capture's place in the mix was found (the stream played into the sink whose mix it is).
    bool placed() const { return settled_ && best_.found; }
    // Once placed: the mix's frame where the capture's first frame lies, and the gain from the capture to the mix on
    // each channel.
    uint64_t placedAt() const { return best_.at; }
    const std::vector<float>& placedGain() const { return best_.gain; }
    bool settled() const { return settled_; }

private:
    struct Match {
        bool found = false;
        uint64_t at = 0;
        std::vector<float> gain;
    };
    // Whether the capture's window from its frame `first` matches the mix with the capture's frame 0 at `at`, and
    // each channel's gain from the capture to the mix.
    bool matches(const DesktopMixHistory& mix, uint64_t at, uint32_t first, uint32_t window,
                 std::vector<float>& gain) const;
    void finish(const DesktopMixHistory& mix, uint64_t from, uint64_t to, const std::vector<float>& gain);

    const uint32_t channels_;
    const uint64_t announcedAt_;
    // Where the capture's first frame was expected in the mix: the mix's count when it came, less its length.
    uint64_t arrivedAt_ = 0;
    // Candidates below this were tried; the best match so far.
    uint64_t scanned_ = 0;
    Match best_;
    // Each place's gains while it is tried.
    std::vector<float> candidate_;
    std::vector<float> pending_;
    std::vector<float> out_;
    uint32_t recovered_ = 0;
    bool alone_ = true;
    bool ended_ = false;
    uint64_t endedAt_ = 0;
    bool settled_ = false;
};

} // namespace hal
