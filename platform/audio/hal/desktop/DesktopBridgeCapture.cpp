#include "platform/audio/hal/desktop/DesktopBridgeCapture.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/desktop/DesktopBridgeCycles.h"
#include "platform/audio/hal/desktop/DesktopLateFill.h"
#include "platform/audio/hal/desktop/DesktopPlaybackTarget.h"
#include "platform/audio/hal/desktop/DesktopPulseConnection.h"
#include "platform/audio/hal/desktop/DesktopStartSplice.h"
#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cstdlib>

namespace hal {

namespace {

constexpr const char* kErrorDomain = "hal.desktop";
constexpr const char* kLogComponent = "hal.desktop";
// One second of each application's audio at most waits for the device's cycle: room for a new stream's start while
// the host takes its client.
constexpr uint32_t kRingSeconds = 1;
// What the sink played, kept for new streams' starts: past a loaded machine's longest round trip to the server.
constexpr uint32_t kMixSeconds = 2;
// How often the library's thread lets finished streams leave and tries refused joins again.
constexpr pa_usec_t kHousekeepingInterval = 50 * PA_USEC_PER_MSEC;
// A stream leaving the sink this soon after the default output changed, or a sink went, was moved by the server,
// not by the user.
constexpr auto kFollowWindow = std::chrono::seconds(3);
// Below this a backlog's oldest frames are dropped at once: nothing is heard missing.
constexpr float kQuietLevel = 1.0f / 1024.0f;
constexpr auto kPlayOutBound = std::chrono::seconds(2);
// A sink this long without an application stream stops its pacer: an idle bridge is then never woken (the pacer's
// fragments came hundreds of times a second). Long enough that the gaps between one program's sounds keep it going.
constexpr auto kIdleBeforeRest = std::chrono::seconds(5);
constexpr auto kFirstRetry = std::chrono::milliseconds(100);
constexpr auto kLongestRetry = std::chrono::seconds(2);
// A cushion grown for late deliveries gives a step back after this long without a gap (longer after a step back
// that failed). A step is more than the trim's slack, so that each one is taken out of the ring, not only off the
// books.
constexpr uint64_t kCushionQuietNanos = 30'000'000'000;
constexpr uint32_t kCushionStepFrames = 2 * DesktopBridgeCapture::kTrimSlackFrames;

using Clock = std::chrono::steady_clock;

std::atomic<DesktopBridgeCycles::Hook> gFragmentBegin{nullptr};
std::atomic<DesktopBridgeCycles::Hook> gFragmentEnd{nullptr};

// Around the bridge's own work on one fragment, on the client library's thread. // real-time
struct FragmentWork {
    FragmentWork() noexcept {
        if (DesktopBridgeCycles::Hook h = gFragmentBegin.load(std::memory_order_relaxed)) {
            h();
        }
    }
    ~FragmentWork() {
        if (DesktopBridgeCycles::Hook h = gFragmentEnd.load(std::memory_order_relaxed)) {
            h();
        }
    }
    FragmentWork(const FragmentWork&) = delete;
    FragmentWork& operator=(const FragmentWork&) = delete;
};

// What one answer from the server is about.
struct Ask {
    DesktopBridgeCapture* self;
    uint32_t index;
};

} // namespace

// One application stream met on the server.
struct DesktopBridgeCapture::Slot {
    uint32_t sinkInput = 0;
    DesktopBridgeCapture* owner = nullptr;
    std::unique_ptr<DesktopFrameRing> ring;

    // The library's thread, its lock held. The capture's own connection, and its stream once that is ready (or the
    // stream alone, on the bridge's connection, when the server refused another).
    pa_context* connection = nullptr;
    pa_stream* stream = nullptr;
    bool capturing() const { return connection || stream; }
    // Seen playing into the bridge's sink (so a move away is a loss, not a stream that was never ours).
    bool wasOnSink = false;
    // While the stream's start is looked for in the mix: its capture waits here, not in the ring.
    std::unique_ptr<DesktopStartSplice> splice;
    // Its capture was found in the sink's mix, so it played into the sink even if it left before being described.
    bool heardInMix = false;
    // Once its place in the mix is known: what the server holds back too long is taken from the mix.
    std::unique_ptr<DesktopLateFill> late;

    // Under the owner's mutex.
    bool described = false;
    int32_t pid = 0;
    std::string applicationID;
    uint32_t clientID = 0;
    IOProcID proc = 0;
    bool joining = false;
    uint32_t refusals = 0;
    Clock::time_point retryAt{};
    // When housekeeping first found it ended (the library's thread).
    Clock::time_point endedSeen{};

    // Set once the stream no longer plays into the sink; its ring is still played out.
    std::atomic<bool> ended{false};

    // The cycle's reader (the real-time thread).
    bool primed = false;
    uint32_t overFrames = 0;
    // The least a cycle found beyond its cushion while over it.
    uint32_t leastExcess = UINT32_MAX;
    uint32_t gapRun = 0;
    // The cushion, kept by the output streams' rule on the clock of the frames read.
    DesktopPlaybackTarget cushion;
    uint64_t readFrames = 0;
    std::atomic<uint32_t> longestGap{0};
    std::atomic<uint64_t> silentFrames{0};
    std::atomic<uint32_t> cushionShown{0};

