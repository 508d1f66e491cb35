/*
 * Keeps a local picture of a PipeWire server's nodes, ports, links and clock settings, and lets
 * callers act on that graph. open() starts a loop thread, connects and waits two round trips, so a
 * new connection comes back with the picture filled in. From then on, registry events on the loop
 * thread update the maps and tell one listener, changed_, about it. The loop's lock guards this
 * shared state, so callers on other threads hold a Guard while they look things up, make links or
 * wait. Work for the separate real-time data thread goes through that loop's queue instead.
 */
#include "platform/audio/hal/pipewire/PipeWireConnection.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>

namespace hal {

namespace {

// The library is set up once per process and stays (it keeps global state its own teardown does not fully undo).
void initLibrary() {
    // Threads that open connections at the same moment wait here until the first has finished
    // pw_init.
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// A missing dictionary, a missing key and text that is not a number all give 0, so 0 cannot be
// told from an absent id.
uint32_t number(const spa_dict* props, const char* key) {
    const char* value = props ? spa_dict_lookup(props, key) : nullptr;
    return value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 0;
}

std::string text(const spa_dict* props, const char* key) {
    const char* value = props ? spa_dict_lookup(props, key) : nullptr;
    return value ? std::string(value) : std::string();
}

// An absolute time on the clock the loop's timed waits use, so 0.5 means now plus 500000000 ns. A
// caller that wakes and sleeps again on the same deadline does not lengthen its total wait.
timespec deadlineAfter(pw_thread_loop* loop, double seconds) {
    timespec abstime{};
    pw_thread_loop_get_time(loop, &abstime, static_cast<int64_t>(seconds * 1e9));
    return abstime;
}

} // namespace

// The library chains these hooks into its own listener lists, so each must keep its address until
// spa_hook_remove takes it out.
struct PipeWireConnection::Hooks {
    spa_hook core{};
    spa_hook registry{};
    spa_hook settings{};
};

// Entry points for the library, with the connection passed as data. They run on the loop thread
// with the loop's lock held, which is why they change the maps without taking a Guard.
struct PipeWireConnection::Callbacks {
    static void global(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
        auto* self = static_cast<PipeWireConnection*>(data);
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            Node node;
            node.id = id;
            node.name = text(props, PW_KEY_NODE_NAME);
            node.mediaClass = text(props, PW_KEY_MEDIA_CLASS);
            if (props) {
                const spa_dict_item* item;
                // The dictionary is only lent for the length of this call, so keys and values are
                // copied into strings. A null value becomes an empty string.
                spa_dict_for_each(item, props) {
                    node.properties[item->key] = item->value ? item->value : "";
                }
            }
            self->nodes_[id] = std::move(node);
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
            Port port;
            port.id = id;
            port.node = number(props, PW_KEY_NODE_ID);
            port.output = text(props, PW_KEY_PORT_DIRECTION) == "out";
            port.monitor = text(props, PW_KEY_PORT_MONITOR) == "true";
            port.channel = text(props, PW_KEY_AUDIO_CHANNEL);
            port.name = text(props, PW_KEY_PORT_NAME);
            self->ports_[id] = std::move(port);
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
            // Only the first metadata object named "settings" is bound. Binding makes the server
            // send its current properties, which arrive in setting().
            if (self->settings_ == nullptr && text(props, PW_KEY_METADATA_NAME) == "settings") {
                self->settings_ = static_cast<pw_proxy*>(
                    pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
                if (self->settings_) {
                    pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(self->settings_), &self->hooks_->settings,
                                             &kSettingsEvents, self);
                }
            }
            // Metadata is not part of the node, port and link maps, so the listener is not told of
            // it.
            return;
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
            Link link;
            link.id = id;
            link.outputNode = number(props, PW_KEY_LINK_OUTPUT_NODE);
            link.outputPort = number(props, PW_KEY_LINK_OUTPUT_PORT);
            link.inputNode = number(props, PW_KEY_LINK_INPUT_NODE);
            link.inputPort = number(props, PW_KEY_LINK_INPUT_PORT);
            self->links_[id] = link;
        } else {
            return;
        }
        self->notify();
    }

