#pragma once

#include "platform/system/testsupport/BusServiceThread.h"

#include <memory>
#include <string>

namespace sys::test {

// logind's manager and one session on a test's private bus: hands out delay inhibitors (and tells whether the last
// one is still held), answers the session of any process, records restarts, and emits the sleep, shutdown and
// session-activity signals a test asks for.
class FakeLogind {
public:
    static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";

    explicit FakeLogind(const std::string& address);
    ~FakeLogind();

    // False when the name could not be taken on the bus.
    bool ready() const { return ready_; }
    void emitPrepareForSleep(bool sleeping);
    void emitPrepareForShutdown(bool shuttingDown);
    void setSessionActive(bool active);

    int inhibitorsTaken();
    bool inhibitorHeld();
    int restartRequests();

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<BusServiceThread> service_;
    bool ready_ = false;
};

} // namespace sys::test
