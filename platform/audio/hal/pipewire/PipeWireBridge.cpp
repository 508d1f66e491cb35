/*
 * Puts the host's virtual device into a PipeWire graph as a sink node and gives applications that
 * play into it clients of their own on the device. graphChanged reads the server's links on the
 * loop thread and fills or empties slots; a serial queue joins a slot to the host as a client or
 * takes it out. On the data thread, process writes the slots' rings and paces the host, whose
 * cycles drain them through clientProc. A slot's state tells these threads whether its ring and
 * ports may be used, and stop takes the clients out before nodes and rings go.
 */
#include "platform/audio/hal/pipewire/PipeWireBridge.h"

#include "platform/audio/hal/desktop/DesktopFrameRing.h"
#include "platform/audio/hal/desktop/DesktopOwner.h"
#include "platform/audio/hal/desktop/DesktopThreadPriority.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/pipewire/PipeWireConnection.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/props.h>
#include <spa/utils/keys.h>
#include <spa/utils/result.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

namespace hal {

namespace {

constexpr const char* kLogComponent = "hal.pipewire";
// A sample below this counts as silence when a backlog's head is looked at.
constexpr float kQuietLevel = 1.0f / 32768.0f;

// The names serve as port name endings and as the key that matches other nodes' ports by channel.
// A count without a fixed layout gets numbered names: 3 gives AUX0, AUX1 and AUX2.
std::vector<std::string> positionsFor(uint32_t channels) {
    switch (channels) {
    case 1:
        return {"MONO"};
    case 2:
        return {"FL", "FR"};
    case 4:
        return {"FL", "FR", "RL", "RR"};
    case 6:
        return {"FL", "FR", "FC", "LFE", "RL", "RR"};
    case 8:
        return {"FL", "FR", "FC", "LFE", "RL", "RR", "SL", "SR"};
    default:
        break;
    }
    std::vector<std::string> out;
    for (uint32_t c = 0; c < channels; ++c) {
        out.push_back("AUX" + std::to_string(c));
    }
    return out;
}

uint32_t spaPosition(const std::string& name) {
    static const std::map<std::string, uint32_t> kPositions = {
        {"MONO", SPA_AUDIO_CHANNEL_MONO}, {"FL", SPA_AUDIO_CHANNEL_FL},   {"FR", SPA_AUDIO_CHANNEL_FR},
        {"FC", SPA_AUDIO_CHANNEL_FC},     {"LFE", SPA_AUDIO_CHANNEL_LFE}, {"RL", SPA_AUDIO_CHANNEL_RL},
        {"RR", SPA_AUDIO_CHANNEL_RR},     {"SL", SPA_AUDIO_CHANNEL_SL},   {"SR", SPA_AUDIO_CHANNEL_SR}};
    auto it = kPositions.find(name);
    return it == kPositions.end() ? uint32_t{SPA_AUDIO_CHANNEL_UNKNOWN} : it->second;
}

} // namespace

// One application's stream in the bridge. The loop thread makes and releases it; the data thread writes its ring from
// the stream's ports (or the monitor's remainder) and the host's cycle reads it through the client's procedure.
struct PipeWireBridge::Slot {
    // A slot goes from Free to Playing in meet, to Leaving in release or stop, and back to Free
    // once its client has left the host and the data loop has moved on. process and readCycle
    // touch the ring in Playing alone, and meet takes none but Free slots, so a ring is not
    // replaced under a reader.
    enum State : int { Free, Playing, Leaving };

    PipeWireBridge* owner = nullptr;
    uint32_t index = 0;
    std::atomic<int> state{Free};
    // The port handles the data thread asks for buffers; null where there is none, as after
    // release has removed them.
    std::array<std::atomic<void*>, kMaxChannels> ports{};
    std::unique_ptr<DesktopFrameRing> ring;
    // Set by the loop thread before the slot plays; the data thread then lines the ring up with the cycle once.
    std::atomic<bool> primed{false};
    // Grows with each stream met; of the streams not yet on their own ports, process gives the
    // remainder to the one with the lowest number.
    uint64_t order = 0;
    // Data thread: this cycle's frames came from the stream's own ports.
    bool onPorts = false;
    // Client's thread: part of the quiet stretch now at the ring's head was given back already.
    bool quietGiven = false;

    // Loop thread.
    uint32_t node = 0;
    pw_proxy* nodeProxy = nullptr;
    spa_hook nodeHook{};
    // Node info can arrive repeatedly; this lets the first one alone start the join.
    bool described = false;
    std::vector<pw_proxy*> links;
    // Stays false while ports are missing, so graphChanged tries linkPorts again on the next
    // change.
    bool linked = false;

    // Written on the loop thread before the join; read by queries.
    std::atomic<int32_t> pid{0};
    std::string applicationID;
    // Join queue.
    std::atomic<uint32_t> clientID{0};
    // Set by join and taken back by leave; 0 while no procedure is registered.
    IOProcID proc = 0;
};

// The listener hooks are linked into their node's list while registered, so they keep one address
// and are removed before the node is destroyed.
struct PipeWireBridge::Hooks {
    spa_hook sink{};
    spa_hook filter{};
};

struct PipeWireBridge::IdleTimer {
    spa_source* source = nullptr;
};

// Static entry points for the library's C callbacks: data is the bridge, except in nodeInfo, which
// gets the slot.
struct PipeWireBridge::Callbacks {
    // The sink's own data is what the server mixed after applying the sink's volume: the bridge reads the
    // applications before it, so the buffers only go back.
    static void sinkProcess(void* data) {
        auto* self = static_cast<PipeWireBridge*>(data);
        if (pw_buffer* b = pw_stream_dequeue_buffer(self->sink_)) {
            pw_stream_queue_buffer(self->sink_, b);
        }
    }