    // The server's clock settings: "clock.rate" and "clock.allowed-rates" ("[ 44100 48000 ]").
    static int setting(void* data, uint32_t subject, const char* key, const char*, const char* value) {
        auto* self = static_cast<PipeWireConnection*>(data);
        // Clock settings are stored on the core's subject; properties of other subjects and events
        // without a key are passed over.
        if (subject != PW_ID_CORE || key == nullptr) {
            return 0;
        }
        if (std::strcmp(key, "clock.rate") == 0) {
            self->clockRate_ = value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 0;
        } else if (std::strcmp(key, "clock.allowed-rates") == 0) {
            // The new list replaces the old one. Brackets and commas turn into spaces, so "[
            // 44100, 48000 ]" reads as 44100 and 48000, and a bare "48000" works too. Reading ends
            // at the first word that is not a number, and a null value leaves the list empty.
            self->allowedRates_.clear();
            std::string list = value ? value : "";
            for (char& c : list) {
                c = c == '[' || c == ']' || c == ',' ? ' ' : c;
            }
            std::istringstream words(list);
            for (uint32_t rate = 0; words >> rate;) {
                self->allowedRates_.push_back(rate);
            }
        }
        return 0;
    }
    static const pw_metadata_events kSettingsEvents;

    static void globalRemove(void* data, uint32_t id) {
        auto* self = static_cast<PipeWireConnection*>(data);
        // The registry gives one id to one object whatever its kind, and the event does not say
        // which kind went, so all three maps are tried. A sum of 0 means an object that was not
        // tracked, and the listener is left alone.
        if (self->nodes_.erase(id) + self->ports_.erase(id) + self->links_.erase(id) > 0) {
            self->notify();
        }
    }

    static void done(void* data, uint32_t id, int seq) {
        auto* self = static_cast<PipeWireConnection*>(data);
        // Only the answer to the latest sync counts; a late answer to a round trip that already
        // timed out has another number and is ignored.
        if (id == PW_ID_CORE && seq == self->pendingSync_) {
            self->synced_ = true;
            pw_thread_loop_signal(self->loop_, false);
        }
    }

    static void error(void* data, uint32_t id, int, int res, const char*) {
        auto* self = static_cast<PipeWireConnection*>(data);
        // Errors of single objects (a link the server refused) arrive here too; only the core's ends the connection.
        if (id == PW_ID_CORE && res == -EPIPE) {
            // Set before the listener is called, so that it already finds the connection lost. The
            // signal afterwards wakes roundTrip() and wait(), which would otherwise sleep until
            // their deadlines.
            self->lost_.store(true, std::memory_order_release);
            if (self->changed_) {
                self->changed_();
            }
            pw_thread_loop_signal(self->loop_, false);
        }
    }

    // The server's objects arrive one by one; listeners hear of a batch once the loop has nothing else to do.
    static int changedLater(spa_loop*, bool, uint32_t, const void*, size_t, void* data) {
        auto* self = static_cast<PipeWireConnection*>(data);
        // Cleared before the listener runs, so a change that comes in during the call can ask for
        // another one.
        self->notifyQueued_ = false;
        if (self->changed_) {
            self->changed_();
        }
        return 0;
    }
};

// Built from a zeroed struct, so events without a handler stay null and the library skips them.
// The version tells the library which members the struct has.
const pw_metadata_events PipeWireConnection::Callbacks::kSettingsEvents = [] {
    pw_metadata_events events{};
    events.version = PW_VERSION_METADATA_EVENTS;
    events.property = &PipeWireConnection::Callbacks::setting;
    return events;
}();

namespace {

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = &PipeWireConnection::Callbacks::global;
    events.global_remove = &PipeWireConnection::Callbacks::globalRemove;
    return events;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = &PipeWireConnection::Callbacks::done;
    events.error = &PipeWireConnection::Callbacks::error;
    return events;
}();

} // namespace

// An empty directory gives an empty path, and open() then leaves the choice of server to the
// library. With "/run/user/1000" and no PIPEWIRE_REMOTE the result is "/run/user/1000/pipewire-0";
// an absolute PIPEWIRE_REMOTE is used as it stands. An empty variable counts as unset, which also
// keeps name.front() valid.
std::string PipeWireConnection::socketIn(const std::string& runtimeDirectory) {
    if (runtimeDirectory.empty()) {
        return {};
    }
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    const std::string name = remote && *remote ? remote : "pipewire-0";
    return name.front() == '/' ? name : runtimeDirectory + "/" + name;
}

