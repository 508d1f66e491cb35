#include "platform/audio/hal/desktop/DesktopDeviceIO.h"

#include "platform/audio/hal/desktop/DesktopPulseConnection.h"
#include "platform/audio/hal/desktop/DesktopThreadPriority.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <pthread.h>

namespace hal {

namespace {

constexpr const char* kErrorDomain = "hal.desktop";
constexpr const char* kLogComponent = "hal.desktop";
// The prefill and the first burst of requests say nothing about the rate; measuring starts after them.
constexpr uint64_t kSettleNanos = 250'000'000;
// The server asks for frames in chunks of the buffer size, so any one count is off by up to a chunk (10 ms); over
// two seconds that is half a percent at worst, and the window grows to twenty before it slides.
constexpr uint64_t kMeasureNanos = 2'000'000'000;
constexpr uint64_t kWindowNanos = 20'000'000'000;
// A sound card's clock runs within a tenth of a percent of its nominal rate; a measurement further off is the server's
// requests arriving late on a loaded machine, which the playthrough's varispeed would follow off pitch.
constexpr double kLargestRateOffset = 0.005;
// How soon the stream's thread looks again when the ring had less than the server asked for.
constexpr uint64_t kRefillMicros = 1'000;

std::atomic<DesktopDeviceIO::CycleHook> gCycleBegins{nullptr};
std::atomic<DesktopDeviceIO::CycleHook> gCycleEnds{nullptr};

// The positions a device's map names, or the server's default for the width where there is no map of that width or
// it names a position this side does not know.
pa_channel_map streamMapOf(const std::vector<DesktopDeviceInfo::Position>& positions, uint32_t channels) {
    using P = DesktopDeviceInfo::Position;
    pa_channel_map map;
    pa_channel_map_init_extend(&map, channels, PA_CHANNEL_MAP_DEFAULT);
    if (positions.size() != channels || channels > PA_CHANNELS_MAX ||
        std::find(positions.begin(), positions.end(), P::Other) != positions.end()) {
        return map;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        switch (positions[c]) {
        case P::Mono:
            map.map[c] = PA_CHANNEL_POSITION_MONO;
            break;
        case P::Left:
            map.map[c] = PA_CHANNEL_POSITION_FRONT_LEFT;
            break;
        case P::Right:
            map.map[c] = PA_CHANNEL_POSITION_FRONT_RIGHT;
            break;
        case P::Center:
            map.map[c] = PA_CHANNEL_POSITION_FRONT_CENTER;
            break;
        case P::LFE:
            map.map[c] = PA_CHANNEL_POSITION_LFE;
            break;
        case P::RearLeft:
            map.map[c] = PA_CHANNEL_POSITION_REAR_LEFT;
            break;
        case P::RearRight:
            map.map[c] = PA_CHANNEL_POSITION_REAR_RIGHT;
            break;
        case P::SideLeft:
            map.map[c] = PA_CHANNEL_POSITION_SIDE_LEFT;
            break;
        case P::SideRight:
            map.map[c] = PA_CHANNEL_POSITION_SIDE_RIGHT;
            break;
        case P::Other:
            break;
        }
    }
    if (!pa_channel_map_valid(&map)) {
        pa_channel_map_init_extend(&map, channels, PA_CHANNEL_MAP_DEFAULT);
    }
    return map;
}

} // namespace

struct DesktopDeviceIO::FollowedVolume {
    uint32_t index = PA_INVALID_INDEX;
    // What the sink has, on the stream's channels, and what the stream was last given.
    pa_cvolume wanted{};
    bool wantedMute = false;
    pa_cvolume given{};
    bool givenMute = false;
    bool known = false;
    pa_channel_map streamMap{};
    bool asking = false;
    bool askAgain = false;
};

struct DesktopDeviceIO::Callbacks {
    static void stream(pa_stream* s, void* data) {
        auto* self = static_cast<DesktopDeviceIO*>(data);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            // The server went or dropped the stream: no cycle runs any more.
            self->clock_.stop();
            self->opened_.store(false, std::memory_order_release);
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }
    static void write(pa_stream*, size_t bytes, void* self) {
        static_cast<DesktopDeviceIO*>(self)->writeRequested(bytes);
    }
    static void read(pa_stream*, size_t, void* self) { static_cast<DesktopDeviceIO*>(self)->readable(); }
    static void inputRead(pa_stream*, size_t, void* self) { static_cast<DesktopDeviceIO*>(self)->inputReadable(); }
    static void underflow(pa_stream*, void* self) { static_cast<DesktopDeviceIO*>(self)->underrun(); }
    static void targetSet(pa_stream* s, int success, void* data) {
        auto* self = static_cast<DesktopDeviceIO*>(data);
        if (success && s == self->stream_) {
            self->queryBuffering();
        }
    }
    static void timing(pa_stream* s, int success, void* data) {
        auto* self = static_cast<DesktopDeviceIO*>(data);
        if (success && s == self->stream_) {
            self->bufferingKnown();
        }
    }
    static void sinkEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* data) {
        auto* self = static_cast<DesktopDeviceIO*>(data);
        if (!self->followed_) {
            return;
        }
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
            // Someone else set our stream's level (PipeWire's session manager restores a stream's last level
            // after it connected): what it has is asked, and the sink's level given again where it differs.
            if (kind == PA_SUBSCRIPTION_EVENT_CHANGE && self->stream_ &&
                pa_stream_get_state(self->stream_) == PA_STREAM_READY && index == pa_stream_get_index(self->stream_)) {
                if (pa_operation* op = pa_context_get_sink_input_info(context, index, &Callbacks::inputInfo, self)) {
                    pa_operation_unref(op);
                }
            }
            return;
        }
        if (facility != PA_SUBSCRIPTION_EVENT_SINK) {
            return;
        }
        FollowedVolume& followed = *self->followed_;
        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            if (index == followed.index) {
                followed.index = PA_INVALID_INDEX;
            }
        } else if (kind == PA_SUBSCRIPTION_EVENT_NEW || index == followed.index) {
            self->queryVolume();
        }
    }
    static void inputInfo(pa_context*, const pa_sink_input_info* info, int, void* data) {
        auto* self = static_cast<DesktopDeviceIO*>(data);
        if (!info || !self->followed_ || !self->stream_ || info->index != pa_stream_get_index(self->stream_)) {
            return;
        }
        FollowedVolume& followed = *self->followed_;
        followed.given = info->volume;
        followed.givenMute = info->mute != 0;
        self->applyVolume();
    }
    static void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* self = static_cast<DesktopDeviceIO*>(data);
        if (!self->followed_) {
            return;
        }
        FollowedVolume& followed = *self->followed_;
        if (info) {
            followed.index = info->index;
            followed.wanted = info->volume;
            pa_cvolume_remap(&followed.wanted, &info->channel_map, &followed.streamMap);
            followed.wantedMute = info->mute != 0;
            followed.known = true;
            self->applyVolume();
            return;
        }
        if (eol != 0) {
            followed.asking = false;
            if (followed.askAgain) {
                followed.askAgain = false;
                self->queryVolume();
            }
            pa_threaded_mainloop_signal(self->loop_, 0);
        }
    }
    static void refill(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* self = static_cast<DesktopDeviceIO*>(data);
        if (self->stream_ && pa_stream_get_state(self->stream_) == PA_STREAM_READY) {
            self->feed();
        }
    }
    static void relax(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void* data) {
        auto* self = static_cast<DesktopDeviceIO*>(data);
        self->relaxTarget();
        if (self->renewalsLeft_ > 0 && self->renewAttributesIfImplausible()) {
            --self->renewalsLeft_;
        }
        pa_context_rttime_restart(self->context_, e, pa_rtclock_now() + kRelaxCheckMicros);
    }
};