    static void sinkControl(void* data, uint32_t id, const pw_stream_control* control) {
        if (control) {
            static_cast<PipeWireBridge*>(data)->levelChanged(id, control->values, control->n_values);
        }
    }

    static void sinkState(void* data, pw_stream_state, pw_stream_state state, const char* error) {
        auto* self = static_cast<PipeWireBridge*>(data);
        if (state == PW_STREAM_STATE_ERROR) {
            fnd::Log::error(kLogComponent, std::string("the sink node failed: ") + (error ? error : ""));
        }
        self->connection_->signal();
    }

    static void filterProcess(void* data, spa_io_position* position) {
        static_cast<PipeWireBridge*>(data)->process(position);
    }

    static void filterState(void* data, pw_filter_state, pw_filter_state state, const char* error) {
        auto* self = static_cast<PipeWireBridge*>(data);
        if (state == PW_FILTER_STATE_ERROR) {
            fnd::Log::error(kLogComponent, std::string("the capture node failed: ") + (error ? error : ""));
        }
        self->connection_->signal();
    }

    static void nodeInfo(void* data, const pw_node_info* info) {
        auto* slot = static_cast<Slot*>(data);
        if (!info || !info->props || slot->described) {
            return;
        }
        std::map<std::string, std::string> properties;
        const spa_dict_item* item;
        spa_dict_for_each(item, info->props) {
            // A property without a value is kept as an empty text, since a string cannot be built
            // from null.
            properties[item->key] = item->value ? item->value : "";
        }
        slot->owner->described(*slot, properties);
    }

    static void idleFired(void* data, uint64_t) { static_cast<PipeWireBridge*>(data)->considerIdle(); }
};

namespace {

pw_stream_events sinkEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = &PipeWireBridge::Callbacks::sinkProcess;
    events.control_info = &PipeWireBridge::Callbacks::sinkControl;
    events.state_changed = &PipeWireBridge::Callbacks::sinkState;
    return events;
}

pw_filter_events filterEvents() {
    pw_filter_events events{};
    events.version = PW_VERSION_FILTER_EVENTS;
    events.process = &PipeWireBridge::Callbacks::filterProcess;
    events.state_changed = &PipeWireBridge::Callbacks::filterState;
    return events;
}

pw_node_events nodeEvents() {
    pw_node_events events{};
    events.version = PW_VERSION_NODE_EVENTS;
    events.info = &PipeWireBridge::Callbacks::nodeInfo;
    return events;
}

// The library keeps pointers to these tables for as long as a listener is registered, so they live
// as long as the program.
const pw_stream_events kSinkEvents = sinkEvents();
const pw_filter_events kFilterEvents = filterEvents();
const pw_node_events kNodeEvents = nodeEvents();

} // namespace

PipeWireBridge::PipeWireBridge(std::shared_ptr<PipeWireConnection> connection, Options options)
    : connection_(std::move(connection)), options_(std::move(options)) {
    group_ = "orvo.bridge." + std::to_string(::getpid());
    joins_ = fnd::DispatchQueue::serial("hal.pipewire.joins");
    hooks_ = std::make_unique<Hooks>();
    idle_ = std::make_unique<IdleTimer>();
    // A count of 0 becomes 1 and one above kMaxChannels is cut to it; from here on
    // positions_.size() is the channel count used throughout.
    positions_ = positionsFor(std::clamp<uint32_t>(options_.channels, 1, kMaxChannels));
    // The working buffers get their full size here, so that process does not have to grow them on
    // the data thread.
    residual_.assign(size_t(kMaxQuantum) * positions_.size(), 0.0f);
    limbo_.assign(size_t(kLimboFrames) * positions_.size(), 0.0f);
    scratch_.assign(size_t(kMaxQuantum) * positions_.size(), 0.0f);
    for (uint32_t i = 0; i < kSlots; ++i) {
        slots_[i] = std::make_unique<Slot>();
        slots_[i]->owner = this;
        slots_[i]->index = i;
    }
}

std::shared_ptr<PipeWireBridge> PipeWireBridge::make(std::shared_ptr<PipeWireConnection> connection, Options options) {
    return std::shared_ptr<PipeWireBridge>(new PipeWireBridge(std::move(connection), std::move(options)));
}

fnd::Status PipeWireBridge::start() {
    if (!connection_ || !options_.host || options_.sinkName.empty()) {
        return fnd::Error::make("hal.pipewire", 1, "the bridge needs a connection, a host and a sink name");
    }
    // A start that fails part way is undone by stop, which also marks the bridge stopped; nothing
    // here clears that mark, so another try needs a new bridge.
    if (fnd::Status connected = connect(); !connected) {
        stop();
        return connected;
    }
    return {};
}

