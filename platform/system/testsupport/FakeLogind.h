#pragma once

#include "platform/system/testsupport/BusServiceThread.h"

#include <memory>
#include <string>
#include <vector>

namespace sys::test {

// logind's manager and one session on a test's private bus: hands out inhibitors and records each (what, who, why,
// mode and whether its holder still keeps it), answers the session of any process, records restarts, and emits the
// sleep, shutdown and session-activity signals a test asks for.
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

    struct Inhibitor {
        std::string what;
        std::string who;
        std::string why;
        std::string mode;
        bool held = false;
    };

    // The "delay" inhibitors taken, and whether the last of them is still held.
    int inhibitorsTaken();
    bool inhibitorHeld();
    // Every inhibitor taken, in order, whatever its mode.
    std::vector<Inhibitor> inhibitors();
    // How many inhibitors of this what and mode are held now.
    int heldInhibitors(const std::string& what, const std::string& mode);
    int restartRequests();

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<BusServiceThread> service_;
    bool ready_ = false;
};

} // namespace sys::test
