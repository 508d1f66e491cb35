/*
 * Keeps a local copy of a PulseAudio or PipeWire server's sinks, sources, defaults and playing
 * streams, and offers them to a host as objects with ids and change notices. A threaded main loop
 * owns the connection: a change event makes it request a whole list, whose items are gathered and
 * then compared with the copy under mutex_. The resulting notices and id releases go out through a
 * serial queue, outside the lock, and work that must wait for the server runs on a second queue.
 * Callers' operations go through perform, which waits and rereads the copy before returning. A
 * lost connection empties the copy and starts timed retries.
 */
#include "platform/audio/hal/desktop/DesktopBackend.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopBridgeCapture.h"
#include "platform/audio/hal/desktop/DesktopDevice.h"
#include "platform/audio/hal/desktop/DesktopDeviceIO.h"
#include "platform/audio/hal/desktop/DesktopOwner.h"
#include "platform/audio/hal/desktop/DesktopServerAddress.h"
#include "platform/audio/hal/desktop/DesktopServerDefaults.h"
#include "platform/audio/hal/desktop/DesktopSocketWatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace hal {

namespace {

constexpr const char* kLogComponent = "hal.desktop";
// The socket is made before the server listens on it; a connection a moment later finds it listening.
constexpr double kSocketAppearedSeconds = 0.02;
// How long after a sink made anew was given the bridge's level another level it reports is taken for someone else's
// restore rather than the user's.
constexpr auto kLevelGivenBackTime = std::chrono::seconds(3);
// How often a new connection is asked for the defaults where a connection's own answers may stay behind.
constexpr double kDefaultsWatchSeconds = 3.0;

// Positions without a counterpart, such as the auxiliary channels, become Other instead of being
// skipped, so the map built by infoOf keeps one entry per channel and its indexes still match the
// server's channel order.
DesktopDeviceInfo::Position positionOf(pa_channel_position_t p) {
    using P = DesktopDeviceInfo::Position;
    switch (p) {
    case PA_CHANNEL_POSITION_MONO:
        return P::Mono;
    case PA_CHANNEL_POSITION_FRONT_LEFT:
        return P::Left;
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
        return P::Right;
    case PA_CHANNEL_POSITION_FRONT_CENTER:
        return P::Center;
    case PA_CHANNEL_POSITION_LFE:
        return P::LFE;
    case PA_CHANNEL_POSITION_REAR_LEFT:
        return P::RearLeft;
    case PA_CHANNEL_POSITION_REAR_RIGHT:
        return P::RearRight;
    case PA_CHANNEL_POSITION_SIDE_LEFT:
        return P::SideLeft;
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
        return P::SideRight;
    default:
        return P::Other;
    }
}

// Unknown is what the server says when it cannot tell the type; Other stands for a type it did
// name but that has no counterpart here, such as a handset. A headset port counts as headphones.
DesktopDeviceInfo::PortType portTypeOf(int type) {
    using T = DesktopDeviceInfo::PortType;
    switch (type) {
    case PA_DEVICE_PORT_TYPE_SPEAKER:
        return T::Speaker;
    case PA_DEVICE_PORT_TYPE_HEADPHONES:
    case PA_DEVICE_PORT_TYPE_HEADSET:
        return T::Headphones;
    case PA_DEVICE_PORT_TYPE_MIC:
        return T::Microphone;
    case PA_DEVICE_PORT_TYPE_LINE:
        return T::Line;
    case PA_DEVICE_PORT_TYPE_HDMI:
        return T::HDMI;
    case PA_DEVICE_PORT_TYPE_UNKNOWN:
        return T::Unknown;
    default:
        return T::Other;
    }
}

// Values that are not text are left out: pa_proplist_gets gives null for them, although the key
// does turn up in the iteration.
std::map<std::string, std::string> propertiesOf(const pa_proplist* list) {
    std::map<std::string, std::string> out;
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(list, &state)) {
        if (const char* value = pa_proplist_gets(list, key)) {
            out[key] = value;
        }
    }
    return out;
}

// Both info structures share these fields; templated so that sinks and sources read alike.
template <typename Info, typename Port> DesktopDeviceInfo infoOf(const Info& i, bool sink, bool running) {
    // The server library lends these structures for the length of the callback only, so names,
    // volumes and properties are copied out here. Missing strings become empty ones, since
    // building a std::string from null is undefined.
    DesktopDeviceInfo d;
    d.isSink = sink;
    d.index = i.index;
    d.name = i.name ? i.name : "";
    d.description = i.description ? i.description : d.name;
    d.driver = i.driver ? i.driver : "";
    d.ownerModule = i.owner_module;
    d.sampleRate = i.sample_spec.rate;
    for (int c = 0; c < i.channel_map.channels; ++c) {
        d.channelMap.push_back(positionOf(i.channel_map.map[c]));
    }
    for (int c = 0; c < i.volume.channels; ++c) {
        d.volumes.push_back(i.volume.values[c]);
    }
    d.muted = i.mute != 0;
    for (uint32_t p = 0; p < i.n_ports; ++p) {
        const Port* port = i.ports[p];
        // A port counts as available unless the server says outright that it is not. Many ports
        // cannot detect a plug and report "unknown", and those must stay usable.
        d.ports.push_back({port->name ? port->name : "", port->description ? port->description : "",
                           portTypeOf(port->type), port->available != PA_PORT_AVAILABLE_NO});
    }
    if (i.active_port && i.active_port->name) {
        d.activePort = i.active_port->name;
    }
    // A configured latency of 0 means that none is reported, so the measured latency stands in.
    // For example, 0 configured and 21000 measured gives 21000 microseconds.
    d.configuredLatencyMicros = i.configured_latency ? i.configured_latency : i.latency;
    d.running = running;
    d.properties = propertiesOf(i.proplist);
    return d;
}

} // namespace

// One list the server is sending, item by item.
struct DesktopBackend::ListRequest {
    // A plain pointer is enough: requests live in the backend's own lists_, which the destructor
    // clears after the loop thread has stopped.
    DesktopBackend* self;
    bool sinks;
    std::vector<DesktopDeviceInfo> items;
    // Application streams by process id: the application id and the streams.
    std::map<int32_t, std::pair<std::string, std::vector<DesktopProcess::Stream>>> inputs;
    // Streams that modules play (a combined sink's, one to each of its sinks): the module to its sinks.
    std::map<uint32_t, std::vector<uint32_t>> moduleSinks;
};

