#pragma once

#include "platform/audio/hal/Backend.h"
#include "platform/audio/hal/TapDescription.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/desktop/DesktopBackoff.h"
#include "platform/audio/hal/desktop/DesktopDeviceIO.h"
#include "platform/audio/hal/desktop/DesktopDeviceInfo.h"
#include "platform/audio/hal/desktop/DesktopProcess.h"
#include "platform/audio/hal/pipewire/PipeWireOutput.h"
#include "platform/audio/hal/rt/ObjectTable.h"
#include "platform/audio/hal/sim/PropertyAnswer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;
struct pa_time_event;

namespace fnd {
class DispatchQueue;
}

namespace hal {

class DesktopBridgeCapture;
class DesktopDevice;
class PipeWireBridge;
class PipeWireConnection;
class DesktopSocketWatch;
class PlugInHost;
class System;

// The desktop's sound server as a back end of the device layer: each sink is an output device, each source that is
// not a sink's monitor an input device; the server's default sink and source are the default devices.
//
// Threads. One client-library main loop thread carries the control connection: the server's events and replies
// arrive there, update a copy of what the server said, and the changes are reported from the back end's own
// notice queue, so listeners never run inside the library's lock. Property gets answer from that copy without
// asking the server; sets ask the server, wait for its answer and for the copy to follow, so a get after a set sees
// the new value. Sets must not come from the main loop thread (they answer kAudioHardwareIllegalOperationError).
//
// Connection. Only to the user's own server through its socket in the user's runtime folder (DesktopServerAddress);
// no server is ever spawned. When the connection fails every device reports that it is no longer alive and leaves
// the device list; the back end tries again after 0.1 s, doubling up to 5 s, and at once when the server's socket is
// made again (a restarted server); devices come back under their UIDs (with new ids: nothing of a lost connection is
// used again).
class DesktopBackend : public Backend, public std::enable_shared_from_this<DesktopBackend> {
public:
    struct Options {
        // The user's runtime folder; empty: XDG_RUNTIME_DIR.
        std::string runtimeDirectory;
        // What PULSE_SERVER says; nullopt: the environment's.
        std::optional<std::string> serverVariable;
        // The name the server shows for this client.
        std::string applicationName;
        // The program's identifier, carried by every sink this back end loads.
        std::string ownerTag;
        // The first handler of reclaimed virtual devices (setReclaimedDevicesHandler), there before any reclaim.
        std::function<void(const std::vector<std::string>&)> reclaimedDevices;
        // On a PipeWire server the bridge's sink is a node of PipeWire's own graph and the processing runs in the
        // graph's cycle (PipeWireBridge); false keeps it on the pulse protocol there too.
        bool pipeWireGraph = true;
    };

    // Server-side properties of the sinks the bridge and taps load, besides the owner's pid and start time.
    static constexpr const char* kOwnerTagProperty = "orvo.owner.tag";
    static constexpr const char* kOwnerKindProperty = "orvo.owner.kind";
    static constexpr const char* kOwnerKindDevice = "device";
    static constexpr const char* kOwnerKindTap = "tap";
    static constexpr const char* kDeviceUIDProperty = "orvo.device.uid";
    static constexpr const char* kDeviceNameProperty = "orvo.device.name";
    static constexpr const char* kDeviceChannelsProperty = "orvo.device.channels";
    static constexpr const char* kTapFromProperty = "orvo.tap.from";
    static constexpr const char* kTapAggregateProperty = "orvo.tap.aggregate";
    // The hosted device's visibility flag, the one property of it a peer may set ("0" hides).
    static constexpr PropertySelector kHideSelector = au::fourcc("gaav");

    explicit DesktopBackend(Options options);
    ~DesktopBackend() override;
    DesktopBackend(const DesktopBackend&) = delete;
    DesktopBackend& operator=(const DesktopBackend&) = delete;