fnd::Status PipeWireBridge::connect() {
    PipeWireConnection& pw = *connection_;
    const uint32_t channels = static_cast<uint32_t>(positions_.size());
    std::string positionList;
    for (const auto& p : positions_) {
        positionList += (positionList.empty() ? "" : ",") + p;
    }
    // Written as frames over rate: 256 frames at 48000 Hz give 256/48000, about 5.3 ms, which both
    // nodes ask of the server as their latency.
    const std::string latency = std::to_string(options_.cycleFrames) + "/" + std::to_string(options_.sampleRate);
    PipeWireConnection::Guard guard(pw);

    pw_properties* sinkProps = pw_properties_new(
        PW_KEY_MEDIA_CLASS, "Audio/Sink", PW_KEY_NODE_NAME, options_.sinkName.c_str(), PW_KEY_NODE_DESCRIPTION,
        options_.description.c_str(), PW_KEY_NODE_GROUP, group_.c_str(), PW_KEY_NODE_LATENCY, latency.c_str(), nullptr);
    pw_properties_set(sinkProps, PW_KEY_NODE_VIRTUAL, "true");
    pw_properties_set(sinkProps, SPA_KEY_AUDIO_POSITION, positionList.c_str());
    // Set last, so an option with the same key replaces a value given above.
    for (const auto& [key, value] : options_.properties) {
        pw_properties_set(sinkProps, key.c_str(), value.c_str());
    }
    sink_ = pw_stream_new(pw.core(), options_.sinkName.c_str(), sinkProps);
    if (!sink_) {
        return fnd::Error::make("hal.pipewire", 2, "the server refused the sink node");
    }
    pw_stream_add_listener(sink_, &hooks_->sink, &kSinkEvents, this);

    const std::string filterName = options_.sinkName + ".capture";
    pw_properties* filterProps =
        pw_properties_new(PW_KEY_NODE_NAME, filterName.c_str(), PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_NODE_GROUP,
                          group_.c_str(), PW_KEY_NODE_LATENCY, latency.c_str(), nullptr);
    // Its ports are linked by this bridge alone; the session manager leaves a node without a class alone.
    filter_ = pw_filter_new(pw.core(), filterName.c_str(), filterProps);
    if (!filter_) {
        return fnd::Error::make("hal.pipewire", 3, "the server refused the capture node");
    }
    pw_filter_add_listener(filter_, &hooks_->filter, &kFilterEvents, this);
    for (uint32_t c = 0; c < channels; ++c) {
        const std::string name = "mix_" + positions_[c];
        mixPorts_[c] = pw_filter_add_port(
            filter_, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, sizeof(void*),
            pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, name.c_str(), nullptr),
            nullptr, 0);
    }

    // The format built below lives in this buffer and params points into it, so it must last until
    // pw_stream_connect has returned.
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = options_.sampleRate;
    info.channels = channels;
    for (uint32_t c = 0; c < channels; ++c) {
        info.position[c] = spaPosition(positions_[c]);
    }
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    if (pw_stream_connect(sink_, PW_DIRECTION_INPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params,
                          1) < 0 ||
        pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) {
        return fnd::Error::make("hal.pipewire", 4, "the server refused to connect the bridge's nodes");
    }
    pw.setChanged([this] { graphChanged(); });
    if (!pw.roundTrip(5.0)) {
        return fnd::Error::make("hal.pipewire", 5, "the server did not answer for the bridge's nodes");
    }
    // The nodes have their ids once the server took them: wait for both, and for the sink to be listed.
    for (int i = 0;
         i < 50 && (pw_stream_get_node_id(sink_) == SPA_ID_INVALID ||
                    pw_filter_get_node_id(filter_) == SPA_ID_INVALID || !pw.node(pw_stream_get_node_id(sink_)));
         ++i) {
        // Fifty turns at most. Running out of them fails the start when a node has no id, but not
        // when the sink merely is not listed yet; graphChanged runs again on later changes.
        pw.wait(0.1);
    }
    if (pw_stream_get_node_id(sink_) == SPA_ID_INVALID || pw_filter_get_node_id(filter_) == SPA_ID_INVALID) {
        return fnd::Error::make("hal.pipewire", 6, "the bridge's nodes never appeared on the server");
    }
    graphChanged();
    // The graph's cycles run on the library's data thread: it asks for real-time scheduling as the device layer's
    // other sound threads do (the library's own request goes unanswered where the desktop's broker alone grants it).
    connection_->onDataThread(
        [](void*) {
            const bool granted = DesktopThreadPriority::raiseCurrentThread(DesktopThreadPriority::kGraphPriority);
            fnd::Log::info(kLogComponent, granted ? "the graph's cycles run with real-time scheduling"
                                                  : "no real-time scheduling for the graph's cycles: they run as an "
                                                    "ordinary thread, and a loaded machine may break them");
        },
        nullptr);
    options_.host->setOwnIOObserver([this](ObjectID device, bool running) {
        if (device != options_.virtualDevice) {
            return;
        }
        // Stored before the guard is waited for; considerIdle then counts this process's own
        // playing as a reason to stay active, or starts the idle countdown once it ends.
        ownIO_.store(running, std::memory_order_release);
        PipeWireConnection::Guard g(*connection_);
        if (!stopped_.load() && running) {
            setActive(true);
        }
        considerIdle();
    });
    fnd::Log::info(kLogComponent,
                   "the virtual device plays in PipeWire's graph (sink node " + std::to_string(sinkNodeID_) + ")");
    return {};
}

PipeWireBridge::~PipeWireBridge() {
    stop();
}