// For operations that create something and answer with its index. An invalid index is the server's
// way of saying it failed, so success is derived from it. The answer lives on perform's stack,
// which stays valid because perform does not leave while the operation is running; the signal
// wakes it to look at the operation's state again.
void DesktopBackend::Answer::indexed(pa_context*, uint32_t index, void* data) {
    auto* answer = static_cast<Answer*>(data);
    answer->index = index;
    answer->success = index != PA_INVALID_INDEX;
    pa_threaded_mainloop_signal(answer->loop, 0);
}

void DesktopBackend::Answer::done(pa_context*, int success, void* data) {
    auto* answer = static_cast<Answer*>(data);
    answer->success = success != 0;
    pa_threaded_mainloop_signal(answer->loop, 0);
}

// These functions run on the main loop thread with the loop's lock held. They may therefore use
// lists_, context_ and the timers directly, but take mutex_ for the state that callers on other
// threads read. The data pointer is the backend itself, or the ListRequest for the list callbacks.
struct DesktopBackend::Callbacks {
    static void state(pa_context*, void* self) { static_cast<DesktopBackend*>(self)->contextStateChanged(); }

    static void defaultsDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* data) {
        auto* self = static_cast<DesktopBackend*>(data);
        struct timeval when {};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, static_cast<pa_usec_t>(kDefaultsWatchSeconds * 1e6));
        // A time event fires once, so it is armed again before the checks below; an early return
        // then skips one turn and does not end the watch.
        api->time_restart(event, &when);
        std::string sink;
        std::string source;
        {
            std::lock_guard lock(self->mutex_);
            // Nothing is asked while the first lists are still on their way or a check is already
            // queued. The next turn comes three seconds later. The names are copied so that the
            // check starts without mutex_ held.
            if (!self->ready_ || self->defaultsCheckQueued_) {
                return;
            }
            sink = self->defaultSink_;
            source = self->defaultSource_;
        }
        self->checkDefaultsAfresh(sink, source);
    }

    static void retry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* data) {
        auto* self = static_cast<DesktopBackend*>(data);
        // The event is freed and forgotten before connecting, because connect may call
        // scheduleConnect, which frees whatever retry_ still points to. Leaving the pointer in
        // place would free the event twice.
        api->time_free(event);
        self->retry_ = nullptr;
        self->connect();
    }

    // The event's index and its kind (new, changed, removed) are ignored: whichever it was, the
    // whole list of that facility is read again and the comparison with the copy finds out what
    // changed. This keeps one path for all three kinds.
    static void subscribed(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data) {
        auto* self = static_cast<DesktopBackend*>(data);
        pa_operation* op = nullptr;
        switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
        case PA_SUBSCRIPTION_EVENT_SINK:
            op = self->refreshDevices(true);
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE:
            op = self->refreshDevices(false);
            break;
        case PA_SUBSCRIPTION_EVENT_SERVER:
            op = self->refreshServer();
            break;
        case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
            op = self->refreshProcesses();
            break;
        default:
            break;
        }
        if (op) {
            // This gives up the reference, not the operation: the request goes on and its callback
            // still comes.
            pa_operation_unref(op);
        }
    }

    static void server(pa_context*, const pa_server_info* info, void* data) {
        auto* self = static_cast<DesktopBackend*>(data);
        // A failed query passes null. The copy then stays as it is, but the answer still counts as
        // one of the first lists, so becoming ready does not hang on it.
        if (info) {
            // PipeWire's PulseAudio server puts its own name inside a longer server name, hence
            // the search for a part of the string rather than a comparison.
            const bool pipeWire = info->server_name && std::strstr(info->server_name, "PipeWire") != nullptr;
            {
                std::lock_guard lock(self->mutex_);
                self->onPipeWire_ = pipeWire;
            }
            self->watchDefaults(pipeWire);
            self->serverAnswered(info->default_sink_name ? info->default_sink_name : "",
                                 info->default_source_name ? info->default_source_name : "");
        }
        self->listArrived();
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    // The library calls with eol 0 for an item, above 0 at the end of the list and below 0 on
    // failure. Items are applied at the proper end alone: half a list would look as if the missing
    // devices had been unplugged.
    static void finishList(ListRequest* request, int eol) {
        DesktopBackend* self = request->self;
        if (eol > 0) {
            self->applyDevices(request->sinks, std::move(request->items));
            self->listArrived();
        }
        if (eol != 0) {
            // This destroys the request, which is why self was copied out first. Nothing may touch
            // the request after this line.
            self->lists_.remove_if([&](const auto& r) { return r.get() == request; });
            pa_threaded_mainloop_signal(self->loop_, 0);
        }
    }

    static void input(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
        auto* request = static_cast<ListRequest*>(data);
        const char* pid = info ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
        // Streams are sorted into two groups. One with a process id belongs to that application;
        // one without, but owned by a module, tells which sink that module plays to. A stream with
        // neither is left out.
        if (info && pid) {
            const char* id = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_ID);
            const char* binary = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
            // The process id arrives as text, so "4711" becomes the key 4711, and several streams
            // of one process gather under the same entry.
            auto& entry = request->inputs[std::atoi(pid)];
            // The first stream with a usable name names the process: the application id if there
            // is one, otherwise the binary's name. Later streams cannot rename it.
            if (entry.first.empty()) {
                entry.first = id ? id : (binary ? binary : "");
            }
            DesktopProcess::Stream stream;
            stream.index = info->index;
            stream.sink = info->sink;
            stream.corked = info->corked != 0;
            if (const char* role = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_ROLE)) {
                stream.role = role;
            }
            for (int c = 0; c < info->volume.channels; ++c) {
                stream.volumes.push_back(info->volume.values[c]);
            }
            entry.second.push_back(std::move(stream));
        } else if (info && info->owner_module != PA_INVALID_INDEX) {
            request->moduleSinks[info->owner_module].push_back(info->sink);
        }
        if (eol > 0) {
            request->self->applyModuleSinks(std::move(request->moduleSinks));
            request->self->applyProcesses(std::move(request->inputs));
            request->self->listArrived();
        }
        if (eol != 0) {
            DesktopBackend* self = request->self;
            self->lists_.remove_if([&](const auto& r) { return r.get() == request; });
            pa_threaded_mainloop_signal(self->loop_, 0);
        }
    }

    static void sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* request = static_cast<ListRequest*>(data);
        if (info) {
            request->items.push_back(
                infoOf<pa_sink_info, pa_sink_port_info>(*info, true, info->state == PA_SINK_RUNNING));
            // defaultDevice compares this name with the default source, to recognise a hosted
            // device by its sink's monitor.
            request->items.back().monitorName = info->monitor_source_name ? info->monitor_source_name : "";
        }
        finishList(request, eol);
    }

    static void source(pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* request = static_cast<ListRequest*>(data);
        // A sink's monitor is not a device of its own.
        if (info && info->monitor_of_sink == PA_INVALID_INDEX) {
            request->items.push_back(
                infoOf<pa_source_info, pa_source_port_info>(*info, false, info->state == PA_SOURCE_RUNNING));
        }
        finishList(request, eol);
    }
};

