/*
 * Records a sink's monitor through PulseAudio's threaded main loop, whose own thread delivers the
 * samples while the test's thread asks for them. The constructor connects and opens the stream;
 * from then on readable() appends frames and a dated estimate of the recording's start, and the
 * accessors copy out what is there. The sample vectors and the estimates are shared between the
 * two threads and touched under the loop's lock, which PulseAudio holds while a callback runs.
 * Accessors take the lock themselves, so the waiting methods call them without holding it.
 */
#include "platform/audio/hal/testsupport/SinkMonitorRecording.h"

#include "platform/foundation/testsupport/Eventually.h"

#include <pulse/pulseaudio.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace hal::test {

namespace {

constexpr double kConnectBound = 30;

// Takes its own copy because nth_element reorders it. An even count gives the upper of the two
// middle values: of 1, 2, 3, 4 it picks index 2, which is 3.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

double SinkMonitorRecording::monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

SinkMonitorRecording::SinkMonitorRecording(const DesktopTestServer& server, const std::string& sink) {
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "orvo-test-recorder");
    const std::string address = "unix:" + server.socketPath();
    // Without autospawn, a missing server is an error here instead of a new server started by the
    // client library.
    if (pa_context_connect(context_, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error_ = "the recorder could not connect";
        return;
    }
    pa_threaded_mainloop_start(loop_);
    pa_threaded_mainloop_lock(loop_);
    // One deadline covers both waits below, the connection's and the stream's.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kConnectBound);
    // Called and left with the loop's lock held, also on a timeout. It lets go of the lock while
    // it sleeps, since the loop's thread needs it to move the state on.
    const auto waitUntil = [&](auto ready) {
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Polled, not waited for: a server that never answers must not hold the test past the bound.
            pa_threaded_mainloop_unlock(loop_);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(loop_);
        }
        return true;
    };
    // True means the state is settled, not that it is good: a failed context ends the wait at
    // once, so the state is looked at again below.
    const bool connected = waitUntil([&] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!connected || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        error_ = "the recorder's connection was refused";
        pa_threaded_mainloop_unlock(loop_);
        return;
    }
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(TrackFigures::kRate), 2};
    stream_ = pa_stream_new(context_, "monitor", &format, nullptr);
    pa_stream_set_read_callback(stream_, &SinkMonitorRecording::readable, this);
    // Fragments of a tenth of a second, and no latency asked of the monitor: a recorder that asks for none gets its
    // frames in fragments of up to two seconds (PipeWire's default), and one that asks the monitor for a low latency
    // gets a new stream's first milliseconds cut (the sink mixes it into what it already handed the monitor, and the
    // monitor cannot take that back), which a listener at the sink would hear.
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
    // A tenth of a second is 4800 frames of 8 bytes, so 38400 bytes.
    attributes.fragsize = uint32_t(pa_usec_to_bytes(100000, &format));
    const std::string monitor = sink + ".monitor";
    // The timing flags keep latency figures coming and interpolated, so that readable() can ask
    // for one without a round trip. The last flag ties the stream to this monitor, whatever
    // happens to the default devices.
    const auto flags =
        pa_stream_flags_t(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, monitor.c_str(), &attributes, flags) < 0 || !waitUntil([&] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        }) ||
        pa_stream_get_state(stream_) != PA_STREAM_READY) {
        error_ = "the recorder could not record " + monitor;
    }
    readyTime_ = monotonicSeconds();
    pa_threaded_mainloop_unlock(loop_);
}

SinkMonitorRecording::~SinkMonitorRecording() {
    // Stopped first, and without the lock, as stopping joins the loop's thread. After that no
    // callback can run, and the rest needs no lock.
    pa_threaded_mainloop_stop(loop_);
    if (stream_) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
}

void SinkMonitorRecording::readable(pa_stream* stream, size_t, void* data) {
    auto* self = static_cast<SinkMonitorRecording*>(data);
    // The stream's latency is the age of the oldest frame not yet read: the next one peeked.
    pa_usec_t latency = 0;
    int negative = 0;
    // Asked before the loop below reads, while the latency and the count of frames held still
    // belong to the same frame. At 100.00 s, with a latency of 0.02 s and 4800 frames held (0.1
    // s), the start is dated 99.88 s. Without timing information yet, this read adds no date.
    if (pa_stream_get_latency(stream, &latency, &negative) == 0 && !negative) {
        self->starts_.push_back(monotonicSeconds() - double(latency) * 1e-6 -
                                double(self->channels_[0].size()) / TrackFigures::kRate);
    }
    const void* bytes = nullptr;
    size_t length = 0;
    // A null pointer with a length is a hole: it is written as zeros, so later frames keep their
    // place in time, and it must be dropped like data. A length of 0 means nothing is buffered,
    // and there is nothing to drop.
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &bytes, &length) == 0 && length > 0) {
        const size_t frames = length / (2 * sizeof(float));
        const auto* samples = static_cast<const float*>(bytes);
        for (size_t i = 0; i < frames; ++i) {
            self->channels_[0].push_back(samples ? samples[2 * i] : 0.0f);
            self->channels_[1].push_back(samples ? samples[2 * i + 1] : 0.0f);
        }
        pa_stream_drop(stream);
    }
}

std::string SinkMonitorRecording::error() const {
    if (!error_.empty()) {
        return error_;
    }
    pa_threaded_mainloop_lock(loop_);
    const bool failed = !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY;
    pa_threaded_mainloop_unlock(loop_);
    return failed ? "the recording ended" : std::string();
}

size_t SinkMonitorRecording::frames() const {
    if (!stream_) {
        return 0;
    }
    pa_threaded_mainloop_lock(loop_);
    const size_t frames = channels_[0].size();
    pa_threaded_mainloop_unlock(loop_);
    return frames;
}

bool SinkMonitorRecording::waitForFrames(size_t frames, double seconds) const {
    return fnd::test::eventually([&] { return this->frames() >= frames; }, seconds);
}

bool SinkMonitorRecording::waitUntilHeard(double moment, double seconds) const {
    return fnd::test::eventually(
        [&] {
            // A start at 10.0 s and 48000 frames held reach 11.0 s. More frames may arrive between
            // the two calls, which only makes the answer cautious.
            const size_t heard = frames();
            return heard > 0 && firstFrameTime() + double(heard) / TrackFigures::kRate >= moment;
        },
        seconds);
}

std::array<Channel, 2> SinkMonitorRecording::channels(size_t from) const {
    std::array<Channel, 2> copy;
    if (!stream_) {
        return copy;
    }
    pa_threaded_mainloop_lock(loop_);
    for (size_t c = 0; c < 2; ++c) {
        // A start past the end is cut to the end and gives empty channels. One lock spans both
        // copies, so they have equal lengths.
        const auto start = channels_[c].begin() + std::ptrdiff_t(std::min(from, channels_[c].size()));
        copy[c].assign(start, channels_[c].end());
    }
    pa_threaded_mainloop_unlock(loop_);
    return copy;
}

double SinkMonitorRecording::firstFrameTime() const {
    if (!stream_) {
        return 0;
    }
    pa_threaded_mainloop_lock(loop_);
    // The median keeps a few badly delayed reads from shifting the date. With no dated read, the
    // ready time stands in.
    const double dated = starts_.empty() ? readyTime_ : median(starts_);
    pa_threaded_mainloop_unlock(loop_);
    return std::min(dated, readyTime_);
}

} // namespace hal::test