void PipeWireBridge::stop() {
    // The exchange lets one caller through, so the destructor may call this again after an
    // explicit stop.
    if (stopped_.exchange(true)) {
        return;
    }
    if (options_.host) {
        options_.host->setOwnIOObserver(nullptr);
    }
    {
        // The guard is given up again before the queue is waited for below: a release task still
        // queued takes it too, and holding it here would leave the two waiting for each other.
        PipeWireConnection::Guard guard(*connection_);
        connection_->setChanged(nullptr);
        if (idle_->source) {
            pw_loop_destroy_source(connection_->loop(), idle_->source);
            idle_->source = nullptr;
        }
        for (auto& slot : slots_) {
            if (slot->state.load() == Slot::Playing) {
                slot->state.store(Slot::Leaving, std::memory_order_release);
            }
            for (pw_proxy* link : slot->links) {
                connection_->destroy(link);
            }
            slot->links.clear();
            if (slot->nodeProxy) {
                spa_hook_remove(&slot->nodeHook);
                connection_->destroy(slot->nodeProxy);
                slot->nodeProxy = nullptr;
            }
        }
        for (pw_proxy* link : monitorLinks_) {
            connection_->destroy(link);
        }
        monitorLinks_.clear();
    }
    // Every client leaves the host before the rings its procedures read go.
    joins_->sync([this] {
        // The queue is serial, so joins and releases queued earlier are done when this runs; a
        // slot that has left already has no ids for leave to take.
        for (auto& slot : slots_) {
            leave(*slot);
        }
    });
    {
        PipeWireConnection::Guard guard(*connection_);
        // Emptied before the nodes are destroyed, so that a later cycle finds no stream to
        // trigger.
        for (auto& output : outputs_) {
            output.stream.store(nullptr);
        }
        if (filter_) {
            spa_hook_remove(&hooks_->filter);
            pw_filter_destroy(filter_);
            filter_ = nullptr;
        }
        if (sink_) {
            spa_hook_remove(&hooks_->sink);
            pw_stream_destroy(sink_);
            sink_ = nullptr;
        }
    }
    connection_->syncDataLoop();
    // With the nodes gone and the data loop passed, no cycle reads the ports or rings any more,
    // and they can be freed.
    for (auto& slot : slots_) {
        for (auto& port : slot->ports) {
            port.store(nullptr);
        }
        slot->ring.reset();
        slot->state.store(Slot::Free);
    }
}

uint32_t PipeWireBridge::sinkNode() const {
    PipeWireConnection::Guard guard(*connection_);
    return sinkNodeID_;
}

std::map<int32_t, uint32_t> PipeWireBridge::clients() const {
    std::map<int32_t, uint32_t> out;
    for (const auto& slot : slots_) {
        // Slots whose join is pending or was refused have client 0 and are left out. Two streams
        // of one process share a pid, and the one in the later slot is reported.
        if (const uint32_t client = slot->clientID.load(); client != 0 && slot->state.load() == Slot::Playing) {
            out[slot->pid.load()] = client;
        }
    }
    return out;
}

PipeWireBridge::Level PipeWireBridge::level() const {
    PipeWireConnection::Guard guard(*connection_);
    return level_;
}

bool PipeWireBridge::addOutput(pw_stream* stream, uint32_t channels) {
    for (auto& output : outputs_) {
        if (output.stream.load() == nullptr) {
            // The channel count goes in before the stream is published, because followAll reads it
            // as soon as it finds a stream.
            output.channels = channels;
            output.stream.store(stream, std::memory_order_release);
            follow(stream, channels);
            considerIdle();
            return true;
        }
    }
    return false;
}

void PipeWireBridge::removeOutput(pw_stream* stream) {
    bool removed = false;
    for (auto& output : outputs_) {
        // A failed exchange overwrites expected with what it found, so it is set afresh for each
        // output.
        pw_stream* expected = stream;
        removed = output.stream.compare_exchange_strong(expected, nullptr) || removed;
    }
    if (removed) {
        // The cycle that may be triggering it right now ends first.
        connection_->syncDataLoop();
        PipeWireConnection::Guard guard(*connection_);
        considerIdle();
    }
}

// ---- Loop thread.

void PipeWireBridge::graphChanged() {
    if (stopped_.load() || connection_->isLost() || !sink_ || !filter_) {
        return;
    }
    sinkNodeID_ = pw_stream_get_node_id(sink_);
    filterNodeID_ = pw_filter_get_node_id(filter_);
    if (sinkNodeID_ == SPA_ID_INVALID || filterNodeID_ == SPA_ID_INVALID) {
        return;
    }
    linkMonitor();
    // The applications playing into the sink: every node with a link into it, but ours.
    std::set<uint32_t> playing;
    for (const auto& [id, link] : connection_->links()) {
        // A stereo application has a link per channel; the set makes one entry of them.
        if (link.inputNode == sinkNodeID_ && link.outputNode != filterNodeID_) {
            playing.insert(link.outputNode);
        }
    }
    for (auto& slot : slots_) {
        if (slot->state.load() != Slot::Playing) {
            continue;
        }
        // erase tells whether the slot's node still plays and leaves the new nodes behind. With
        // slots for 40 and 41 and links from 41 and 42, 40 is released, 41 stays and 42 is met.
        if (playing.erase(slot->node) == 0) {
            release(*slot);
        }
    }
    for (uint32_t node : playing) {
        meet(node);
    }
    for (auto& slot : slots_) {
        // The ports of a node and the ones meet added may be listed later than the link that
        // revealed it, so linking is tried on each change until it succeeds.
        if (slot->state.load() == Slot::Playing && !slot->linked) {
            linkPorts(*slot);
        }
    }
    considerIdle();
}

