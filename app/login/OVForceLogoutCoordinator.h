#pragma once

#include "app/accounts/LTUserAccount.h"

#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>

class LTAccountsManager;
class OVForceLogoutAction;

// Starts the forced sign-out when the service ends the signed-in account's session: this device logged out
// remotely ("LTInterAppNotificationAutoLogout", from a sign-out link), or the server refusing the active account's
// session as invalid or blocked ("OVAccountSessionRefusedNotification"). Any web page can open a sign-out link, so
// one is acted on only once the account server confirms the session has ended; otherwise it is ignored and logged.
// The matching account alert comes first, then the main window, then the forced-logout window. One at a time: a
// trigger while one runs, or while nobody is signed in, does nothing. Main thread only.
class OVForceLogoutCoordinator {
public:
    enum class Reason { deviceRemoved, invalidSession, userBlocked };

    struct Links {
        LTAccountsManager* accounts = nullptr;
        // The account alert of the reason; answers OVAlerts' codes (Support asks for help).
        std::function<int64_t(Reason)> showAlert;
        std::function<bool()> isMainWindowVisible;
        std::function<void()> showMainWindow;
        std::function<std::shared_ptr<OVForceLogoutAction>()> makeAction;
        // The help page for a blocked user.
        std::function<void()> openHelp;
        // Whether the account server has ended the account's session on this device (OVSessionEndCheck); the
        // answer may come later, on the main thread. Empty: no sign-out link is ever confirmed.
        std::function<void(const std::shared_ptr<LTUserAccount>&, std::function<void(bool ended)>)> confirmSessionEnded;
    };
    static Links standardLinks();

    // The program's coordinator, observing from its first call on.
    static OVForceLogoutCoordinator& install();
    // Whether the program's coordinator was installed and follows the notifications (the start-up's check).
    static bool isInstalled();

    explicit OVForceLogoutCoordinator(Links links);
    ~OVForceLogoutCoordinator();
    OVForceLogoutCoordinator(const OVForceLogoutCoordinator&) = delete;
    OVForceLogoutCoordinator& operator=(const OVForceLogoutCoordinator&) = delete;

    // Follows both notifications until stop() or the end of the coordinator.
    void start();
    void stop();

    // Runs a forced sign-out for the reason, unless one runs or nobody is signed in; false when it did nothing.
    bool trigger(Reason reason);
    bool isRunning() const { return running_; }
    // A sign-out link waits for the account server's word.
    bool isCheckingLink() const { return checkingLink_; }
    const std::shared_ptr<OVForceLogoutAction>& action() const { return action_; }

private:
    void heard(Reason reason);
    void linkHeard();

    Links links_;
    bool running_ = false;
    bool checkingLink_ = false;
    // Lets a late answer of the account server know the coordinator is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<OVForceLogoutAction> action_;
    std::shared_ptr<fnd::NotificationCenter::Observation> autoLogoutObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> refusalObservation_;
};
