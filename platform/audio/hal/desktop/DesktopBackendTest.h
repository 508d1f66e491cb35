/*
 * Gives back-end tests a private server, a System and an installed DesktopBackend.
 * DesktopBackendTest starts the server with extra modules a derived fixture passes in, installs
 * the back end on that server's runtime directory and waits for the connection before a test body
 * runs. Tests then act through System or through the server's own commands, poll with eventually,
 * and count notices with Listener and IO cycles with CountingProc, whose counters are atomic
 * because callbacks may run on another thread.
 */
#pragma once

// The desktop back end installed on a private test server of its own, and the small helpers its tests share.

#include "platform/audio/hal/desktop/DesktopBackend.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace hal::backendtest {

using test::DesktopTestServer;

// The server answers in its own time and its notices come through the main queue.
using test::eventually;

// Takes several turns of the main run loop, so that a block queued by one turn can still run in
// the next.
inline void drain() {
    for (int i = 0; i < 3; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

// A listener on the main queue for as long as it lives, counting its calls; removed before what it counts goes.
class Listener {
public:
    // The block captures this, so a Listener must stay where it was built. The same block is kept
    // for removal in the destructor.
    Listener(System& system, ObjectID id, PropertyAddress address)
        : system_(system), id_(id), address_(address), block_([this](const std::vector<PropertyAddress>&) {
              onMain_ = onMain_ && fnd::DispatchQueue::isMainThread();
              ++calls_;
          }) {
        system_.addPropertyListener(id_, address_, fnd::DispatchQueue::main(), block_);
    }
    ~Listener() { system_.removePropertyListener(id_, address_, fnd::DispatchQueue::main(), block_); }
    int calls() const { return calls_; }
    bool onMain() const { return onMain_; }

private:
    System& system_;
    ObjectID id_;
    PropertyAddress address_;
    PropertyListenerBlock block_;
    std::atomic<int> calls_{0};
    std::atomic<bool> onMain_{true};
};

class DesktopBackendTest : public ::testing::Test {
protected:
    explicit DesktopBackendTest(std::vector<std::string> modules = {}) : server(std::move(modules)) {}
    void SetUp() override {
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        backend = DesktopBackend::install(optionsFor(server), system);
        ASSERT_TRUE(backend->waitUntilReady(30)) << "no connection to the test server";
        drain();
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp stopped early, and the back end is then still null.
        if (backend) {
            backend->uninstall();
        }
        drain();
    }
    static DesktopBackend::Options optionsFor(const DesktopTestServer& s) {
        DesktopBackend::Options options;
        options.runtimeDirectory = s.runtimeDirectory();
        // The test's server only, whatever the environment names.
        options.serverVariable = std::string();
        return options;
    }
    ObjectID device(const std::string& uid) const { return backend->deviceWithUID(uid); }
    // A failed read is recorded as a test failure even inside a poll that later succeeds; use
    // system.getProperty directly where an error is expected.
    template <typename T> T get(ObjectID id, PropertyAddress address) const {
        T value{};
        EXPECT_EQ(system.getProperty(id, address, value), kAudioHardwareNoError);
        return value;
    }
    std::string uidOf(ObjectID id) const {
        std::string uid;
        system.getPropertyString(id, {kAudioDevicePropertyDeviceUID}, uid);
        return uid;
    }

    // Destroyed in reverse order: the back end's reference goes first, the server last.
    DesktopTestServer server;
    System system;
    std::shared_ptr<DesktopBackend> backend;
};

// Counts a device's cycles.
struct CountingProc {
    std::atomic<int> cycles{0};
    static OSStatus run(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                        const au::TimeStamp*, void* data) {
        // The data pointer given to createIOProcID must be a CountingProc that outlives the
        // IOProc.
        ++static_cast<CountingProc*>(data)->cycles;
        return 0;
    }
};

inline std::string serverSays(DesktopTestServer& server, std::vector<std::string> argv) {
    std::string output;
    server.run(argv, &output);
    return output;
}

inline constexpr ObjectID kVirtualDevice = 4242;

inline DesktopBackend::BridgeOptions bridgeOptions() {
    DesktopBackend::BridgeOptions options;
    options.sinkName = "orvo3d.OrvoAudio";
    options.description = "OrvoAudio";
    options.virtualDevice = kVirtualDevice;
    return options;
}

} // namespace hal::backendtest
