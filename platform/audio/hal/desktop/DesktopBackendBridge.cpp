// The bridge's sinks on the desktop's server: loading, owner tags, removal of what dead owners left, unloading.

#include "platform/audio/hal/desktop/DesktopBackend.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/desktop/DesktopBridgeCapture.h"
#include "platform/audio/hal/desktop/DesktopDevice.h"
#include "platform/audio/hal/desktop/DesktopOwner.h"
#include "platform/audio/hal/desktop/DesktopServerAddress.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/pipewire/PipeWireBridge.h"
#include "platform/audio/hal/pipewire/PipeWireConnection.h"
#include "platform/audio/hal/pipewire/PipeWireOutput.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/DispatchQueue.h"

#include <pulse/pulseaudio.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace hal {

namespace {

constexpr const char* kLogComponent = "hal.desktop";

// Module arguments take values in quotes; names and descriptions are the caller's, so quotes and backslashes go.
std::string quoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '"' && c != '\'' && c != '\\') {
            out += c;
        }
    }
    return out;
}

} // namespace

uint32_t DesktopBackend::loadOwnedSink(const std::string& name, const std::string& description, uint32_t rate,
                                       uint32_t channels, const std::map<std::string, std::string>& tags) {
    const DesktopOwner self = DesktopOwner::self();
    std::string properties = "device.description='" + quoted(description) + "' " + DesktopOwner::kPidProperty + "=" +
                             std::to_string(self.pid()) + " " + DesktopOwner::kStartProperty + "=" +
                             std::to_string(self.startTime());
    if (!options_.ownerTag.empty()) {
        properties += std::string(" ") + kOwnerTagProperty + "='" + quoted(options_.ownerTag) + "'";
    }
    for (const auto& [key, value] : tags) {
        properties += " " + key + "='" + quoted(value) + "'";
    }
    // Float, so that nothing played into it is cut to the server's default depth before it reaches the reader.
    const std::string arguments = "sink_name=\"" + quoted(name) + "\" format=float32le rate=" + std::to_string(rate) +
                                  " channels=" + std::to_string(channels) + " sink_properties=\"" + properties + "\"";
    uint32_t module = PA_INVALID_INDEX;
    perform(
        [&](pa_context* context, Answer* answer) {
            return pa_context_load_module(context, "module-null-sink", arguments.c_str(), &Answer::indexed, answer);
        },
        kRefreshDevices);
    std::lock_guard lock(mutex_);
    for (const auto& info : ownedSinks_) {
        if (info.name == name) {
            module = info.ownerModule;
        }
    }
    return module;
}

const DesktopDeviceInfo* DesktopBackend::bridgeSink() const {
    if (!bridge_) {
        return nullptr;
    }
    for (const auto& info : ownedSinks_) {
        if (info.name == bridge_->sinkName) {
            return &info;
        }
    }
    return nullptr;
}

bool DesktopBackend::isBridgeLoaded() const {
    std::lock_guard lock(mutex_);
    return bridgeSink() != nullptr;
}

uint32_t DesktopBackend::bridgeSampleRate() const {
    std::lock_guard lock(mutex_);
    return bridgeRate_;
}

uint32_t DesktopBackend::realOutputRate() const {
    for (const auto& [id, device] : devices_) {
        if (device->info().isSink && device->info().name == lastRealDefault_ && device->info().sampleRate > 0) {
            return device->info().sampleRate;
        }
    }
    return kFallbackBridgeRate;
}

void DesktopBackend::followRealOutput() {
    {
        std::lock_guard lock(mutex_);
        if (!bridge_ || bridge_->sampleRate != 0 || bridgeOutputRate_ == 0 || bridgeReloadQueued_ || !bridgeSink() ||
            realOutputRate() == bridgeOutputRate_) {
            return;
        }
        bridgeReloadQueued_ = true;
    }
    std::weak_ptr<DesktopBackend> weak = weak_from_this();
    work_->async([weak] {
        if (auto self = weak.lock()) {
            self->reloadBridgeAtOutputRate();
        }
    });
}