namespace {

// The server shows the program's streams under its own name unless the caller named them.
DesktopBackend::Options withApplicationName(DesktopBackend::Options options) {
    if (options.applicationName.empty()) {
        options.applicationName = fnd::Bundle::programName();
    }
    return options;
}

} // namespace

// Starts the loop's thread but does not connect; that waits until attach brings a host. If the
// loop cannot be made or started, loop_ stays null, attach returns at once and perform answers
// with an error.
DesktopBackend::DesktopBackend(Options options)
    : options_(withApplicationName(std::move(options))), notices_(fnd::DispatchQueue::serial("hal.desktop.notices")),
      work_(fnd::DispatchQueue::serial("hal.desktop.work")), reclaimedHandler_(options_.reclaimedDevices) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_) {
        pa_threaded_mainloop_set_name(loop_, "hal.desktop");
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }
}

// The order matters. The connection is closed under the loop's lock, but the lock must be released
// before the stop, because stopping joins the loop thread, which needs that lock to finish. The
// requests are dropped after that, when no callback can still hold a pointer to one, and the loop
// itself goes last.
DesktopBackend::~DesktopBackend() {
    if (!loop_) {
        return;
    }
    stopBridge();
    pa_threaded_mainloop_lock(loop_);
    disconnect();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    lists_.clear();
    pa_threaded_mainloop_free(loop_);
}

// The backend is made as a shared pointer because its queued work holds weak references to it and
// must find out when it is gone. system_ is set before addBackend, so anything called back from
// there already sees it.
std::shared_ptr<DesktopBackend> DesktopBackend::install(Options options, System& system) {
    auto backend = std::make_shared<DesktopBackend>(std::move(options));
    {
        std::lock_guard lock(backend->mutex_);
        backend->system_ = &system;
    }
    system.addBackend(backend);
    return backend;
}

// The pointer is taken out under the lock, so a second call finds null and does nothing.
// removeBackend runs with mutex_ released, which lets calls back into this backend take it.
void DesktopBackend::uninstall() {
    System* system = nullptr;
    {
        std::lock_guard lock(mutex_);
        system = system_;
        system_ = nullptr;
    }
    if (system) {
        system->removeBackend(*this);
    }
}

void DesktopBackend::attach(Host* host) {
    if (!loop_) {
        return;
    }
    if (!host) {
        // Leaving: nothing of the bridge or the taps stays on the server.
        std::vector<ObjectID> taps;
        {
            std::lock_guard lock(mutex_);
            // The ids are copied because the taps are destroyed below without mutex_ held, when
            // taps_ itself may change.
            for (const auto& [id, tap] : taps_) {
                taps.push_back(id);
            }
        }
        for (ObjectID tap : taps) {
            destroyProcessTap(tap);
        }
        stopBridge();
    }
    // The loop's lock comes first and mutex_ second. Callbacks already hold the loop's lock when
    // they take mutex_, so a thread that took them the other way round could deadlock with the
    // loop.
    pa_threaded_mainloop_lock(loop_);
    std::vector<ObjectID> release;
    {
        std::lock_guard lock(mutex_);
        // With host_ null, connect, applyDevices, applyProcesses and notices still waiting in the
        // queue all return early, so nothing more reaches a host that has left.
        host_ = host;
        if (!host) {
            for (auto* map : {&devices_, &dead_}) {
                for (const auto& [id, d] : *map) {
                    const auto ids = d->objectIDs();
                    release.insert(release.end(), ids.begin(), ids.end());
                }
                map->clear();
            }
            streamOwners_.clear();
            orphanAggregates_.clear();
            ready_ = false;
        }
    }
    if (host) {
        // A delay of zero still goes through a timer, so connect runs on the loop thread and not
        // on the caller's.
        scheduleConnect(0);
    } else {
        disconnect();
        // Dropped after the disconnect, since until then the connection could still call back with
        // a pointer to one of them.
        lists_.clear();
        // Leaving, the system releases every id routed here itself.
    }
    pa_threaded_mainloop_unlock(loop_);
}

// ---- The connection (main loop thread).

void DesktopBackend::disconnect() {
    // Nothing of this connection calls back once it is gone: no socket watch, no retry, no callbacks.
    socketWatch_.reset();
    if (retry_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
        retry_ = nullptr;
    }
    watchDefaults(false);
    releaseContext();
}

// The callbacks are taken off first because disconnecting changes the context's state and would
// report it: contextStateChanged would then treat a wanted goodbye as a lost connection and
// schedule a new attempt. Calling this without a context does nothing.
void DesktopBackend::releaseContext() {
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

// At most one attempt is pending: a new one replaces the old, whichever was due sooner. Seconds
// become microseconds, so 0.02 gives 20000. Must run on the loop thread or with its lock held, as
// it changes the loop's timers.
void DesktopBackend::scheduleConnect(double seconds) {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    if (retry_) {
        api->time_free(retry_);
    }
    struct timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(seconds * 1e6));
    retry_ = api->time_new(api, &when, &Callbacks::retry, this);
}

void DesktopBackend::connect() {
    {
        std::lock_guard lock(mutex_);
        if (!host_) {
            return;
        }
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Options go before the environment. A serverVariable that is set, even to an empty string,
    // keeps PULSE_SERVER from being read at all.
    const std::string folder = options_.runtimeDirectory.empty() ? (runtime ? runtime : "") : options_.runtimeDirectory;
    const char* variable = options_.serverVariable ? options_.serverVariable->c_str() : std::getenv("PULSE_SERVER");
    auto address = DesktopServerAddress::resolve(folder, variable, ::geteuid());
    if (!address) {
        const std::string why = address.error().localizedDescription();
        // Said once, not at every attempt.
        if (why != lastRefusal_) {
            fnd::Log::info(kLogComponent, why);
            lastRefusal_ = why;
        }
        // The watch uses the address of an earlier successful resolve and does nothing if there
        // was none; the timer below is then the one way forward.
        watchForServer();
        scheduleConnect(backoff_.next());
        return;
    }
    {
        std::lock_guard lock(mutex_);
        address_ = address.value();
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, options_.applicationName.c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "orvo3d.desktop");
    context_ =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), options_.applicationName.c_str(), properties);
    pa_proplist_free(properties);
    if (!context_) {
        scheduleConnect(backoff_.next());
        return;
    }
    pa_context_set_state_callback(context_, &Callbacks::state, this);
    // The flag keeps the client library from starting a server of its own. A connection that fails
    // at once takes the same path as one lost later, so cleaning up and retrying are written in
    // one place.
    if (pa_context_connect(context_, address.value().c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        contextLost();
    }
}