DesktopDeviceIO::DesktopDeviceIO(ObjectID device) : device_(device), list_(1), empty_(0), inList_(1) {
    sem_init(&wake_, 0, 0);
}

DesktopDeviceIO::~DesktopDeviceIO() {
    stop();
    sem_destroy(&wake_);
}

void DesktopDeviceIO::setCycleHooks(CycleHook begin, CycleHook end) noexcept {
    gCycleBegins.store(begin, std::memory_order_release);
    gCycleEnds.store(end, std::memory_order_release);
}

uint64_t DesktopDeviceIO::targetNow() const {
    return targetClock_ ? targetClock_() : monotonicNow();
}

uint64_t DesktopDeviceIO::monotonicNow() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void DesktopDeviceIO::lockCycles() {
    if (!loop_) {
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    if (pauseDepth_++ == 0) {
        pauseCycles_.store(true, std::memory_order_seq_cst);
        // The cycle thread looks at the flag after saying it is in its cycles: once it says it is not, no cycle runs.
        if (std::this_thread::get_id() != cycleThread_.get_id()) {
            while (inCycles_.load(std::memory_order_seq_cst)) {
                std::this_thread::yield();
            }
        }
    }
}

void DesktopDeviceIO::unlockCycles() {
    if (!loop_) {
        return;
    }
    if (--pauseDepth_ == 0) {
        pauseCycles_.store(false, std::memory_order_seq_cst);
        // What the server asked for meanwhile is still to be made.
        if (cycleThread_.joinable()) {
            sem_post(&wake_);
        }
    }
    pa_threaded_mainloop_unlock(loop_);
}

bool DesktopDeviceIO::onIOThread() const {
    return (loop_ && pa_threaded_mainloop_in_thread(loop_)) ||
           (cycleThread_.joinable() && std::this_thread::get_id() == cycleThread_.get_id());
}

fnd::Status DesktopDeviceIO::start(const Format& format) {
    if (loop_) {
        return fnd::Status::success();
    }
    format_ = format;
    if (format_.streamName.empty()) {
        format_.streamName = fnd::Bundle::programName();
    }
    samples_.assign(size_t(format.bufferFrames) * format.channels, 0.0f);
    list_[0] =
        au::AudioBuffer{format.channels, static_cast<uint32_t>(samples_.size() * sizeof(float)), samples_.data()};
    const bool duplex = format.output && !format.inputDevice.empty() && format.inputChannels > 0;
    // A fifth of a second of the source at most waits for the output; older frames go first.
    inputLimit_ = format.sampleRate / 5 + format.bufferFrames;
    inputRing_ = duplex ? std::make_unique<DesktopFrameRing>(2 * inputLimit_, format.inputChannels) : nullptr;
    inSilence_.assign(duplex ? size_t(format.bufferFrames) * format.inputChannels : 0, 0.0f);
    lead_ = format.bufferFrames;
    // The most the server asks for is its largest target; the ring holds that and the cycle kept ready.
    ringFrames_ = static_cast<uint32_t>(kTargetLimitSeconds * format.sampleRate) + 4 * format.bufferFrames;
    ring_ = format.output ? std::make_unique<DesktopFrameRing>(ringFrames_, format.channels) : nullptr;
    written_ = 0;
    short_ = false;
    wanted_.store(0, std::memory_order_release);
    requestFrames_.store(0, std::memory_order_release);
    remeasure_.store(false, std::memory_order_release);
    pauseCycles_.store(false, std::memory_order_release);
    pauseDepth_ = 0;
    {
        Request stale;
        while (requests_.pop(stale)) {
        }
    }
    while (sem_trywait(&wake_) == 0) {
    }
    inSamples_.assign(duplex ? size_t(format.bufferFrames) * format.inputChannels : 0, 0.0f);
    inList_[0] = au::AudioBuffer{duplex ? format.inputChannels : 0,
                                 static_cast<uint32_t>(inSamples_.size() * sizeof(float)), inSamples_.data()};
    filled_ = 0;
    started_ = false;
    frames_ = 0;
    rateScalar_ = 1.0;
    const uint32_t floor = format.defaultTargetFrames ? format.defaultTargetFrames : format.targetFrames;
    target_.reset(floor, format.targetFrames, static_cast<uint32_t>(kTargetStepSeconds * format.sampleRate),
                  static_cast<uint32_t>(kTargetLimitSeconds * format.sampleRate), targetNow());
    targetFrames_.store(target_.frames(), std::memory_order_release);
    bufferedFrames_.store(0, std::memory_order_release);
    sinkLatencyMicros_.store(0, std::memory_order_release);

    loop_ = DesktopPulseConnection::startLoop(format.output ? "hal.desktop.out" : "hal.desktop.in");
    if (!loop_) {
        return fnd::Error::make(kErrorDomain, 1, "no main loop for the device's stream");
    }
    if (format.output) {
        cyclesRun_.store(true, std::memory_order_release);
        cycleThread_ = std::thread([this] { cycleLoop(); });
    }
    auto fail = [&](const std::string& why) {
        pa_threaded_mainloop_unlock(loop_);
        clock_.stop();
        close();
        return fnd::Status(fnd::Error::make(kErrorDomain, 2, why));
    };
    context_ = DesktopPulseConnection::connect(loop_, format_.streamName, format.server);
    if (!context_) {
        return fail("the server refused the device's connection");
    }
    if (duplex && !openInput()) {
        return fail("the device's source did not connect");
    }
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, format.sampleRate, static_cast<uint8_t>(format.channels)};
    pa_channel_map map = streamMapOf(format.channelMap, sampleFormat.channels);
    if (format.output && !format.volumeSink.empty()) {
        // The stream opens at the sink's volume, so that its first frames are not heard louder than the user asked.
        followed_ = std::make_unique<FollowedVolume>();
        followed_->streamMap = map;
        pa_context_set_subscribe_callback(context_, &Callbacks::sinkEvent, this);
        if (pa_operation* op = pa_context_subscribe(
                context_,
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT),
                nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        queryVolume();
        while (followed_->asking && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
            pa_threaded_mainloop_wait(loop_);
        }
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
    stream_ = pa_stream_new_with_proplist(context_, format_.streamName.c_str(), &sampleFormat, &map, properties);
    pa_proplist_free(properties);
    if (!stream_) {
        return fail("no stream for the device");
    }
    pa_stream_set_state_callback(stream_, &Callbacks::stream, this);
    pa_buffer_attr attr = format.output ? playbackAttributes(target_.frames()) : pa_buffer_attr{};
    if (!format.output) {
        const uint32_t frameBytes = format.channels * sizeof(float);
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = format.bufferFrames * frameBytes;
    }
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                                PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    const pa_cvolume* volume = nullptr;
    if (followed_ && followed_->known) {
        volume = &followed_->wanted;
        followed_->given = followed_->wanted;
        followed_->givenMute = followed_->wantedMute;
        flags = static_cast<pa_stream_flags_t>(
            flags | (followed_->wantedMute ? PA_STREAM_START_MUTED : PA_STREAM_START_UNMUTED));
    }
    // The server may ask for the first frames as the stream becomes ready, before this call returns: the clock runs
    // from before the first cycle, so a cycle never finds the device stopped nor its time going back.
    DeviceClock::Line line;
    line.sampleTime = 0;
    line.hostTime = monotonicNow();
    line.nanosPerFrame = 1e9 / format.sampleRate;
    line.rateScalar = 1.0;
    clock_.start(line, 0);
    int result = 0;
    if (format.output) {
        pa_stream_set_write_callback(stream_, &Callbacks::write, this);
        pa_stream_set_underflow_callback(stream_, &Callbacks::underflow, this);
        result = pa_stream_connect_playback(stream_, format.device.c_str(), &attr, flags, volume, nullptr);
    } else {
        pa_stream_set_read_callback(stream_, &Callbacks::read, this);
        result = pa_stream_connect_record(stream_, format.device.c_str(), &attr, flags);
    }
    if (result < 0) {
        return fail("the device's stream did not connect");
    }
    for (;;) {
        const pa_stream_state_t s = pa_stream_get_state(stream_);
        if (s == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(s)) {
            return fail("the server refused the device's stream");
        }
        pa_threaded_mainloop_wait(loop_);
    }
    if (followed_) {
        // What the sink said while the stream was being set up; and what the stream opened with, given again, as
        // PipeWire's server opens a stream at full volume whatever it was asked.
        followed_->given.channels = 0;
        followed_->givenMute = !followed_->wantedMute;
        applyVolume();
    }
    if (format.output) {
        renewalsLeft_ = kRenewals;
        relaxTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + kRelaxCheckMicros, &Callbacks::relax, this);
        queryBuffering();
    }
    opened_.store(true, std::memory_order_release);
    pa_threaded_mainloop_unlock(loop_);
    return fnd::Status::success();
}

void DesktopDeviceIO::stop() {
    if (!loop_) {
        return;
    }
    // The stream goes first: a cycle still running must not find its device stopped (a player would restart on it).
    close();
    clock_.stop();
    opened_.store(false, std::memory_order_release);
    if (format_.output) {
        // Where a listener's gaps came from, told apart from the bridge's (its log says its own).
        fnd::Log::info(kLogComponent, "output stream on " + format_.device + " ended: " + std::to_string(underruns()) +
                                          " under-runs, " + std::to_string(shortFeeds()) + " late cycles so far");
    }
}

void DesktopDeviceIO::stopCycleThread() {
    if (cycleThread_.joinable()) {
        cyclesRun_.store(false, std::memory_order_release);
        sem_post(&wake_);
        cycleThread_.join();
    }
}

void DesktopDeviceIO::close() {
    if (!loop_) {
        return;
    }
    // The cycles end first: the one that runs finishes before the stream goes.
    stopCycleThread();
    pa_threaded_mainloop_lock(loop_);
    if (relaxTimer_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(relaxTimer_);
        relaxTimer_ = nullptr;
    }
    if (refillTimer_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(refillTimer_);
        refillTimer_ = nullptr;
    }
    DesktopPulseConnection::releaseStream(input_);
    DesktopPulseConnection::releaseStream(stream_);
    DesktopPulseConnection::end(loop_, context_);
    followed_.reset();
}

// real-time
OSStatus DesktopDeviceIO::currentTime(au::TimeStamp& out) const noexcept {
    return clock_.currentTime(monotonicNow(), out);
}

// real-time
void DesktopDeviceIO::runCycle(const au::BufferList* input, au::BufferList* output, uint64_t now) noexcept {
    au::TimeStamp nowStamp;
    clock_.currentTime(now, nowStamp);
    const DeviceClock::Line line = clock_.line();
    const double cycleSample = clock_.nextSample();
    au::TimeStamp ioTime = DeviceClock::stamp(line, cycleSample);
    procs_.forEachStarted([&](const IOProcTable::Entry& e) {
        e.proc(device_, &nowStamp, input ? input : &empty_, &ioTime, output ? output : &empty_, &ioTime, e.clientData);
    });
    clock_.advance(format_.bufferFrames);
}

// real-time
void DesktopDeviceIO::restartMeasurement() noexcept {
    anchorHost_ = monotonicNow() + kSettleNanos;
    anchorFrames_ = -1;
    midHost_ = 0;
}

// real-time
void DesktopDeviceIO::measureRate(uint64_t now, double frames) noexcept {
    if (!started_) {
        started_ = true;
        anchorHost_ = now + kSettleNanos;
        anchorFrames_ = -1;
        clock_.startLate(now);
        return;
    }
    if (now < anchorHost_) {
        return;
    }
    if (anchorFrames_ < 0) {
        anchorHost_ = now;
        anchorFrames_ = frames;
        midHost_ = 0;
        return;
    }
    const uint64_t elapsed = now - anchorHost_;
    if (elapsed >= kWindowNanos / 2 && midHost_ == 0) {
        midHost_ = now;
        midFrames_ = frames;
    }
    if (elapsed >= kWindowNanos) {
        anchorHost_ = midHost_;
        anchorFrames_ = midFrames_;
        midHost_ = 0;
    }
    if (elapsed < kMeasureNanos) {
        return;
    }
    const double measured =
        (frames - anchorFrames_) / (static_cast<double>(now - anchorHost_) * 1e-9 * format_.sampleRate);
    rateScalar_ = std::clamp(measured, 1.0 - kLargestRateOffset, 1.0 + kLargestRateOffset);
    clock_.setRate(1e9 / (format_.sampleRate * rateScalar_), rateScalar_);
}

void DesktopDeviceIO::writeRequested(size_t bytes) noexcept {
    // The server asks for what it played since it last asked (the stream's target less what it holds), so what it
    // played by now is what was written before plus what it asks for; a request the server sends late asks for that
    // much more, which the frames written alone would count as a slower clock.
    const size_t frameBytes = size_t(format_.channels) * sizeof(float);
    requests_.push({monotonicNow(), written_ + double(bytes / frameBytes)});
    const auto frames = static_cast<uint32_t>(bytes / frameBytes);
    if (frames > 0 && frames <= 2 * format_.bufferFrames) {
        requestFrames_.store(frames, std::memory_order_release);
    }
    feed();
}

void DesktopDeviceIO::feed() noexcept {
    const size_t frameBytes = size_t(format_.channels) * sizeof(float);
    const size_t writable = pa_stream_writable_size(stream_);
    if (writable == static_cast<size_t>(-1)) {
        return;
    }
    const auto asked = static_cast<uint32_t>(writable / frameBytes);
    uint32_t taken = std::min(asked, ring_->available());
    if (taken > 0) {
        void* data = nullptr;
        size_t room = size_t(taken) * frameBytes;
        if (pa_stream_begin_write(stream_, &data, &room) == 0 && data) {
            taken = std::min<uint32_t>(taken, static_cast<uint32_t>(room / frameBytes));
            ring_->read(static_cast<float*>(data), taken, format_.channels);
            if (pa_stream_write(stream_, data, size_t(taken) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) == 0) {
                written_ += taken;
            } else {
                pa_stream_cancel_write(stream_);
            }
        } else {
            taken = 0;
        }
    }
    wanted_.store(asked - taken, std::memory_order_release);
    sem_post(&wake_);
    // Before the first frames the cycle thread has not started its clock, so nothing can be ready.
    const bool shortNow = taken < asked && written_ > 0;
    if (shortNow && !short_) {
        shortFeeds_.fetch_add(1, std::memory_order_acq_rel);
    }
    short_ = shortNow;
    if (taken < asked) {
        if (refillTimer_) {
            pa_context_rttime_restart(context_, refillTimer_, pa_rtclock_now() + kRefillMicros);
        } else {
            refillTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + kRefillMicros, &Callbacks::refill, this);
        }
    }
}