void DesktopBackend::reloadBridgeAtOutputRate() {
    BridgeOptions options;
    bool wasDefault = false;
    bool inGraph = false;
    std::vector<uint32_t> inputs;
    {
        std::lock_guard lock(mutex_);
        bridgeReloadQueued_ = false;
        const DesktopDeviceInfo* sink = bridgeSink();
        if (!bridge_ || !sink || realOutputRate() == bridgeOutputRate_) {
            return;
        }
        inGraph = bridgeInGraph_;
        options = *bridge_;
        wasDefault = defaultSink_ == options.sinkName;
        for (const auto& [pid, process] : processes_) {
            for (const auto& stream : process->streams()) {
                if (stream.sink == sink->index) {
                    inputs.push_back(stream.index);
                }
            }
        }
    }
    if (inGraph) {
        // In PipeWire's graph the sink keeps the rate it was loaded at: the graph converts at its own rate either way,
        // and a node loaded anew at another rate did not always come back (the sink was gone for a minute and more).
        return;
    }
    // A sink's rate is fixed while it is loaded: the bridge is loaded anew, the default and the applications' streams
    // taken back to it.
    fnd::Log::info(kLogComponent, "the real output changed its rate: the virtual device's sink follows it");
    stopBridge();
    {
        std::lock_guard lock(mutex_);
        bridge_ = options;
        bridgeWasDefault_ = wasDefault;
    }
    if (loadBridge() != kAudioHardwareNoError) {
        return;
    }
    for (const uint32_t input : inputs) {
        perform(
            [&](pa_context* context, Answer* answer) {
                return pa_context_move_sink_input_by_name(context, input, options.sinkName.c_str(), &Answer::done,
                                                          answer);
            },
            kRefreshProcesses);
    }
}

OSStatus DesktopBackend::startBridge(const BridgeOptions& options) {
    if (options.sinkName.empty()) {
        return kAudioHardwareIllegalOperationError;
    }
    {
        std::lock_guard lock(mutex_);
        bridge_ = options;
        retiredBridgeSink_.clear();
        if (!ready_) {
            // Without a server the bridge waits: it is loaded when the first connection is ready.
            return kAudioHardwareNoError;
        }
    }
    return loadBridge();
}

OSStatus DesktopBackend::reclaimOrphans(std::vector<std::string>* reclaimedDevices) {
    if (!sync()) {
        return kAudioHardwareNotReadyError;
    }
    return removeStaleSinks(reclaimedDevices);
}

void DesktopBackend::setReclaimedDevicesHandler(std::function<void(const std::vector<std::string>&)> handler) {
    std::lock_guard lock(reclaimedHandlerMutex_);
    reclaimedHandler_ = std::move(handler);
}

OSStatus DesktopBackend::removeStaleSinks(std::vector<std::string>* reclaimedDevices,
                                          const std::function<bool(const DesktopDeviceInfo&)>& only) {
    std::vector<std::string> devices;
    struct Orphan {
        uint32_t module;
        uint32_t sink;
        std::string from;
    };
    std::vector<Orphan> stale;
    std::vector<std::pair<uint32_t, std::string>> moves;
    std::set<std::string> reclaimed;
    bool defaultReclaimed = false;
    std::optional<SinkLevel> deadBridgeLevel;
    {
        std::lock_guard lock(mutex_);
        for (const auto& info : ownedSinks_) {
            const DesktopOwner owner = DesktopOwner::parse(info.property(DesktopOwner::kPidProperty),
                                                           info.property(DesktopOwner::kStartProperty));
            if (!owner.isAlive() && info.ownerModule != PA_INVALID_INDEX && (!only || only(info))) {
                stale.push_back({info.ownerModule, info.index, info.property(kTapFromProperty)});
                reclaimed.insert(info.name);
                if (info.property(kOwnerKindProperty) == kOwnerKindDevice) {
                    devices.push_back(info.name);
                    if (!info.property(kDeviceUIDProperty).empty()) {
                        devices.push_back(info.property(kDeviceUIDProperty));
                    }
                }
            }
        }
        defaultReclaimed = reclaimed.count(defaultSink_) != 0;
        if (defaultReclaimed) {
            // The dead bridge held the user's volume and its real sink played at unity: the level goes back there.
            for (const auto& info : ownedSinks_) {
                if (info.name == defaultSink_) {
                    deadBridgeLevel = SinkLevel{info.name, info.volumes, info.muted, info.index};
                }
            }
        }
        for (const auto& orphan : stale) {
            // Tapped applications go back where they played; a sink that is itself being reclaimed is no place to
            // go, and without a place the server's own fallback (the default sink) takes them when the sink goes.
            bool known = false;
            for (const auto& [did, d] : devices_) {
                known = known || (d->info().isSink && d->info().name == orphan.from);
            }
            if (orphan.from.empty() || !known || reclaimed.count(orphan.from) != 0) {
                continue;
            }
            for (const auto& [pid, process] : processes_) {
                for (const auto& stream : process->streams()) {
                    if (stream.sink == orphan.sink) {
                        moves.push_back({stream.index, orphan.from});
                    }
                }
            }
        }
    }
    // Named copies, not a structured binding: clang before 16 refuses to capture one in a lambda.
    for (const auto& move : moves) {
        const uint32_t input = move.first;
        const std::string& sink = move.second;
        perform(
            [&](pa_context* context, Answer* answer) {
                return pa_context_move_sink_input_by_name(context, input, sink.c_str(), &Answer::done, answer);
            },
            kRefreshProcesses);
    }
    if (defaultReclaimed) {
        handDefaultBack(reclaimed, deadBridgeLevel);
    }
    OSStatus status = kAudioHardwareNoError;
    for (const auto& orphan : stale) {
        const uint32_t module = orphan.module;
        fnd::Log::info(kLogComponent, "removing a sink left by a process that ended");
        status =
            perform([&](pa_context* context,
                        Answer* answer) { return pa_context_unload_module(context, module, &Answer::done, answer); },
                    kRefreshDevices | kRefreshProcesses);
    }
    if (!devices.empty()) {
        std::lock_guard lock(reclaimedHandlerMutex_);
        if (reclaimedHandler_) {
            reclaimedHandler_(devices);
        }
    }
    if (reclaimedDevices) {
        reclaimedDevices->insert(reclaimedDevices->end(), devices.begin(), devices.end());
    }
    return status;
}

