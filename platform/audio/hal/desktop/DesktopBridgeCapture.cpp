#include "platform/audio/hal/desktop/DesktopBridgeCapture.h"

#include "platform/audio/hal/desktop/DesktopThreadPriority.h"

#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/foundation/Bundle.h"

#include <pulse/pulseaudio.h>

namespace hal {

namespace {

constexpr const char* kErrorDomain = "hal.desktop";
// One second of each application's audio at most waits for the device's cycle.
constexpr uint32_t kRingSeconds = 1;

} // namespace

struct DesktopBridgeCapture::Callbacks {
    static void state(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<DesktopBridgeCapture*>(self)->loop_, 0);
    }
    static void streamState(pa_stream*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    // real-time
    static void paced(pa_stream* s, size_t, void* data) {
        auto* self = static_cast<DesktopBridgeCapture*>(data);
        const size_t frameBytes = size_t(self->options_.channels) * sizeof(float);
        const void* bytes = nullptr;
        size_t size = 0;
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &bytes, &size) == 0 && size > 0) {
            self->host_->pace(self->device_, static_cast<uint32_t>(size / frameBytes));
            pa_stream_drop(s);
        }
    }
    // real-time
    static void captured(pa_stream* s, size_t, void* data) {
        auto* client = static_cast<Client*>(data);
        const uint32_t channels = client->ring->channels();
        const size_t frameBytes = size_t(channels) * sizeof(float);
        const void* bytes = nullptr;
        size_t size = 0;
        static constexpr float kSilence[2 * 256] = {};
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &bytes, &size) == 0 && size > 0) {
            uint32_t frames = static_cast<uint32_t>(size / frameBytes);
            if (bytes) {
                client->ring->write(static_cast<const float*>(bytes), frames);
            } else {
                // A hole: silence keeps the ring in step with the sink's clock.
                while (frames > 0 && channels <= 2) {
                    const uint32_t n = std::min<uint32_t>(frames, 256);
                    client->ring->write(kSilence, n);
                    frames -= n;
                }
            }
            pa_stream_drop(s);
        }
    }
};

DesktopBridgeCapture::DesktopBridgeCapture(std::shared_ptr<PlugInHost> host, ObjectID virtualDevice)
    : host_(std::move(host)), device_(virtualDevice) {}

DesktopBridgeCapture::~DesktopBridgeCapture() {
    stop();
}

pa_stream* DesktopBridgeCapture::recordStream(const char* name, uint32_t sinkInput, void* data, bool pacer) {
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, options_.sampleRate, static_cast<uint8_t>(options_.channels)};
    pa_stream* s = pa_stream_new(context_, name, &sampleFormat, nullptr);
    if (!s) {
        return nullptr;
    }
    if (sinkInput != PA_INVALID_INDEX) {
        pa_stream_set_monitor_stream(s, sinkInput);
    }
    pa_stream_set_state_callback(s, &Callbacks::streamState, loop_);
    pa_stream_set_read_callback(s, pacer ? &Callbacks::paced : &Callbacks::captured, data);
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
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) {
        return fnd::Error::make(kErrorDomain, 1, "no main loop for the bridge");
    }
    pa_threaded_mainloop_set_name(loop_, "hal.desktop.bridge");
    pa_threaded_mainloop_start(loop_);
    pa_threaded_mainloop_lock(loop_);
    DesktopThreadPriority::raise(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), (fnd::Bundle::programName() + " bridge").c_str());
    bool ready = false;
    if (context_) {
        pa_context_set_state_callback(context_, &Callbacks::state, this);
        if (pa_context_connect(context_, options.server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            for (;;) {
                const pa_context_state_t s = pa_context_get_state(context_);
                if (s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s)) {
                    ready = s == PA_CONTEXT_READY;
                    break;
                }
                pa_threaded_mainloop_wait(loop_);
            }
        }
    }
    if (ready) {
        pacer_ = recordStream((fnd::Bundle::programName() + " bridge pacing").c_str(), PA_INVALID_INDEX, this, true);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!pacer_) {
        stop();
        return fnd::Error::make(kErrorDomain, 2, "the bridge could not record its sink's monitor");
    }
    return fnd::Status::success();
}