void DesktopDeviceIO::cycleLoop() {
    pthread_setname_np(pthread_self(), "hal.out.cycles");
    DesktopThreadPriority::raiseCurrentThread();
    for (;;) {
        if (CycleHook begin = gCycleBegins.load(std::memory_order_acquire)) {
            begin();
        }
        while (sem_wait(&wake_) != 0 && errno == EINTR) {
        }
        const bool run = cyclesRun_.load(std::memory_order_acquire);
        if (run) {
            fillRing();
        }
        turns_.fetch_add(1, std::memory_order_acq_rel);
        if (CycleHook end = gCycleEnds.load(std::memory_order_acquire)) {
            end();
        }
        if (!run) {
            return;
        }
    }
}

// real-time
void DesktopDeviceIO::fillRing() noexcept {
    inCycles_.store(true, std::memory_order_seq_cst);
    if (pauseCycles_.load(std::memory_order_seq_cst)) {
        inCycles_.store(false, std::memory_order_seq_cst);
        return;
    }
    if (remeasure_.exchange(false, std::memory_order_acq_rel)) {
        restartMeasurement();
    }
    Request request;
    bool asked = false;
    while (requests_.pop(request)) {
        measureRate(request.now, request.played);
        asked = true;
    }
    // Nothing runs before the server's first request: the clock starts there.
    if (started_) {
        const uint64_t now = asked ? request.now : monotonicNow();
        // A whole request kept ready, so that the next one is answered at once.
        const uint32_t ready = std::max(lead_, requestFrames_.load(std::memory_order_acquire));
        const uint32_t goal = ready + wanted_.load(std::memory_order_acquire);
        while (ring_->available() < goal && ringFrames_ - ring_->available() >= format_.bufferFrames) {
            std::fill(samples_.begin(), samples_.end(), 0.0f);
            if (inputRing_) {
                takeInput();
            }
            runCycle(inputRing_ ? &inList_ : nullptr, &list_, now);
            ring_->write(samples_.data(), format_.bufferFrames);
        }
    }
    inCycles_.store(false, std::memory_order_seq_cst);
}