void DesktopBackend::handDefaultBack(const std::set<std::string>& reclaimed, const std::optional<SinkLevel>& level) {
    // The server keeps the name of a default sink that goes and makes the next sink of that name the default again:
    // a program killed while its bridge was the default would find its new bridge the default at once, as if it had
    // chosen it, and take it for the user's output. A real sink is named the default while the dead one still is
    // (a request for the sink already in effect may change nothing on some servers), as a clean end hands it back.
    std::string real;
    {
        std::lock_guard lock(mutex_);
        // The user's last real output where it is still there, else the first.
        for (const auto& [id, device] : devices_) {
            if (device->info().isSink && reclaimed.count(device->info().name) == 0 &&
                (real.empty() || device->info().name == lastRealDefault_)) {
                real = device->info().name;
            }
        }
    }
    if (real.empty()) {
        return;
    }
    fnd::Log::info(kLogComponent, "the default output goes back to a real device");
    if (level) {
        carryLevelTo(real, *level);
        std::lock_guard lock(mutex_);
        unitySink_.clear();
    }
    perform([&](pa_context* context,
                Answer* answer) { return pa_context_set_default_sink(context, real.c_str(), &Answer::done, answer); },
            kRefreshServer);
}

OSStatus DesktopBackend::loadBridge() {
    BridgeOptions options;
    bool wasDefault = false;
    {
        std::lock_guard lock(mutex_);
        if (!bridge_) {
            return kAudioHardwareIllegalOperationError;
        }
        options = *bridge_;
        wasDefault = bridgeWasDefault_;
    }
    if (!sync()) {
        return kAudioHardwareNotReadyError;
    }
    removeStaleSinks();
    const DesktopOwner self = DesktopOwner::self();
    {
        std::lock_guard lock(mutex_);
        if (const DesktopDeviceInfo* existing = bridgeSink()) {
            const DesktopOwner owner = DesktopOwner::parse(existing->property(DesktopOwner::kPidProperty),
                                                           existing->property(DesktopOwner::kStartProperty));
            if (owner.pid() != self.pid() || owner.startTime() != self.startTime()) {
                // One owner of the virtual device: a running program's sink is never taken over.
                return kAudioHardwareIllegalOperationError;
            }
            bridgeModule_ = existing->ownerModule;
            return kAudioHardwareNoError;
        }
    }
    bool onPipeWire = false;
    {
        std::lock_guard lock(mutex_);
        onPipeWire = onPipeWire_ && options_.pipeWireGraph;
        if (options.sampleRate == 0) {
            options.sampleRate = realOutputRate();
        }
        bridgeOutputRate_ = options.sampleRate;
    }
    if (onPipeWire && options.host) {
        const OSStatus status = loadGraphBridge(options);
        if (status != kAudioHardwareUnsupportedOperationError) {
            if (status == kAudioHardwareNoError && wasDefault) {
                restoreBridgeDefault(options.sinkName);
            }
            return status;
        }
    }
    {
        std::lock_guard lock(mutex_);
        bridgeRate_ = options.sampleRate;
    }
    if (options.rateChanging) {
        options.rateChanging(options.sampleRate);
    }
    loadOwnedSink(options.sinkName, options.description, options.sampleRate, options.channels,
                  {{kOwnerKindProperty, kOwnerKindDevice},
                   {kDeviceUIDProperty, options.deviceUID},
                   {kDeviceNameProperty, options.description},
                   {kDeviceChannelsProperty, std::to_string(options.channels)}});
    OSStatus status = kAudioHardwareNoError;
    uint32_t module = PA_INVALID_INDEX;
    {
        std::lock_guard lock(mutex_);
        if (const DesktopDeviceInfo* loaded = bridgeSink()) {
            module = loaded->ownerModule;
        }
        bridgeModule_ = module;
        // A request to make the sink the default may have come while it was loading.
        wasDefault = wasDefault || bridgeWasDefault_;
        bridgeWasDefault_ = false;
    }
    if (module == PA_INVALID_INDEX) {
        status = kAudioHardwareUnspecifiedError;
    }
    bool capturing = false;
    if (status == kAudioHardwareNoError && options.host) {
        DesktopBridgeCapture::Options capture;
        {
            std::lock_guard lock(mutex_);
            capture.server = address_;
        }
        capture.sink = options.sinkName;
        capture.monitor = options.sinkName + ".monitor";
        capture.sampleRate = options.sampleRate;
        capture.channels = options.channels;
        // The fragment is a stretch of time: at a higher rate it holds more frames.
        capture.fragmentFrames =
            static_cast<uint32_t>(uint64_t{options.fragmentFrames} * options.sampleRate / kFallbackBridgeRate);
        std::lock_guard lock(captureMutex_);
        capture_ = std::make_unique<DesktopBridgeCapture>(options.host, options.virtualDevice);
        if (auto started = capture_->start(capture); !started) {
            fnd::Log::error(kLogComponent, started.error().localizedDescription());
            capture_.reset();
        } else {
            // The sink's monitor paces the virtual device: a null sink, timed by the server on the system clock.
            options.host->setPacedClockDomain(options.virtualDevice, DesktopDevice::kSystemClockDomain);
        }
        capturing = capture_ != nullptr;
    }
    if (capturing) {
        updateBridgeClients(false);
    }
    if (status == kAudioHardwareNoError && wasDefault) {
        restoreBridgeDefault(options.sinkName);
    }
    return status;
}