void DesktopBackend::contextStateChanged() {
    if (!context_) {
        return;
    }
    switch (pa_context_get_state(context_)) {
    case PA_CONTEXT_READY: {
        // A connection that got through ends the growing delays, so the next loss is again retried
        // after a short wait.
        backoff_.reset();
        if (socketWatch_) {
            socketWatch_->stop();
        }
        lastRefusal_.clear();
        // Changes are subscribed to before the lists are requested. A device that appears after a
        // list was put together then still causes an event and a fresh list; the other way round
        // it could slip in between unnoticed.
        pa_context_set_subscribe_callback(context_, &Callbacks::subscribed, this);
        const auto mask =
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK_INPUT);
        if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        // One for each request below: sinks, sources, server and streams. listArrived counts them
        // down and declares the backend ready at zero.
        pendingFirstLists_ = 4;
        for (pa_operation* op : {refreshDevices(true), refreshDevices(false), refreshServer(), refreshProcesses()}) {
            if (op) {
                pa_operation_unref(op);
            }
        }
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        contextLost();
        break;
    default:
        break;
    }
    // Threads waiting in perform look again after any change of state; without this, one whose
    // operation ended with the connection would sleep on.
    pa_threaded_mainloop_signal(loop_, 0);
}

// Works in two rounds under the lock: first the ids of what may be playing are collected, so that
// stopIO can run without mutex_, then the copy is emptied. Besides a lost connection, it also
// handles attempts that never got through, when most of the maps are already empty.
void DesktopBackend::contextLost() {
    releaseContext();
    lists_.clear();
    pendingFirstLists_ = 0;
    Changes changes;
    bool hadDevices = false;
    std::vector<ObjectID> releaseLater;
    std::vector<ObjectID> running;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, device] : devices_) {
            running.push_back(id);
        }
        // An aggregate's streams went with the server too.
        for (const auto& [id, aggregate] : aggregates_) {
            running.push_back(id);
        }
    }
    stopIO(running);
    {
        std::lock_guard lock(mutex_);
        ready_ = false;
        for (auto& [id, device] : devices_) {
            device->setAlive(false);
            changes.push_back({id, {{kAudioDevicePropertyDeviceIsAlive}, {kAudioDevicePropertyDeviceIsRunning}}});
            // Lost devices move to dead_ instead of vanishing, so deviceFor can still answer for
            // their ids, with the device marked as not alive. listArrived releases those ids once
            // the next connection's first lists are in.
            dead_[id] = device;
            hadDevices = true;
        }
        devices_.clear();
        // Only a connection that had the sink back can say whether it is still the default: an attempt that never
        // got that far (a socket left by a killed server, a server that drops us while starting) knows nothing,
        // and the wish of the connection before stands until the sink is loaded again.
        if (bridgeModule_ != PA_INVALID_INDEX || bridgeInGraph_) {
            // This has to come before defaultSink_, bridgeModule_ and bridgeInGraph_ are reset
            // further down, since it is worked out from their last values.
            bridgeWasDefault_ = bridge_ && defaultSink_ == bridge_->sinkName;
        }
        // A tap's sink went with the server; its streams play wherever the new server puts them.
        if (!taps_.empty()) {
            for (const auto& [id, tap] : taps_) {
                releaseLater.push_back(id);
            }
            taps_.clear();
            changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyTapList}}});
        }
        ownedSinks_.clear();
        bridgeInGraph_ = false;
        for (const auto& [uid, id] : orphanAggregates_) {
            releaseLater.push_back(id);
        }
        orphanAggregates_.clear();
        bridgeModule_ = PA_INVALID_INDEX;
        // A new server may number the new sink as the old one was: only the level stays.
        if (bridgeLevel_) {
            bridgeLevel_->index = PA_INVALID_INDEX;
        }
        if (!processes_.empty()) {
            std::vector<ObjectID> gone;
            for (const auto& [id, p] : processes_) {
                gone.push_back(id);
            }
            processes_.clear();
            changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyProcessObjectList}}});
            releaseLater.insert(releaseLater.end(), gone.begin(), gone.end());
        }
        defaultSink_.clear();
        defaultSource_.clear();
        ownDefaultSink_.clear();
        ownDefaultSource_.clear();
        connectionDoubted_ = false;
        if (hadDevices) {
            changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices}}});
        }
        // Comes after the names and devices_ were emptied, so a default that pointed to a device
        // now resolves to unknown and gets its notice.
        collectDefaults(changes);
    }
    readyChanged_.notify_all();
    report(std::move(changes), std::move(releaseLater));
    updateBridgeClients(true);
    // Two ways lead back: the socket watch reacts as soon as the server's socket appears, and the
    // timer keeps trying should the watch see nothing.
    watchForServer();
    scheduleConnect(backoff_.next());
}

void DesktopBackend::watchForServer() {
    std::string address;
    {
        std::lock_guard lock(mutex_);
        address = address_;
    }
    if (address.empty()) {
        return;
    }
    if (!socketWatch_) {
        socketWatch_ = std::make_unique<DesktopSocketWatch>(pa_threaded_mainloop_get_api(loop_), [this] {
            // The server is back: connect now (it may not listen yet; the back-off's short first steps follow).
            backoff_.reset();
            // If a context already exists an attempt is under way, and it is left to finish.
            if (!context_) {
                scheduleConnect(kSocketAppearedSeconds);
            }
        });
    }
    if (!socketWatch_->isWatching()) {
        socketWatch_->watch(address);
    }
}

// Like the other refresh methods, returns null when there is no connection. Otherwise the caller
// owns a reference to the operation and must release it, as perform's wait and the event callbacks
// do.
pa_operation* DesktopBackend::refreshServer() {
    return context_ ? pa_context_get_server_info(context_, &Callbacks::server, this) : nullptr;
}

pa_operation* DesktopBackend::refreshDevices(bool sinks) {
    if (!context_) {
        return nullptr;
    }
    // lists_ owns the request through a unique_ptr, so the plain pointer given to the library
    // stays valid while other requests come and go. If the operation cannot be started, no
    // callback will ever remove the request, so it is taken off again right away; it is still the
    // last one in the list.
    lists_.push_back(std::make_unique<ListRequest>(ListRequest{this, sinks, {}, {}, {}}));
    ListRequest* request = lists_.back().get();
    pa_operation* op = sinks ? pa_context_get_sink_info_list(context_, &Callbacks::sink, request)
                             : pa_context_get_source_info_list(context_, &Callbacks::source, request);
    if (!op) {
        lists_.pop_back();
    }
    return op;
}