// Returns null and fills error when a step fails; the destructor then undoes just the steps that
// were reached.
std::unique_ptr<PipeWireConnection> PipeWireConnection::open(const std::string& socketPath,
                                                             const std::string& clientName, std::string& error) {
    initLibrary();
    std::unique_ptr<PipeWireConnection> self(new PipeWireConnection());
    self->hooks_ = std::make_unique<Hooks>();
    self->loop_ = pw_thread_loop_new("hal.pipewire", nullptr);
    if (!self->loop_) {
        error = "no PipeWire loop";
        return nullptr;
    }
    // The data loop's thread takes real-time scheduling through the library's own module, where the system grants it.
    self->context_ = pw_context_new(pw_thread_loop_get_loop(self->loop_), nullptr, 0);
    if (!self->context_) {
        error = "no PipeWire context";
        return nullptr;
    }
    if (pw_thread_loop_start(self->loop_) != 0) {
        error = "the PipeWire loop did not start";
        return nullptr;
    }
    // Declared after self so that it is released first on an early return. The destructor stops
    // the loop thread, and that must not happen with the lock held.
    Guard guard(*self);
    pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, clientName.c_str(), nullptr);
    if (!socketPath.empty()) {
        pw_properties_set(props, PW_KEY_REMOTE_NAME, socketPath.c_str());
    }
    // The library takes ownership of props here, even when connecting fails, so they are not
    // freed.
    self->core_ = pw_context_connect(self->context_, props, 0);
    if (!self->core_) {
        error = std::string("no PipeWire server answers: ") + std::strerror(errno);
        return nullptr;
    }
    // The lock is held from connecting until the first round trip waits, so no event can be
    // dispatched before both listeners are in place.
    pw_core_add_listener(self->core_, &self->hooks_->core, &kCoreEvents, self.get());
    self->registry_ = pw_core_get_registry(self->core_, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(self->registry_, &self->hooks_->registry, &kRegistryEvents, self.get());
    // Twice: the settings' values come after the registry named them.
    if (!self->roundTrip(5.0) || !self->roundTrip(5.0)) {
        error = "the PipeWire server did not answer";
        return nullptr;
    }
    return self;
}

// The order matters. Hooks come off before their proxies go, all under the lock; the lock is
// dropped before the stop, because stopping joins a thread that may need it to finish. The context
// outlives the core, and the loop outlives the context. It must not run on the loop thread, which
// cannot join itself.
PipeWireConnection::~PipeWireConnection() {
    if (loop_) {
        pw_thread_loop_lock(loop_);
        if (settings_) {
            spa_hook_remove(&hooks_->settings);
            pw_proxy_destroy(settings_);
        }
        if (registry_) {
            spa_hook_remove(&hooks_->registry);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        }
        if (core_) {
            spa_hook_remove(&hooks_->core);
            pw_core_disconnect(core_);
        }
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
    }
    if (context_) {
        pw_context_destroy(context_);
    }
    if (loop_) {
        pw_thread_loop_destroy(loop_);
    }
}

// The loop's lock is recursive, so a thread that holds a Guard may call methods that take their
// own, such as onDataThread().
PipeWireConnection::Guard::Guard(const PipeWireConnection& connection) : connection_(connection) {
    pw_thread_loop_lock(connection_.loop_);
}

PipeWireConnection::Guard::~Guard() {
    pw_thread_loop_unlock(connection_.loop_);
}

pw_loop* PipeWireConnection::loop() const {
    return pw_thread_loop_get_loop(loop_);
}

// roundTrip() and wait() must not be called where this is true: they would block the very thread
// that delivers the answer.
bool PipeWireConnection::onLoopThread() const {
    return pw_thread_loop_in_thread(loop_);
}