void DesktopBackend::restoreBridgeDefault(const std::string& name) {
    makingDefault(true, name);
    const OSStatus made = perform(
        [&](pa_context* context, Answer* answer) {
            return pa_context_set_default_sink(context, name.c_str(), &Answer::done, answer);
        },
        kRefreshServer);
    if (made == kAudioHardwareNoError) {
        madeDefault(true, name);
    } else {
        // Lost with the connection otherwise: the next one makes the sink the default once it is back.
        std::lock_guard lock(mutex_);
        bridgeWasDefault_ = true;
    }
}

OSStatus DesktopBackend::loadGraphBridge(const BridgeOptions& options) {
    if (auto running = graphBridge()) {
        if (!running->connection()->isLost()) {
            return kAudioHardwareNoError;
        }
        // The server that had it went away: a new one gets a new bridge.
        stopGraphBridge();
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = options_.runtimeDirectory.empty() ? (runtime ? runtime : "") : options_.runtimeDirectory;
    std::string error;
    std::shared_ptr<PipeWireConnection> connection =
        PipeWireConnection::open(PipeWireConnection::socketIn(folder), options_.applicationName, error);
    if (!connection) {
        fnd::Log::error(kLogComponent, "PipeWire's graph cannot be reached (" + error +
                                           "): the virtual device plays through the server's pulse protocol");
        return kAudioHardwareUnsupportedOperationError;
    }
    const DesktopOwner self = DesktopOwner::self();
    PipeWireBridge::Options graph;
    graph.sinkName = options.sinkName;
    graph.description = options.description;
    // The device runs at the graph's rate, as the graph's cycles pace it frame for frame: the output's where the
    // server lets its graph run at it (the sink asks it to), else the server's own clock rate, to which the graph
    // brings everything anyway.
    uint32_t rate = options.sampleRate;
    {
        PipeWireConnection::Guard guard(*connection);
        std::vector<uint32_t> allowed = connection->allowedRates();
        if (allowed.empty() && connection->clockRate() != 0) {
            allowed.push_back(connection->clockRate());
        }
        if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), rate) == allowed.end()) {
            rate = connection->clockRate() != 0 ? connection->clockRate() : kFallbackBridgeRate;
        }
    }
    {
        std::lock_guard lock(mutex_);
        bridgeRate_ = rate;
    }
    if (options.rateChanging) {
        options.rateChanging(rate);
    }
    graph.sampleRate = rate;
    graph.channels = options.channels;
    graph.host = options.host;
    graph.virtualDevice = options.virtualDevice;
    uint32_t cycle = 0;
    uint32_t size = sizeof(cycle);
    if (options.host->getPropertyData(options.virtualDevice, {kAudioDevicePropertyBufferFrameSize}, {}, size, &cycle) ==
            kAudioHardwareNoError &&
        cycle > 0) {
        graph.cycleFrames = cycle;
    }
    graph.properties = {{DesktopOwner::kPidProperty, std::to_string(self.pid())},
                        {DesktopOwner::kStartProperty, std::to_string(self.startTime())},
                        {kOwnerKindProperty, kOwnerKindDevice},
                        {kDeviceUIDProperty, options.deviceUID},
                        {kDeviceNameProperty, options.description},
                        {kDeviceChannelsProperty, std::to_string(options.channels)},
                        {"device.description", options.description}};
    if (!options_.ownerTag.empty()) {
        graph.properties[kOwnerTagProperty] = options_.ownerTag;
    }
    // Known before its sink appears: an output started from then on already runs in its cycle.
    std::shared_ptr<PipeWireBridge> bridge = PipeWireBridge::make(connection, graph);
    {
        std::lock_guard lock(captureMutex_);
        graphBridge_ = bridge;
    }
    if (fnd::Status started = bridge->start(); !started) {
        stopGraphBridge();
        fnd::Log::error(kLogComponent, started.error().localizedDescription() +
                                           ": the virtual device plays through the server's pulse protocol");
        return kAudioHardwareUnsupportedOperationError;
    }
    {
        std::lock_guard lock(mutex_);
        bridgeInGraph_ = true;
        bridgeWasDefault_ = false;
    }
    // The sink is the server's once its pulse side lists it (a default can be set, its level followed).
    for (int i = 0; i < 100; ++i) {
        if (!sync()) {
            break;
        }
        {
            std::lock_guard lock(mutex_);
            if (bridgeSink()) {
                return kAudioHardwareNoError;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fnd::Log::error(kLogComponent, "the server never listed the bridge's sink");
    return kAudioHardwareNoError;
}

std::shared_ptr<PipeWireBridge> DesktopBackend::graphBridge() const {
    std::lock_guard lock(captureMutex_);
    return graphBridge_;
}

void DesktopBackend::stopGraphBridge() {
    std::shared_ptr<PipeWireBridge> bridge;
    {
        std::lock_guard lock(captureMutex_);
        bridge = std::move(graphBridge_);
    }
    if (!bridge) {
        return;
    }
    {
        // Outputs in its cycle end with it; the devices start again on their own streams.
        std::lock_guard lock(ioMutex_);
        for (auto& [id, io] : graphIOs_) {
            io->procs().stopAll();
            io->stop();
        }
    }
    bridge->stop();
    std::lock_guard lock(mutex_);
    bridgeInGraph_ = false;
}

bool DesktopBackend::bridgeRunsInGraph() const {
    return graphBridge() != nullptr;
}

bool DesktopBackend::graphBridgeRests() const {
    auto bridge = graphBridge();
    return bridge && !bridge->isActive();
}

std::map<int32_t, uint32_t> DesktopBackend::bridgeClients() const {
    std::lock_guard lock(captureMutex_);
    if (graphBridge_) {
        return graphBridge_->clients();
    }
    return capture_ ? capture_->clients() : std::map<int32_t, uint32_t>{};
}

int64_t DesktopBackend::bridgeWaitingFrames() const {
    std::lock_guard lock(captureMutex_);
    return capture_ ? capture_->waitingFrames() : -1;
}

int64_t DesktopBackend::bridgeCaptureGaps() const {
    std::lock_guard lock(captureMutex_);
    return capture_ ? int64_t(capture_->gaps()) : -1;
}

void DesktopBackend::updateBridgeClients(bool lost) {
    std::vector<DesktopBridgeCapture::Source> sources;
    {
        std::lock_guard lock(mutex_);
        const DesktopDeviceInfo* sink = bridgeSink();
        for (const auto& [id, process] : processes_) {
            for (const auto& stream : process->streams()) {
                if (sink && stream.sink == sink->index) {
                    sources.push_back({stream.index, process->pid(), process->applicationID()});
                }
            }
        }
    }
    std::weak_ptr<DesktopBackend> weak = weak_from_this();
    work_->async([weak, sources = std::move(sources), lost] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (lost) {
            // Built again, on whatever server comes next.
            self->stopGraphBridge();
        }
        std::lock_guard lock(self->captureMutex_);
        if (!self->capture_) {
            return;
        }
        if (lost) {
            // Nothing of a lost connection is used again: the clients leave the host with it.
            self->capture_->stop();
            self->capture_.reset();
            return;
        }
        self->capture_->update(sources);
    });
}

void DesktopBackend::stopBridge() {
    {
        std::lock_guard lock(captureMutex_);
        if (capture_) {
            capture_->stop();
            capture_.reset();
        }
    }
    stopGraphBridge();
    if (isBridgeLoaded()) {
        // The level handed to the sink the server falls back to is the one the server holds now: a key the user
        // pressed just before the quit may not have been told to this copy yet.
        reread(kRefreshDevices);
    }
    uint32_t module = PA_INVALID_INDEX;
    {
        std::lock_guard lock(mutex_);
        if (!bridge_) {
            return;
        }
        module = bridgeModule_;
        // The sink goes: whatever the server names next is the default, with no wait for ours.
        if (ownDefaultSink_ == bridge_->sinkName) {
            ownDefaultSink_.clear();
        }
        retiredBridgeSink_ = bridge_->sinkName;
        bridge_.reset();
        bridgeModule_ = PA_INVALID_INDEX;
        bridgeWasDefault_ = false;
    }
    if (module != PA_INVALID_INDEX) {
        perform([&](pa_context* context,
                    Answer* answer) { return pa_context_unload_module(context, module, &Answer::done, answer); },
                kRefreshDevices | kRefreshServer);
    }
}

// ---- Taps.

OSStatus DesktopBackend::createProcessTap(const TapDescription& description, ObjectID& outTap) {
    std::vector<std::pair<uint32_t, uint32_t>> streams;
    // Where the tapped streams played, for whoever reclaims the tap's sink after this process died.
    std::string fromSink;
    std::string sinkName;
    uint32_t rate = 48000;
    ObjectID id = kAudioObjectUnknown;
    {
        std::lock_guard lock(mutex_);
        if (!host_ || !ready_) {
            return kAudioHardwareNotReadyError;
        }
        uint32_t onlySink = PA_INVALID_INDEX;
        for (const auto& [did, d] : devices_) {
            if (d->info().isSink && d->info().name == description.deviceUID) {
                onlySink = d->info().index;
                rate = d->info().sampleRate;
            }
        }
        if (!description.deviceUID.empty() && onlySink == PA_INVALID_INDEX) {
            return kAudioHardwareBadDeviceError;
        }
        for (const auto& [pid, process] : processes_) {
            if (description.includes(pid)) {
                for (const auto& stream : process->streams()) {
                    if (onlySink == PA_INVALID_INDEX || stream.sink == onlySink) {
                        streams.push_back({stream.index, stream.sink});
                        if (fromSink.empty()) {
                            for (const auto& [did, d] : devices_) {
                                if (d->info().isSink && d->info().index == stream.sink) {
                                    fromSink = d->info().name;
                                }
                            }
                        }
                    }
                }
            }
        }
        id = host_->newObjectID(*this);
        if (!id) {
            return kAudioHardwareUnspecifiedError;
        }
        sinkName = "orvo3d.tap." + std::to_string(::getpid()) + "." + std::to_string(++tapCounter_);
    }
    Tap tap;
    tap.id = id;
    tap.description = description;
    if (tap.description.uid.empty()) {
        tap.description.uid = sinkName;
    }
    tap.sinkName = sinkName;
    tap.sampleRate = rate;
    tap.fromSink = fromSink;
    {
        // An aggregate made before its tap names the tap's UID already; one that takes it later tags it again.
        std::lock_guard lock(mutex_);
        for (const auto& [aid, aggregate] : aggregates_) {
            if (std::find(aggregate.tapUIDs.begin(), aggregate.tapUIDs.end(), tap.description.uid) !=
                aggregate.tapUIDs.end()) {
                tap.aggregateUID = aggregate.uid;
            }
        }
    }
    tap.module = loadOwnedSink(
        sinkName, description.name.empty() ? sinkName : description.name, rate, description.isMono ? 1 : 2,
        {{kOwnerKindProperty, kOwnerKindTap}, {kTapFromProperty, fromSink}, {kTapAggregateProperty, tap.aggregateUID}});
    if (tap.module == PA_INVALID_INDEX) {
        report({}, {id});
        return kAudioHardwareUnspecifiedError;
    }
    for (const auto& [input, from] : streams) {
        const uint32_t index = input;
        if (perform(
                [&](pa_context* context, Answer* answer) {
                    return pa_context_move_sink_input_by_name(context, index, sinkName.c_str(), &Answer::done, answer);
                },
                0) == kAudioHardwareNoError) {
            tap.moved[input] = from;
        }
    }
    perform(
        [](pa_context*, Answer* answer) -> pa_operation* {
            answer->success = true;
            return nullptr;
        },
        kRefreshProcesses);
    {
        std::lock_guard lock(mutex_);
        taps_[id] = std::move(tap);
    }
    report({{kAudioObjectSystemObject, {{kAudioHardwarePropertyTapList}}}});
    outTap = id;
    return kAudioHardwareNoError;
}

void DesktopBackend::followTappedStreams() {
    struct Move {
        ObjectID tap;
        uint32_t input;
        std::string sinkName;
    };
    std::vector<Move> moves;
    {
        std::lock_guard lock(mutex_);
        auto owned = [&](uint32_t sink) {
            return std::any_of(ownedSinks_.begin(), ownedSinks_.end(),
                               [&](const DesktopDeviceInfo& info) { return info.index == sink; });
        };
        for (auto& [tapID, tap] : taps_) {
            uint32_t onlySink = PA_INVALID_INDEX;
            if (!tap.description.deviceUID.empty()) {
                for (const auto& [did, d] : devices_) {
                    if (d->info().isSink && d->info().name == tap.description.deviceUID) {
                        onlySink = d->info().index;
                    }
                }
                if (onlySink == PA_INVALID_INDEX) {
                    continue;
                }
            }
            for (const auto& [processID, process] : processes_) {
                if (!tap.description.includes(processID)) {
                    continue;
                }
                for (const auto& stream : process->streams()) {
                    // Streams on the bridge's or a tap's sink stay: they are heard already, or through another tap.
                    if (tap.moved.count(stream.index) || tap.refused.count(stream.index) || owned(stream.sink) ||
                        (onlySink != PA_INVALID_INDEX && stream.sink != onlySink)) {
                        continue;
                    }
                    // Noted at once, so that a list arriving before the move is done does not move it twice.
                    tap.moved[stream.index] = stream.sink;
                    moves.push_back({tapID, stream.index, tap.sinkName});
                }
            }
        }
    }
    if (moves.empty()) {
        return;
    }
    std::weak_ptr<DesktopBackend> weak = weak_from_this();
    work_->async([weak, moves = std::move(moves)] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        for (const Move& move : moves) {
            const OSStatus status = self->perform(
                [&](pa_context* context, Answer* answer) {
                    return pa_context_move_sink_input_by_name(context, move.input, move.sinkName.c_str(), &Answer::done,
                                                              answer);
                },
                0);
            if (status != kAudioHardwareNoError) {
                std::lock_guard lock(self->mutex_);
                if (auto it = self->taps_.find(move.tap); it != self->taps_.end()) {
                    it->second.moved.erase(move.input);
                    it->second.refused.insert(move.input);
                }
            }
        }
    });
}