void PipeWireBridge::linkMonitor() {
    const uint32_t channels = static_cast<uint32_t>(positions_.size());
    if (monitorLinks_.size() == channels) {
        return;
    }
    std::vector<uint32_t> monitors(channels, 0);
    std::vector<uint32_t> mixes(channels, 0);
    for (const auto& [id, port] : connection_->ports()) {
        for (uint32_t c = 0; c < channels; ++c) {
            // A single-channel sink accepts a monitor port of any named channel, since its one
            // port need not be called MONO.
            if (port.node == sinkNodeID_ && port.output && port.monitor &&
                (port.channel == positions_[c] || (channels == 1 && !port.channel.empty()))) {
                monitors[c] = id;
            }
            if (port.node == filterNodeID_ && !port.output && port.name == "mix_" + positions_[c]) {
                mixes[c] = id;
            }
        }
    }
    for (uint32_t c = 0; c < channels; ++c) {
        // Links are made when every channel has both ends; until then nothing is linked and the
        // next change tries again.
        if (monitors[c] == 0 || mixes[c] == 0) {
            return;
        }
    }
    for (uint32_t c = 0; c < channels; ++c) {
        if (pw_proxy* link = connection_->link(monitors[c], mixes[c])) {
            monitorLinks_.push_back(link);
        }
    }
}

void PipeWireBridge::meet(uint32_t appNode) {
    Slot* slot = nullptr;
    for (auto& s : slots_) {
        // A Leaving slot does not count as free, as its old ring and ports may still be in use.
        if (s->state.load() == Slot::Free) {
            slot = s.get();
            break;
        }
    }
    if (!slot) {
        fnd::Log::error(kLogComponent, "more applications play than the bridge takes; one is heard unprocessed");
        return;
    }
    const uint32_t channels = static_cast<uint32_t>(positions_.size());
    slot->node = appNode;
    slot->described = false;
    slot->linked = false;
    slot->links.clear();
    slot->pid.store(0);
    slot->applicationID.clear();
    slot->clientID.store(0);
    slot->proc = 0;
    slot->ring = std::make_unique<DesktopFrameRing>(kRingFrames, channels);
    for (uint32_t c = 0; c < channels; ++c) {
        const std::string name = "app" + std::to_string(slot->index) + "_" + positions_[c];
        slot->ports[c].store(pw_filter_add_port(filter_, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS,
                                                sizeof(void*),
                                                pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio",
                                                                  PW_KEY_PORT_NAME, name.c_str(), nullptr),
                                                nullptr, 0),
                             std::memory_order_release);
    }
    slot->order = ++joinOrder_;
    slot->quietGiven = false;
    slot->primed.store(false, std::memory_order_release);
    // Published last with release order: the data thread's acquiring load of Playing then sees the
    // ring, ports, order and primed flag set above.
    slot->state.store(Slot::Playing, std::memory_order_release);
    if ((slot->nodeProxy = connection_->bindNode(appNode))) {
        pw_node_add_listener(reinterpret_cast<pw_node*>(slot->nodeProxy), &slot->nodeHook, &kNodeEvents, slot);
    } else {
        // Without a bound node no properties will come, so the stream is described with none and
        // joins with pid 0 and an empty application id.
        std::map<std::string, std::string> none;
        described(*slot, none);
    }
    setActive(true);
}

void PipeWireBridge::described(Slot& slot, const std::map<std::string, std::string>& properties) {
    if (slot.described || slot.state.load() != Slot::Playing) {
        return;
    }
    slot.described = true;
    auto get = [&](const char* key) {
        auto it = properties.find(key);
        return it == properties.end() ? std::string() : it->second;
    };
    slot.pid.store(static_cast<int32_t>(std::strtol(get(PW_KEY_APP_PROCESS_ID).c_str(), nullptr, 10)));
    slot.applicationID = get(PW_KEY_APP_ID);
    if (slot.applicationID.empty()) {
        slot.applicationID = get(PW_KEY_APP_PROCESS_BINARY);
    }
    Slot* s = &slot;
    // Queued, so the loop thread does not wait for the host; the slot outlives the task because
    // stop drains the queue before anything is freed.
    joins_->async([this, s] { join(*s); });
}

void PipeWireBridge::linkPorts(Slot& slot) {
    const uint32_t channels = static_cast<uint32_t>(positions_.size());
    std::vector<uint32_t> theirs(channels, 0);
    std::vector<uint32_t> ours(channels, 0);
    std::vector<uint32_t> unplaced;
    for (const auto& [id, port] : connection_->ports()) {
        if (port.node == slot.node && port.output && !port.monitor) {
            bool placed = false;
            for (uint32_t c = 0; c < channels; ++c) {
                if (port.channel == positions_[c]) {
                    theirs[c] = id;
                    placed = true;
                }
            }
            if (!placed) {
                unplaced.push_back(id);
            }
        }
        if (port.node == filterNodeID_ && !port.output) {
            for (uint32_t c = 0; c < channels; ++c) {
                if (port.name == "app" + std::to_string(slot.index) + "_" + positions_[c]) {
                    ours[c] = id;
                }
            }
        }
    }
    // A stream whose ports carry no positions is taken in their order.
    for (uint32_t c = 0, u = 0; c < channels && u < unplaced.size(); ++c) {
        // Ports without a known channel fill the gaps left by the placed ones: with FL found and
        // one port unplaced, that port becomes FR.
        if (theirs[c] == 0) {
            theirs[c] = unplaced[u++];
        }
    }
    for (uint32_t c = 0; c < channels; ++c) {
        // One missing end leaves the slot unlinked for now; process then feeds it from the
        // monitor's remainder while it is the oldest one waiting.
        if (theirs[c] == 0 || ours[c] == 0) {
            return;
        }
    }
    for (uint32_t c = 0; c < channels; ++c) {
        if (pw_proxy* link = connection_->link(theirs[c], ours[c])) {
            slot.links.push_back(link);
        }
    }
    slot.linked = true;
}

