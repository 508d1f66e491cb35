#pragma once

#include "platform/ui/testsupport/FakeBusPeer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ui::test {

// The desktop's StatusNotifierWatcher on a test's private bus (fnd::test::PrivateSessionBus): takes the watcher's
// name, records the items and hosts (trays) that register, tells of them with the protocol's signals and forgets
// them when their names leave the bus. Without a host it answers that no tray is there, as a desktop without a
// tray would. Served from a thread of its own; destroying it takes the watcher off the bus.
class FakeStatusNotifierWatcher {
public:
    explicit FakeStatusNotifierWatcher(const std::string& busAddress);
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // The watcher's name was taken.
    bool isRunning() const { return running_; }
    // The items' bus names ("org.kde.StatusNotifierItem-<pid>-<n>"), in the order they registered.
    std::vector<std::string> registeredItems() const;
    bool isHostRegistered() const;

    struct State;

private:
    std::unique_ptr<State> state_;
    bool running_ = false;
    // Last, so that its thread stops before the state it serves goes.
    FakeBusPeer peer_;
};

} // namespace ui::test
