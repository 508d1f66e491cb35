#pragma once

#include <functional>
#include <memory>

namespace fnd {

class DispatchQueue;

// Tracks a set of blocks and tells when all are done. Copies share one group.
class DispatchGroup {
public:
    DispatchGroup();

    void enter();
    // Leaving more often than entering is a programming error, logged and aborted.
    void leave();
    void async(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);
    // Submits `block` to `queue` once the group is empty (at once when it is empty now).
    void notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);
    // Blocks the caller until the group is empty or `timeoutSeconds` of real time passed (negative: no limit).
    // Returns true when the group emptied.
    bool wait(double timeoutSeconds = -1);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace fnd