pa_operation* DesktopBackend::refreshProcesses() {
    if (!context_) {
        return nullptr;
    }
    lists_.push_back(std::make_unique<ListRequest>(ListRequest{this, false, {}, {}, {}}));
    ListRequest* request = lists_.back().get();
    pa_operation* op = pa_context_get_sink_input_info_list(context_, &Callbacks::input, request);
    if (!op) {
        lists_.pop_back();
    }
    return op;
}

// Compares the streams, grouped by process id, with the known processes. Entries that match are
// erased from streams along the way, so what remains after the first loop is new. With 100 and 200
// known and streams from 200 and 300, process 100 is released, 200 is updated and 300 gets an
// object of its own.
void DesktopBackend::applyProcesses(
    std::map<int32_t, std::pair<std::string, std::vector<DesktopProcess::Stream>>> streams) {
    Changes changes;
    std::vector<ObjectID> release;
    {
        std::lock_guard lock(mutex_);
        if (!host_) {
            return;
        }
        bool listChanged = false;
        for (auto it = processes_.begin(); it != processes_.end();) {
            auto found = streams.find(it->second->pid());
            if (found == streams.end()) {
                // Its last stream ended: the process leaves the list.
                release.push_back(it->first);
                it = processes_.erase(it);
                listChanged = true;
                continue;
            }
            const auto before = it->second->streams();
            it->second->setStreams(std::move(found->second.second));
            if (auto addresses = it->second->changes(before); !addresses.empty()) {
                changes.push_back({it->first, std::move(addresses)});
            }
            streams.erase(found);
            ++it;
        }
        for (auto& [pid, entry] : streams) {
            const ObjectID id = host_->newObjectID(*this);
            // Without an id the process is left out for now; the next list brings it up as new
            // again.
            if (!id) {
                continue;
            }
            auto process = std::make_shared<DesktopProcess>(id, pid, entry.first);
            process->setStreams(std::move(entry.second));
            processes_[id] = std::move(process);
            listChanged = true;
        }
        if (listChanged) {
            changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyProcessObjectList}}});
        }
    }
    report(std::move(changes), std::move(release));
    // The follow-up steps run after mutex_ was released and the copy already holds the new
    // streams.
    updateBridgeClients(false);
    followTappedStreams();
    routeEventSounds();
}

void DesktopBackend::applyModuleSinks(std::map<uint32_t, std::vector<uint32_t>> moduleSinks) {
    Changes changes;
    {
        std::lock_guard lock(mutex_);
        if (moduleSinks == moduleSinks_) {
            return;
        }
        for (const auto& [id, device] : devices_) {
            const uint32_t module = device->info().ownerModule;
            auto before = moduleSinks_.find(module);
            auto after = moduleSinks.find(module);
            // Same means that the module is missing from both maps, or is in both with equal
            // sinks. If module 7 played to sinks 3 and 5 and now plays to 3 alone, the aggregate
            // device that module 7 owns gets a notice. The sinks are compared in the order listed,
            // so a mere change of order counts too.
            const bool same = (before == moduleSinks_.end()) == (after == moduleSinks.end()) &&
                              (before == moduleSinks_.end() || before->second == after->second);
            if (!same && DesktopDevice::transportOf(device->info()) == kAudioDeviceTransportTypeAggregate) {
                changes.push_back(
                    {id,
                     {{kAudioAggregateDevicePropertyFullSubDeviceList}, {kAudioAggregateDevicePropertyComposition}}});
            }
        }
        moduleSinks_ = std::move(moduleSinks);
    }
    report(std::move(changes));
}

void DesktopBackend::listArrived() {
    // Counts the first round alone: 4, 3, 2, 1, and at 0 the block runs once for this connection.
    // Answers to later refreshes find the counter at 0 and pass by. The counter needs no mutex_,
    // because it is used on the loop thread alone.
    if (pendingFirstLists_ > 0 && --pendingFirstLists_ == 0) {
        std::vector<ObjectID> release;
        bool restore = false;
        {
            std::lock_guard lock(mutex_);
            // Devices of the lost connection have had their notices; their ids go now.
            for (const auto& [id, d] : dead_) {
                const auto ids = d->objectIDs();
                release.insert(release.end(), ids.begin(), ids.end());
            }
            dead_.clear();
            ready_ = true;
            // Counts connections whose first lists have arrived, not attempts.
            ++connections_;
            restore = bridge_.has_value();
        }
        readyChanged_.notify_all();
        report({}, std::move(release));
        if (restore) {
            // Loading waits for the server, which this thread must not do.
            std::weak_ptr<DesktopBackend> weak = weak_from_this();
            work_->async([weak] {
                if (auto self = weak.lock()) {
                    self->loadBridge();
                }
            });
        }
    }
}

// May be called again at will, and is, at each server answer. A watch that is already running is
// left alone: arming it anew would put off its next turn, and frequent answers could keep it from
// ever coming due.
void DesktopBackend::watchDefaults(bool staleAnswersPossible) {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    if (!staleAnswersPossible) {
        if (defaultsWatch_) {
            api->time_free(defaultsWatch_);
            defaultsWatch_ = nullptr;
        }
        return;
    }
    if (defaultsWatch_) {
        return;
    }
    struct timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(kDefaultsWatchSeconds * 1e6));
    defaultsWatch_ = api->time_new(api, &when, &Callbacks::defaultsDue, this);
}

