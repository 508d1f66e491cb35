#include "engine/chain/OutputCapturer.h"

#include "platform/audio/units/AudioUnit.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// Seconds of audio the ring holds while the writer catches up.
constexpr double kRingSeconds = 2.0;
constexpr auto kWriterInterval = std::chrono::milliseconds(10);
// Frames converted per step of the writer.
constexpr size_t kChunkFrames = 4096;

} // namespace

struct OutputCapturer::File {
    SNDFILE* sound = nullptr;
    soxr_t resampler = nullptr;

    ~File() {
        if (resampler) {
            soxr_delete(resampler);
        }
        if (sound) {
            sf_close(sound);
        }
    }
};

OutputCapturer::OutputCapturer(au::AudioUnit* unit, const std::string& path, uint32_t fileChannels,
                               const au::StreamDescription& clientFormat)
    : unit_(unit), fileChannels_(std::max(fileChannels, 1u)), clientChannels_(clientFormat.channelsPerFrame),
      interleavedClient_(clientFormat.isInterleaved()) {
    if (!unit_ || clientChannels_ == 0) {
        return;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(kFileSampleRate);
    info.channels = static_cast<int>(fileChannels_);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    auto file = std::make_unique<File>();
    file->sound = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file->sound) {
        return;
    }
    const double clientRate = clientFormat.sampleRate > 0 ? clientFormat.sampleRate : kFileSampleRate;
    if (clientRate != kFileSampleRate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        file->resampler = soxr_create(clientRate, kFileSampleRate, fileChannels_, &error, &io, &quality, nullptr);
        if (error) {
            return;
        }
    }
    file_ = std::move(file);
    ringFrames_ = static_cast<size_t>(clientRate * kRingSeconds);
    ring_.assign(ringFrames_ * clientChannels_, 0.0f);
    mapped_.resize(kChunkFrames * fileChannels_);
    converted_.resize((kChunkFrames * 2 + 1024) * fileChannels_);
    running_.store(true, std::memory_order_release);
    writer_ = std::thread([this] { writerLoop(); });
    unit_->addRenderNotify(&OutputCapturer::renderNotify, this);
}

OutputCapturer::~OutputCapturer() {
    if (!file_) {
        return;
    }
    unit_->removeRenderNotify(&OutputCapturer::renderNotify, this);
    running_.store(false, std::memory_order_release);
    writer_.join();
    drain(true);
}

// real-time
au::OSStatus OutputCapturer::renderNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                          uint32_t frames, au::BufferList* data) {
    if (bus == 0 && data && (*flags & au::kRenderActionPostRender) && !(*flags & au::kRenderActionPostRenderError)) {
        static_cast<OutputCapturer*>(refCon)->capture(*data, frames);
    }
    return au::kNoErr;
}

// real-time
void OutputCapturer::capture(const au::BufferList& data, uint32_t frames) noexcept {
    const size_t write = writeIndex_.load(std::memory_order_relaxed);
    const size_t read = readIndex_.load(std::memory_order_acquire);
    const size_t room = ringFrames_ - (write - read);
    const size_t count = std::min<size_t>(frames, room);
    for (size_t j = 0; j < count; ++j) {
        float* frame = &ring_[((write + j) % ringFrames_) * clientChannels_];
        for (uint32_t c = 0; c < clientChannels_; ++c) {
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
    writeIndex_.store(write + count, std::memory_order_release);
    if (count < frames) {
        dropped_.fetch_add(frames - count, std::memory_order_relaxed);
    }
}

void OutputCapturer::writerLoop() {
    while (running_.load(std::memory_order_acquire)) {
        drain(false);
        std::this_thread::sleep_for(kWriterInterval);
    }
}

void OutputCapturer::drain(bool final) {
    size_t read = readIndex_.load(std::memory_order_relaxed);
    const size_t end = writeIndex_.load(std::memory_order_acquire);
    while (read < end) {
        const size_t count = std::min(end - read, kChunkFrames);
        for (size_t j = 0; j < count; ++j) {
            const float* frame = &ring_[((read + j) % ringFrames_) * clientChannels_];
            for (uint32_t c = 0; c < fileChannels_; ++c) {
                mapped_[j * fileChannels_ + c] = c < clientChannels_ ? frame[c] : 0.0f;
            }
        }
        readIndex_.store(read + count, std::memory_order_release);
        read += count;
        if (!file_->resampler) {
            write(mapped_.data(), count);
            continue;
        }
        size_t consumed = 0;
        while (consumed < count) {
            size_t used = 0;
            size_t produced = 0;
            soxr_process(file_->resampler, mapped_.data() + consumed * fileChannels_, count - consumed, &used,
                         converted_.data(), converted_.size() / fileChannels_, &produced);
            write(converted_.data(), produced);
            consumed += used;
            if (used == 0 && produced == 0) {
                break;
            }
        }
    }
    if (final && file_->resampler) {
        size_t produced = 0;
        do {
            produced = 0;
            soxr_process(file_->resampler, nullptr, 0, nullptr, converted_.data(), converted_.size() / fileChannels_,
                         &produced);
            write(converted_.data(), produced);
        } while (produced > 0);
    }
}

void OutputCapturer::write(const float* frames, size_t count) {
    if (count == 0) {
        return;
    }
    const sf_count_t written = sf_writef_float(file_->sound, frames, static_cast<sf_count_t>(count));
    if (written != static_cast<sf_count_t>(count)) {
        std::printf("ERROR WRITING FRAMES: %d\n", sf_error(file_->sound));
    }
}