    // real-time
    void readCycle(au::AudioBuffer& b, uint32_t frames, uint32_t ahead) noexcept;
    // real-time
    uint64_t readNanos() const noexcept {
        return readFrames * 1'000'000'000ull / std::max<uint32_t>(owner->options_.sampleRate, 1);
    }
    // The cushion a stream that has not played yet starts with: the largest the bridge has needed. // real-time
    void startCushion() noexcept {
        const uint32_t shared = owner->cushion_.load(std::memory_order_relaxed);
        if (cushionShown.load(std::memory_order_relaxed) == 0 || cushion.frames() < shared) {
            cushion.reset(kCushionFrames, shared, kCushionStepFrames, kLargestCushionFrames, readNanos(),
                          kCushionQuietNanos);
            cushionShown.store(cushion.frames(), std::memory_order_relaxed);
        }
    }
};

// real-time
void DesktopBridgeCapture::Slot::readCycle(au::AudioBuffer& b, uint32_t frames, uint32_t ahead) noexcept {
    DesktopFrameRing& r = *ring;
    const uint32_t have = r.available();
    if (!primed) {
        // The first read waits for a cycle and the cushion: the client's fragments and the pacer's cover the same
        // stretch of the sink's clock, but reach this process one after the other, and a cycle run between the two
        // would read a hole. A stream that ended plays out what it left.
        startCushion();
        primed = have >= frames + ahead + cushion.frames() || (have > 0 && ended.load(std::memory_order_relaxed));
        if (!primed) {
            return;
        }
    }
    const uint64_t now = readNanos();
    readFrames += frames;
    const uint32_t lead = cushion.frames();
    // Frames for the cycles already due behind this one are no backlog.
    const uint64_t due = uint64_t(frames) + ahead;
    if (have > due + lead + kTrimSlackFrames) {
        // A backlog (the host paused while frames kept coming, or a new stream's start held while it joined): a
        // quiet head goes at once; sound is played late for a moment, then dropped with a fade.
        const auto excess = static_cast<uint32_t>(have - due - lead);
        overFrames += frames;
        // A server that hands the frames over in bursts fills the ring in steps: only what stayed beyond the cushion
        // even just before a burst is backlog; cutting at a burst's peak would leave the next burst late.
        leastExcess = std::min(leastExcess, excess);
        const uint32_t quiet = r.quietHead(excess, kQuietLevel);
        const uint32_t grace = r.capacity() / kRingSeconds / 4;
        if (overFrames > grace) {
            r.readSkipping(b.floats(), frames, b.numberChannels, leastExcess, kFadeFrames);
            overFrames = 0;
            leastExcess = UINT32_MAX;
            gapRun = 0;
            return;
        }
        if (quiet == excess || quiet >= kQuietHeadFrames) {
            // Only quiet frames go, so what follows keeps its own onset: a fade would soften a sound's attack.
            r.readSkipping(b.floats(), frames, b.numberChannels, quiet, 0);
            leastExcess = UINT32_MAX;
            gapRun = 0;
            return;
        }
    } else {
        overFrames = 0;
        leastExcess = UINT32_MAX;
    }
    const uint32_t got = r.read(b.floats(), frames, b.numberChannels);
    // The silence read in place of missing frames ends this cycle; it runs on through the next only while nothing
    // arrives at all.
    const uint32_t before = gapRun;
    gapRun = got == 0 ? gapRun + frames : frames - got;
    if (gapRun > 0 && !ended.load(std::memory_order_relaxed)) {
        if (before == 0) {
            owner->gaps_.fetch_add(1, std::memory_order_relaxed);
        }
        if (gapRun > longestGap.load(std::memory_order_relaxed)) {
            longestGap.store(gapRun, std::memory_order_relaxed);
        }
        silentFrames.store(silentFrames.load(std::memory_order_relaxed) + (frames - got), std::memory_order_relaxed);
        // The missing frames come late, after the silence that stood in for them: that lead is kept from now on,
        // and the quiet spell before it is given back starts again.
        cushion.underrun(now, frames - got);
        cushionShown.store(cushion.frames(), std::memory_order_relaxed);
        return;
    }
    const uint32_t shared = owner->cushion_.load(std::memory_order_relaxed);
    if (before > 0 && before <= kLargestCushionFrames && cushion.frames() > shared) {
        // Frames that came late, not a stream that stopped: the next streams need the same lead.
        owner->cushion_.store(cushion.frames(), std::memory_order_relaxed);
    }
    if (cushion.relax(now) != 0) {
        cushionShown.store(cushion.frames(), std::memory_order_relaxed);
        if (shared > cushion.frames()) {
            owner->cushion_.store(cushion.frames(), std::memory_order_relaxed);
        }
    }
}

struct DesktopBridgeCapture::Callbacks {
    static void paced(pa_stream* s, size_t, void* data) {
        auto* self = static_cast<DesktopBridgeCapture*>(data);
        const size_t frameBytes = size_t(self->options_.channels) * sizeof(float);
        const void* bytes = nullptr;
        size_t size = 0;
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &bytes, &size) == 0 && size > 0) {
            {
                const FragmentWork work;
                const auto frames = static_cast<uint32_t>(size / frameBytes);
                self->mix_->write(static_cast<const float*>(bytes), frames);
                // Before the cycle it paces: that cycle reads what the mix gives in place of a late capture.
                self->fillLate();
                self->cycles_->arrive(frames);
            }
            pa_stream_drop(s);
        }
        if (self->splicing_ > 0) {
            // This thread alone changes the table, so it reads it without the lock.
            for (auto& [index, slot] : self->slots_) {
                self->splice(*slot, false);
            }
        }
    }
    static void captured(pa_stream* s, size_t, void* data) {
        auto* slot = static_cast<Slot*>(data);
        DesktopFrameRing& ring = *slot->ring;
        const size_t frameBytes = size_t(ring.channels()) * sizeof(float);
        const void* bytes = nullptr;
        size_t size = 0;
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &bytes, &size) == 0 && size > 0) {
            const auto frames = static_cast<uint32_t>(size / frameBytes);
            if (slot->splice) {
                slot->splice->captured(static_cast<const float*>(bytes), frames, slot->owner->mix_->written());
                slot->owner->splice(*slot, false);
            } else {
                const FragmentWork work;
                const auto* samples = static_cast<const float*>(bytes);
                // What the mix gave already in place of these frames is not given twice.
                const uint32_t given =
                    slot->late ? slot->late->captured(samples, frames, *slot->owner->mix_, slot->owner->alone_) : 0;
                if (given < frames && samples) {
                    ring.write(samples + size_t(given) * ring.channels(), frames - given);
                } else if (given < frames) {
                    // A hole: silence keeps the ring in step with the sink's clock.
                    ring.writeSilence(frames - given);
                }
            }
            pa_stream_drop(s);
        }
    }
    static void connectionState(pa_context* c, void* data) {
        auto* slot = static_cast<Slot*>(data);
        if (slot->connection != c) {
            return;
        }
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) {
            slot->owner->connected(*slot);
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            slot->owner->connectionLost(*slot);
        }
    }
    static void captureState(pa_stream* s, void* data) {
        auto* slot = static_cast<Slot*>(data);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && slot->stream == s) {
            slot->owner->captureLost(*slot);
        }
    }
    static void event(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data) {
        auto* self = static_cast<DesktopBridgeCapture*>(data);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                self->gone(index);
                return;
            }
            if (kind == PA_SUBSCRIPTION_EVENT_NEW) {
                // Captured before anyone knows where it plays: the server starts a stream as soon as its first
                // frames are in, and what it plays before the capture is connected is only in the sink's mix.
                Slot* slot = self->meet(index);
                if (!slot->capturing()) {
                    self->beginSplice(*slot);
                }
                self->capture(*slot);
            }
            self->lookAt(index);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            self->askServer();
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                self->outputChanged_ = Clock::now();
            }
            self->askSink();
        }
    }
    static void input(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
        auto* ask = static_cast<Ask*>(data);
        if (info) {
            const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            const char* id = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_ID);
            const char* binary = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
            ask->self->described(info->index, info->sink, pid ? std::atoi(pid) : 0, id ? id : (binary ? binary : ""));
        } else if (eol < 0) {
            ask->self->gone(ask->index);
        }
        if (eol != 0) {
            delete ask;
        }
    }
    static void inputs(pa_context* context, const pa_sink_input_info* info, int, void* data) {
        if (info) {
            Ask ask{static_cast<DesktopBridgeCapture*>(data), info->index};
            input(context, info, 0, &ask);
        }
    }
    static void sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* self = static_cast<DesktopBridgeCapture*>(data);
        if (info) {
            self->sinkIndex_ = info->index;
        } else if (eol < 0) {
            // The sink is gone: nothing can be moved back to it until it is loaded again.
            self->sinkIndex_ = PA_INVALID_INDEX;
        }
    }
    static void server(pa_context*, const pa_server_info* info, void* data) {
        auto* self = static_cast<DesktopBridgeCapture*>(data);
        const std::string name = info && info->default_sink_name ? info->default_sink_name : "";
        if (name != self->defaultSink_) {
            if (!self->defaultSink_.empty()) {
                self->outputChanged_ = Clock::now();
            }
            self->defaultSink_ = name;
        }
    }
    static void serverAfterMove(pa_context* context, const pa_server_info* info, void* data) {
        auto* ask = static_cast<Ask*>(data);
        server(context, info, ask->self);
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard lock(ask->self->mutex_);
            if (auto it = ask->self->slots_.find(ask->index); it != ask->self->slots_.end()) {
                slot = it->second;
            }
        }
        if (slot) {
            ask->self->movedAway(*slot);
        }
        delete ask;
    }
    static void moved(pa_context*, int success, void* data) {
        auto* ask = static_cast<Ask*>(data);
        if (success) {
            ask->self->lookAt(ask->index);
        } else {
            fnd::Log::info(kLogComponent, "a stream the output change took off the bridge could not come back");
            std::lock_guard lock(ask->self->mutex_);
            if (auto it = ask->self->slots_.find(ask->index); it != ask->self->slots_.end()) {
                it->second->ended = true;
            }
        }
        delete ask;
    }
    static void answered(pa_context*, int, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void tick(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void* data) {
        auto* self = static_cast<DesktopBridgeCapture*>(data);
        self->housekeep();
        std::lock_guard lock(self->mutex_);
        // With no stream to look after for a while, the pacer and this timer rest, so that an idle bridge keeps no
        // timer and gets no fragments; meet() wakes both.
        if (self->slots_.empty() && !self->ownOutput_) {
            const auto now = Clock::now();
            if (self->idleSince_ == Clock::time_point{}) {
                self->idleSince_ = now;
            }
            if (now - self->idleSince_ >= kIdleBeforeRest) {
                self->restPacer(true);
                self->housekeepingRests_ = true;
                return;
            }
        } else {
            self->idleSince_ = {};
        }
        pa_context_rttime_restart(self->context_, e, pa_rtclock_now() + kHousekeepingInterval);
    }
};

