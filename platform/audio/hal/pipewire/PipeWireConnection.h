#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_registry;
struct pw_proxy;
struct pw_loop;

namespace hal {

// One connection of this process to the desktop's PipeWire server, for the sound path that runs inside the server's
// own graph: a thread of its own for the connection's events (the loop thread) and the context's data loop, whose
// real-time thread runs the process callbacks of every node made on this connection. It keeps a copy of the server's
// nodes, ports and links, so that the nodes made here can find the streams that play into them.
//
// Threads. Everything but syncDataLoop() is called with the loop's lock held (Guard), from any thread, or from the
// loop thread inside an event (where the lock is held already). The copy changes only on the loop thread.
class PipeWireConnection {
public:
    struct Node {
        uint32_t id = 0;
        std::string name;
        std::string mediaClass;
        std::map<std::string, std::string> properties;
        std::string property(const std::string& key) const {
            auto it = properties.find(key);
            return it == properties.end() ? std::string() : it->second;
        }
    };
    struct Port {
        uint32_t id = 0;
        uint32_t node = 0;
        bool output = false;
        bool monitor = false;
        // The port's channel position ("FL", "FR", ...), and its name.
        std::string channel;
        std::string name;
    };
    struct Link {
        uint32_t id = 0;
        uint32_t outputNode = 0;
        uint32_t outputPort = 0;
        uint32_t inputNode = 0;
        uint32_t inputPort = 0;
    };

    // The server's socket for a runtime folder (PipeWire's default name in it); empty: the library's default.
    static std::string socketIn(const std::string& runtimeDirectory);
    // Connects as `clientName` to the server at `socketPath` (the library's default when empty) and waits until its
    // registry has been read; null, with `error` saying why, when no server answers.
    static std::unique_ptr<PipeWireConnection> open(const std::string& socketPath, const std::string& clientName,
                                                    std::string& error);
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // The loop's lock (recursive).
    class Guard {
    public:
        explicit Guard(const PipeWireConnection& connection);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        const PipeWireConnection& connection_;
    };

    pw_core* core() const { return core_; }
    // The loop of the connection's events (timers of the objects made on it).
    pw_loop* loop() const;
    bool onLoopThread() const;
    // Lost: the server went away or refused the connection; nothing made on it works any more.
    bool isLost() const { return lost_.load(std::memory_order_acquire); }

    // ---- The copy of the server's objects (lock held).
    const std::map<uint32_t, Node>& nodes() const { return nodes_; }
    const std::map<uint32_t, Port>& ports() const { return ports_; }
    const std::map<uint32_t, Link>& links() const { return links_; }
    const Node* node(uint32_t id) const;
    const Node* nodeNamed(const std::string& name) const;
    // The rates the server's graph may run at, and the one it runs at when nothing asks for another (its "settings"
    // metadata); empty and 0 until the server said.
    const std::vector<uint32_t>& allowedRates() const { return allowedRates_; }
    uint32_t clockRate() const { return clockRate_; }

    // Told on the loop thread, lock held, after the server added or removed objects (once per batch of them), and
    // when the connection is lost. Replace only while nothing is connected to it (before any node is made).
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // A link from an output port to an input port, made by this connection: it goes when the returned proxy is
    // destroyed, or with the connection. Null when the server refused at once.
    pw_proxy* link(uint32_t outputPort, uint32_t inputPort);
    void destroy(pw_proxy* proxy);
    // A proxy of a node the server listed, whose info events carry all its properties.
    pw_proxy* bindNode(uint32_t id);

    // Waits until the server has answered everything asked before, so that what it made is in the copy; false on
    // timeout or loss. Lock held; not on the loop thread.
    bool roundTrip(double seconds);
    // Returns once the data loop has run a step after this call: no process callback begun before it still runs.
    // Not on the data loop's thread; takes the lock (recursive) so that no other invoke runs beside it.
    void syncDataLoop();
    // Runs `step` on the data loop's thread between its cycles, without waiting for it (for what a thread asks once
    // for itself, such as its scheduling).
    void onDataThread(void (*step)(void*), void* context);
    // Waits for signal() (lock held, not on the loop thread); false after `seconds`.
    bool wait(double seconds);
    void signal();

    struct Callbacks;

private:
    PipeWireConnection() = default;
    void notify();

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    struct Hooks;
    std::unique_ptr<Hooks> hooks_;
    std::atomic<bool> lost_{false};
    int pendingSync_ = -1;
    bool synced_ = false;
    bool notifyQueued_ = false;
    std::map<uint32_t, Node> nodes_;
    std::map<uint32_t, Port> ports_;
    std::map<uint32_t, Link> links_;
    pw_proxy* settings_ = nullptr;
    std::vector<uint32_t> allowedRates_;
    uint32_t clockRate_ = 0;
    std::function<void()> changed_;
};

} // namespace hal