void PipeWireBridge::release(Slot& slot) {
    // Leaving comes first, so cycles that start from now on pass the slot over while its links and
    // ports are taken down.
    slot.state.store(Slot::Leaving, std::memory_order_release);
    for (pw_proxy* link : slot.links) {
        connection_->destroy(link);
    }
    slot.links.clear();
    if (slot.nodeProxy) {
        spa_hook_remove(&slot.nodeHook);
        connection_->destroy(slot.nodeProxy);
        slot.nodeProxy = nullptr;
    }
    Slot* s = &slot;
    joins_->async([this, s] {
        // The client leaves the host before the ring its procedure reads is freed. Being on the
        // serial queue, this also comes after the slot's own join, so no late join can hit a
        // reused slot.
        leave(*s);
        PipeWireConnection::Guard guard(*connection_);
        // stop is taking over: it frees the rings itself and destroys the filter together with its
        // ports.
        if (stopped_.load()) {
            return;
        }
        // No cycle reads its ports or its ring once the data loop has moved on.
        connection_->syncDataLoop();
        for (auto& port : s->ports) {
            if (void* p = port.exchange(nullptr)) {
                pw_filter_remove_port(p);
            }
        }
        s->ring.reset();
        s->state.store(Slot::Free, std::memory_order_release);
    });
}

void PipeWireBridge::setActive(bool active) {
    if (active_.load() == active || !sink_ || !filter_) {
        return;
    }
    active_.store(active, std::memory_order_release);
    pw_filter_set_active(filter_, active);
    fnd::Log::info(kLogComponent,
                   active ? "sound plays: the bridge's nodes run" : "nothing plays: the bridge's nodes rest");
    followAll();
}

void PipeWireBridge::considerIdle() {
    if (stopped_.load()) {
        return;
    }
    // Something plays while an application plays into the sink, or this process plays into the virtual device or
    // renders to an output in the bridge's cycle.
    bool busy = ownIO_.load(std::memory_order_acquire);
    for (const auto& slot : slots_) {
        busy = busy || slot->state.load() == Slot::Playing;
    }
    for (const auto& output : outputs_) {
        busy = busy || output.stream.load() != nullptr;
    }
    if (!idle_->source) {
        idle_->source = pw_loop_add_timer(connection_->loop(), &Callbacks::idleFired, this);
    }
    if (busy) {
        // 0 stands for no countdown running; the next quiet call starts one anew.
        idleSince_ = 0;
        setActive(true);
        return;
    }
    if (!active_.load()) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nanos = uint64_t(now.tv_sec) * 1'000'000'000ull + uint64_t(now.tv_nsec);
    const auto idleNanos = static_cast<uint64_t>(options_.idleSeconds * 1e9);
    if (idleSince_ == 0) {
        idleSince_ = nanos;
    }
    // With 5 idle seconds, a first quiet call at 0 s arms the timer for 5 s, another at 2 s arms
    // it again for the 3 s left, and the one at 5 s puts the nodes to rest.
    if (nanos - idleSince_ >= idleNanos) {
        setActive(false);
        return;
    }
    const uint64_t left = idleNanos - (nanos - idleSince_);
    timespec value{static_cast<time_t>(left / 1'000'000'000ull), static_cast<long>(left % 1'000'000'000ull)};
    // One shot, relative to now. left is at least 1 here, which matters because a timer value of
    // zero would disarm it.
    pw_loop_update_timer(connection_->loop(), idle_->source, &value, nullptr, false);
}

void PipeWireBridge::levelChanged(uint32_t id, const float* values, uint32_t count) {
    if (id == SPA_PROP_channelVolumes) {
        level_.volumes.assign(values, values + count);
    } else if (id == SPA_PROP_mute && count > 0) {
        // The control comes as a float; half or more reads as muted.
        level_.muted = values[0] >= 0.5f;
    } else {
        return;
    }
    followAll();
}

void PipeWireBridge::followAll() {
    for (auto& output : outputs_) {
        if (pw_stream* stream = output.stream.load()) {
            follow(stream, output.channels);
        }
    }
}

void PipeWireBridge::follow(pw_stream* stream, uint32_t channels) {
    // The loudest of the sink's channels is the level of what the product plays, on each of the device's channels.
    float loudest = 1.0f;
    // Before the sink has reported volumes the level is 1. With 0.4 and 0.6 reported, a
    // two-channel output gets 0.6 on both.
    if (!level_.volumes.empty()) {
        loudest = *std::max_element(level_.volumes.begin(), level_.volumes.end());
    }
    std::vector<float> volumes(std::clamp<uint32_t>(channels, 1, 64), loudest);
    float mute = level_.muted ? 1.0f : 0.0f;
    pw_stream_set_control(stream, SPA_PROP_channelVolumes, static_cast<uint32_t>(volumes.size()), volumes.data(),
                          SPA_PROP_mute, 1, &mute, 0);
    pw_stream_set_active(stream, active_.load());
}

// ---- Join queue.