DesktopBridgeCapture::DesktopBridgeCapture(std::shared_ptr<PlugInHost> host, ObjectID virtualDevice)
    : host_(std::move(host)), device_(virtualDevice) {}

DesktopBridgeCapture::~DesktopBridgeCapture() {
    stop();
}

pa_stream* DesktopBridgeCapture::recordStream(pa_context* context, const char* name, uint32_t sinkInput, void* data,
                                              bool pacer) {
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, options_.sampleRate, static_cast<uint8_t>(options_.channels)};
    pa_stream* s = pa_stream_new(context, name, &sampleFormat, nullptr);
    if (!s) {
        return nullptr;
    }
    if (sinkInput != PA_INVALID_INDEX) {
        pa_stream_set_monitor_stream(s, sinkInput);
    }
    pa_stream_set_read_callback(s, pacer ? &Callbacks::paced : &Callbacks::captured, data);
    if (!pacer) {
        pa_stream_set_state_callback(s, &Callbacks::captureState, data);
    }
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = options_.fragmentFrames * options_.channels * static_cast<uint32_t>(sizeof(float));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(s, options_.monitor.c_str(), &attr, flags) < 0) {
        pa_stream_unref(s);
        return nullptr;
    }
    return s;
}

fnd::Status DesktopBridgeCapture::start(const Options& options) {
    if (loop_) {
        return fnd::Status::success();
    }
    options_ = options;
    if (options_.monitor.empty()) {
        options_.monitor = options_.sink + ".monitor";
    }
    uint32_t frames = 0;
    uint32_t size = sizeof(frames);
    if (host_->getPropertyData(device_, {kAudioDevicePropertyBufferFrameSize}, {}, size, &frames) !=
            kAudioHardwareNoError ||
        frames == 0) {
        frames = 512;
    }
    cycleFrames_ = frames;
    mix_ = std::make_unique<DesktopMixHistory>(options_.sampleRate * kMixSeconds, options_.channels);
    // What the mix gives at once in place of a late capture never exceeds the ring it goes to.
    lateFrames_.assign(size_t(options_.sampleRate) * kRingSeconds * options_.channels, 0.0f);
    splicing_ = 0;
    joins_ = fnd::DispatchQueue::serial("hal.desktop.bridge.clients");
    cycles_ = std::make_unique<DesktopBridgeCycles>(host_, device_, cycleFrames_);
    cycles_->start();
    loop_ = DesktopPulseConnection::startLoop("hal.bridge.loop");
    if (!loop_) {
        stop();
        return fnd::Error::make(kErrorDomain, 1, "no main loop for the bridge");
    }
    // Without shared memory: the client library's import of the server's shared blocks aborted the program on a
    // loaded machine, with a record stream per application coming and going; the bridge's fragments are small, and
    // the socket carries them at no measurable cost.
    context_ = DesktopPulseConnection::connect(loop_, fnd::Bundle::programName() + " bridge", options.server, false);
    const bool ready = context_ != nullptr;
    if (ready) {
        pa_context_set_subscribe_callback(context_, &Callbacks::event, this);
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                              PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* o = pa_context_subscribe(context_, mask, nullptr, nullptr)) {
            pa_operation_unref(o);
        }
        // Answers come in order: the sink's index and the default before the streams already playing.
        askSink();
        askServer();
        if (pa_operation* o = pa_context_get_sink_input_info_list(context_, &Callbacks::inputs, this)) {
            pa_operation_unref(o);
        }
        pacerRests_.store(false, std::memory_order_relaxed);
        idleSince_ = {};
        // A program killed while its pacer rested left the sink suspended, and the server keeps that after the
        // program is gone: the monitor would pace nothing and every application would wait in a sink that never
        // plays.
        if (pa_operation* o = pa_context_suspend_sink_by_name(context_, options_.sink.c_str(), 0, nullptr, nullptr)) {
            pa_operation_unref(o);
        }
        pacer_ = recordStream(context_, (fnd::Bundle::programName() + " bridge pacing").c_str(), PA_INVALID_INDEX, this,
                              true);
        housekeepingRests_ = false;
        timer_ = pa_context_rttime_new(context_, pa_rtclock_now() + kHousekeepingInterval, &Callbacks::tick, this);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (ready) {
        host_->setOwnIOObserver([this](ObjectID device, bool running) {
            if (device == device_) {
                ownOutput(running);
            }
        });
    }
    if (!pacer_) {
        stop();
        return fnd::Error::make(kErrorDomain, 2, "the bridge could not record its sink's monitor");
    }
    return fnd::Status::success();
}

