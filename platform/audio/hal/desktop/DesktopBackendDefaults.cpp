#include "platform/audio/hal/desktop/DesktopBackend.h"

#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopDevice.h"
#include "platform/audio/hal/desktop/DesktopServerDefaults.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <thread>

// The back end's part in the server's defaults: what it asked for, what the server answered, and what a new
// connection tells when a connection's own answers stay behind.

namespace hal {

namespace {

constexpr const char* kLogComponent = "hal.desktop";
// How long a new connection may take to tell the server's defaults before the connection's own word stands.
constexpr double kDefaultsCheckSeconds = 2.0;
// How long after this back end asked for a default the server may still name the one before, and how often it is
// asked again meanwhile.
constexpr auto kDefaultSettleTime = std::chrono::seconds(2);
constexpr auto kDefaultSettlePoll = std::chrono::milliseconds(50);

// PipeWire's server names the default "@DEFAULT_SINK@" for a moment after the default sink went, before its session
// manager chose another: no news of a default yet.
bool isPlaceholder(const std::string& sinkName) {
    return !sinkName.empty() && sinkName.front() == '@';
}

} // namespace

void DesktopBackend::makingDefault(bool output, const std::string& name) {
    std::lock_guard lock(mutex_);
    (output ? ownDefaultSink_ : ownDefaultSource_) = name;
    ownDefaultAsked_ = std::chrono::steady_clock::now();
}

void DesktopBackend::madeDefault(bool output, const std::string& name) {
    std::string sink;
    std::string source;
    {
        std::lock_guard lock(mutex_);
        if ((output ? ownDefaultSink_ : ownDefaultSource_) != name) {
            return;
        }
        sink = output ? name : defaultSink_;
        source = output ? defaultSource_ : name;
    }
    // The server took the request: a get that follows sees it, even where the server's own answers lag behind.
    applyServer(sink, source);
}

bool DesktopBackend::awaitingOwnDefault(const std::string& toldSink, const std::string& toldSource) {
    std::lock_guard lock(mutex_);
    const bool otherSink = !ownDefaultSink_.empty() && toldSink != ownDefaultSink_;
    const bool otherSource = !ownDefaultSource_.empty() && toldSource != ownDefaultSource_;
    return ready_ && (otherSink || otherSource) &&
           std::chrono::steady_clock::now() - ownDefaultAsked_ < kDefaultSettleTime;
}

void DesktopBackend::serverAnswered(const std::string& defaultSink, const std::string& defaultSource) {
    if (isPlaceholder(defaultSink)) {
        return;
    }
    bool askAfresh = false;
    std::optional<SinkLevel> handBack;
    {
        std::lock_guard lock(mutex_);
        ++defaultsTold_;
        handBack = levelToHandBack(defaultSink);
        askAfresh = (!ownDefaultSink_.empty() && defaultSink != ownDefaultSink_) ||
                    (!ownDefaultSource_.empty() && defaultSource != ownDefaultSource_) ||
                    (connectionDoubted_ && (defaultSink != defaultSink_ || defaultSource != defaultSource_));
    }
    if (handBack) {
        carryLevelTo(defaultSink, *handBack);
    }
    if (!askAfresh) {
        applyServer(defaultSink, defaultSource);
        return;
    }
    // The default moved away from ours, or this connection was told a default gone stale: a new connection tells
    // which, and only then does the system hear of it.
    checkDefaultsAfresh(defaultSink, defaultSource);
}

void DesktopBackend::checkDefaultsAfresh(const std::string& toldSink, const std::string& toldSource) {
    std::string server;
    uint64_t told = 0;
    {
        std::lock_guard lock(mutex_);
        server = address_;
        told = defaultsTold_;
        defaultsCheckQueued_ = true;
    }
    // Off this thread, as the question waits for the server.
    std::weak_ptr<DesktopBackend> weak = weak_from_this();
    work_->async([weak, server, told, toldSink, toldSource] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto fresh = DesktopServerDefaults::ask(server, kDefaultsCheckSeconds);
        // PipeWire's server takes a new default through its session manager: for a moment after our request every
        // connection is still told the old one. Ours is not given up until it had that moment to arrive.
        while (fresh && self->awaitingOwnDefault(fresh->sink, fresh->source)) {
            std::this_thread::sleep_for(kDefaultSettlePoll);
            fresh = DesktopServerDefaults::ask(server, kDefaultsCheckSeconds);
        }
        {
            std::lock_guard lock(self->mutex_);
            self->defaultsCheckQueued_ = false;
            // The connection said something since: that is handled on its own, and may be the newer news.
            if (!self->ready_ || (fresh && isPlaceholder(fresh->sink)) || self->defaultsTold_ != told) {
                return;
            }
            if (fresh && fresh->sink != self->ownDefaultSink_) {
                self->ownDefaultSink_.clear();
            }
            if (fresh && fresh->source != self->ownDefaultSource_) {
                self->ownDefaultSource_.clear();
            }
            if (fresh) {
                self->connectionDoubted_ = fresh->sink != toldSink || fresh->source != toldSource;
            }
        }
        if (fresh && (fresh->sink != toldSink || fresh->source != toldSource)) {
            fnd::Log::info(kLogComponent, "the server's defaults were told stale; a new connection corrected them");
        }
        self->applyServer(fresh ? fresh->sink : toldSink, fresh ? fresh->source : toldSource);
    });
}

void DesktopBackend::applyServer(const std::string& defaultSink, const std::string& defaultSource) {
    Changes changes;
    std::optional<SinkLevel> handBack;
    {
        std::lock_guard lock(mutex_);
        handBack = levelToHandBack(defaultSink);
        defaultSink_ = defaultSink;
        defaultSource_ = defaultSource;
        for (const auto& [id, device] : devices_) {
            if (device->info().isSink && device->info().name == defaultSink) {
                lastRealDefault_ = defaultSink;
            }
        }
        collectDefaults(changes);
    }
    if (handBack) {
        carryLevelTo(defaultSink, *handBack);
    }
    report(std::move(changes));
    followRealOutput();
}

std::optional<DesktopBackend::SinkLevel> DesktopBackend::levelToHandBack(const std::string& newDefault) {
    // While the bridge runs its sink is taken back whatever the server picks; only once the program let go is the
    // sink the server falls back to the user's for good.
    if (bridge_ || !bridgeLevel_ || newDefault.empty() || newDefault == bridgeLevel_->sinkName) {
        return std::nullopt;
    }
    std::optional<SinkLevel> level;
    if (defaultSink_ == bridgeLevel_->sinkName) {
        level = std::move(bridgeLevel_);
        unitySink_.clear();
    }
    bridgeLevel_.reset();
    return level;
}

} // namespace hal
