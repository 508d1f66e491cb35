/*
 * Renders a device's I/O procedures into a PipeWire playback stream. start() connects the stream
 * under the connection's lock, waits for its state events, prepares the clock and then hands the
 * stream to the bridge. From there process() does the work on the data loop: it takes a buffer,
 * silences it, lets the procedures write into it, moves the device clock on and queues the buffer.
 * stop() goes the other way and waits for the data loop before it clears what process() uses.
 */
#include "platform/audio/hal/pipewire/PipeWireOutput.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/pipewire/PipeWireBridge.h"
#include "platform/audio/hal/pipewire/PipeWireConnection.h"
#include "platform/foundation/Log.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace hal {

namespace {

// Whole nanoseconds, the unit of the clock line's host time: 2 s and 5 ns give 2,000,000,005.
uint64_t monotonicNow() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000ull + uint64_t(now.tv_nsec);
}

// The thread's handle as a plain integer, so that it fits the atomic dataThread_, where 0 stands
// for no cycle yet.
uint64_t threadToken() noexcept {
    return static_cast<uint64_t>(pthread_self());
}

// Without positions the session manager links the stream's channels to the sink's ports in an order of its own, which
// on a 7.1 sink trades the rear pair for the side pair. A map this side cannot name in full leaves the stream
// unpositioned, as before.
void setPositions(spa_audio_info_raw& info, const std::vector<DesktopDeviceInfo::Position>& map) {
    using P = DesktopDeviceInfo::Position;
    // In the order of DesktopDeviceInfo::Position, up to Other, which has none.
    constexpr uint32_t kPositions[] = {SPA_AUDIO_CHANNEL_MONO, SPA_AUDIO_CHANNEL_FL,  SPA_AUDIO_CHANNEL_FR,
                                       SPA_AUDIO_CHANNEL_FC,   SPA_AUDIO_CHANNEL_LFE, SPA_AUDIO_CHANNEL_RL,
                                       SPA_AUDIO_CHANNEL_RR,   SPA_AUDIO_CHANNEL_SL,  SPA_AUDIO_CHANNEL_SR};
    // The table is indexed by the enumerator's value, so a position added before Other without an
    // entry here must not compile.
    static_assert(std::size(kPositions) == size_t(P::Other));
    // All or nothing: one Other, or a map of another width than the stream, leaves info untouched.
    // The size limit keeps the loop below inside info.position.
    if (map.size() != info.channels || map.size() > SPA_AUDIO_MAX_CHANNELS ||
        std::find(map.begin(), map.end(), P::Other) != map.end()) {
        return;
    }
    for (size_t c = 0; c < map.size(); ++c) {
        info.position[c] = kPositions[size_t(map[c])];
    }
}

} // namespace

// The stream's listener list points into this hook, so it must stay at one address from
// pw_stream_add_listener() until it is removed.
struct PipeWireOutput::Hook {
    spa_hook hook{};
};

struct PipeWireOutput::Callbacks {
    static void process(void* data) { static_cast<PipeWireOutput*>(data)->process(); }

    // The area belongs to PipeWire; process() reads the quantum's length from it when a buffer
    // names no frame count.
    static void ioChanged(void* data, uint32_t id, void* area, uint32_t) {
        if (id == SPA_IO_Position) {
            static_cast<PipeWireOutput*>(data)->position_ = static_cast<spa_io_position*>(area);
        }
    }

    static void state(void* data, pw_stream_state, pw_stream_state state, const char* error) {
        auto* self = static_cast<PipeWireOutput*>(data);
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
            if (state == PW_STREAM_STATE_ERROR) {
                fnd::Log::error("hal.pipewire", "an output stream failed: " + std::string(error ? error : ""));
            }
            // Set before signal(), so that the start() it wakes finds the failure. An unconnected
            // stream counts as failed too, though only an error is logged.
            self->failed_.store(true, std::memory_order_release);
        }
        if (self->bridge_) {
            self->bridge_->connection()->signal();
        }
    }
};

namespace {

const pw_stream_events kEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = &PipeWireOutput::Callbacks::process;
    events.io_changed = &PipeWireOutput::Callbacks::ioChanged;
    events.state_changed = &PipeWireOutput::Callbacks::state;
    return events;
}();

} // namespace

PipeWireOutput::PipeWireOutput(ObjectID device) : device_(device), hook_(std::make_unique<Hook>()) {}

PipeWireOutput::~PipeWireOutput() {
    stop();
}