    // A new back end joined to `system`; it connects in the background.
    static std::shared_ptr<DesktopBackend> install(Options options, System& system);
    void uninstall();

    // Waits (up to `seconds`) until connected with the server's lists read and reported; false when that did not
    // happen.
    bool waitUntilReady(double seconds);
    bool isReady() const;
    // Connections made so far (a reconnection counts again).
    uint64_t connectionCount() const;
    // Asks the server a question and waits for its answer, so that what it reported before is in the copy and has
    // been handed to the system's listeners; false when not connected.
    bool sync();
    // The device with that UID (sink or source name), or 0.
    ObjectID deviceWithUID(const std::string& uid, bool input = false) const;

    // ---- The bridge: a null sink of the server that stands for a virtual device of another back end, so that the
    // desktop's applications can pick it. The sink carries this process as its owner (pid and start time); it is
    // kept out of the device list; setting the default output to the virtual device makes the sink the server's
    // default, and the default output then answers the virtual device.
    struct BridgeOptions {
        std::string sinkName;
        std::string description;
        // The hosted device's UID, for processes that see the sink without the host.
        std::string deviceUID;
        ObjectID virtualDevice = kAudioObjectUnknown;
        // 0: the real output's (the user's last real default sink), followed when the user picks another or its rate
        // changes. Not the sink the program's own output happens to start on: that start comes after the
        // playthrough read the device's rate, and would change it under a running capture. The sink takes float
        // samples, so what the applications play reaches the hosted device at the output's rate and depth.
        uint32_t sampleRate = 0;
        uint32_t channels = 2;
        // Called before the sink is loaded at a rate (not on the main loop thread): the hosted device takes that rate,
        // as the sink paces it frame for frame.
        std::function<void(uint32_t rate)> rateChanging;
        // The paced host of the virtual device: the sink's monitor paces it and each application playing into the
        // sink becomes one of its clients. Null: the sink alone.
        std::shared_ptr<PlugInHost> host;
        // At 48 kHz; as many more frames at a higher rate.
        uint32_t fragmentFrames = 120;
    };
    // The rate a bridge takes while no real output is known, and the one its fragment and cycle lengths are given at.
    static constexpr uint32_t kFallbackBridgeRate = 48000;
    // Removes the sinks of owners that no longer run (their streams go back to another sink), then loads the
    // bridge's sink, at once or when the first connection is ready; after a lost connection it is loaded again, and
    // made the default again if it was.
    // kAudioHardwareIllegalOperationError when a running process owns a sink of that name.
    OSStatus startBridge(const BridgeOptions& options);
    // Moves the streams of every sink whose owner no longer runs back to the sink they came from (else the server
    // falls back to its default), then unloads it. Owners are told by pid and start time together, so a recycled
    // pid neither keeps a dead owner's sink nor exposes a live one's.
    // `reclaimedDevices` gets the sink names and hosted UIDs of the virtual devices among them.
    OSStatus reclaimOrphans(std::vector<std::string>* reclaimedDevices = nullptr);
    // Told the sink names and hosted UIDs of the virtual devices whenever a dead owner's are reclaimed, however that
    // came about (a reclaim, hiding the device, a host's start); on the thread that reclaimed them. Null: no one.
    // Replacing it waits for a call in progress.
    void setReclaimedDevicesHandler(std::function<void(const std::vector<std::string>&)> handler);
    // Event sounds (streams of role "event") play on the sink with this UID while it is not the default; empty: they
    // stay where their applications put them.
    void setEventSoundOutput(const std::string& uid);
    // Unloads the bridge's sink (a clean exit leaves nothing behind).
    void stopBridge();
    // The bridge's sink is on the server now.
    bool isBridgeLoaded() const;
    // The rate the bridge's sink was last loaded at; 0 before.
    uint32_t bridgeSampleRate() const;
    // The applications the bridge feeds into the host: process id to client id.
    std::map<int32_t, uint32_t> bridgeClients() const;
    // The bridge runs in PipeWire's own graph (else on the pulse protocol, or not at all), and its nodes rest while
    // nothing plays.
    bool bridgeRunsInGraph() const;
    bool graphBridgeRests() const;
    // Frames the bridge holds for the host's next cycles, over all its applications; -1 without a bridge. For
    // measurements.
    int64_t bridgeWaitingFrames() const;
    // Where a listener's gaps come from, for measurements: the bridge's capture gaps (DesktopBridgeCapture::gaps(),
    // -1 without a bridge) and a device's output under-runs and late cycles (DesktopDeviceIO; zeros for a device
    // that never ran).
    int64_t bridgeCaptureGaps() const;
    struct OutputCounts {
        uint64_t underruns = 0;
        uint64_t lateCycles = 0;
    };
    OutputCounts outputCounts(ObjectID device) const;