// Takes one side's complete list, so a known device of that side that is missing from it counts as
// gone. Everything is decided under mutex_, and the results are collected in the locals below;
// sending volumes, stopping IO and giving notice follow once the lock is released.
void DesktopBackend::applyDevices(bool sinks, std::vector<DesktopDeviceInfo> infos) {
    Changes changes;
    std::vector<ObjectID> release;
    std::vector<ObjectID> gone;
    std::optional<SinkLevel> restore;
    std::vector<std::string> vanished;
    std::optional<SinkLevel> vanishedDefault;
    {
        std::lock_guard lock(mutex_);
        if (!host_) {
            return;
        }
        bool listChanged = false;
        if (sinks) {
            // Sinks a bridge loaded stand for a virtual device: they are no devices of their own. In a process of
            // the same program that does not host the device, its bridge sink is the device as far as this process
            // can see it, under the device's own UID and name.
            const std::vector<DesktopDeviceInfo> before = std::move(ownedSinks_);
            // A moved-from vector is in an unspecified state, so it is cleared before being filled
            // again.
            ownedSinks_.clear();
            for (auto it = infos.begin(); it != infos.end();) {
                // A sink that carries an owner's process id was made by a bridge or tap. It is
                // noted in ownedSinks_ and normally taken out of infos, so no device is made for
                // it; a peer view stays in both.
                if (!it->property(DesktopOwner::kPidProperty).empty()) {
                    ownedSinks_.push_back(*it);
                    if (isPeerView(*it)) {
                        ++it;
                        continue;
                    }
                    it = infos.erase(it);
                } else {
                    ++it;
                }
            }
            // A bridge sink that is a node of its owner's own (in PipeWire's graph) goes with its owner: a dead
            // owner's is reclaimed by the server itself, and this process does what a reclaim would have done.
            const DesktopOwner self = DesktopOwner::self();
            // Looks for device sinks that were listed before and are missing now. Passed over are
            // those still listed by name, other kinds of sink, this process's own and those whose
            // owner still runs. Process ids get reused, so an owner counts as this process only if
            // its start time matches as well.
            for (const auto& old : before) {
                const DesktopOwner owner = DesktopOwner::parse(old.property(DesktopOwner::kPidProperty),
                                                               old.property(DesktopOwner::kStartProperty));
                const bool stillListed = std::any_of(ownedSinks_.begin(), ownedSinks_.end(),
                                                     [&](const DesktopDeviceInfo& i) { return i.name == old.name; });
                if (stillListed || old.property(kOwnerKindProperty) != kOwnerKindDevice ||
                    (owner.pid() == self.pid() && owner.startTime() == self.startTime()) || owner.isAlive()) {
                    continue;
                }
                vanished.push_back(old.name);
                if (!old.property(kDeviceUIDProperty).empty()) {
                    vanished.push_back(old.property(kDeviceUIDProperty));
                }
                // The vanished sink was the default, so its last volume and mute are kept for
                // handDefaultBack, which runs later on the work queue.
                if (old.name == defaultSink_) {
                    vanishedDefault = SinkLevel{old.name, old.volumes, old.muted, old.index};
                }
            }
            // The name of a bridge sink this process has given up is remembered until the server
            // stops listing it. Until then isPeerView turns it down; otherwise the process would
            // show its own leftover sink as another process's device.
            if (!retiredBridgeSink_.empty() &&
                std::none_of(ownedSinks_.begin(), ownedSinks_.end(),
                             [&](const DesktopDeviceInfo& info) { return info.name == retiredBridgeSink_; })) {
                retiredBridgeSink_.clear();
            }
            restore = followBridgeLevel();
            // The aggregates other processes of the program read through tap sinks keep one id while their sinks
            // are on the server; whether their owner still runs is asked when they are looked up.
            std::set<std::string> aggregateUIDs;
            // Only tap sinks of the same owner tag that belong to another process count here; this
            // process's own aggregates are not orphans. Several tap sinks may name the same
            // aggregate, and the set makes one entry of them.
            for (const auto& info : ownedSinks_) {
                const std::string uid = info.property(kTapAggregateProperty);
                const DesktopOwner owner = DesktopOwner::parse(info.property(DesktopOwner::kPidProperty),
                                                               info.property(DesktopOwner::kStartProperty));
                if (!uid.empty() && info.property(kOwnerKindProperty) == kOwnerKindTap &&
                    info.property(kOwnerTagProperty) == options_.ownerTag &&
                    (owner.pid() != self.pid() || owner.startTime() != self.startTime())) {
                    aggregateUIDs.insert(uid);
                }
            }
            for (auto it = orphanAggregates_.begin(); it != orphanAggregates_.end();) {
                if (aggregateUIDs.count(it->first) == 0) {
                    release.push_back(it->second);
                    it = orphanAggregates_.erase(it);
                } else {
                    ++it;
                }
            }
            for (const std::string& uid : aggregateUIDs) {
                if (!orphanAggregates_.count(uid)) {
                    if (const ObjectID id = host_->newObjectID(*this)) {
                        orphanAggregates_[uid] = id;
                    }
                }
            }
        }
        // Limited to the side this list is about, so a list of sinks cannot make sources
        // disappear. Devices are matched by name and not by index: one that is reloaded under the
        // same name keeps its object id even though the server numbers it anew.
        std::map<std::string, std::shared_ptr<DesktopDevice>> known;
        for (const auto& [id, d] : devices_) {
            if (d->info().isSink == sinks) {
                known[d->info().name] = d;
            }
        }
        for (auto& info : infos) {
            auto it = known.find(info.name);
            if (it != known.end()) {
                auto addresses = it->second->changes(it->second->info(), info);
                it->second->setInfo(std::move(info));
                if (!addresses.empty()) {
                    changes.push_back({it->second->id(), std::move(addresses)});
                }
                known.erase(it);
                continue;
            }
            const ObjectID id = host_->newObjectID(*this);
            // A device needs one id for itself and one for its stream. If the first is refused the
            // second is not asked for, so the single test below covers both.
            const ObjectID stream = id ? host_->newObjectID(*this) : kAudioObjectUnknown;
            if (!stream) {
                continue;
            }
            // Asked before info is moved into the device, after which its properties are gone from
            // here.
            const bool peerView = isPeerView(info);
            auto device = std::make_shared<DesktopDevice>(id, stream, std::move(info));
            if (peerView) {
                if (const ObjectID monitor = host_->newObjectID(*this)) {
                    device->setMonitorStream(monitor);
                    streamOwners_[monitor] = id;
                }
            }
            devices_[id] = std::move(device);
            streamOwners_[stream] = id;
            listChanged = true;
        }
        // What is left in known was not on the list. Its ids are dropped from the maps at once but
        // released through report, which delivers the notices first, so listeners hear of the end
        // while the id still stands.
        for (const auto& [name, d] : known) {
            d->setAlive(false);
            changes.push_back({d->id(), {{kAudioDevicePropertyDeviceIsAlive}}});
            devices_.erase(d->id());
            for (ObjectID object : d->objectIDs()) {
                streamOwners_.erase(object);
                release.push_back(object);
            }
            gone.push_back(d->id());
            listChanged = true;
        }
        if (listChanged) {
            changes.push_back({kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices}}});
        }
        // Done after each device list too, not just after a server answer: the server may name a
        // default whose device is not listed yet, and the name resolves only once that device is
        // here.
        collectDefaults(changes);
    }
    if (restore && context_) {
        // On the main loop thread: sent without waiting, and the server's change notice brings the new level back.
        pa_cvolume volume;
        pa_cvolume_init(&volume);
        volume.channels = static_cast<uint8_t>(std::min<size_t>(restore->volumes.size(), PA_CHANNELS_MAX));
        for (uint32_t c = 0; c < volume.channels; ++c) {
            volume.values[c] = restore->volumes[c];
        }
        // An unusable volume, for instance one without channels, is not sent; the mute state below
        // goes out either way.
        if (pa_cvolume_valid(&volume)) {
            if (pa_operation* op =
                    pa_context_set_sink_volume_by_index(context_, restore->index, &volume, nullptr, nullptr)) {
                pa_operation_unref(op);
            }
        }
        if (pa_operation* op =
                pa_context_set_sink_mute_by_index(context_, restore->index, restore->muted, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        fnd::Log::info(kLogComponent, "the bridge's sink came back; it gets the volume and mute it had before");
    }
    stopIO(gone);
    report(std::move(changes), std::move(release));
    if (sinks) {
        followRealOutput();
    }
    if (!vanished.empty()) {
        // Waits for the server, which this thread must not do.
        std::weak_ptr<DesktopBackend> weak = weak_from_this();
        work_->async([weak, vanished, vanishedDefault] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            fnd::Log::info(kLogComponent, "a virtual device went with the process that owned it");
            // The default is handed back before the handler hears which devices went. The handler
            // is called with its mutex held, so code that wants that mutex waits until the call is
            // over.
            if (vanishedDefault) {
                self->handDefaultBack({vanishedDefault->sinkName}, vanishedDefault);
            }
            std::lock_guard lock(self->reclaimedHandlerMutex_);
            if (self->reclaimedHandler_) {
                self->reclaimedHandler_(vanished);
            }
        });
    }
}