void DesktopBackend::setEventSoundOutput(const std::string& uid) {
    {
        std::lock_guard lock(mutex_);
        if (eventSoundSink_ == uid) {
            return;
        }
        eventSoundSink_ = uid;
        eventSoundsMoved_.clear();
    }
    routeEventSounds();
}

void DesktopBackend::routeEventSounds() {
    std::vector<uint32_t> moves;
    std::string sinkName;
    {
        std::lock_guard lock(mutex_);
        if (eventSoundSink_.empty() || eventSoundSink_ == defaultSink_) {
            return;
        }
        uint32_t target = PA_INVALID_INDEX;
        for (const auto& [did, d] : devices_) {
            if (d->info().isSink && (d->info().name == eventSoundSink_ || d->uid() == eventSoundSink_)) {
                target = d->info().index;
                sinkName = d->info().name;
            }
        }
        if (target == PA_INVALID_INDEX) {
            return;
        }
        for (const auto& [processID, process] : processes_) {
            for (const auto& stream : process->streams()) {
                if (stream.role == "event" && stream.sink != target && eventSoundsMoved_.insert(stream.index).second) {
                    moves.push_back(stream.index);
                }
            }
        }
    }
    if (moves.empty()) {
        return;
    }
    std::weak_ptr<DesktopBackend> weak = weak_from_this();
    work_->async([weak, moves = std::move(moves), sinkName] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        for (uint32_t input : moves) {
            self->perform(
                [&](pa_context* context, Answer* answer) {
                    return pa_context_move_sink_input_by_name(context, input, sinkName.c_str(), &Answer::done, answer);
                },
                0);
        }
    });
}

