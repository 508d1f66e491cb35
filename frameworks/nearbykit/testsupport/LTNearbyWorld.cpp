/*
 * Replaces the shared discovery backend with a fake for as long as the object lives, and moves
 * test time forward together with the main run loop. Nested worlds must end in reverse order, or
 * the wrong backend is put back.
 */
#include "frameworks/nearbykit/testsupport/LTNearbyWorld.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/DiscoveryBackend.h"
#include "platform/net/testsupport/FakeDiscoveryBackend.h"

#include <chrono>
#include <filesystem>
#include <thread>

LTNearbyWorld::LTNearbyWorld()
    : home_("orvo-nearbykit"), discovery_(std::make_shared<net::test::FakeDiscoveryBackend>()) {
    previous_ = net::DiscoveryBackend::setShared(discovery_);
}

LTNearbyWorld::~LTNearbyWorld() {
    net::DiscoveryBackend::setShared(previous_);
}

std::string LTNearbyWorld::folder(const std::string& name) const {
    const std::string path = home_.file(name);
    std::filesystem::create_directories(path);
    return path;
}

void LTNearbyWorld::advance(double seconds, double step) {
    double left = seconds;
    // The tolerance absorbs rounding left by repeated subtraction. 1.2 with step 0.5 advances by
    // 0.5, 0.5 and 0.2.
    while (left > 1e-9) {
        const double now = left < step ? left : step;
        clock_->advance(now);
        left -= now;
        for (int pass = 0; pass < 4; ++pass) {
            fnd::RunLoop::main().runOnce();
            // Real time, because worker threads do not run on the main loop and need a chance to
            // act.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

void LTNearbyWorld::settle() {
    for (int pass = 0; pass < 16; ++pass) {
        fnd::RunLoop::main().runOnce();
    }
}