// Compares the bridge sink's reported level with the remembered one. Returns the level to put on
// the sink, or nothing if the sink is right as it is or its level was accepted as the user's. Call
// with mutex_ held. Say 26214 is remembered for sink 5 and the sink comes back as number 9 at
// 65536: the index differs, so 26214 is returned for number 9 and the time is noted.
std::optional<DesktopBackend::SinkLevel> DesktopBackend::followBridgeLevel() {
    const DesktopDeviceInfo* sink = bridgeSink();
    if (!sink) {
        return std::nullopt;
    }
    const bool same = bridgeLevel_ && bridgeLevel_->volumes == sink->volumes && bridgeLevel_->muted == sink->muted;
    const auto now = std::chrono::steady_clock::now();
    if (bridgeLevel_ && bridgeLevel_->index == sink->index && !bridgeLevelTaken_) {
        // For three seconds after a level was given, reports are doubted; later ones are taken as
        // the user's. In the example, a report of 26214 within that time marks our level as seen
        // and needs nothing.
        bridgeLevelTaken_ = now - bridgeLevelGiven_ >= kLevelGivenBackTime;
        if (!bridgeLevelTaken_) {
            if (same) {
                bridgeLevelSeen_ = true;
                return std::nullopt;
            }
            // PipeWire's session manager puts the level it stored for the sink's name on it as it appears, and its
            // server may list the sink again as it was before ours arrived: neither is the user's. On a slow machine
            // the sink's starting level is listed again after ours was seen; any other level after that is a key
            // the user pressed.
            const bool started = sink->volumes == bridgeStartVolumes_ && sink->muted == bridgeStartMuted_;
            // Before our level was seen, any other is overruled; after that, only the starting one
            // is. With 26214 seen, a report of 65536 is answered with 26214 again, while 30000
            // ends the doubt and becomes the new remembered level.
            if (!bridgeLevelSeen_ || started) {
                return bridgeLevel_;
            }
            bridgeLevelTaken_ = true;
        }
    }
    // Reached on the first sighting of a sink or once its level is trusted to be the user's: the
    // reported level is remembered, for use if the sink has to be made again.
    if (!bridgeLevel_ || bridgeLevel_->index == sink->index) {
        bridgeLevel_ = SinkLevel{sink->name, sink->volumes, sink->muted, sink->index};
        return std::nullopt;
    }
    // A sink made anew: the level read from the one before is the user's, not the full volume it starts at. It is
    // kept until the server reports the new sink again.
    bridgeLevel_->index = sink->index;
    bridgeLevelGiven_ = now;
    bridgeLevelTaken_ = false;
    bridgeLevelSeen_ = same;
    // The level the new sink started with, which the check above needs to recognise a late repeat
    // of it.
    bridgeStartVolumes_ = sink->volumes;
    bridgeStartMuted_ = sink->muted;
    if (same) {
        return std::nullopt;
    }
    return bridgeLevel_;
}

// ---- Notices.

void DesktopBackend::collectDefaults(Changes& changes) {
    const PropertySelector selectors[3] = {kAudioHardwarePropertyDefaultOutputDevice,
                                           kAudioHardwarePropertyDefaultInputDevice,
                                           kAudioHardwarePropertyDefaultSystemOutputDevice};
    std::vector<PropertyAddress> changed;
    for (int i = 0; i < 3; ++i) {
        // The resolved objects are compared, not the server's names. A default therefore also
        // counts as changed when its device arrives late or the bridge's virtual device takes its
        // place. Needs mutex_, and remembering the value keeps the same change from being reported
        // twice.
        const ObjectID now = defaultDevice(selectors[i]);
        if (now != reportedDefaults_[i]) {
            reportedDefaults_[i] = now;
            changed.push_back({selectors[i]});
        }
    }
    if (!changed.empty()) {
        changes.push_back({kAudioObjectSystemObject, std::move(changed)});
    }
}

// Called from the loop thread, the work is put on a serial queue, so notices arrive in the order
// they were made and a slow listener does not hold up the server connection. Notices go before
// releases, as they still refer to those ids.
void DesktopBackend::report(Changes changes, std::vector<ObjectID> release) {
    if (changes.empty() && release.empty()) {
        return;
    }
    std::weak_ptr<DesktopBackend> weak = weak_from_this();
    notices_->async([weak, changes = std::move(changes), release = std::move(release)] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        Host* host = nullptr;
        {
            std::lock_guard lock(self->mutex_);
            // Read when the notice is delivered, not when it was queued, so a host that left in
            // between hears nothing. The lock is released again before the host is called, so
            // listeners can query this backend.
            host = self->host_;
        }
        if (!host) {
            return;
        }
        for (const auto& c : changes) {
            host->propertiesChanged(c.object, c.addresses);
        }
        for (ObjectID id : release) {
            host->releaseObjectID(id);
        }
    });
}

// ---- State for callers.