// real-time
void DesktopDeviceIO::readable() noexcept {
    const uint64_t now = monotonicNow();
    const size_t frameBytes = size_t(format_.channels) * sizeof(float);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream_) > 0 && pa_stream_peek(stream_, &data, &bytes) == 0 && bytes > 0) {
        size_t frames = bytes / frameBytes;
        const auto* in = static_cast<const float*>(data);
        while (frames > 0) {
            const size_t take = std::min<size_t>(frames, format_.bufferFrames - filled_);
            float* to = samples_.data() + size_t(filled_) * format_.channels;
            if (in) {
                std::memcpy(to, in, take * frameBytes);
                in += take * format_.channels;
            } else {
                // A hole in the stream is heard as silence.
                std::fill(to, to + take * format_.channels, 0.0f);
            }
            filled_ += static_cast<uint32_t>(take);
            frames -= take;
            if (filled_ == format_.bufferFrames) {
                frames_ += format_.bufferFrames;
                measureRate(now, frames_);
                runCycle(&list_, nullptr, now);
                filled_ = 0;
            }
        }
        pa_stream_drop(stream_);
    }
}

bool DesktopDeviceIO::openInput() {
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, format_.sampleRate, static_cast<uint8_t>(format_.inputChannels)};
    pa_channel_map map = streamMapOf(format_.inputChannelMap, sampleFormat.channels);
    input_ = pa_stream_new(context_, format_.streamName.c_str(), &sampleFormat, &map);
    if (!input_) {
        return false;
    }
    pa_stream_set_state_callback(input_, &Callbacks::stream, this);
    pa_stream_set_read_callback(input_, &Callbacks::inputRead, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = format_.bufferFrames * format_.inputChannels * static_cast<uint32_t>(sizeof(float));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(input_, format_.inputDevice.c_str(), &attr, flags) < 0) {
        return false;
    }
    for (;;) {
        const pa_stream_state_t s = pa_stream_get_state(input_);
        if (s == PA_STREAM_READY) {
            return true;
        }
        if (!PA_STREAM_IS_GOOD(s)) {
            return false;
        }
        pa_threaded_mainloop_wait(loop_);
    }
}