void DesktopBridgeCapture::stop() {
    // Waits for a call under way, so none reaches a bridge that is going.
    host_->setOwnIOObserver(nullptr);
    if (cycles_) {
        cycles_->stop();
        // Where a listener's gaps came from, told apart from the output's (its log says its own).
        fnd::Log::info(kLogComponent, "bridge ended: " + std::to_string(gaps()) + " capture gaps so far");
    }
    std::vector<std::shared_ptr<Slot>> slots;
    if (loop_) {
        pa_threaded_mainloop_lock(loop_);
        std::map<uint32_t, std::shared_ptr<Slot>> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(slots_);
        }
        // Out of the table, so that a start settled now plays out nowhere.
        for (auto& [index, slot] : taken) {
            releaseStream(*slot);
            splice(*slot, true);
            slots.push_back(slot);
        }
        lateSlots_ = 0;
        if (timer_) {
            pa_threaded_mainloop_get_api(loop_)->time_free(timer_);
            timer_ = nullptr;
        }
        // The sink is not left suspended for whoever uses it next: the answer is waited for, as the connection ends.
        if (pacerRests_.exchange(false, std::memory_order_relaxed) && context_) {
            if (pa_operation* o =
                    pa_context_suspend_sink_by_name(context_, options_.sink.c_str(), 0, &Callbacks::answered, loop_)) {
                while (pa_operation_get_state(o) == PA_OPERATION_RUNNING &&
                       pa_context_get_state(context_) == PA_CONTEXT_READY) {
                    pa_threaded_mainloop_wait(loop_);
                }
                pa_operation_unref(o);
            }
        }
        DesktopPulseConnection::releaseStream(pacer_);
        DesktopPulseConnection::end(loop_, context_);
    }
    if (joins_) {
        // Joins already queued find their slot gone from the table and leave again.
        joins_->sync([] {});
        joins_.reset();
    }
    for (auto& slot : slots) {
        leave(slot);
    }
    if (cycles_) {
        cycles_.reset();
        // No frames pace the device any more (the thread that ran pace() is gone, so nothing undoes this).
        host_->pacerLost(device_);
    }
}