void DesktopBackend::tagTapsWith(ObjectID aggregate, const std::string& aggregateUID,
                                 const std::vector<std::string>& tapUIDs) {
    {
        // Moving the sink under a running aggregate would cut its input; the tag waits for the next composition.
        std::lock_guard lock(ioMutex_);
        if (auto it = ios_.find(aggregate); it != ios_.end() && it->second->isRunning()) {
            return;
        }
    }
    struct Retag {
        ObjectID tap;
        std::string oldSink;
        uint32_t oldModule;
        std::string description;
        uint32_t rate;
        uint32_t channels;
        std::string from;
    };
    std::vector<Retag> retags;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, tap] : taps_) {
            if (tap.aggregateUID != aggregateUID &&
                std::find(tapUIDs.begin(), tapUIDs.end(), tap.description.uid) != tapUIDs.end()) {
                retags.push_back({id, tap.sinkName, tap.module,
                                  tap.description.name.empty() ? tap.sinkName : tap.description.name, tap.sampleRate,
                                  tap.description.isMono ? 1u : 2u, tap.fromSink});
            }
        }
    }
    for (const Retag& retag : retags) {
        std::string sinkName;
        {
            std::lock_guard lock(mutex_);
            sinkName = "orvo3d.tap." + std::to_string(::getpid()) + "." + std::to_string(++tapCounter_);
        }
        const uint32_t module = loadOwnedSink(sinkName, retag.description, retag.rate, retag.channels,
                                              {{kOwnerKindProperty, kOwnerKindTap},
                                               {kTapFromProperty, retag.from},
                                               {kTapAggregateProperty, aggregateUID}});
        if (module == PA_INVALID_INDEX) {
            continue;
        }
        std::vector<uint32_t> inputs;
        bool updated = false;
        {
            std::lock_guard lock(mutex_);
            auto it = taps_.find(retag.tap);
            if (it != taps_.end()) {
                updated = true;
                uint32_t oldIndex = PA_INVALID_INDEX;
                for (const auto& info : ownedSinks_) {
                    if (info.name == retag.oldSink) {
                        oldIndex = info.index;
                    }
                }
                for (const auto& [pid, process] : processes_) {
                    for (const auto& stream : process->streams()) {
                        if (stream.sink == oldIndex) {
                            inputs.push_back(stream.index);
                        }
                    }
                }
                // The streams the tap moved, too: the server's news of the move (and of the old sink's index) may
                // still be on its way, and a stream left on the old sink would go back to the device when it goes.
                for (const auto& [input, from] : it->second.moved) {
                    if (std::find(inputs.begin(), inputs.end(), input) == inputs.end()) {
                        inputs.push_back(input);
                    }
                }
                // From now on new streams of the tapped applications follow onto the new sink.
                it->second.sinkName = sinkName;
                it->second.module = module;
                it->second.aggregateUID = aggregateUID;
            }
        }
        for (uint32_t input : inputs) {
            perform(
                [&](pa_context* context, Answer* answer) {
                    return pa_context_move_sink_input_by_name(context, input, sinkName.c_str(), &Answer::done, answer);
                },
                0);
        }
        waitForStreamsToPlayInto(sinkName, inputs);
        // A tap destroyed meanwhile took its old sink with it; the new one goes too.
        const uint32_t unload = updated ? retag.oldModule : module;
        perform([&](pa_context* context,
                    Answer* answer) { return pa_context_unload_module(context, unload, &Answer::done, answer); },
                kRefreshDevices | kRefreshProcesses);
    }
}