// real-time
void DesktopDeviceIO::inputReadable() noexcept {
    const size_t channels = format_.inputChannels;
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(input_) > 0 && pa_stream_peek(input_, &data, &bytes) == 0 && bytes > 0) {
        const auto frames = static_cast<uint32_t>(bytes / (channels * sizeof(float)));
        // A full ring drops what does not fit; the cycle thread keeps what waits under the limit.
        if (data) {
            inputRing_->write(static_cast<const float*>(data), frames);
        } else {
            for (uint32_t done = 0; done < frames;) {
                const uint32_t chunk = std::min(frames - done, format_.bufferFrames);
                if (inputRing_->write(inSilence_.data(), chunk) == 0) {
                    break;
                }
                done += chunk;
            }
        }
        pa_stream_drop(input_);
    }
}

// real-time
void DesktopDeviceIO::takeInput() noexcept {
    const uint32_t waiting = inputRing_->available();
    for (uint32_t skip = waiting > inputLimit_ ? waiting - inputLimit_ : 0; skip > 0;) {
        skip -= inputRing_->read(inSamples_.data(), std::min(skip, format_.bufferFrames), format_.inputChannels);
    }
    inputRing_->read(inSamples_.data(), format_.bufferFrames, format_.inputChannels);
}

void DesktopDeviceIO::underrun() {
    underruns_.fetch_add(1, std::memory_order_acq_rel);
    // Frames the server did not get say nothing about its clock: the measurement starts again.
    remeasure_.store(true, std::memory_order_release);
    if (const uint32_t raised = target_.underrun(targetNow())) {
        applyTarget(raised);
    }
}