DesktopBridgeCapture::Slot* DesktopBridgeCapture::meet(uint32_t sinkInput) {
    std::lock_guard lock(mutex_);
    auto& slot = slots_[sinkInput];
    if (!slot) {
        slot = std::make_shared<Slot>();
        slot->sinkInput = sinkInput;
        slot->owner = this;
        slot->ring = std::make_unique<DesktopFrameRing>(options_.sampleRate * kRingSeconds, options_.channels);
        idleSince_ = {};
        if (housekeepingRests_ && timer_) {
            housekeepingRests_ = false;
            pa_context_rttime_restart(context_, timer_, pa_rtclock_now() + kHousekeepingInterval);
        }
    }
    return slot.get();
}

void DesktopBridgeCapture::ownOutput(bool running) {
    if (!loop_ || pa_threaded_mainloop_in_thread(loop_)) {
        return;
    }
    fnd::Log::debug(kLogComponent, running ? "own output started on the bridge's device" : "own output stopped");
    pa_threaded_mainloop_lock(loop_);
    {
        std::lock_guard lock(mutex_);
        ownOutput_ = running;
        if (running && context_) {
            idleSince_ = {};
            if (housekeepingRests_ && timer_) {
                housekeepingRests_ = false;
                pa_context_rttime_restart(context_, timer_, pa_rtclock_now() + kHousekeepingInterval);
            }
            restPacer(false);
        }
    }
    pa_threaded_mainloop_unlock(loop_);
}

void DesktopBridgeCapture::restPacer(bool rest) {
    if (!pacer_ || rest == pacerRests_.load(std::memory_order_relaxed)) {
        return;
    }
    pacerRests_.store(rest, std::memory_order_relaxed);
    if (rest) {
        // When frames come again, the device's time goes on from the last one and its rate is measured anew.
        host_->pacerLost(device_);
    }
    // The resting sink is suspended, not only unheard: a stream that comes then waits in the server, unplayed,
    // until the sink runs again, by which time its capture is connected (the server takes requests in order).
    if (pa_operation* o = pa_stream_cork(pacer_, rest ? 1 : 0, nullptr, nullptr)) {
        pa_operation_unref(o);
    }
    if (pa_operation* o =
            pa_context_suspend_sink_by_name(context_, options_.sink.c_str(), rest ? 1 : 0, nullptr, nullptr)) {
        pa_operation_unref(o);
    }
}

void DesktopBridgeCapture::capture(Slot& slot) {
    if (!slot.capturing() && !slot.ended) {
        // Like the bridge's own connection, without shared memory. Connected without waiting: this is the library's
        // thread, which the connection needs to get ready.
        slot.connection = DesktopPulseConnection::open(loop_, fnd::Bundle::programName() + " bridge client",
                                                       options_.server, false, &Callbacks::connectionState, &slot);
        if (!slot.connection) {
            captureOnBridge(slot);
        }
    }
    // Only once the capture is asked for: the stream's first frames wait for the sink until then.
    restPacer(false);
}

