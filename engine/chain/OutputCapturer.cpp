/*
 * Taps the renders of one audio unit and carries their samples over a lock-free ring to a file on
 * another thread. A successful render on bus 0 goes from renderNotify to capture, which fills the
 * ring and publishes writeIndex_; the writer thread loops over drain, which passes the frames to
 * the file and publishes readIndex_. Both indices count frames since the start and are reduced
 * modulo the ring size only to address a slot. A null file_ means that setup stopped early, and
 * then there is neither a thread nor a notification to undo.
 */
#include "engine/chain/OutputCapturer.h"

#include "engine/units/EngineLog.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/media/WaveWriter.h"

#include <algorithm>
#include <chrono>

namespace {

// Seconds of audio the ring holds while the writer catches up.
constexpr double kRingSeconds = 2.0;
constexpr auto kWriterInterval = std::chrono::milliseconds(10);

} // namespace

OutputCapturer::OutputCapturer(au::AudioUnit* unit, const std::string& path, uint32_t fileChannels,
                               const au::StreamDescription& clientFormat)
    : unit_(unit), fileChannels_(std::max(fileChannels, 1u)), clientChannels_(clientFormat.channelsPerFrame),
      interleavedClient_(clientFormat.isInterleaved()) {
    if (!unit_ || clientChannels_ == 0) {
        return;
    }
    // Held in a local until the client format is accepted too, because hasFile and the destructor
    // take a set file_ to mean that the ring, the thread and the notification exist.
    std::unique_ptr<media::WaveWriter> file;
    if (media::WaveWriter::create(fnd::Url::fileURLWithPath(path), fileChannels_, file, kFileSampleRate) !=
        au::kNoErr) {
        return;
    }
    const double clientRate = clientFormat.sampleRate > 0 ? clientFormat.sampleRate : kFileSampleRate;
    // The ring hands over interleaved frames in the client's channel count and rate; the file converts both.
    if (file->setClientFormat(au::StreamDescription::float32(clientRate, clientChannels_, true)) != au::kNoErr) {
        return;
    }
    file_ = std::move(file);
    // At 48,000 Hz this gives 96,000 frames, or 192,000 floats for stereo. The storage is
    // allocated here, once, so that capture never has to.
    ringFrames_ = static_cast<size_t>(clientRate * kRingSeconds);
    ring_.assign(ringFrames_ * clientChannels_, 0.0f);
    // Must be set before the thread starts, or writerLoop could read false and return at once.
    running_.store(true, std::memory_order_release);
    writer_ = std::thread([this] { writerLoop(); });
    unit_->addRenderNotify(&OutputCapturer::renderNotify, this);
}

OutputCapturer::~OutputCapturer() {
    if (!file_) {
        return;
    }
    // The order matters: the notification goes first so that the ring gets no new input, then the
    // writer is joined so that the last drain is the only reader, and only then is the file
    // closed. The unit is used here through a plain pointer, so it has to outlive the capturer.
    unit_->removeRenderNotify(&OutputCapturer::renderNotify, this);
    running_.store(false, std::memory_order_release);
    writer_.join();
    drain();
    if (const au::OSStatus status = file_->close(); status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "ERROR WRITING FRAMES: %d", status);
    }
}

// real-time
au::OSStatus OutputCapturer::renderNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                          uint32_t frames, au::BufferList* data) {
    // The callback runs before and after a render; only the pass after it has samples to copy, and
    // a failed render is left out.
    if (bus == 0 && data && (*flags & au::kRenderActionPostRender) && !(*flags & au::kRenderActionPostRenderError)) {
        static_cast<OutputCapturer*>(refCon)->capture(*data, frames);
    }
    return au::kNoErr;
}

// real-time
void OutputCapturer::capture(const au::BufferList& data, uint32_t frames) noexcept {
    const size_t write = writeIndex_.load(std::memory_order_relaxed);
    // Pairs with the release store in drain: a slot counted as free has already been handed to the
    // file.
    const size_t read = readIndex_.load(std::memory_order_acquire);
    // With a ring of 96,000 frames, write at 96,500 and read at 1,000 leave room for 500; of a
    // 512-frame render the first 500 are kept and 12 are counted as dropped.
    const size_t room = ringFrames_ - (write - read);
    const size_t count = std::min<size_t>(frames, room);
    for (size_t j = 0; j < count; ++j) {
        float* frame = &ring_[((write + j) % ringFrames_) * clientChannels_];
        for (uint32_t c = 0; c < clientChannels_; ++c) {
            // A missing or short buffer leaves silence, so the frame keeps its place in time and
            // its full channel count.
            float value = 0;
            if (interleavedClient_) {
                if (data.count() > 0 && data[0].data && (j + 1) * clientChannels_ <= data[0].floatCount()) {
                    value = data.floats(0)[j * clientChannels_ + c];
                }
            } else if (c < data.count() && data[c].data && j < data[c].floatCount()) {
                value = data.floats(c)[j];
            }
            frame[c] = value;
        }
    }
    // Published after the samples are in place, so the writer never reads a slot that is still
    // being filled.
    writeIndex_.store(write + count, std::memory_order_release);
    if (count < frames) {
        dropped_.fetch_add(frames - count, std::memory_order_relaxed);
    }
}

void OutputCapturer::writerLoop() {
    while (running_.load(std::memory_order_acquire)) {
        drain();
        std::this_thread::sleep_for(kWriterInterval);
    }
}

void OutputCapturer::drain() {
    size_t read = readIndex_.load(std::memory_order_relaxed);
    const size_t end = writeIndex_.load(std::memory_order_acquire);
    while (read < end) {
        // Up to the ring's end at a time, so that the frames go out where they lie.
        const size_t offset = read % ringFrames_;
        // With read at 95,800, end at 96,300 and a ring of 96,000, the first pass writes 200
        // frames from offset 95,800 and the second 300 from offset 0.
        const size_t count = std::min(end - read, ringFrames_ - offset);
        write(&ring_[offset * clientChannels_], count);
        read += count;
        // Freed only after the write, or capture could overwrite samples still in use. The index
        // advances after a failed write too, so an error costs those frames but does not stall the
        // loop.
        readIndex_.store(read, std::memory_order_release);
    }
}

void OutputCapturer::write(const float* frames, size_t count) {
    if (const au::OSStatus status = file_->write(frames, static_cast<uint32_t>(count)); status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "ERROR WRITING FRAMES: %d", status);
    }
}