void DesktopBackend::waitForStreamsToPlayInto(const std::string& sinkName, const std::vector<uint32_t>& inputs) {
    if (inputs.empty()) {
        return;
    }
    // Long enough for a session manager on a loaded machine; a server that never settles costs only this wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    struct Listing {
        Answer* answer = nullptr;
        std::string sinkName;
        bool sinkRuns = false;
        std::set<uint32_t> playing;
    };
    struct Read {
        static void input(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
            auto* listing = static_cast<Listing*>(data);
            if (info && !info->corked) {
                listing->playing.insert(info->index);
            }
            if (eol) {
                listing->answer->success = eol > 0;
                pa_threaded_mainloop_signal(listing->answer->loop, 0);
            }
        }
        static void sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* listing = static_cast<Listing*>(data);
            if (info) {
                listing->sinkRuns = info->state == PA_SINK_RUNNING;
            }
            if (eol) {
                listing->answer->success = eol > 0;
                pa_threaded_mainloop_signal(listing->answer->loop, 0);
            }
        }
    };
    for (;;) {
        Listing listing;
        listing.sinkName = sinkName;
        const bool read =
            perform(
                [&](pa_context* context, Answer* answer) {
                    listing.answer = answer;
                    return pa_context_get_sink_input_info_list(context, &Read::input, &listing);
                },
                0) == kAudioHardwareNoError &&
            perform(
                [&](pa_context* context, Answer* answer) {
                    listing.answer = answer;
                    return pa_context_get_sink_info_by_name(context, listing.sinkName.c_str(), &Read::sink, &listing);
                },
                0) == kAudioHardwareNoError;
        // Paused or ended streams make no sound to wait for.
        const bool anyPlays = std::any_of(inputs.begin(), inputs.end(),
                                          [&](uint32_t input) { return listing.playing.count(input) != 0; });
        if (!read || listing.sinkRuns || !anyPlays || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool DesktopBackend::isOrphanTapOf(const DesktopDeviceInfo& info, const std::string& aggregateUID) const {
    return !aggregateUID.empty() && info.property(kOwnerKindProperty) == kOwnerKindTap &&
           info.property(kTapAggregateProperty) == aggregateUID &&
           info.property(kOwnerTagProperty) == options_.ownerTag &&
           !DesktopOwner::parse(info.property(DesktopOwner::kPidProperty), info.property(DesktopOwner::kStartProperty))
                .isAlive();
}

bool DesktopBackend::hasOrphanTaps(const std::string& aggregateUID) const {
    return std::any_of(ownedSinks_.begin(), ownedSinks_.end(),
                       [&](const DesktopDeviceInfo& info) { return isOrphanTapOf(info, aggregateUID); });
}

OSStatus DesktopBackend::destroyProcessTap(ObjectID id) {
    Tap tap;
    {
        std::lock_guard lock(mutex_);
        auto it = taps_.find(id);
        if (it == taps_.end()) {
            return kAudioHardwareBadObjectError;
        }
        tap = std::move(it->second);
        taps_.erase(it);
    }
    // The streams go back where they played; unloading the sink would otherwise send them to the default.
    for (const auto& [input, from] : tap.moved) {
        const uint32_t index = input;
        const uint32_t sink = from;
        perform(
            [&](pa_context* context, Answer* answer) {
                return pa_context_move_sink_input_by_index(context, index, sink, &Answer::done, answer);
            },
            0);
    }
    const uint32_t module = tap.module;
    perform([&](pa_context* context,
                Answer* answer) { return pa_context_unload_module(context, module, &Answer::done, answer); },
            kRefreshDevices | kRefreshProcesses);
    report({{kAudioObjectSystemObject, {{kAudioHardwarePropertyTapList}}}}, {id});
    return kAudioHardwareNoError;
}

} // namespace hal
