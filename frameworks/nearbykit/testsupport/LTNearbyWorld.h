#pragma once

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <memory>
#include <string>

namespace net {
class DiscoveryBackend;
namespace test {
class FakeDiscoveryBackend;
}
} // namespace net

// What every pairing test stands on: a home folder of its own (user defaults, Documents), the manual clock, and the
// in-process discovery registry in place of the daemon. Connections are real loopback TCP.
class LTNearbyWorld {
public:
    LTNearbyWorld();
    ~LTNearbyWorld();
    LTNearbyWorld(const LTNearbyWorld&) = delete;
    LTNearbyWorld& operator=(const LTNearbyWorld&) = delete;

    fnd::ManualClock& clock() { return clock_.clock(); }
    net::test::FakeDiscoveryBackend& discovery() { return *discovery_; }
    const fnd::test::TemporaryHome& home() const { return home_; }
    // A folder of its own inside the home (created).
    std::string folder(const std::string& name) const;
    // Advances the clock in small steps, letting the run loop and the worker threads catch up in between.
    void advance(double seconds, double step = 0.5);
    // A few run-loop passes without letting time pass.
    static void settle();

private:
    fnd::test::TemporaryHome home_;
    fnd::ScopedManualClock clock_;
    std::shared_ptr<net::test::FakeDiscoveryBackend> discovery_;
    std::shared_ptr<net::DiscoveryBackend> previous_;
};