void PipeWireBridge::join(Slot& slot) {
    // The stream may have gone, or stop begun, while the task was queued.
    if (slot.state.load() != Slot::Playing || slot.clientID.load() != 0 || stopped_.load()) {
        return;
    }
    PlugInHost& host = *options_.host;
    const int32_t pid = slot.pid.load();
    uint32_t clientID = host.addClient(options_.virtualDevice, pid, slot.applicationID);
    IOProcID proc = 0;
    if (clientID != 0 &&
        (host.createClientIOProcID(clientID, &PipeWireBridge::clientProc, &slot, proc) != kAudioHardwareNoError ||
         host.startDevice(options_.virtualDevice, proc) != kAudioHardwareNoError)) {
        // Undoes what was reached: the procedure exists when starting failed, but not when
        // creating it did.
        if (proc) {
            host.destroyIOProcID(options_.virtualDevice, proc);
        }
        host.removeClient(clientID);
        clientID = 0;
        proc = 0;
    }
    if (clientID == 0) {
        fnd::Log::error(kLogComponent, "the virtual device refused a client for process " + std::to_string(pid) + " (" +
                                           slot.applicationID + ")");
        return;
    }
    // The client id is published last, so clients reports the application once its procedure has
    // been started.
    slot.proc = proc;
    slot.clientID.store(clientID, std::memory_order_release);
}

void PipeWireBridge::leave(Slot& slot) {
    // Taking the ids out by exchange makes a second call do nothing, as when stop goes over a slot
    // that release has emptied. The procedure is stopped and destroyed before its client is
    // removed, the reverse of join.
    const uint32_t clientID = slot.clientID.exchange(0);
    const IOProcID proc = std::exchange(slot.proc, 0);
    PlugInHost& host = *options_.host;
    if (proc) {
        host.stopDevice(options_.virtualDevice, proc);
        host.destroyIOProcID(options_.virtualDevice, proc);
    }
    if (clientID) {
        host.removeClient(clientID);
    }
}

// ---- Data thread.

// real-time
void PipeWireBridge::process(spa_io_position* position) noexcept {
    const uint32_t n = position ? static_cast<uint32_t>(position->clock.duration) : 0;
    // The buffers hold kMaxQuantum frames, so a longer cycle is passed over whole rather than cut.
    if (n == 0 || n > kMaxQuantum) {
        return;
    }
    const uint32_t channels = static_cast<uint32_t>(positions_.size());
    float* residual = residual_.data();
    bool sound = false;
    for (uint32_t c = 0; c < channels; ++c) {
        const auto* mix = mixPorts_[c] ? static_cast<const float*>(pw_filter_get_dsp_buffer(mixPorts_[c], n)) : nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            // A port without a buffer counts as silence, which still gives the remainder a value
            // in every place.
            const float v = mix ? mix[i] : 0.0f;
            residual[size_t(i) * channels + c] = v;
            sound = sound || v != 0.0f;
        }
    }
    // Applications on their own ports; the oldest one not on them yet (just started) is what the monitor has besides.
    Slot* waiting = nullptr;
    for (auto& slotPointer : slots_) {
        Slot& slot = *slotPointer;
        if (slot.state.load(std::memory_order_acquire) != Slot::Playing || !slot.ring) {
            continue;
        }
        if (!slot.primed.load(std::memory_order_acquire)) {
            // Frames the host holds short of a cycle are in the other rings already: this one starts level with them,
            // behind whatever of its start played before the bridge met it.
            slot.ring->writeSilence(pendingFrames_);
            takeLimbo(*slot.ring);
            slot.primed.store(true, std::memory_order_release);
        }
        const float* buffers[kMaxChannels] = {};
        bool any = false;
        for (uint32_t c = 0; c < channels; ++c) {
            if (void* port = slot.ports[c].load(std::memory_order_acquire)) {
                buffers[c] = static_cast<const float*>(pw_filter_get_dsp_buffer(port, n));
                any = any || buffers[c] != nullptr;
            }
        }
        slot.onPorts = any;
        if (!any) {
            if (!waiting || slot.order < waiting->order) {
                waiting = &slot;
            }
            continue;
        }
        float* frames = scratch_.data();
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < n; ++i) {
                const float v = buffers[c] ? buffers[c][i] : 0.0f;
                frames[size_t(i) * channels + c] = v;
                // What the stream delivers on its own ports is taken out of the mix: with 0.5 on
                // the monitor and 0.3 here, 0.2 is left for a stream that has no port buffers yet.
                residual[size_t(i) * channels + c] -= v;
            }
        }
        slot.ring->write(frames, n);
    }
    for (auto& slotPointer : slots_) {
        Slot& slot = *slotPointer;
        if (slot.state.load(std::memory_order_acquire) != Slot::Playing || !slot.ring) {
            continue;
        }
        if (slot.onPorts) {
            continue;
        }
        if (&slot == waiting) {
            // The remainder cannot be split between streams, so one waiting slot gets it all and
            // the others get silence; that way every playing ring is given the same n frames and
            // stays in step.
            slot.ring->write(residual, n);
        } else {
            slot.ring->writeSilence(n);
        }
    }
    if (!waiting) {
        const size_t capacity = kLimboFrames;
        for (uint32_t i = 0; i < n; ++i) {
            // With no stream waiting, a remainder may be the start of an application that the
            // bridge has not met yet. It is kept in a circular store, the oldest frames giving
            // way, until takeLimbo hands it to the next new slot.
            std::memcpy(&limbo_[((limboWritten_ + i) % capacity) * channels], residual + size_t(i) * channels,
                        channels * sizeof(float));
        }
        // Counts frames written rather than a position, which lets takeLimbo tell how much is held
        // and where it starts.
        limboWritten_ += n;
    }
    const uint64_t cycle = cycles_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (sound) {
        lastSoundCycle_.store(cycle, std::memory_order_relaxed);
    }
    // Counted before the host is paced, because its cycles take their frames off in framesAhead.
    // With cycles of 512 and a graph cycle of 256, the first call leaves 256 pending and the
    // second reaches 512, runs one cycle and leaves 0.
    pendingFrames_ += n;
    options_.host->pace(options_.virtualDevice, n);
    // Whole cycles ran (or the host, not running, let the frames go): what is left is short of one.
    pendingFrames_ %= lastCycle_ > 0 ? lastCycle_ : std::max<uint32_t>(options_.cycleFrames, 1);
    for (auto& output : outputs_) {
        if (pw_stream* stream = output.stream.load(std::memory_order_acquire)) {
            pw_stream_trigger_process(stream);
        }
    }
}

