/*
 * Plays queued file segments through a ring buffer, so that the render thread normally neither
 * reads files nor waits for a lock. schedule queues a segment, the reader thread copies or
 * converts it into the ring, renderBus takes frames out, and the segment's completion runs once
 * the read position has passed its end. mutex_ guards the queue and everything the writing side
 * uses, while the render side works through atomic positions. In manual rendering the render call
 * does the reader's work itself. PlayerNode forwards its calls to the unit.
 */
#include "platform/audio/units/PlayerNode.h"

#include "platform/audio/units/Resampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace au {

namespace {

// Positions are turned into slots with a mask of kRingFrames - 1, which works just for a power of
// two: position 32770 falls in slot 2. At 44100 Hz the ring holds about 0.74 seconds.
constexpr uint32_t kRingFrames = 32768; // a power of two
// The most frames read or converted in one step, and the size of the buffers used for it.
constexpr uint32_t kReadChunk = 4096;
// While segments are queued the reader looks for room in the ring this often.
constexpr auto kReaderPoll = std::chrono::milliseconds(5);

} // namespace

// The audio unit behind the node: a generator with no inputs, one output and a reader thread that
// lives as long as the unit.
class PlayerNode::Unit : public AudioUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeGenerator, 0x706c7972 /* 'plyr' */, 0, 0, 0};

    Unit() : AudioUnit(kDescription, 0, 1) {
        // Started in the constructor's body, when all members exist. In the initializer list the
        // thread could run before those declared after reader_ were built.
        reader_ = std::thread([this] { readerLoop(); });
    }

    ~Unit() override {
        {
            // quit_ changes under the lock so that the reader cannot check it, miss the
            // notification and then sleep for good.
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        buffered_.notify_all();
        reader_.join();
    }

    // Queues part of a file and returns without reading it. A null file or a negative start is
    // refused, and the completion is then not called.
    OSStatus schedule(std::shared_ptr<AudioFileReader> file, int64_t startFrame, uint32_t frameCount,
                      CompletionHandler completion) {
        if (!file || startFrame < 0) {
            return kErrParam;
        }
        Segment segment;
        // Both ends are held to the file's length: with 1000 frames, a start of 900 and a count of
        // 200 give 900 to 1000. A start past the end gives an empty segment, which still gets its
        // completion.
        segment.next = std::min(startFrame, file->length());
        segment.end = std::min(file->length(), startFrame + int64_t(frameCount));
        segment.file = std::move(file);
        segment.completion = std::move(completion);
        {
            std::lock_guard lock(mutex_);
            segments_.push_back(std::move(segment));
        }
        wake_.notify_all();
        return kNoErr;
    }

    // Blocks until the ring has less than one chunk of room or every queued segment is written. It
    // returns at once when the queue is empty or the unit is not initialized, since there is no
    // ring to fill then.
    void waitUntilBuffered() {
        std::unique_lock lock(mutex_);
        wake_.notify_all();
        buffered_.wait(lock, [this] {
            if (ringChannels_ == 0 || quit_) {
                return true;
            }
            const uint64_t write = writePos_.load();
            const uint64_t read = std::max(readPos_.load(), skipTo_.load());
            // Full means that more than 32768 - 4096 = 28672 frames are waiting. The inner min
            // keeps the unsigned difference from wrapping below zero.
            const bool full = write - std::min(write, read) + kReadChunk > kRingFrames;
            return full || std::all_of(segments_.begin(), segments_.end(), [](const Segment& s) { return s.written; });
        });
    }

    void play() { playing_.store(true, std::memory_order_release); }
    void pause() { playing_.store(false, std::memory_order_release); }
    bool isPlaying() const { return playing_.load(std::memory_order_acquire); }
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    float volume() const { return volume_.load(std::memory_order_relaxed); }
    void setManualRendering(bool on) { manual_.store(on, std::memory_order_release); }

    // Drops every segment and starts the player time again.
    void stopPlayback() {
        // Cleared first, so that renders starting from here give silence while the queue is taken
        // down.
        playing_.store(false, std::memory_order_release);
        std::vector<CompletionHandler> dropped;
        {
            std::lock_guard lock(mutex_);
            for (Segment& s : segments_) {
                // Dropped segments get their completions too, but after the lock is released: a
                // completion may schedule again, which locks mutex_.
                dropped.push_back(std::move(s.completion));
            }
            segments_.clear();
            // readPos_ belongs to the render, so stopping does not move it but leaves a mark to
            // jump to. Writers hold mutex_, so writePos_ cannot advance meanwhile.
            skipTo_.store(writePos_.load(std::memory_order_relaxed), std::memory_order_release);
        }
        played_.store(0, std::memory_order_relaxed);
        playedAtLastRender_.store(0, std::memory_order_relaxed);
        // Until the next render while playing, playerTime has nothing to measure from and returns
        // no value.
        rendered_.store(false, std::memory_order_release);
        for (auto& completion : dropped) {
            if (completion) {
                completion();
            }
        }
    }

    // Maps a node time to the time played since the last stop, by measuring from the start of the
    // latest block rendered while playing.
    std::optional<TimeStamp> playerTime(const TimeStamp& nodeTime) const {
        if (!rendered_.load(std::memory_order_acquire) || !nodeTime.hasSampleTime()) {
            return std::nullopt;
        }
        double t = double(playedAtLastRender_.load(std::memory_order_relaxed));
        if (isPlaying()) {
            // If that block began at node sample 5512 with 512 frames played before it, node time
            // 5600 gives 512 + 88 = 600.
            t += nodeTime.sampleTime - lastRenderSample_.load(std::memory_order_relaxed);
        }
        return TimeStamp::withSampleTime(std::max(0.0, t));
    }

protected:
    OSStatus initializeUnit() override {
        std::lock_guard lock(mutex_);
        // Channel count and ring change under one lock, so the writing side never sees one without
        // the other. A count of zero marks the unit as having no ring, and segments queued before
        // this point wait for it.
        ringChannels_ = streamFormat(kScopeOutput, 0).channelsPerFrame;
        ringRate_ = streamFormat(kScopeOutput, 0).sampleRate;
        ring_.assign(ringChannels_, std::vector<float>(kRingFrames, 0.0f));
        return kNoErr;
    }

    void uninitializeUnit() override {
        std::lock_guard lock(mutex_);
        ringChannels_ = 0;
        ring_.clear();
    }

    // real-time (except in offline mode, where the render reads the files itself)
    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t, uint32_t frames,
                       BufferList& out) noexcept override {
        uint64_t read = readPos_.load(std::memory_order_relaxed);
        const uint64_t skip = skipTo_.load(std::memory_order_acquire);
        // Carries out a stop: frames written before it are passed over. This happens even while
        // paused, so their room is freed.
        if (skip > read) {
            read = skip;
            readPos_.store(read, std::memory_order_release);
        }
        const bool manual = manual_.load(std::memory_order_acquire);
        if (manual) {
            // Offline, the ring is topped up in the render call itself, so the result does not
            // hang on how fast the reader thread runs.
            std::lock_guard lock(mutex_);
            fill();
        }
        if (!isPlaying()) {
            out.zero();
            flags |= kRenderActionOutputIsSilence;
            return kNoErr;
        }
        // The acquire pairs with the writer's release store, so the samples below this position
        // are visible here.
        const uint64_t available = writePos_.load(std::memory_order_acquire) - read;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, available));
        const float gain = volume();
        for (uint32_t c = 0; c < out.count(); ++c) {
            float* dst = out.floats(c);
            const uint32_t copied = c < ringChannels_ ? n : 0; // an underrun leaves the rest silent
            for (uint32_t i = 0; i < copied; ++i) {
                dst[i] = ring_[c][(read + i) & (kRingFrames - 1)] * gain;
            }
            // With 512 frames asked for and 200 available, 200 are copied and 312 zeroed. A
            // channel the ring lacks is zeroed whole.
            std::memset(dst + copied, 0, (frames - copied) * sizeof(float));
        }
        // Published after the copy: earlier, the reader could overwrite slots still being read.
        readPos_.store(read + n, std::memory_order_release);
        // Advances by the whole block, underrun or not, so player time follows rendered time and
        // not file frames. The count from before the block is kept because it goes with the
        // block's starting sample time.
        const uint64_t before = played_.fetch_add(frames, std::memory_order_relaxed);
        playedAtLastRender_.store(before, std::memory_order_relaxed);
        lastRenderSample_.store(timeStamp.sampleTime, std::memory_order_relaxed);
        rendered_.store(true, std::memory_order_release);
        if (manual) {
            std::vector<CompletionHandler> finished;
            {
                std::lock_guard lock(mutex_);
                // Offline completions run on the rendering thread, in the same call that played
                // the last frame and after the lock is released.
                collectFinished(finished);
            }
            for (auto& completion : finished) {
                if (completion) {
                    completion();
                }
            }
        }
        return kNoErr;
    }