    // ---- Backend.
    void attach(Host* host) override;
    bool hasProperty(ObjectID id, const PropertyAddress& address) override;
    OSStatus isPropertySettable(ObjectID id, const PropertyAddress& address, bool& outSettable) override;
    OSStatus getPropertyDataSize(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                 uint32_t& outSize) override;
    OSStatus getPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier, uint32_t& ioSize,
                             void* outData) override;
    OSStatus setPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier, uint32_t size,
                             const void* data) override;
    OSStatus getPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                              fnd::Value& outValue) override;
    OSStatus setPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                              const fnd::Value& value) override;
    OSStatus createIOProcID(ObjectID device, IOProc proc, void* clientData, IOProcID& outID) override;
    OSStatus destroyIOProcID(ObjectID device, IOProcID procID) override;
    OSStatus startDevice(ObjectID device, IOProcID procID) override;
    OSStatus stopDevice(ObjectID device, IOProcID procID) override;
    OSStatus getCurrentTime(ObjectID device, au::TimeStamp& outTime) noexcept override;
    // A tap moves the tapped applications' streams to a private null sink of its own (tagged like the bridge's),
    // so they are heard only through whatever reads the tap; destroying it moves them back.
    OSStatus createProcessTap(const TapDescription& description, ObjectID& outTap) override;
    OSStatus destroyProcessTap(ObjectID tap) override;
    // An aggregate joins taps and one real sink: its input is the first tap's sink monitor, its output the sink
    // (the first of its sub-devices the server lists). With no sink it only records; with no tap its input is
    // silent. A lost server stops its I/O; the aggregate itself stays for the next connection.
    OSStatus createAggregateDevice(const fnd::Value& description, ObjectID& outDevice) override;
    OSStatus destroyAggregateDevice(ObjectID device) override;

    // Client-library callbacks (they need C linkage-compatible entry points, hence public).
    struct Callbacks;

