#pragma once

#include "platform/foundation/Expected.h"

#include <memory>
#include <string>

namespace sys {

class BusConnection;

// Power and session events from logind, posted on fnd::NotificationCenter::workspaceCenter() from the main queue:
// PrepareForSleep(true) becomes the will-sleep notice, PrepareForSleep(false) the did-wake notice,
// PrepareForShutdown(true) the will-power-off notice, and the session's Active property the session's resign and
// become-active notices. While it lives it holds a delay inhibitor on sleep, so that the will-sleep observers
// finish before the machine sleeps: it is released once the observers that run on the main queue have run, and
// taken again on wake; observers that take longer than a bound lose the delay.
class SessionEvents {
public:
    struct Options {
        // The system bus; tests give a private bus's address.
        std::string systemBusAddress;
        // Shown by logind as the inhibitor's owner and reason. An empty owner is the main bundle's name.
        std::string who{};
        std::string why = "Stops audio before the computer sleeps";
        // Seconds on Clock::current() after which sleep is let go even if will-sleep observers still run.
        double inhibitorBound = 3.0;
    };

    static fnd::Expected<std::unique_ptr<SessionEvents>> start(const Options& options);
    ~SessionEvents();
    SessionEvents(const SessionEvents&) = delete;
    SessionEvents& operator=(const SessionEvents&) = delete;

    // Asks logind to restart the computer (logind asks for authorisation where its policy wants it). The answer
    // arrives later; a refusal is logged.
    fnd::Status restart();
    bool holdsSleepInhibitor() const;
    // The session whose Active property is followed; "" outside a session.
    const std::string& sessionPath() const;

    struct State;

private:
    explicit SessionEvents(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace sys