// real-time
void PipeWireBridge::takeLimbo(DesktopFrameRing& ring) noexcept {
    const uint32_t channels = static_cast<uint32_t>(positions_.size());
    const uint64_t held = std::min<uint64_t>(limboWritten_, kLimboFrames);
    const uint64_t first = limboWritten_ - held;
    auto quiet = [&](uint64_t frame) {
        const float* f = &limbo_[(frame % kLimboFrames) * channels];
        for (uint32_t c = 0; c < channels; ++c) {
            if (std::fabs(f[c]) >= kQuietLevel) {
                return false;
            }
        }
        return true;
    };
    // The stream began after the last long quiet stretch; its quiet head is no part of it.
    uint64_t start = first;
    uint32_t run = 0;
    // Scans backwards for the latest quiet run that is long enough. Were the length 4 and frames
    // 10 to 13 quiet with sound from 14 on, the scan would stop at frame 10 and start would be 10
    // + 4 = 14.
    for (uint64_t frame = limboWritten_; frame > first; --frame) {
        run = quiet(frame - 1) ? run + 1 : 0;
        if (run >= kQuietRunFrames) {
            start = frame - 1 + run;
            break;
        }
    }
    // Trims a quiet head that was too short to count as a run, and leaves nothing to write when
    // all that is held is quiet.
    while (start < limboWritten_ && quiet(start)) {
        ++start;
    }
    for (uint64_t frame = start; frame < limboWritten_; ++frame) {
        ring.write(&limbo_[(frame % kLimboFrames) * channels], 1);
    }
    // Taken once: the next stream's start is its own.
    limboWritten_ = 0;
}

// real-time
uint32_t PipeWireBridge::framesAhead(double cycleSampleTime, uint32_t frames) noexcept {
    // Clients of one cycle share its sample time, so the first call of a cycle takes the frames
    // off and the others read the same result. With 1024 pending and cycles of 512, the first
    // cycle sees 512 ahead and the second 0.
    if (cycleSampleTime != cycleSample_) {
        cycleSample_ = cycleSampleTime;
        pendingFrames_ = pendingFrames_ >= frames ? pendingFrames_ - frames : 0;
        lastCycle_ = frames;
    }
    return pendingFrames_;
}

// real-time
void PipeWireBridge::readCycle(Slot& slot, float* out, uint32_t frames, uint32_t channels, double sampleTime) noexcept {
    DesktopFrameRing* ring = slot.ring.get();
    if (!ring || slot.state.load(std::memory_order_acquire) != Slot::Playing) {
        // A slot that is leaving plays silence rather than whatever the buffer held.
        std::fill_n(out, size_t(frames) * channels, 0.0f);
        return;
    }
    // Frames for this cycle plus those that cycles still to run will need; what the ring holds
    // beyond that is delay.
    const uint32_t want = frames + framesAhead(sampleTime, frames);
    const uint32_t have = ring->available();
    uint32_t skip = 0;
    uint32_t fade = 0;
    // Sound at the head ends the quiet stretch, so the next pause may give back its part again.
    if (ring->quietHead(1, kQuietLevel) == 0) {
        slot.quietGiven = false;
    }
    if (have > want) {
        // A stream's start waited for its client: it plays whole, and the wait is given back where it is quiet, or
        // at once once it grows too long. A pause gives back at most half of itself, once, so that two sounds with
        // a pause between them never run into one: only twice the excess of it needs looking at.
        const uint32_t excess = have - want;
        const uint32_t quiet =
            ring->quietHead(static_cast<uint32_t>(std::min<uint64_t>(have, 2ull * excess)), kQuietLevel);
        if (quiet > 0 && !slot.quietGiven) {
            // With 512 wanted and 1000 held, the excess is 488 and up to 976 frames are looked at:
            // 300 quiet ones give back 150, and 976 quiet ones the full 488.
            skip = std::min(excess, quiet / 2);
            slot.quietGiven = skip > 0;
        } else if (quiet == 0 && excess > kLongestBacklog) {
            // The head has no quiet frame to give, so the whole excess is dropped in one go, with
            // a fade asked of the ring for the cut.
            skip = excess;
            fade = kFadeFrames;
        }
    }
    if (skip > 0) {
        ring->readSkipping(out, frames, channels, skip, fade);
    } else {
        ring->read(out, frames, channels);
    }
}

// real-time
OSStatus PipeWireBridge::clientProc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                                    au::BufferList* out, const au::TimeStamp* outputTime, void* client) {
    // client is the slot that join registered. The first buffer alone is filled, and without an
    // output time the cycle counts as sample time 0.
    auto* slot = static_cast<Slot*>(client);
    if (out && out->count() > 0 && (*out)[0].floats() && (*out)[0].numberChannels > 0) {
        slot->owner->readCycle(*slot, (*out)[0].floats(), out->frames(0), (*out)[0].numberChannels,
                               outputTime ? outputTime->sampleTime : 0.0);
    }
    return 0;
}

} // namespace hal
