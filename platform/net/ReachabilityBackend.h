#pragma once

#include <functional>

namespace net {

struct ReachabilityFlags {
    bool reachable = false;
    // A route exists only once a connection is brought up (a dial-up or on-demand link).
    bool connectionRequired = false;
    bool operator==(const ReachabilityFlags&) const = default;
};

// Where reachability comes from: the kernel's routes for the real program, a switch for tests.
class ReachabilityBackend {
public:
    virtual ~ReachabilityBackend() = default;
    // Answers at once, from any thread.
    virtual ReachabilityFlags current() = 0;
    // `changed` may be called on any thread, also when nothing changed; stop() returns once it no longer will be.
    virtual void start(std::function<void()> changed) = 0;
    virtual void stop() = 0;
};

} // namespace net