private:
    // A file at another rate than the output goes through its own converter; the ring holds output-rate frames.
    struct Conversion {
        Resampler resampler;
        BufferListStorage input;
        std::vector<const float*> inputChannels;
        std::vector<std::vector<float>> output;
        std::vector<float*> outputChannels;
        // Output frames still to be written to the ring; the segment counts as written when this
        // reaches zero.
        int64_t outputLeft = 0;
        // Converted frames still to be thrown away before the first one is kept.
        int64_t discard = 0;
    };

    // A queued part of a file: next and end are file frames, while ringEnd is the ring position
    // just after its last written frame. ringEnd means nothing until written is set.
    struct Segment {
        std::shared_ptr<AudioFileReader> file;
        int64_t next = 0;
        int64_t end = 0;
        bool written = false;
        bool prepared = false;
        uint64_t ringEnd = 0;
        CompletionHandler completion;
        std::unique_ptr<Conversion> conversion;
    };

    // Decides, once the output rate is known, whether the segment is copied or converted.
    void prepareSegment(Segment& segment, double outputRate) {
        // Set before the early returns, so that a segment which needs no converter, or cannot get
        // one, is not examined again.
        segment.prepared = true;
        const StreamDescription format = segment.file->processingFormat();
        if (outputRate <= 0 || format.sampleRate <= 0 || format.sampleRate == outputRate ||
            format.channelsPerFrame == 0) {
            return;
        }
        auto conversion = std::make_unique<Conversion>();
        const double ratio = format.sampleRate / outputRate;
        if (conversion->resampler.configure(format.channelsPerFrame, ratio, false, ratio, kReadChunk) != kNoErr) {
            return; // played unconverted rather than not at all
        }
        conversion->input.allocate(format.channelsPerFrame, 1, kReadChunk);
        conversion->output.assign(format.channelsPerFrame, std::vector<float>(kReadChunk));
        for (auto& channel : conversion->output) {
            conversion->outputChannels.push_back(channel.data());
        }
        conversion->outputLeft =
            static_cast<int64_t>(std::ceil(static_cast<double>(segment.end - segment.next) / ratio));
        // The converter's delay is dropped so that the segment starts with its first frame.
        conversion->discard = measuredDelay(ratio);
        segment.conversion = std::move(conversion);
    }

    // Output frames by which a freshly configured converter of this ratio delays its input: where a unit step fed
    // from the first frame crosses half its height. The converter's own figure leaves out the frames its warm-up
    // keeps in the pipeline, so it is measured, once per ratio.
    int64_t measuredDelay(double ratio) {
        for (const auto& [known, delay] : delays_) {
            if (known == ratio) {
                return delay;
            }
        }
        Resampler probe;
        int64_t delay = 0;
        if (probe.configure(1, ratio, false, ratio, kReadChunk) == kNoErr) {
            // Static because the lambda captures nothing and the pointers it hands out must
            // outlive its call.
            static const std::vector<float> ones(kReadChunk, 1.0f);
            static const float* const onesChannels[1] = {ones.data()};
            auto step = [](void*, uint32_t maxFrames, const float* const** channels, uint32_t* frames) -> OSStatus {
                *channels = onesChannels;
                *frames = std::min(maxFrames, kReadChunk);
                return kNoErr;
            };
            std::vector<float> out(256);
            float* outChannels[1] = {out.data()};
            // Looks through at most 16 * 4096 = 65536 output frames, 256 at a time. A crossing at
            // index 10 of the third block gives a delay of 512 + 10 = 522.
            for (int64_t produced = 0; produced < 16 * int64_t(kReadChunk); produced += int64_t(out.size())) {
                probe.produce(outChannels, uint32_t(out.size()), step, nullptr);
                const auto crossing = std::find_if(out.begin(), out.end(), [](float v) { return v >= 0.5f; });
                if (crossing != out.end()) {
                    delay = produced + (crossing - out.begin());
                    break;
                }
            }
        }
        // Stored even when it is zero because no crossing was found, so the probe is not repeated
        // for that ratio.
        delays_.emplace_back(ratio, delay);
        return delay;
    }

    // The converter's input: the segment's next frames from the file; past its end, nothing (fed as silence).
    static OSStatus pullSegment(void* context, uint32_t maxFrames, const float* const** channels, uint32_t* frames) {
        auto& segment = *static_cast<Segment*>(context);
        Conversion& conversion = *segment.conversion;
        *frames = 0;
        // The minimum is taken in 64 bits, so a very long remainder is not cut before it is
        // compared.
        const auto want = static_cast<uint32_t>(std::min<int64_t>({maxFrames, kReadChunk, segment.end - segment.next}));
        if (want == 0) {
            return kNoErr;
        }
        BufferList& list = conversion.input.prepare(want);
        uint32_t got = 0;
        if (segment.file->read(segment.next, want, list, &got) != kNoErr || got == 0) {
            // A failed or empty read ends the input for good. outputLeft is untouched, so a
            // converted segment keeps its planned length and finishes with what the converter
            // makes of missing input.
            segment.end = segment.next;
            return kNoErr;
        }
        got = std::min(got, want);
        conversion.inputChannels.clear();
        for (uint32_t c = 0; c < list.count(); ++c) {
            // The pointer array lives in the Conversion because the caller uses it after this
            // function has returned.
            conversion.inputChannels.push_back(list.floats(c));
        }
        *channels = conversion.inputChannels.data();
        segment.next += got;
        *frames = got;
        return kNoErr;
    }

    // Writes converted frames of the segment while the ring has room; true once all of them are written.
    bool fillConverted(Segment& segment) {
        Conversion& conversion = *segment.conversion;
        // Nothing here enters the ring, so it needs no room. When a full ring interrupts the loop
        // below, the next call finds discard at zero and goes straight on.
        while (conversion.discard > 0) {
            const auto skip = static_cast<uint32_t>(std::min<int64_t>(conversion.discard, kReadChunk));
            conversion.resampler.produce(conversion.outputChannels.data(), skip, &Unit::pullSegment, &segment);
            conversion.discard -= skip;
        }
        while (conversion.outputLeft > 0) {
            const uint64_t write = writePos_.load(std::memory_order_relaxed);
            const uint64_t read =
                std::max(readPos_.load(std::memory_order_acquire), skipTo_.load(std::memory_order_relaxed));
            // Room is what the unread frames leave: with write at 40000 and read at 10000, 32768 -
            // 30000 = 2768. skipTo_ counts as read, so a stop frees room before the render has
            // caught up.
            const uint64_t room = kRingFrames - std::min<uint64_t>(kRingFrames, write - read);
            const auto chunk = static_cast<uint32_t>(
                std::min<uint64_t>({room, uint64_t(conversion.outputLeft), uint64_t(kReadChunk)}));
            // The converter and outputLeft stay in the segment, so the next call continues at this
            // frame.
            if (chunk == 0) {
                buffered_.notify_all();
                return false;
            }
            conversion.resampler.produce(conversion.outputChannels.data(), chunk, &Unit::pullSegment, &segment);
            const auto fileChannels = static_cast<uint32_t>(conversion.outputChannels.size());
            for (uint32_t c = 0; c < ringChannels_; ++c) {
                float* ring = ring_[c].data();
                // Output channels the file lacks are silent; file channels beyond the ring's are
                // dropped.
                const float* src = c < fileChannels ? conversion.outputChannels[c] : nullptr;
                for (uint32_t i = 0; i < chunk; ++i) {
                    ring[(write + i) & (kRingFrames - 1)] = src ? src[i] : 0.0f;
                }
            }
            writePos_.store(write + chunk, std::memory_order_release);
            conversion.outputLeft -= chunk;
        }
        return true;
    }

    // Holds mutex_ except while waiting and while completions run. With an empty queue it sleeps
    // until notified; otherwise it also wakes on a timer to look for room.
    void readerLoop() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (segments_.empty()) {
                wake_.wait(lock);
            } else {
                wake_.wait_for(lock, kReaderPoll);
            }
            // In manual rendering the render call fills the ring, so this thread leaves the queue
            // alone. On quit_, continue leads to the loop condition and out.
            if (quit_ || manual_.load(std::memory_order_acquire)) {
                continue;
            }
            fill();
            std::vector<CompletionHandler> finished;
            collectFinished(finished);
            if (!finished.empty()) {
                // Completions run unlocked because they may schedule or stop. The queue may have
                // changed afterwards, so the loop starts over and keeps no reference into it.
                lock.unlock();
                for (auto& completion : finished) {
                    if (completion) {
                        completion();
                    }
                }
                lock.lock();
            }
        }
    }

    // Writes queued segments into the ring as far as it has room. Holds mutex_.
    void fill() {
        if (ringChannels_ == 0) {
            return;
        }
        // Segments go into the ring strictly in queue order: when one does not fit, the function
        // returns, so a later one cannot get in ahead of its remaining frames.
        for (Segment& segment : segments_) {
            if (segment.written) {
                continue;
            }
            if (!segment.prepared) {
                // Done here and not in schedule, because the output rate is first known once the
                // unit is initialized.
                prepareSegment(segment, ringRate_);
            }
            if (segment.conversion) {
                if (!fillConverted(segment)) {
                    return;
                }
                segment.conversion.reset();
                segment.written = true;
                segment.ringEnd = writePos_.load(std::memory_order_relaxed);
                buffered_.notify_all();
                continue;
            }
            while (segment.next < segment.end) {
                const uint64_t write = writePos_.load(std::memory_order_relaxed);
                const uint64_t read =
                    std::max(readPos_.load(std::memory_order_acquire), skipTo_.load(std::memory_order_relaxed));
                const uint64_t room = kRingFrames - std::min<uint64_t>(kRingFrames, write - read);
                const uint32_t chunk =
                    static_cast<uint32_t>(std::min<uint64_t>({room, uint64_t(segment.end - segment.next), kReadChunk}));
                if (chunk == 0) {
                    buffered_.notify_all();
                    return;
                }
                const uint32_t fileChannels = segment.file->processingFormat().channelsPerFrame;
                if (scratch_.bufferCount() != fileChannels) {
                    scratch_.allocate(fileChannels, 1, kReadChunk);
                }
                BufferList& list = scratch_.prepare(chunk);
                uint32_t got = 0;
                if (segment.file->read(segment.next, chunk, list, &got) != kNoErr || got == 0) {
                    segment.end = segment.next; // unreadable or shorter than it said: the segment ends here
                    break;
                }
                got = std::min(got, chunk);
                for (uint32_t c = 0; c < ringChannels_; ++c) {
                    float* ring = ring_[c].data();
                    const float* src = c < fileChannels ? list.floats(c) : nullptr;
                    for (uint32_t i = 0; i < got; ++i) {
                        ring[(write + i) & (kRingFrames - 1)] = src ? src[i] : 0.0f;
                    }
                }
                // Stored after the samples, with release, so the render never sees a position
                // whose frames are not yet in place.
                writePos_.store(write + got, std::memory_order_release);
                segment.next += got;
            }
            segment.written = true;
            // An empty or cut-short segment ends at the current position, so its completion waits
            // until the frames before it have been played.
            segment.ringEnd = writePos_.load(std::memory_order_relaxed);
            buffered_.notify_all();
        }
    }

    // Moves out the completions of segments the render has played to the end. Holds mutex_.
    void collectFinished(std::vector<CompletionHandler>& finished) {
        const uint64_t read = readPos_.load(std::memory_order_acquire);
        // Stops at the first unfinished segment, which keeps completions in queue order. Segments
        // of 100 and 50 frames written from position 0 end at 100 and 150, so a read position of
        // 120 finishes just the first.
        while (!segments_.empty() && segments_.front().written && read >= segments_.front().ringEnd) {
            finished.push_back(std::move(segments_.front().completion));
            segments_.pop_front();
        }
    }

    // Guards segments_, quit_, scratch_, delays_ and changes to the ring. The render reads ring
    // samples without it, relying on the positions.
    std::mutex mutex_;
    // Wakes the reader for new segments, a waiting caller or shutdown.
    std::condition_variable wake_;
    // Signalled when a segment is fully written or the ring has no room, the moments at which
    // waitUntilBuffered may be done.
    std::condition_variable buffered_;
    std::deque<Segment> segments_;
    bool quit_ = false;
    std::thread reader_;
    BufferListStorage scratch_; // the reader's, or the offline render's (under mutex_)

    uint32_t ringChannels_ = 0;
    double ringRate_ = 0;
    std::vector<std::pair<double, int64_t>> delays_; // converter delays measured so far, by ratio
    std::vector<std::vector<float>> ring_;
    // The positions count frames and are never wrapped to the ring size, so their difference is
    // the fill level. writePos_ moves under mutex_, readPos_ in the render alone, and skipTo_ when
    // playback is stopped.
    std::atomic<uint64_t> writePos_{0};
    std::atomic<uint64_t> readPos_{0};
    std::atomic<uint64_t> skipTo_{0};

    std::atomic<bool> playing_{false};
    std::atomic<bool> manual_{false};
    std::atomic<float> volume_{1.0f};
    std::atomic<uint64_t> played_{0};
    std::atomic<uint64_t> playedAtLastRender_{0};
    std::atomic<double> lastRenderSample_{0};
    std::atomic<bool> rendered_{false};
};

