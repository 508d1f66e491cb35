#include "platform/audio/units/PlayerNode.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace au {

namespace {

constexpr uint32_t kRingFrames = 32768; // a power of two
constexpr uint32_t kReadChunk = 4096;
// While segments are queued the reader looks for room in the ring this often.
constexpr auto kReaderPoll = std::chrono::milliseconds(5);

} // namespace

class PlayerNode::Unit : public AudioUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeGenerator, 0x706c7972 /* 'plyr' */, 0, 0, 0};

    Unit() : AudioUnit(kDescription, 0, 1) {
        reader_ = std::thread([this] { readerLoop(); });
    }

    ~Unit() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        reader_.join();
    }

    OSStatus schedule(std::shared_ptr<AudioFileReader> file, int64_t startFrame, uint32_t frameCount,
                      CompletionHandler completion) {
        if (!file || startFrame < 0) {
            return kErrParam;
        }
        Segment segment;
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

    void play() { playing_.store(true, std::memory_order_release); }
    void pause() { playing_.store(false, std::memory_order_release); }
    bool isPlaying() const { return playing_.load(std::memory_order_acquire); }
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    float volume() const { return volume_.load(std::memory_order_relaxed); }
    void setManualRendering(bool on) { manual_.store(on, std::memory_order_release); }

    // Drops every segment and starts the player time again.
    void stopPlayback() {
        playing_.store(false, std::memory_order_release);
        std::vector<CompletionHandler> dropped;
        {
            std::lock_guard lock(mutex_);
            for (Segment& s : segments_) {
                dropped.push_back(std::move(s.completion));
            }
            segments_.clear();
            skipTo_.store(writePos_.load(std::memory_order_relaxed), std::memory_order_release);
        }
        played_.store(0, std::memory_order_relaxed);
        playedAtLastRender_.store(0, std::memory_order_relaxed);
        rendered_.store(false, std::memory_order_release);
        for (auto& completion : dropped) {
            if (completion) {
                completion();
            }
        }
    }

    std::optional<TimeStamp> playerTime(const TimeStamp& nodeTime) const {
        if (!rendered_.load(std::memory_order_acquire) || !nodeTime.hasSampleTime()) {
            return std::nullopt;
        }
        double t = double(playedAtLastRender_.load(std::memory_order_relaxed));
        if (isPlaying()) {
            t += nodeTime.sampleTime - lastRenderSample_.load(std::memory_order_relaxed);
        }
        return TimeStamp::withSampleTime(std::max(0.0, t));
    }

protected:
    OSStatus initializeUnit() override {
        std::lock_guard lock(mutex_);
        ringChannels_ = streamFormat(kScopeOutput, 0).channelsPerFrame;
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
        if (skip > read) {
            read = skip;
            readPos_.store(read, std::memory_order_release);
        }
        const bool manual = manual_.load(std::memory_order_acquire);
        if (manual) {
            std::lock_guard lock(mutex_);
            fill();
        }
        if (!isPlaying()) {
            out.zero();
            flags |= kRenderActionOutputIsSilence;
            return kNoErr;
        }
        const uint64_t available = writePos_.load(std::memory_order_acquire) - read;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, available));
        const float gain = volume();
        for (uint32_t c = 0; c < out.count(); ++c) {
            float* dst = out.floats(c);
            const uint32_t copied = c < ringChannels_ ? n : 0; // an underrun leaves the rest silent
            for (uint32_t i = 0; i < copied; ++i) {
                dst[i] = ring_[c][(read + i) & (kRingFrames - 1)] * gain;
            }
            std::memset(dst + copied, 0, (frames - copied) * sizeof(float));
        }
        readPos_.store(read + n, std::memory_order_release);
        const uint64_t before = played_.fetch_add(frames, std::memory_order_relaxed);
        playedAtLastRender_.store(before, std::memory_order_relaxed);
        lastRenderSample_.store(timeStamp.sampleTime, std::memory_order_relaxed);
        rendered_.store(true, std::memory_order_release);
        if (manual) {
            std::vector<CompletionHandler> finished;
            {
                std::lock_guard lock(mutex_);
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
    struct Segment {
        std::shared_ptr<AudioFileReader> file;
        int64_t next = 0;
        int64_t end = 0;
        bool written = false;
        uint64_t ringEnd = 0;
        CompletionHandler completion;
    };

    void readerLoop() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (segments_.empty()) {
                wake_.wait(lock);
            } else {
                wake_.wait_for(lock, kReaderPoll);
            }
            if (quit_ || manual_.load(std::memory_order_acquire)) {
                continue;
            }
            fill();
            std::vector<CompletionHandler> finished;
            collectFinished(finished);
            if (!finished.empty()) {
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
        for (Segment& segment : segments_) {
            if (segment.written) {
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
                writePos_.store(write + got, std::memory_order_release);
                segment.next += got;
            }
            segment.written = true;
            segment.ringEnd = writePos_.load(std::memory_order_relaxed);
        }
    }

    // Moves out the completions of segments the render has played to the end. Holds mutex_.
    void collectFinished(std::vector<CompletionHandler>& finished) {
        const uint64_t read = readPos_.load(std::memory_order_acquire);
        while (!segments_.empty() && segments_.front().written && read >= segments_.front().ringEnd) {
            finished.push_back(std::move(segments_.front().completion));
            segments_.pop_front();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Segment> segments_;
    bool quit_ = false;
    std::thread reader_;
    BufferListStorage scratch_; // the reader's, or the offline render's (under mutex_)

    uint32_t ringChannels_ = 0;
    std::vector<std::vector<float>> ring_;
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
    return static_cast<Unit&>(*audioUnit());
}

OSStatus PlayerNode::scheduleSegment(std::shared_ptr<AudioFileReader> file, int64_t startFrame, uint32_t frameCount,
                                     CompletionHandler completion) {
    return player().schedule(std::move(file), startFrame, frameCount, std::move(completion));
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
    player().stopPlayback();
    player().reset();
}

bool PlayerNode::isPlaying() const {
    return player().isPlaying();
}

void PlayerNode::setVolume(float volume) {
    player().setVolume(volume);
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