void DesktopBridgeCapture::connected(Slot& slot) {
    if (!slot.stream && !slot.ended) {
        slot.stream = recordStream(slot.connection, (fnd::Bundle::programName() + " bridge client").c_str(),
                                   slot.sinkInput, &slot, false);
    }
}

void DesktopBridgeCapture::connectionLost(Slot& slot) {
    // Refused at its start (a server at its most connections: PulseAudio takes 64), or dropped by the server with
    // the capture on it, or gone with the server and every connection.
    const bool refused = slot.connection && !slot.stream;
    releaseStream(slot);
    if (refused) {
        captureOnBridge(slot);
    }
}

void DesktopBridgeCapture::captureOnBridge(Slot& slot) {
    if (slot.ended || !context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        return;
    }
    // Stalled now and then by other captures' setups on the same connection, but heard.
    fnd::Log::info(kLogComponent, "stream " + std::to_string(slot.sinkInput) +
                                      " is captured on the bridge's connection: the server took no other");
    slot.stream =
        recordStream(context_, (fnd::Bundle::programName() + " bridge client").c_str(), slot.sinkInput, &slot, false);
}

void DesktopBridgeCapture::releaseStream(Slot& slot) {
    DesktopPulseConnection::releaseStream(slot.stream);
    DesktopPulseConnection::close(slot.connection);
    // A capture asked for again starts a count of its own: the place in the mix is not known for it.
    if (slot.late) {
        slot.late.reset();
        --lateSlots_;
    }
}

void DesktopBridgeCapture::beginSplice(Slot& slot) {
    // A resting pacer runs again from this stream's announcement on (capture() wakes it): a server that starts the
    // stream before its capture is connected (PipeWire does, suspended sink or not) leaves its start in that mix.
    if (slot.splice) {
        return;
    }
    slot.splice = std::make_unique<DesktopStartSplice>(options_.channels, mix_->written());
    ++splicing_;
    std::lock_guard lock(mutex_);
    for (auto& [index, other] : slots_) {
        if (other.get() != &slot && !other->ended) {
            slot.splice->share();
            if (other->splice) {
                other->splice->share();
            }
        }
    }
}

void DesktopBridgeCapture::splice(Slot& slot, bool now) {
    if (!slot.splice || !slot.splice->settle(*mix_, now)) {
        return;
    }
    const std::vector<float>& frames = slot.splice->frames();
    slot.ring->write(frames.data(), static_cast<uint32_t>(frames.size() / slot.ring->channels()));
    slot.heardInMix = slot.splice->placed() || slot.splice->recoveredFrames() > 0;
    if (slot.splice->placed() && !slot.ended) {
        const uint64_t captured = frames.size() / slot.ring->channels() - slot.splice->recoveredFrames();
        slot.late = std::make_unique<DesktopLateFill>(slot.ring->channels(), slot.splice->placedAt(),
                                                      slot.splice->placedGain(), captured);
        ++lateSlots_;
    }
    if (slot.splice->recoveredFrames() > 0) {
        fnd::Log::debug(kLogComponent, "a new stream's first " + std::to_string(slot.splice->recoveredFrames()) +
                                           " frames came from the sink's mix");
    }
    slot.splice.reset();
    --splicing_;
    if (auto it = slots_.find(slot.sinkInput); it != slots_.end() && it->second.get() == &slot) {
        std::lock_guard lock(mutex_);
        playOut(it->second);
    }
}

void DesktopBridgeCapture::lookAt(uint32_t sinkInput) {
    if (pa_operation* o =
            pa_context_get_sink_input_info(context_, sinkInput, &Callbacks::input, new Ask{this, sinkInput})) {
        pa_operation_unref(o);
    }
}

void DesktopBridgeCapture::described(uint32_t sinkInput, uint32_t sink, int32_t pid, const std::string& applicationID) {
    if (sink == PA_INVALID_INDEX) {
        // On its way between sinks: where it lands is announced.
        return;
    }
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        if (auto it = slots_.find(sinkInput); it != slots_.end()) {
            slot = it->second;
        }
    }
    if (sink == sinkIndex_ && sinkIndex_ != PA_INVALID_INDEX) {
        if (!slot) {
            meet(sinkInput);
            std::lock_guard lock(mutex_);
            slot = slots_[sinkInput];
        }
        // Moved back by the user before it left the host: the same client goes on.
        slot->ended = false;
        slot->endedSeen = {};
        // Back from a move (or met late): what it played here before its capture is connected is in the mix.
        if (!slot->capturing() && slot->wasOnSink) {
            beginSplice(*slot);
        }
        slot->wasOnSink = true;
        capture(*slot);
        std::lock_guard lock(mutex_);
        if (!slot->described) {
            slot->described = true;
            slot->pid = pid;
            slot->applicationID = applicationID;
        }
        if (slot->clientID == 0 && !slot->joining && Clock::now() >= slot->retryAt) {
            slot->joining = true;
            joins_->async([this, slot] { join(slot); });
        }
        return;
    }
    if (!slot) {
        return;
    }
    // The server dropped the capture with the move.
    releaseStream(*slot);
    splice(*slot, true);
    if (slot->wasOnSink && Clock::now() - outputChanged_ >= kFollowWindow) {
        // PipeWire's server may tell of the move before it tells of the default output that caused it: the server
        // is asked which default it has now, and the answer decides.
        if (pa_operation* o =
                pa_context_get_server_info(context_, &Callbacks::serverAfterMove, new Ask{this, sinkInput})) {
            pa_operation_unref(o);
            return;
        }
    }
    movedAway(*slot);
}