bool DesktopBackend::waitUntilReady(double seconds) {
    {
        // The lock ends with this block: the notices waited for below take mutex_ themselves, and
        // holding it across that wait would deadlock.
        std::unique_lock lock(mutex_);
        if (!readyChanged_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ready_; })) {
            return false;
        }
    }
    // What the first lists changed has reached the system before the caller registers its listeners.
    notices_->sync([] {});
    return true;
}

bool DesktopBackend::isReady() const {
    std::lock_guard lock(mutex_);
    return ready_;
}

uint64_t DesktopBackend::connectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool DesktopBackend::sync() {
    // First a round trip to the server, then a wait for the notices it caused, so a caller sees
    // both the copy and its listeners up to date. Gives false when the connection is not ready or
    // the call comes from the loop thread.
    const bool answered = reread(kRefreshServer) == kAudioHardwareNoError;
    notices_->sync([] {});
    return answered;
}

ObjectID DesktopBackend::deviceWithUID(const std::string& uid, bool input) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, d] : devices_) {
        // Accepts the server's name for a device as well as its public UID. A device with a
        // monitor input answers for both directions: it is found as an output and also when an
        // input is asked for.
        if ((d->info().name == uid || d->uid() == uid) && (d->isInput() == input || (input && d->hasMonitorInput()))) {
            return id;
        }
    }
    return kAudioObjectUnknown;
}

std::shared_ptr<DesktopDevice> DesktopBackend::deviceFor(ObjectID id) const {
    // Call with mutex_ held. The id may be a device's or a stream's; a stream leads to its owner,
    // which is then looked up the same way. Devices of a lost connection are searched after the
    // live ones, so their ids keep working until they are released.
    if (auto it = devices_.find(id); it != devices_.end()) {
        return it->second;
    }
    if (auto it = streamOwners_.find(id); it != streamOwners_.end()) {
        return deviceFor(it->second);
    }
    if (auto it = dead_.find(id); it != dead_.end()) {
        return it->second;
    }
    for (const auto& [did, d] : dead_) {
        if (d->streamID() == id || (d->hasMonitorInput() && d->monitorStreamID() == id)) {
            return d;
        }
    }
    return nullptr;
}

ObjectID DesktopBackend::defaultDevice(PropertySelector selector) const {
    std::string name = selector == kAudioHardwarePropertyDefaultInputDevice ? defaultSource_ : defaultSink_;
    // applyDevices keeps the bridge's sink out of devices_, so the loops below would not find it;
    // the virtual device it stands for is given instead. This holds for the default output alone,
    // not for the system output.
    if (selector == kAudioHardwarePropertyDefaultOutputDevice && bridge_ && name == bridge_->sinkName &&
        bridgeSink() != nullptr) {
        return bridge_->virtualDevice;
    }
    const bool input = selector == kAudioHardwarePropertyDefaultInputDevice;
    // The chosen system output counts while its device is listed. If it is missing, the search
    // goes on with the ordinary default sink.
    if (selector == kAudioHardwarePropertyDefaultSystemOutputDevice && !systemOutput_.empty()) {
        for (const auto& [id, d] : devices_) {
            if (!d->isInput() && d->info().name == systemOutput_) {
                return id;
            }
        }
    }
    for (const auto& [id, d] : devices_) {
        if (d->isInput() == input && d->info().name == name) {
            return id;
        }
        // A hosted device seen from outside its host records from its sink's monitor.
        if (input && d->hasMonitorInput() && !name.empty() && d->info().monitorName == name) {
            return id;
        }
    }
    return kAudioObjectUnknown;
}

bool DesktopBackend::isPeerView(const DesktopDeviceInfo& info) const {
    // True for a sink that hosts a virtual device of the same program in another process. A
    // process with a bridge of its own sees none. The tag must not be empty, because it would then
    // match sinks that carry no tag at all. Reads bridge_ and retiredBridgeSink_, so mutex_ must
    // be held.
    return info.isSink && !bridge_ && info.name != retiredBridgeSink_ && !options_.ownerTag.empty() &&
           !info.property(DesktopOwner::kPidProperty).empty() &&
           info.property(kOwnerTagProperty) == options_.ownerTag &&
           info.property(kOwnerKindProperty) == kOwnerKindDevice;
}

// ---- Server operations.

OSStatus DesktopBackend::reread(int refresh) {
    return perform(
        [](pa_context*, Answer* answer) -> pa_operation* {
            // No operation of its own: the refresh that follows is the question.
            answer->success = true;
            return nullptr;
        },
        refresh);
}

OSStatus DesktopBackend::perform(const std::function<pa_operation*(pa_context*, Answer*)>& issue, int refresh) {
    // On the loop thread this would wait for an answer that the very same thread has to deliver,
    // so it is refused.
    if (!loop_ || pa_threaded_mainloop_in_thread(loop_)) {
        return kAudioHardwareIllegalOperationError;
    }
    pa_threaded_mainloop_lock(loop_);
    auto wait = [&](pa_operation* op) {
        // Waiting gives up the loop's lock, which lets the answer come in. Signals are shared by
        // all waiters, so a wake-up may concern another request, and the state is checked again.
        // An operation cancelled with its connection is no longer running but not done either, and
        // gives false.
        while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            pa_threaded_mainloop_wait(loop_);
        }
        const bool done = op && pa_operation_get_state(op) == PA_OPERATION_DONE;
        if (op) {
            pa_operation_unref(op);
        }
        return done;
    };
    OSStatus status = kAudioHardwareNotReadyError;
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        Answer answer;
        answer.loop = loop_;
        pa_operation* op = issue(context_, &answer);
        // Without an operation, the success flag set by issue decides, as in reread. Otherwise
        // there are three outcomes: not finished gives not ready, finished but refused by the
        // server gives illegal operation, and finished with success gives no error.
        const bool done = op ? wait(op) : answer.success;
        status = !done            ? kAudioHardwareNotReadyError
                 : answer.success ? kAudioHardwareNoError
                                  : kAudioHardwareIllegalOperationError;
        // The copy follows before the caller goes on: the refresh's answer comes after the operation's.
        if (status == kAudioHardwareNoError && context_ && (refresh & kRefreshDevices)) {
            // The context is checked before each refresh because a wait lets go of the lock and
            // the connection may be lost meanwhile. The refreshes do not alter status, which
            // speaks for the operation itself.
            wait(refreshDevices(true));
            wait(refreshDevices(false));
        }
        if (status == kAudioHardwareNoError && context_ && (refresh & kRefreshServer)) {
            wait(refreshServer());
        }
        if (status == kAudioHardwareNoError && context_ && (refresh & kRefreshProcesses)) {
            wait(refreshProcesses());
        }
    }
    pa_threaded_mainloop_unlock(loop_);
    return status;
}

} // namespace hal