// The pointer leads into nodes_, which the loop thread changes, so keep the Guard for as long as
// it is used.
const PipeWireConnection::Node* PipeWireConnection::node(uint32_t id) const {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

// Names need not be unique; the first match in the map's order wins.
const PipeWireConnection::Node* PipeWireConnection::nodeNamed(const std::string& name) const {
    for (const auto& [id, n] : nodes_) {
        if (n.name == name) {
            return &n;
        }
    }
    return nullptr;
}

void PipeWireConnection::notify() {
    if (notifyQueued_) {
        return;
    }
    // Set before the invoke, since changedLater() clears it and may run before the invoke returns.
    // In the other order the flag could stay set and silence every later change.
    notifyQueued_ = true;
    pw_loop_invoke(pw_thread_loop_get_loop(loop_), &Callbacks::changedLater, 0, nullptr, 0, false, this);
}

// Both ports must already be in the map, which supplies their node ids. A non-null proxy only
// means the request was made; a refusal by the server arrives later as an error event. The caller
// hands the proxy back to destroy().
pw_proxy* PipeWireConnection::link(uint32_t outputPort, uint32_t inputPort) {
    auto out = ports_.find(outputPort);
    auto in = ports_.find(inputPort);
    if (out == ports_.end() || in == ports_.end() || isLost()) {
        return nullptr;
    }
    pw_properties* props = pw_properties_new(nullptr, nullptr);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", out->second.node);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", outputPort);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", in->second.node);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", inputPort);
    // The link is ours: it goes with this connection, so nothing of a dead program stays in the graph.
    pw_properties_set(props, PW_KEY_OBJECT_LINGER, "false");
    auto* proxy = static_cast<pw_proxy*>(
        pw_core_create_object(core_, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    // Creating the object only reads the dictionary, so unlike the properties given to
    // pw_context_connect these are freed here.
    pw_properties_free(props);
    return proxy;
}

void PipeWireConnection::destroy(pw_proxy* proxy) {
    if (proxy) {
        pw_proxy_destroy(proxy);
    }
}

// The id is not looked up in nodes_, so a non-null proxy does not prove that the node still
// exists.
pw_proxy* PipeWireConnection::bindNode(uint32_t id) {
    if (isLost()) {
        return nullptr;
    }
    return static_cast<pw_proxy*>(pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
}

// Waits until the server has handled everything asked of it before this call. The caller holds the
// lock, which the wait releases while it sleeps so that callbacks can run. The state has room for
// one round trip at a time.
bool PipeWireConnection::roundTrip(double seconds) {
    if (isLost()) {
        return false;
    }
    synced_ = false;
    pendingSync_ = pw_core_sync(core_, PW_ID_CORE, pendingSync_);
    // Computed once, outside the loop: signals meant for others wake this wait too, and going
    // round again must not extend it.
    timespec deadline = deadlineAfter(loop_, seconds);
    while (!synced_ && !isLost()) {
        if (pw_thread_loop_timed_wait_full(loop_, &deadline) != 0) {
            return false;
        }
    }
    return synced_;
}

namespace {

// Does nothing; syncDataLoop() only needs to know that the data thread got this far.
int noStep(spa_loop*, bool, uint32_t, const void*, size_t, void*) {
    return 0;
}

} // namespace

void PipeWireConnection::syncDataLoop() {
    pw_data_loop* data = pw_context_get_data_loop(context_);
    if (!data) {
        return;
    }
    pw_loop* loop = pw_data_loop_get_loop(data);
    // The data loop's queue takes one writer at a time and its blocking callers share one acknowledgement: two
    // threads invoking at once may each wake on the other's step, and the library's own invokes (a link cleared as a
    // node goes) then free what the data thread is about to touch. The library invokes with the lock held; so do we.
    Guard guard(*this);
    // Blocking: returns once the step ran on the data thread, after whatever it was doing.
    pw_loop_invoke(loop, &noStep, 0, nullptr, 0, true, nullptr);
}

namespace {

// Plain data, because the loop's queue copies it byte by byte.
struct Step {
    void (*run)(void*);
    void* context;
};

int runStep(spa_loop*, bool, uint32_t, const void* data, size_t, void*) {
    Step step{};
    std::memcpy(&step, data, sizeof(step));
    step.run(step.context);
    return 0;
}

} // namespace

// Returns without waiting for the step. The queue copies the Step but not what context points to,
// which must live until run is done; a later syncDataLoop() from the same thread makes sure of
// that. As that call blocks with the lock held, run must never wait for the lock.
void PipeWireConnection::onDataThread(void (*run)(void*), void* context) {
    pw_data_loop* data = pw_context_get_data_loop(context_);
    if (!data || !run) {
        return;
    }
    const Step step{run, context};
    Guard guard(*this);
    pw_loop_invoke(pw_data_loop_get_loop(data), &runStep, 0, &step, sizeof(step), false, nullptr);
}

// Call with the lock held. True means some signal came before the deadline, be it from signal(), a
// finished sync or a lost connection, so the caller has to check its own condition again.
bool PipeWireConnection::wait(double seconds) {
    timespec deadline = deadlineAfter(loop_, seconds);
    return pw_thread_loop_timed_wait_full(loop_, &deadline) == 0;
}

// Wakes all waiters. Change the awaited state and signal under the lock, or a waiter between its
// check and its sleep can miss it.
void PipeWireConnection::signal() {
    pw_thread_loop_signal(loop_, false);
}

} // namespace hal
