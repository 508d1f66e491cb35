#pragma once

#include <functional>

namespace sys {
class SessionEvents;
}

// Restarts the computer through the session's power manager, which asks for authorisation where its policy wants
// it. The program installs its session-events object at start and takes it away at quit; without one, nothing is
// asked and the block gets false. Main thread only.
class OVSystemRestartAction {
public:
    // The session events the restart goes through; nullptr takes them away.
    static void setSessionEvents(sys::SessionEvents* events);

    // Asks for the restart, then calls the block with true when the request was sent, false otherwise. The
    // restart itself follows later (or not, when the user refuses it).
    void executeAction(const std::function<void(bool sent)>& block);
};