private:
    struct Change {
        ObjectID object;
        std::vector<PropertyAddress> addresses;
    };
    using Changes = std::vector<Change>;
    struct ListRequest;
    // The outcome of one operation a caller waits for; `done` is the library's success callback for it.
    struct Answer {
        pa_threaded_mainloop* loop = nullptr;
        bool success = false;
        uint32_t index = 0xFFFFFFFF;
        static void done(pa_context* context, int success, void* answer);
        static void indexed(pa_context* context, uint32_t index, void* answer);
    };

    // ---- Main loop thread (the library's lock held).
    void connect();
    void scheduleConnect(double seconds);
    // Ends the connection, its retry and its socket watch; the main loop lock held.
    void disconnect();
    // Lets the connection go with its callbacks cleared first; the main loop lock held.
    void releaseContext();
    void contextStateChanged();
    void contextLost();
    // Watches the last server's socket, so that a server started again is connected to at once.
    void watchForServer();
    pa_operation* refreshServer();
    pa_operation* refreshDevices(bool sinks);
    pa_operation* refreshProcesses();
    void applyProcesses(std::map<int32_t, std::pair<std::string, std::vector<DesktopProcess::Stream>>> streams);
    void applyServer(const std::string& defaultSink, const std::string& defaultSource);
    // What the connection was told of the server's defaults (main loop thread): a default other than the one this
    // back end last made the default is asked again on a new connection before anyone hears of it.
    void serverAnswered(const std::string& defaultSink, const std::string& defaultSource);
    // Asks a new connection for the defaults (off the main loop thread) and applies its answer; `toldSink` and
    // `toldSource` are what this connection said.
    void checkDefaultsAfresh(const std::string& toldSink, const std::string& toldSource);
    // On a server whose connections may go on naming an old default without a word of the change (PipeWire's), a new
    // connection is asked now and then (main loop thread).
    void watchDefaults(bool staleAnswersPossible);
    // Before asking the server to make `name` the default output (or input).
    void makingDefault(bool output, const std::string& name);
    // After the server took that request (not on the main loop thread).
    void madeDefault(bool output, const std::string& name);
    // Whether the server, telling these defaults, may still be on its way to the ones this back end asked for.
    bool awaitingOwnDefault(const std::string& toldSink, const std::string& toldSource);
    void applyModuleSinks(std::map<uint32_t, std::vector<uint32_t>> moduleSinks);
    void applyDevices(bool sinks, std::vector<DesktopDeviceInfo> infos);
    void listArrived();

    // ---- Any other thread: a server operation and its wait, with the library's lock taken inside.
    // `issue` starts the operation (with Answer's callback) and may be null when the context is gone.
    // `refresh` names what the copy re-reads after the operation succeeded (kRefresh... bits).
    OSStatus perform(const std::function<pa_operation*(pa_context*, Answer*)>& issue, int refresh);
    static constexpr int kRefreshDevices = 1;
    static constexpr int kRefreshServer = 2;
    static constexpr int kRefreshProcesses = 4;
    // Re-reads what `refresh` names with no operation before it.
    OSStatus reread(int refresh);
    OSStatus setProcessVolume(ObjectID id, uint32_t size, const void* data);
    OSStatus setDefault(PropertySelector selector, ObjectID device);
    OSStatus loadBridge();
    // The bridge as nodes of PipeWire's graph; kAudioHardwareUnsupportedOperationError when the graph cannot be
    // reached (the pulse protocol's bridge serves then).
    OSStatus loadGraphBridge(const BridgeOptions& options);
    // The rate a bridge of rate 0 takes: the real output's, 48 kHz while none is known. Callers hold mutex_.
    uint32_t realOutputRate() const;
    // The real output's rate is not the bridge's: the bridge is loaded again at it, on the work queue. Not under
    // mutex_.
    void followRealOutput();
    void reloadBridgeAtOutputRate();
    // Makes the bridge's sink the default again after it was (re)loaded.
    void restoreBridgeDefault(const std::string& sinkName);
    // Ends the graph bridge and the outputs that run in it.
    void stopGraphBridge();
    // The graph bridge, while one runs.
    std::shared_ptr<PipeWireBridge> graphBridge() const;
    // Loads a null sink tagged with this process as its owner; its module index, or PA_INVALID_INDEX.
    uint32_t loadOwnedSink(const std::string& name, const std::string& description, uint32_t rate, uint32_t channels,
                           const std::map<std::string, std::string>& tags);
    // The application streams on the bridge's sink changed (or the connection went): the capture follows, on the
    // work queue.
    void updateBridgeClients(bool lost);
    // Streams that tapped applications opened after their tap was made follow them onto its sink, on the work
    // queue.
    void followTappedStreams();
    // Event-sound streams move to the chosen event-sound sink, on the work queue; each stream is moved once, so a
    // user who moves it back is not overruled.
    void routeEventSounds();
    // Reclaims the sinks of dead owners that `only` selects (all when it is null).
    OSStatus removeStaleSinks(std::vector<std::string>* reclaimedDevices = nullptr,
                              const std::function<bool(const DesktopDeviceInfo&)>& only = nullptr);
    // The bridge sink's volume and mute as the server last reported them, and the sink they were read from. While
    // the program runs they are the user's volume keys; a sink the server makes anew (after it restarted) starts at
    // full volume and gets them back, and handing the default output back carries them to the user's sink.
    struct SinkLevel {
        std::string sinkName;
        std::vector<uint32_t> volumes;
        bool muted = false;
        uint32_t index = 0xFFFFFFFF;
    };
    // The default sink is one of the `reclaimed` ones, about to be unloaded: a real sink is made the default.
    // `level`: the dead bridge's, for the real sink it played into at unity.
    void handDefaultBack(const std::set<std::string>& reclaimed, const std::optional<SinkLevel>& level);
    // Loads a tap's sink again carrying the aggregate that now reads it, so that a process that outlives this one
    // finds the sink by that aggregate's UID; the streams move across. Skipped while such an aggregate runs.
    void tagTapsWith(ObjectID aggregate, const std::string& aggregateUID, const std::vector<std::string>& tapUIDs);
    // Waits (bounded) until the sink named plays, or none of `inputs` plays. Where a session manager links moved
    // streams (PipeWire), the server acknowledges a move, and reports the stream on its new sink, before the stream
    // is linked there; unloading the sink it left while its link to that sink is still being made leaves it linked
    // to its first device as well (heard twice, reported on the device). A sink of ours plays only what is moved
    // into it until an aggregate reads it. Not on the main loop thread.
    void waitForStreamsToPlayInto(const std::string& sinkName, const std::vector<uint32_t>& inputs);
    // A dead owner's aggregate as another process of the program sees it: the tap sinks that carry its UID.
    bool isOrphanTapOf(const DesktopDeviceInfo& info, const std::string& aggregateUID) const;
    bool hasOrphanTaps(const std::string& aggregateUID) const;
    // A sink of this program's host, seen from a process without the host: the hosted device as far as this process
    // can see it (output into the sink, input from its monitor). Callers hold mutex_.
    bool isPeerView(const DesktopDeviceInfo& info) const;
    // What the server said about the bridge's sink, or null when it has none.
    const DesktopDeviceInfo* bridgeSink() const;
    OSStatus setDevice(ObjectID id, const PropertyAddress& address, uint32_t size, const void* data);

    // ---- Answers; callers hold mutex_.
    // The answer, or nullopt with the status that says why there is none.
    std::optional<PropertyAnswer> answer(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                         OSStatus& status) const;
    std::shared_ptr<DesktopDevice> deviceFor(ObjectID id) const;
    ObjectID defaultDevice(PropertySelector selector) const;
    void collectDefaults(Changes& changes);
    void report(Changes changes, std::vector<ObjectID> release = {});
    // Stops the I/O of devices that went (or of every device); not under mutex_.
    void stopIO(const std::vector<ObjectID>& devices);
    DesktopDeviceIO* ioFor(ObjectID device);
    // An output that runs in the graph bridge's cycle, when the device is one (a sink other than the bridge's, with
    // no pulse stream of its own yet) and the bridge runs; else null. ioMutex_ held.
    PipeWireOutput* graphOutputFor(ObjectID device);

    const Options options_;
    pa_threaded_mainloop* loop_ = nullptr;
    // Main loop thread only (or with the library's lock).
    pa_context* context_ = nullptr;
    pa_time_event* retry_ = nullptr;
    pa_time_event* defaultsWatch_ = nullptr;
    DesktopBackoff backoff_;
    std::unique_ptr<DesktopSocketWatch> socketWatch_;
    std::list<std::unique_ptr<ListRequest>> lists_;
    int pendingFirstLists_ = 0;
    std::string lastRefusal_;

    std::shared_ptr<fnd::DispatchQueue> notices_;
    // Work that waits for the server on behalf of the main loop thread (which must not wait for it).
    std::shared_ptr<fnd::DispatchQueue> work_;

    // Guards what follows; never held while waiting for the server.
    mutable std::mutex mutex_;
    std::condition_variable readyChanged_;
    Host* host_ = nullptr;
    System* system_ = nullptr;
    bool ready_ = false;
    uint64_t connections_ = 0;
    std::map<ObjectID, std::shared_ptr<DesktopDevice>> devices_;
    std::map<ObjectID, std::shared_ptr<DesktopProcess>> processes_;
    // The sinks each module's own streams play into: a combined sink's sub-devices.
    std::map<uint32_t, std::vector<uint32_t>> moduleSinks_;
    // A combined sink's sub-device list and composition; nullopt for any other device or selector.
    std::optional<PropertyAnswer> answerCombined(const DesktopDevice& device, const PropertyAddress& address) const;
    // Stream ids to their devices.
    std::map<ObjectID, ObjectID> streamOwners_;
    // Devices of a lost connection: they answer that they are no longer alive until the next connection's lists.
    std::map<ObjectID, std::shared_ptr<DesktopDevice>> dead_;
    std::string defaultSink_;
    // The sink and source this back end last asked to be the defaults, until a new connection says others are.
    std::string ownDefaultSink_;
    std::string ownDefaultSource_;
    // Counts what the connection was told of the defaults: a new connection's answer asked before the last of them
    // may be older than it.
    uint64_t defaultsTold_ = 0;
    // A new connection overruled what this one said: until one agrees with it again, what it says that differs from
    // what the back end holds is asked again on a new connection (it may be the old news again).
    bool connectionDoubted_ = false;
    // A new connection's answer is awaited: the periodic check waits its turn.
    bool defaultsCheckQueued_ = false;
    std::chrono::steady_clock::time_point ownDefaultAsked_;
    std::string eventSoundSink_;
    std::set<uint32_t> eventSoundsMoved_;
    std::string defaultSource_;
    // The system output's UID; empty: it follows the default output.
    std::string systemOutput_;
    std::optional<BridgeOptions> bridge_;
    // The sink of the bridge this back end stopped, until the server no longer lists it: its own sink on the way out
    // is no other host's device (seen as one, the device would come back under a new id while it reloads).
    std::string retiredBridgeSink_;
    // The bridge's sinks, as the server lists them (kept out of devices_), and the module that made ours.
    std::vector<DesktopDeviceInfo> ownedSinks_;
    uint32_t bridgeModule_ = 0xFFFFFFFF;
    // The rate the bridge's sink was last loaded at, the real output's rate it was loaded for (the graph may run at
    // another), and whether a reload at the real output's is on its way.
    uint32_t bridgeRate_ = 0;
    uint32_t bridgeOutputRate_ = 0;
    bool bridgeReloadQueued_ = false;
    bool bridgeWasDefault_ = false;
    std::optional<SinkLevel> bridgeLevel_;
    // When a sink made anew was given bridgeLevel_: until it reports that level (for a while at most), another level
    // it reports is not the user's; after, for the rest of that while, neither is the level it started with.
    std::chrono::steady_clock::time_point bridgeLevelGiven_;
    // Whether the guard above has ended, and whether the sink made anew reported the level it was given yet.
    bool bridgeLevelTaken_ = true;
    bool bridgeLevelSeen_ = true;
    // The level the sink made anew started with.
    std::vector<uint32_t> bridgeStartVolumes_;
    bool bridgeStartMuted_ = false;
    // Keeps bridgeLevel_ up to date from a new sink list; what a sink made anew must be given back. Callers hold
    // mutex_.
    std::optional<SinkLevel> followBridgeLevel();
    // After the bridge stopped, the sink the server made the default in its place, the first time it names one: the
    // level to carry there (once). Callers hold mutex_.
    std::optional<SinkLevel> levelToHandBack(const std::string& newDefault);
    // Sets a sink's volume (the loudest channel of `level`, on every channel) and mute: waiting for the server, or
    // on the main loop thread sent without waiting.
    void carryLevelTo(const std::string& sink, const SinkLevel& level);
    // The user's sink's level, for the bridge's sink to take as it becomes the default; nothing when that sink is
    // one the program itself left at unity. Callers hold mutex_.
    std::optional<SinkLevel> levelToTakeOver(const std::string& bridgeSinkName) const;
    // The user's sink this program set to unity when the bridge's sink took its level; empty once handed back.
    std::string unitySink_;
    // The last real sink the server named the default.
    std::string lastRealDefault_;
    struct Tap {
        ObjectID id = kAudioObjectUnknown;
        TapDescription description;
        std::string sinkName;
        uint32_t module = 0xFFFFFFFF;
        uint32_t sampleRate = 48000;
        // What its sink carries: where the tapped streams played, and the aggregate that reads it.
        std::string fromSink;
        std::string aggregateUID;
        // Each moved stream with the sink it came from, and those the server would not move (not tried again).
        std::map<uint32_t, uint32_t> moved;
        std::set<uint32_t> refused;
    };
    std::map<ObjectID, Tap> taps_;
    struct Aggregate {
        std::string name;
        std::string uid;
        std::vector<std::string> subDeviceUIDs;
        std::vector<std::string> tapUIDs;
    };
    std::map<ObjectID, Aggregate> aggregates_;
    // Ids for the aggregates of other processes of this program whose tap sinks are on the server, by UID; they are
    // found through their UID once their owner is gone, and destroying one reclaims its sinks.
    std::map<std::string, ObjectID> orphanAggregates_;
    std::mutex reclaimedHandlerMutex_;
    std::function<void(const std::vector<std::string>&)> reclaimedHandler_;
    // The answers of an aggregate; nullopt (with the status) for what it does not have.
    std::optional<PropertyAnswer> answerOrphanAggregate(const std::string& uid, const PropertyAddress& a,
                                                        OSStatus& status) const;
    std::optional<PropertyAnswer> answerAggregate(ObjectID id, const Aggregate& aggregate, const PropertyAddress& a,
                                                  OSStatus& status) const;
    OSStatus setAggregate(ObjectID id, const PropertyAddress& address, const fnd::Value& value);
    // What an aggregate's I/O opens (left empty for any other device); not under mutex_.
    OSStatus aggregateFormat(ObjectID device, DesktopDeviceIO::Format& format) const;
    uint32_t tapCounter_ = 0;
    mutable std::mutex captureMutex_;
    std::unique_ptr<DesktopBridgeCapture> capture_;
    // The bridge in PipeWire's graph and its connection (under captureMutex_).
    std::shared_ptr<PipeWireBridge> graphBridge_;
    // The server is PipeWire (its pulse server says so), and the bridge's sink is a node of ours there (mutex_).
    bool onPipeWire_ = false;
    bool bridgeInGraph_ = false;
    ObjectID reportedDefaults_[3] = {kAudioObjectUnknown, kAudioObjectUnknown, kAudioObjectUnknown};
    // The server string of the current connection, for the devices' own streams.
    std::string address_;

    // Device I/O, kept while the back end lives so that a render thread that just looked one up reads valid memory.
    // Started and stopped under ioMutex_, never under mutex_ (a cycle may ask for properties).
    std::mutex ioMutex_;
    std::map<ObjectID, std::unique_ptr<DesktopDeviceIO>> ios_;
    ObjectTable<DesktopDeviceIO> ioTable_;
    std::map<ObjectID, std::unique_ptr<PipeWireOutput>> graphIOs_;
    ObjectTable<PipeWireOutput> graphTable_;
};

} // namespace hal
