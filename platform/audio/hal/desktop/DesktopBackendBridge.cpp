// The bridge's sinks on the desktop's server: loading, owner tags, removal of what dead owners left, unloading.

#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/desktop/DesktopBridgeCapture.h"
#include "platform/audio/hal/desktop/DesktopOwner.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/DispatchQueue.h"

#include <pulse/pulseaudio.h>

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

OSStatus DesktopBackend::startBridge(const BridgeOptions& options) {
    if (options.sinkName.empty()) {
        return kAudioHardwareIllegalOperationError;
    }
    {
        std::lock_guard lock(mutex_);
        bridge_ = options;
    }
    return loadBridge();
}

OSStatus DesktopBackend::removeStaleSinks() {
    std::vector<uint32_t> stale;
    {
        std::lock_guard lock(mutex_);
        for (const auto& info : ownedSinks_) {
            const DesktopOwner owner = DesktopOwner::parse(info.property(DesktopOwner::kPidProperty),
                                                           info.property(DesktopOwner::kStartProperty));
            if (!owner.isAlive() && info.ownerModule != PA_INVALID_INDEX) {
                stale.push_back(info.ownerModule);
            }
        }
    }
    OSStatus status = kAudioHardwareNoError;
    for (uint32_t module : stale) {
        // Unloading the sink sends its streams to the default sink.
        fnd::Log::info(kLogComponent, "removing a sink left by a process that ended");
        status =
            perform([&](pa_context* context,
                        Answer* answer) { return pa_context_unload_module(context, module, &Answer::done, answer); },
                    kRefreshDevices);
    }
    return status;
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
    const std::string arguments =
        "sink_name=\"" + quoted(options.sinkName) + "\" rate=" + std::to_string(options.sampleRate) +
        " channels=" + std::to_string(options.channels) + " sink_properties=\"device.description='" +
        quoted(options.description) + "' " + DesktopOwner::kPidProperty + "=" + std::to_string(self.pid()) + " " +
        DesktopOwner::kStartProperty + "=" + std::to_string(self.startTime()) + "\"";
    uint32_t module = PA_INVALID_INDEX;
    OSStatus status = perform(
        [&](pa_context* context, Answer* answer) {
            pa_operation* op =
                pa_context_load_module(context, "module-null-sink", arguments.c_str(), &Answer::indexed, answer);
            return op;
        },
        kRefreshDevices);
    {
        std::lock_guard lock(mutex_);
        if (const DesktopDeviceInfo* loaded = bridgeSink()) {
            module = loaded->ownerModule;
        }
        bridgeModule_ = module;
        bridgeWasDefault_ = false;
    }
    if (status == kAudioHardwareNoError && module == PA_INVALID_INDEX) {
        status = kAudioHardwareUnspecifiedError;
    }
    bool capturing = false;
    if (status == kAudioHardwareNoError && options.host) {
        DesktopBridgeCapture::Options capture;
        {
            std::lock_guard lock(mutex_);
            capture.server = address_;
        }
        capture.monitor = options.sinkName + ".monitor";
        capture.sampleRate = options.sampleRate;
        capture.channels = options.channels;
        capture.fragmentFrames = options.fragmentFrames;
        std::lock_guard lock(captureMutex_);
        capture_ = std::make_unique<DesktopBridgeCapture>(options.host, options.virtualDevice);
        if (auto started = capture_->start(capture); !started) {
            fnd::Log::error(kLogComponent, started.error().localizedDescription());
            capture_.reset();
        }
        capturing = capture_ != nullptr;
    }
    if (capturing) {
        updateBridgeClients(false);
    }
    if (status == kAudioHardwareNoError && wasDefault) {
        const std::string name = options.sinkName;
        perform(
            [&](pa_context* context, Answer* answer) {
                return pa_context_set_default_sink(context, name.c_str(), &Answer::done, answer);
            },
            kRefreshServer);
    }
    return status;
}

std::map<int32_t, uint32_t> DesktopBackend::bridgeClients() const {
    std::lock_guard lock(captureMutex_);
    return capture_ ? capture_->clients() : std::map<int32_t, uint32_t>{};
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
    uint32_t module = PA_INVALID_INDEX;
    {
        std::lock_guard lock(mutex_);
        if (!bridge_) {
            return;
        }
        module = bridgeModule_;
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

} // namespace hal