namespace {

// Gives std::make_shared a public constructor to call, which hands the unit on to PlayerNode.
struct MadePlayerNode : PlayerNode {
    explicit MadePlayerNode(std::unique_ptr<AudioUnit> unit) : PlayerNode(std::move(unit)) {}
};

} // namespace

PlayerNode::PlayerNode(std::unique_ptr<AudioUnit> unit) : EngineNode(std::move(unit)) {}

PlayerNode::~PlayerNode() = default;

std::shared_ptr<PlayerNode> PlayerNode::make() {
    return std::make_shared<MadePlayerNode>(std::make_unique<Unit>());
}

PlayerNode::Unit& PlayerNode::player() const {
    // The cast is unchecked and rests on make() having created the node with a Unit.
    return static_cast<Unit&>(*audioUnit());
}

OSStatus PlayerNode::scheduleSegment(std::shared_ptr<AudioFileReader> file, int64_t startFrame, uint32_t frameCount,
                                     CompletionHandler completion) {
    return player().schedule(std::move(file), startFrame, frameCount, std::move(completion));
}

void PlayerNode::waitUntilBuffered() {
    player().waitUntilBuffered();
}

void PlayerNode::play() {
    player().play();
}

void PlayerNode::pause() {
    player().pause();
}

void PlayerNode::stop() {
    player().stopPlayback();
}

void PlayerNode::reset() {
    // The queue is emptied and its completions are called before the unit itself is reset.
    player().stopPlayback();
    player().reset();
}

bool PlayerNode::isPlaying() const {
    return player().isPlaying();
}

void PlayerNode::setVolume(float volume) {
    // Every sample is scaled by it: a NaN would silence the player for good.
    if (std::isfinite(volume)) {
        player().setVolume(volume);
    }
}

float PlayerNode::volume() const {
    return player().volume();
}

std::optional<TimeStamp> PlayerNode::playerTime(const TimeStamp& nodeTime) const {
    return player().playerTime(nodeTime);
}

void PlayerNode::setManualRendering(bool on) {
    player().setManualRendering(on);
}

} // namespace au
