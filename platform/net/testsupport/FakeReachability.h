#pragma once

#include "platform/net/ReachabilityBackend.h"

#include <memory>

namespace net::test {

// Puts a switchable back end under Reachability::shared() for its lifetime and restores the real one after.
class FakeReachability {
public:
    explicit FakeReachability(ReachabilityFlags initial = {true, false});
    ~FakeReachability();
    FakeReachability(const FakeReachability&) = delete;
    FakeReachability& operator=(const FakeReachability&) = delete;

    // From any thread; the monitor's answer changes at once and its notice follows on the main thread.
    void set(ReachabilityFlags flags);

    struct Backend;

private:
    std::shared_ptr<Backend> backend_;
    std::shared_ptr<ReachabilityBackend> previous_;
};

} // namespace net::test
