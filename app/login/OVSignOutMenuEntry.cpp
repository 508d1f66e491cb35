#include "app/login/OVSignOutMenuEntry.h"

#include "app/accounts/LTAccountsManager.h"
#include "app/login/OVForceLogoutCoordinator.h"
#include "app/login/OVLogoutAction.h"
#include "app/mainwindow/OVTitleBarViewController.h"

#include "platform/foundation/DispatchQueue.h"

OVSignOutMenuEntry::Links OVSignOutMenuEntry::standardLinks() {
    Links links;
    links.accounts = &LTAccountsManager::shared();
    links.makeAction = [] { return OVLogoutAction::make(); };
    links.isForcedLogoutRunning = [] { return OVForceLogoutCoordinator::install().isRunning(); };
    return links;
}

OVSignOutMenuEntry& OVSignOutMenuEntry::install() {
    // Lives as long as the program: the title bar may ask it at any time.
    static auto* entry = [] {
        auto* made = new OVSignOutMenuEntry(standardLinks());
        OVTitleBarViewController::setSignOutEntry({[made] { return made->isSignedIn(); }, [made] { made->signOut(); }});
        return made;
    }();
    return *entry;
}

OVSignOutMenuEntry::OVSignOutMenuEntry(Links links) : links_(std::move(links)) {}

OVSignOutMenuEntry::~OVSignOutMenuEntry() = default;

bool OVSignOutMenuEntry::isSignedIn() const {
    return links_.accounts && links_.accounts->activeUserAccount() != nullptr;
}

bool OVSignOutMenuEntry::signOut() {
    std::shared_ptr<LTUserAccount> account = links_.accounts ? links_.accounts->activeUserAccount() : nullptr;
    if (action_ || !account || (links_.isForcedLogoutRunning && links_.isForcedLogoutRunning()) || !links_.makeAction) {
        return false;
    }
    std::shared_ptr<OVLogoutAction> started = links_.makeAction();
    if (!started) {
        return false;
    }
    action_ = started;
    OVLogoutAction* running = started.get();
    started->handleLogoutAction(account, [this, running](bool) {
        if (action_.get() != running) {
            return;
        }
        // The action is still inside its close: it is let go on the next turn of the main queue.
        std::shared_ptr<OVLogoutAction> finished = std::move(action_);
        fnd::DispatchQueue::main()->async([finished] {});
    });
    // Without a window to show the flow in, it has ended inside the call.
    return action_ != nullptr;
}