void DesktopBridgeCapture::movedAway(Slot& slot) {
    if (slot.wasOnSink && Clock::now() - outputChanged_ < kFollowWindow && sinkIndex_ != PA_INVALID_INDEX) {
        // It followed the default output (or its sink went): it comes back, still this client, and is captured
        // again once it is here.
        moveBack(slot);
        return;
    }
    slot.ended = true;
}

void DesktopBridgeCapture::captureLost(Slot& slot) {
    // The server ends a stream's capture whenever the stream moves, even when it is moved away and back before the
    // news of either reaches here. The dead stream is let go at once, so that the look the move's announcement asks
    // for captures it again wherever that finds it on the bridge's sink. That look, not this news, decides: the
    // news comes before the server tells of the output change that caused the move. A start still being spliced
    // goes on with the next capture, or settles where the stream's end or move is seen.
    releaseStream(slot);
}

void DesktopBridgeCapture::moveBack(Slot& slot) {
    if (pa_operation* o = pa_context_move_sink_input_by_index(context_, slot.sinkInput, sinkIndex_, &Callbacks::moved,
                                                              new Ask{this, slot.sinkInput})) {
        pa_operation_unref(o);
    }
}

void DesktopBridgeCapture::gone(uint32_t sinkInput) {
    const auto it = slots_.find(sinkInput);
    if (it == slots_.end()) {
        return;
    }
    const std::shared_ptr<Slot> slot = it->second;
    releaseStream(*slot);
    slot->ended = true;
    if (slot->splice) {
        // The server tells of the end before it has sent all that the sink played: the mix is waited for.
        slot->splice->end(mix_->written());
        splice(*slot, false);
    } else {
        std::lock_guard lock(mutex_);
        playOut(slot);
    }
}

void DesktopBridgeCapture::playOut(const std::shared_ptr<Slot>& slot) {
    // A short sound on a loaded machine can be over before the question where it plays is answered; found in the
    // sink's mix, it was ours, and what was captured of it is played out by a client of its own.
    if (slot->ended && !slot->described && slot->heardInMix && slot->clientID == 0 && !slot->joining) {
        slot->described = true;
        slot->wasOnSink = true;
        slot->joining = true;
        joins_->async([this, slot] { join(slot); });
    }
}

void DesktopBridgeCapture::housekeep() {
    const auto now = Clock::now();
    // PipeWire's server moves the streams that follow the default output without telling of each: for a while
    // after an output change, where each of ours plays is asked again.
    const bool followingOutput = outputChanged_ != Clock::time_point{} && now - outputChanged_ < kFollowWindow;
    std::lock_guard lock(mutex_);
    for (auto it = slots_.begin(); it != slots_.end();) {
        Slot& slot = *it->second;
        if (followingOutput && !slot.ended && slot.wasOnSink) {
            lookAt(it->first);
        }
        if (slot.ended && slot.endedSeen == Clock::time_point{}) {
            slot.endedSeen = now;
        }
        // A device that stopped reads nothing: an ended stream's ring is not waited for long.
        if (slot.ended && !slot.joining && !slot.splice &&
            (slot.clientID == 0 || slot.ring->available() < cycleFrames_ || now - slot.endedSeen > kPlayOutBound)) {
            // Played out (or never heard): the client leaves.
            releaseStream(slot);
            if (slot.clientID != 0) {
                joins_->async([this, slot = it->second] { leave(slot); });
            }
            it = slots_.erase(it);
            continue;
        }
        if (!slot.ended && slot.described && slot.clientID == 0 && !slot.joining && now >= slot.retryAt) {
            slot.joining = true;
            joins_->async([this, slot = it->second] { join(slot); });
        }
        ++it;
    }
}

void DesktopBridgeCapture::askServer() {
    if (pa_operation* o = pa_context_get_server_info(context_, &Callbacks::server, this)) {
        pa_operation_unref(o);
    }
}

void DesktopBridgeCapture::askSink() {
    if (pa_operation* o = pa_context_get_sink_info_by_name(context_, options_.sink.c_str(), &Callbacks::sink, this)) {
        pa_operation_unref(o);
    }
}

void DesktopBridgeCapture::join(const std::shared_ptr<Slot>& slot) {
    int32_t pid = 0;
    std::string applicationID;
    {
        std::lock_guard lock(mutex_);
        pid = slot->pid;
        applicationID = slot->applicationID;
    }
    uint32_t clientID = host_->addClient(device_, pid, applicationID);
    IOProcID proc = 0;
    if (clientID != 0 && (host_->createClientIOProcID(clientID, &DesktopBridgeCapture::clientProc, slot.get(), proc) !=
                              kAudioHardwareNoError ||
                          host_->startDevice(device_, proc) != kAudioHardwareNoError)) {
        if (proc) {
            host_->destroyIOProcID(device_, proc);
        }
        host_->removeClient(clientID);
        clientID = 0;
        proc = 0;
    }
    bool stays = false;
    {
        std::lock_guard lock(mutex_);
        slot->joining = false;
        auto it = slots_.find(slot->sinkInput);
        stays = it != slots_.end() && it->second == slot;
        if (clientID == 0) {
            // Never left uncaptured: its ring keeps the stream's start while the join is tried again, sooner than
            // the host's clients are likely to change, later each time it is refused.
            ++slot->refusals;
            const auto wait =
                std::min<Clock::duration>(kFirstRetry * (1u << std::min(slot->refusals, 5u)), kLongestRetry);
            slot->retryAt = Clock::now() + wait;
        } else {
            slot->clientID = clientID;
            slot->proc = proc;
        }
    }
    if (clientID == 0) {
        fnd::Log::error(kLogComponent, "the virtual device refused a client for process " + std::to_string(pid) + " (" +
                                           applicationID + "); trying again");
    } else if (!stays) {
        leave(slot);
    }
}