void DesktopBridgeCapture::stop() {
    update({});
    if (!loop_) {
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    if (pacer_) {
        pa_stream_set_read_callback(pacer_, nullptr, nullptr);
        pa_stream_set_state_callback(pacer_, nullptr, nullptr);
        pa_stream_disconnect(pacer_);
        pa_stream_unref(pacer_);
        pacer_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    // No frames pace the device any more (the loop that ran pace() is gone, so nothing undoes this).
    host_->pacerLost(device_);
}

// real-time
OSStatus DesktopBridgeCapture::clientProc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                                          au::BufferList* out, const au::TimeStamp*, void* data) {
    auto* client = static_cast<Client*>(data);
    if (out->count() == 0) {
        return 0;
    }
    au::AudioBuffer& b = (*out)[0];
    const uint32_t frames = out->frames(0);
    if (!client->primed) {
        // A cycle waits before the first read. The client's fragments and the pacer's cover the same stretch of the
        // sink's clock; a fragment more of cushion would be heard as added delay on every frame from then on.
        client->primed = client->ring->available() >= frames;
        if (!client->primed) {
            return 0;
        }
    }
    client->ring->read(b.floats(), frames, b.numberChannels);
    return 0;
}

void DesktopBridgeCapture::update(const std::vector<Source>& sources) {
    std::vector<std::unique_ptr<Client>> gone;
    std::vector<Source> added;
    {
        std::lock_guard lock(mutex_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            const bool stays =
                std::any_of(sources.begin(), sources.end(), [&](const Source& s) { return s.sinkInput == it->first; });
            if (stays) {
                ++it;
            } else {
                gone.push_back(std::move(it->second));
                it = clients_.erase(it);
            }
        }
        for (const auto& s : sources) {
            if (!clients_.count(s.sinkInput)) {
                added.push_back(s);
            }
        }
    }
    for (auto& client : gone) {
        removeClient(*client);
    }
    if (!loop_) {
        return;
    }
    for (const auto& s : added) {
        auto client = std::make_unique<Client>();
        client->source = s;
        client->owner = this;
        client->ring = std::make_unique<DesktopFrameRing>(options_.sampleRate * kRingSeconds, options_.channels);
        client->clientID = host_->addClient(device_, s.pid, s.applicationID);
        if (client->clientID == 0) {
            continue;
        }
        if (host_->createClientIOProcID(client->clientID, &DesktopBridgeCapture::clientProc, client.get(),
                                        client->proc) != kAudioHardwareNoError ||
            host_->startDevice(device_, client->proc) != kAudioHardwareNoError) {
            removeClient(*client);
            continue;
        }
        pa_threaded_mainloop_lock(loop_);
        client->stream =
            recordStream((fnd::Bundle::programName() + " bridge client").c_str(), s.sinkInput, client.get(), false);
        pa_threaded_mainloop_unlock(loop_);
        std::lock_guard lock(mutex_);
        clients_[s.sinkInput] = std::move(client);
    }
}

void DesktopBridgeCapture::removeClient(Client& client) {
    if (client.stream && loop_) {
        pa_threaded_mainloop_lock(loop_);
        pa_stream_set_read_callback(client.stream, nullptr, nullptr);
        pa_stream_set_state_callback(client.stream, nullptr, nullptr);
        pa_stream_disconnect(client.stream);
        pa_stream_unref(client.stream);
        client.stream = nullptr;
        pa_threaded_mainloop_unlock(loop_);
    }
    if (client.proc) {
        host_->stopDevice(device_, client.proc);
        host_->destroyIOProcID(device_, client.proc);
        client.proc = 0;
    }
    if (client.clientID) {
        host_->removeClient(client.clientID);
        client.clientID = 0;
    }
}

std::map<int32_t, uint32_t> DesktopBridgeCapture::clients() const {
    std::lock_guard lock(mutex_);
    std::map<int32_t, uint32_t> out;
    for (const auto& [index, c] : clients_) {
        out[c->source.pid] = c->clientID;
    }
    return out;
}

int64_t DesktopBridgeCapture::waitingFrames() const {
    std::lock_guard lock(mutex_);
    int64_t frames = 0;
    for (const auto& [index, c] : clients_) {
        frames += c->ring->available();
    }
    return frames;
}

} // namespace hal