void DesktopDeviceIO::relaxTarget() {
    if (const uint32_t lowered = target_.relax(targetNow())) {
        applyTarget(lowered);
    }
}

void DesktopDeviceIO::applyTarget(uint32_t frames) {
    fnd::Log::debug(kLogComponent, "output stream on " + format_.device + ": target " + std::to_string(frames) +
                                       " frames after " + std::to_string(underruns()) + " under-runs");
    targetFrames_.store(frames, std::memory_order_release);
    // What the server holds changes with the target, and so does what it asks for: the measurement starts again.
    remeasure_.store(true, std::memory_order_release);
    if (stream_) {
        pa_buffer_attr attr = playbackAttributes(frames);
        if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, &Callbacks::targetSet, this)) {
            pa_operation_unref(op);
        }
    }
    if (targetChanged_) {
        targetChanged_(frames);
    }
}

bool DesktopDeviceIO::renewAttributesIfImplausible() {
    // PipeWire's server now and then answers a new stream with the sink latency of the quantum its graph ran at
    // before the stream's own wish took effect (up to its largest, 43 ms), and says no more of it: the same attributes
    // asked again once the stream runs bring the latency it settled on, so that what the device reports is what is
    // heard. Asked again only then, as the server fills the change with a moment of silence: a sink latency beyond all
    // the stream asked the server to hold is not the one its wish gave.
    const pa_buffer_attr* held = stream_ ? pa_stream_get_buffer_attr(stream_) : nullptr;
    if (!held || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return false;
    }
    const double heldMicros = double(held->tlength) / (format_.channels * sizeof(float)) * 1e6 / format_.sampleRate;
    if (double(sinkLatencyMicros_.load(std::memory_order_acquire)) <= heldMicros) {
        return false;
    }
    fnd::Log::debug(kLogComponent, "output stream on " + format_.device + ": a sink latency of " +
                                       std::to_string(sinkLatencyMicros_.load(std::memory_order_acquire)) +
                                       " us beyond its buffer; its attributes asked again");
    pa_buffer_attr attr = playbackAttributes(targetFrames_.load(std::memory_order_acquire));
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, &Callbacks::targetSet, this)) {
        pa_operation_unref(op);
    }
    return true;
}