void PipeWireOutput::lockCycles() {
    // The count rises before the wait: a cycle that begins later sees it and skips the procedures,
    // while the sync waits out one that had already read zero. Without a bridge there is no stream
    // whose cycle could be running.
    if (holds_.fetch_add(1) == 0 && bridge_) {
        bridge_->connection()->syncDataLoop();
    }
}

void PipeWireOutput::unlockCycles() {
    // Holds are counted, so with two holders the procedures run again only after the second call.
    holds_.fetch_sub(1);
}

bool PipeWireOutput::onIOThread() const noexcept {
    const uint64_t thread = dataThread_.load(std::memory_order_acquire);
    // A cycle stores its own thread's token, so a procedure asking from inside process() finds
    // itself here.
    return thread != 0 && thread == threadToken();
}

fnd::Status PipeWireOutput::start(PipeWireBridge& bridge, const Format& format) {
    stop();
    const std::shared_ptr<PipeWireConnection>& connection = bridge.connection();
    // Held to the end of start(), since connection->wait() below needs the lock.
    PipeWireConnection::Guard guard(*connection);
    format_ = format;
    bridge_ = &bridge;
    // Cleared before the stream exists, because its first state event may already set it.
    failed_.store(false);
    // The wanted quantum as a fraction of a second: 256 frames at 48000 Hz become "256/48000".
    const std::string latency = std::to_string(bridge.options().cycleFrames) + "/" + std::to_string(format.sampleRate);
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_NODE_NAME,
                          format.streamName.c_str(), PW_KEY_NODE_GROUP, bridge.group().c_str(), PW_KEY_TARGET_OBJECT,
                          format.target.c_str(), PW_KEY_NODE_LATENCY, latency.c_str(), nullptr);
    // Bound to its sink: if the sink goes, the stream ends instead of landing anywhere else (the virtual device above
    // all, where it would hear itself).
    pw_properties_set(props, PW_KEY_NODE_DONT_RECONNECT, "true");
    pw_properties_set(props, PW_KEY_MEDIA_NAME, format.streamName.c_str());
    // The stream takes over props, so nothing here frees them.
    stream_ = pw_stream_new(connection->core(), format.streamName.c_str(), props);
    if (!stream_) {
        bridge_ = nullptr;
        return fnd::Error::make("hal.pipewire", 10, "the server refused an output stream");
    }
    // Listening starts before the connect, so that no state change is missed.
    pw_stream_add_listener(stream_, &hook_->hook, &kEvents, this);
    // One interleaved buffer; process() fills in its size and data pointer for each cycle.
    list_[0] = au::AudioBuffer{format.channels, 0, nullptr};
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = format.sampleRate;
    info.channels = format.channels;
    setPositions(info, format.channelMap);
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                              PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_TRIGGER);
    // With an idle bridge the stream starts inactive and stays paused, which is why the wait below
    // accepts PAUSED in that case.
    if (!bridge.isActive()) {
        flags = static_cast<pw_stream_flags>(flags | PW_STREAM_FLAG_INACTIVE);
    }
    if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0) {
        pw_stream_destroy(stream_);
        stream_ = nullptr;
        bridge_ = nullptr;
        return fnd::Error::make("hal.pipewire", 11, "the output stream could not connect");
    }
    // Taken once the server answered for it, and the session manager linked it (or said it cannot).
    for (int i = 0; i < 50; ++i) {
        // At most 50 waits of 0.1 s, about five seconds; a state event ends a wait early, and the
        // state is then read afresh.
        const pw_stream_state state = pw_stream_get_state(stream_, nullptr);
        if (failed_.load() || state == PW_STREAM_STATE_STREAMING ||
            (state == PW_STREAM_STATE_PAUSED && !bridge.isActive())) {
            break;
        }
        connection->wait(0.1);
    }
    const pw_stream_state state = pw_stream_get_state(stream_, nullptr);
    // After the wait PAUSED is enough even with an active bridge; a stream still connecting is
    // given up.
    if (failed_.load() || (state != PW_STREAM_STATE_STREAMING && state != PW_STREAM_STATE_PAUSED)) {
        spa_hook_remove(&hook_->hook);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
        bridge_ = nullptr;
        return fnd::Error::make("hal.pipewire", 12, "the output stream did not start on " + format.target);
    }
    clockStarted_ = false;
    cycles_.store(0);
    DeviceClock::Line line;
    line.hostTime = monotonicNow();
    // At 48000 Hz a frame lasts about 20833.33 ns. This line is provisional: the first cycle that
    // renders moves its start with startLate().
    line.nanosPerFrame = 1e9 / format.sampleRate;
    clock_.start(line, 0);
    bridge.addOutput(stream_, format.channels);
    // Published last, with release, so that a thread that sees it true in currentTime() also sees
    // the started clock.
    opened_.store(true, std::memory_order_release);
    return {};
}