void DesktopBridgeCapture::leave(const std::shared_ptr<Slot>& slot) {
    IOProcID proc = 0;
    uint32_t clientID = 0;
    {
        std::lock_guard lock(mutex_);
        proc = slot->proc;
        clientID = slot->clientID;
        slot->proc = 0;
        slot->clientID = 0;
    }
    if (proc) {
        host_->stopDevice(device_, proc);
        host_->destroyIOProcID(device_, proc);
    }
    if (clientID) {
        host_->removeClient(clientID);
    }
}

// real-time
OSStatus DesktopBridgeCapture::clientProc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                                          au::BufferList* out, const au::TimeStamp* outputTime, void* data) {
    DesktopBridgeCycles::hookBegin();
    if (out->count() > 0) {
        auto* slot = static_cast<Slot*>(data);
        const uint32_t ahead = slot->owner->cycles_->framesAhead(outputTime ? outputTime->sampleTime : 0.0);
        slot->readCycle((*out)[0], out->frames(0), ahead);
    }
    DesktopBridgeCycles::hookEnd();
    return 0;
}

void DesktopBridgeCapture::fillLate() {
    if (lateSlots_ == 0) {
        return;
    }
    // This thread alone changes the table and what is read of each slot here, so no lock is taken.
    Slot* playing = nullptr;
    uint32_t streams = 0;
    for (auto& [index, slot] : slots_) {
        if (!slot->ended) {
            ++streams;
            playing = slot.get();
        }
    }
    // The mix is one stream's while nothing else plays into the sink (this process's own output reaches the device
    // in the process, never the sink).
    alone_ = streams == 1;
    if (alone_ && playing->late && !playing->splice) {
        const auto room = static_cast<uint32_t>(lateFrames_.size() / options_.channels);
        if (const uint32_t frames = playing->late->fill(*mix_, alone_, lateFrames_.data(), room); frames > 0) {
            playing->ring->write(lateFrames_.data(), frames);
        }
    }
}

void DesktopBridgeCapture::update(const std::vector<Source>& sources) {
    if (!loop_) {
        return;
    }
    std::vector<uint32_t> unknown;
    {
        std::lock_guard lock(mutex_);
        for (const auto& s : sources) {
            if (!slots_.count(s.sinkInput)) {
                unknown.push_back(s.sinkInput);
            }
        }
    }
    if (unknown.empty()) {
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    if (context_) {
        for (uint32_t index : unknown) {
            lookAt(index);
        }
    }
    pa_threaded_mainloop_unlock(loop_);
}

std::map<int32_t, uint32_t> DesktopBridgeCapture::clients() const {
    std::lock_guard lock(mutex_);
    std::map<int32_t, uint32_t> out;
    for (const auto& [index, slot] : slots_) {
        if (slot->clientID != 0) {
            out[slot->pid] = slot->clientID;
        }
    }
    return out;
}

int64_t DesktopBridgeCapture::waitingFrames() const {
    std::lock_guard lock(mutex_);
    int64_t frames = 0;
    for (const auto& [index, slot] : slots_) {
        if (slot->clientID != 0) {
            frames += slot->ring->available();
        }
    }
    return frames;
}

std::vector<DesktopBridgeCapture::ClientState> DesktopBridgeCapture::clientStates() const {
    std::lock_guard lock(mutex_);
    std::vector<ClientState> out;
    for (const auto& [index, slot] : slots_) {
        if (!slot->described) {
            continue;
        }
        ClientState state;
        state.sinkInput = index;
        state.pid = slot->pid;
        state.clientID = slot->clientID;
        state.waitingFrames = slot->ring->available();
        state.longestGapFrames = slot->longestGap.load(std::memory_order_relaxed);
        state.silentFrames = slot->silentFrames.load(std::memory_order_relaxed);
        state.refusals = slot->refusals;
        state.cushionFrames = slot->cushionShown.load(std::memory_order_relaxed);
        out.push_back(state);
    }
    return out;
}

void DesktopBridgeCapture::setFragmentHooks(DesktopBridgeCycles::Hook begin, DesktopBridgeCycles::Hook end) noexcept {
    gFragmentBegin.store(begin);
    gFragmentEnd.store(end);
}

uint64_t DesktopBridgeCapture::cyclesPaced() const {
    return cycles_ ? cycles_->cyclesPaced() : 0;
}

uint64_t DesktopBridgeCapture::waits() const {
    return cycles_ ? cycles_->waits() : 0;
}

} // namespace hal
