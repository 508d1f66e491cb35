#pragma once

#include <functional>
#include <memory>

class LTAccountsManager;
class OVLogoutAction;

// The title bar's "Sign Out": someone is signed in while the accounts store has an active account, and choosing the
// item runs the user's logout flow on that account. One flow at a time, and none while the service's forced
// sign-out runs (it removes the same account). Main thread only.
class OVSignOutMenuEntry {
public:
    struct Links {
        LTAccountsManager* accounts = nullptr;
        std::function<std::shared_ptr<OVLogoutAction>()> makeAction;
        std::function<bool()> isForcedLogoutRunning;
    };
    static Links standardLinks();

    // The program's entry, handed to the title bar; made on the first call.
    static OVSignOutMenuEntry& install();

    explicit OVSignOutMenuEntry(Links links);
    ~OVSignOutMenuEntry();
    OVSignOutMenuEntry(const OVSignOutMenuEntry&) = delete;
    OVSignOutMenuEntry& operator=(const OVSignOutMenuEntry&) = delete;

    bool isSignedIn() const;
    // Starts the logout flow on the active account; false when it did nothing (nobody signed in, a flow running,
    // no window to show it in).
    bool signOut();
    // The flow under way, kept until its completion has run.
    const std::shared_ptr<OVLogoutAction>& action() const { return action_; }

private:
    Links links_;
    std::shared_ptr<OVLogoutAction> action_;
};
