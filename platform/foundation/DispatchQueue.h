#pragma once

#include <functional>
#include <memory>
#include <string>

namespace fnd {

enum class QoS { Background, Utility, Default, UserInitiated, UserInteractive };

// A queue of blocks. The main queue runs on the main thread, serviced by the main run loop in the common modes;
// serial queues run one block at a time in order; concurrent queues (the global ones among them) run blocks side by
// side on a small shared thread pool, with barrier blocks running alone. Higher qualities of service are taken from
// the pool first.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { Main, Serial, Concurrent };
    struct State;

    static std::shared_ptr<DispatchQueue> main();
    // Concurrent, shared by the whole process, one per quality of service.
    static std::shared_ptr<DispatchQueue> global(QoS qos = QoS::Default);
    static std::shared_ptr<DispatchQueue> serial(std::string label, QoS qos = QoS::Default);
    static std::shared_ptr<DispatchQueue> concurrent(std::string label, QoS qos = QoS::Default);

    DispatchQueue(Kind kind, std::string label, QoS qos);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    void async(std::function<void()> block);
    // Runs `block` and returns when it is done (on the calling thread, except for the main queue's, which run on the
    // main thread). Onto a serial queue or the main queue that the caller already runs on, this could never finish:
    // it is a programming error, logged and aborted.
    void sync(const std::function<void()>& block);
    // Submits `block` after `seconds` on Clock::current().
    void after(double seconds, std::function<void()> block);
    // On a concurrent queue: runs alone, after the blocks before it and before those after it. The global queues
    // ignore barriers, and on a serial queue every block is one.
    void barrierAsync(std::function<void()> block);

    const std::string& label() const { return label_; }
    QoS qos() const { return qos_; }
    Kind kind() const { return kind_; }
    // The calling code runs on this queue (for the main queue: on the main thread).
    bool isCurrent() const;
    static bool isMainThread();

private:
    friend class RunLoop;
    // Runs the main queue's blocks that were waiting when called; returns whether any ran. Main thread only.
    static bool drainMain();
    static bool mainHasWork();

    const Kind kind_;
    const std::string label_;
    const QoS qos_;
    std::unique_ptr<State> state_;
};

} // namespace fnd