void DesktopDeviceIO::queryVolume() {
    FollowedVolume& followed = *followed_;
    if (followed.asking) {
        followed.askAgain = true;
        return;
    }
    if (pa_operation* op =
            pa_context_get_sink_info_by_name(context_, format_.volumeSink.c_str(), &Callbacks::sinkInfo, this)) {
        followed.asking = true;
        pa_operation_unref(op);
    }
}

void DesktopDeviceIO::applyVolume() {
    FollowedVolume& followed = *followed_;
    if (!followed.known || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return;
    }
    const uint32_t index = pa_stream_get_index(stream_);
    if (!pa_cvolume_equal(&followed.wanted, &followed.given)) {
        if (pa_operation* op = pa_context_set_sink_input_volume(context_, index, &followed.wanted, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        followed.given = followed.wanted;
    }
    if (followed.wantedMute != followed.givenMute) {
        if (pa_operation* op = pa_context_set_sink_input_mute(context_, index, followed.wantedMute, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        followed.givenMute = followed.wantedMute;
    }
}

pa_buffer_attr DesktopDeviceIO::playbackAttributes(uint32_t targetFrames) const {
    const uint32_t frameBytes = format_.channels * static_cast<uint32_t>(sizeof(float));
    const uint32_t request = std::max<uint32_t>(format_.bufferFrames, 1);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    // The ring holds the lead itself: the server is asked for the rest of the target, so that the two together are
    // the target and what is reported, not a cycle more.
    attr.tlength = std::max(targetFrames > lead_ ? targetFrames - lead_ : 0u, 2 * request) * frameBytes;
    attr.prebuf = static_cast<uint32_t>(-1);
    // Requests of a cycle fit in the lead, so each is answered from the ring at once. Half a cycle was tried: no
    // fewer under-runs on PulseAudio, and PipeWire's server takes the minimum request as the stream's quantum.
    attr.minreq = request * frameBytes;
    attr.fragsize = static_cast<uint32_t>(-1);
    return attr;
}

void DesktopDeviceIO::queryBuffering() {
    if (pa_operation* op = pa_stream_update_timing_info(stream_, &Callbacks::timing, this)) {
        pa_operation_unref(op);
    }
}

void DesktopDeviceIO::bufferingKnown() {
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream_);
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!attr || !timing) {
        return;
    }
    // The cycle kept ready in the ring waits too, before the server's buffer: it is part of what the stream holds.
    const uint32_t frames = attr->tlength / (format_.channels * static_cast<uint32_t>(sizeof(float))) + lead_;
    const uint64_t latency = timing->configured_sink_usec;
    const bool changed = frames != bufferedFrames_.load(std::memory_order_relaxed) ||
                         latency != sinkLatencyMicros_.load(std::memory_order_relaxed);
    bufferedFrames_.store(frames, std::memory_order_release);
    sinkLatencyMicros_.store(latency, std::memory_order_release);
    if (changed && bufferingChanged_) {
        bufferingChanged_(frames, latency);
    }
}

} // namespace hal