void PipeWireOutput::stop() {
    // bridge_ is set only between a start() and its end, so a second stop(), or one after a failed
    // start, does nothing.
    if (!bridge_) {
        return;
    }
    PipeWireBridge* bridge = bridge_;
    opened_.store(false, std::memory_order_release);
    // The bridge triggers this stream, so it has to let go of it before the stream is destroyed.
    bridge->removeOutput(stream_);
    {
        PipeWireConnection::Guard guard(*bridge->connection());
        if (stream_) {
            // Unhooked first, so that the state changes of the stream's own end do not reach
            // Callbacks::state().
            spa_hook_remove(&hook_->hook);
            pw_stream_destroy(stream_);
            stream_ = nullptr;
        }
    }
    // Waits out a process() already under way; the clock and position_ may be changed only after
    // that.
    bridge->connection()->syncDataLoop();
    clock_.stop();
    position_ = nullptr;
    bridge_ = nullptr;
}

// real-time
OSStatus PipeWireOutput::currentTime(au::TimeStamp& out) const noexcept {
    if (!opened_.load(std::memory_order_acquire)) {
        return kAudioHardwareNotRunningError;
    }
    return clock_.currentTime(monotonicNow(), out);
}

// real-time
void PipeWireOutput::process() noexcept {
    pw_buffer* b = pw_stream_dequeue_buffer(stream_);
    if (!b) {
        return;
    }
    dataThread_.store(threadToken(), std::memory_order_relaxed);
    spa_data& d = b->buffer->datas[0];
    const uint32_t stride = format_.channels * sizeof(float);
    // The frames the graph asks for, else the quantum's length, else none, cut to what the buffer
    // holds: 8192 bytes of stereo float, at 8 bytes a frame, allow 1024.
    uint32_t frames = b->requested > 0 ? static_cast<uint32_t>(b->requested)
                                       : (position_ ? static_cast<uint32_t>(position_->clock.duration) : 0);
    frames = std::min(frames, stride > 0 ? d.maxsize / stride : 0);
    auto* samples = static_cast<float*>(d.data);
    if (samples && frames > 0) {
        // Silence first, so that a held cycle, or one without procedures, plays nothing instead of
        // old buffer contents.
        std::fill_n(samples, size_t(frames) * format_.channels, 0.0f);
        if (holds_.load(std::memory_order_acquire) == 0) {
            const uint64_t now = monotonicNow();
            DeviceClock::Line line = clock_.line();
            if (!clockStarted_) {
                // Time starts with the first cycle the graph runs.
                clock_.startLate(now);
                clockStarted_ = true;
                // Read again, because startLate() has replaced the line copied above.
                line = clock_.line();
            }
            au::TimeStamp nowStamp;
            clock_.currentTime(now, nowStamp);
            au::TimeStamp ioTime = DeviceClock::stamp(line, clock_.nextSample());
            list_[0].numberChannels = format_.channels;
            list_[0].dataByteSize = frames * stride;
            list_[0].data = samples;
            // The procedures share one buffer, straight in the stream's memory, so a later one
            // finds what an earlier one wrote.
            procs_.forEachStarted([&](const IOProcTable::Entry& e) {
                e.proc(device_, &nowStamp, &empty_, &ioTime, &list_, &ioTime, e.clientData);
            });
            clock_.advance(frames);
            // The line follows the graph: the next cycle starts where this one ended, now.
            DeviceClock::Line next = line;
            next.sampleTime = clock_.nextSample();
            // 1024 frames at 48000 Hz put the next cycle's start about 21.33 ms after now. A held
            // cycle skips this, so device time stands still meanwhile.
            next.hostTime = now + static_cast<uint64_t>(frames * line.nanosPerFrame);
            clock_.setLine(next);
            cycles_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    d.chunk->offset = 0;
    d.chunk->stride = static_cast<int32_t>(stride);
    // Even a silent or empty buffer is queued, since a dequeued one has to go back to the stream.
    d.chunk->size = frames * stride;
    pw_stream_queue_buffer(stream_, b);
}

} // namespace hal
