/*
 * Turns two notifications into at most one forced sign-out at a time. A refused session goes
 * through heard() to trigger() directly, while a sign-out link first has to be confirmed by the
 * account server in linkHeard(). trigger() shows the alert, brings up the main window and hands
 * the active account to an OVForceLogoutAction, which it keeps until the completion runs. running_
 * covers that whole stretch and checkingLink_ the confirmation before it; the notifications and
 * the confirmed answer are handled on the main queue.
 */
#include "app/login/OVForceLogoutCoordinator.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/OVAccountSessionRefusal.h"
#include "app/alerts/OVAlerts.h"
#include "app/core/LTInterAppNotification.h"
#include "app/effects/OVHelpAction.h"
#include "app/login/OVForceLogoutAction.h"
#include "app/login/OVSessionEndCheck.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace {

constexpr const char* kBlockedHelpSubject = "Account Blocked";
constexpr const char* kLogComponent = "OVForceLogout";

// The program's coordinator once install() made it.
OVForceLogoutCoordinator* installedCoordinator = nullptr;

} // namespace

OVForceLogoutCoordinator::Links OVForceLogoutCoordinator::standardLinks() {
    Links links;
    links.accounts = &LTAccountsManager::shared();
    links.showAlert = [](Reason reason) {
        switch (reason) {
        case Reason::deviceRemoved:
            return OVAlerts::OVShowInvalidLoginSessionOnDeviceRemoval();
        case Reason::invalidSession:
            return OVAlerts::OVInvalidLoginSessionErrorNotification();
        case Reason::userBlocked:
            return OVAlerts::OVUserBlockedErrorNotification();
        }
        // Reached for a value outside the enumeration, which then counts as a plain close.
        return OVAlerts::OVAlertButtonReturnCodeClose;
    };
    links.isMainWindowVisible = [] { return OVRouter::sharedRouter().isMainWindowVisible(); };
    links.showMainWindow = [] { OVRouter::sharedRouter().showMainWindow(); };
    links.makeAction = [] { return OVForceLogoutAction::make(); };
    links.openHelp = [] {
        OVHelpAction help;
        help.setUrl(OVConfig::helpLink());
        help.setShouldAppendDefaultParamaeter(true);
        // Subject, error and the program's version only: nothing of the ended session goes into the address.
        help.openHelpURLWithSubject(
            kBlockedHelpSubject,
            fnd::Error(LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::userBlockedErrorCode()), std::nullopt);
    };
    links.confirmSessionEnded = [](const std::shared_ptr<LTUserAccount>& account,
                                   std::function<void(bool ended)> completion) {
        OVSessionEndCheck::run(OVSessionEndCheck::standardLinks(), account, std::move(completion));
    };
    return links;
}

// The static is initialised once, so repeated calls return the same started coordinator. It is
// allocated and not deleted, so its destructor does not run at program exit.
OVForceLogoutCoordinator& OVForceLogoutCoordinator::install() {
    static auto* coordinator = [] {
        auto* made = new OVForceLogoutCoordinator(standardLinks());
        made->start();
        return made;
    }();
    installedCoordinator = coordinator;
    return *coordinator;
}

// Having been made is not enough: after stop() both observations are gone and this is false again.
bool OVForceLogoutCoordinator::isInstalled() {
    return installedCoordinator && installedCoordinator->autoLogoutObservation_ &&
           installedCoordinator->refusalObservation_;
}

OVForceLogoutCoordinator::OVForceLogoutCoordinator(Links links) : links_(std::move(links)) {}

OVForceLogoutCoordinator::~OVForceLogoutCoordinator() {
    *alive_ = false;
    stop();
}

void OVForceLogoutCoordinator::start() {
    // Both observations are set and reset together, so testing one is enough to keep a second call
    // from registering twice.
    if (autoLogoutObservation_) {
        return;
    }
    auto& centre = fnd::NotificationCenter::defaultCenter();
    // The alert runs a modal session: it starts from the main queue, never inside the poster's call.
    autoLogoutObservation_ =
        centre.addObserver(LTInterAppNotification::kAutoLogoutNotification, nullptr, fnd::DispatchQueue::main(),
                           [this](const fnd::NotificationCenter::Notification&) { linkHeard(); });
    refusalObservation_ =
        centre.addObserver(OVAccountSessionRefusal::OVAccountSessionRefusedNotification, nullptr,
                           fnd::DispatchQueue::main(), [this](const fnd::NotificationCenter::Notification& note) {
                               const fnd::Value* domain = note.userInfo.find(OVAccountSessionRefusal::kDomainKey);
                               const fnd::Value* code = note.userInfo.find(OVAccountSessionRefusal::kCodeKey);
                               // Codes have meaning only within their domain, so both keys must be
                               // present, of the right type and from the parameter error domain.
                               // Other codes of that domain fall through below and start nothing.
                               if (!domain || !code || !domain->isString() || !code->isNumber() ||
                                   domain->stringValue() != LTAPIFactory::parameterErrorDomainKey()) {
                                   return;
                               }
                               if (code->intValue() == LTAPIFactory::invalidSessionIdErrorCode()) {
                                   heard(Reason::invalidSession);
                               } else if (code->intValue() == LTAPIFactory::userBlockedErrorCode()) {
                                   heard(Reason::userBlocked);
                               }
                           });
}

// Ends the listening only. A link check under way still finishes and can start a sign-out, and an
// action already shown carries on.
void OVForceLogoutCoordinator::stop() {
    autoLogoutObservation_.reset();
    refusalObservation_.reset();
}

void OVForceLogoutCoordinator::heard(Reason reason) {
    // The check of a sign-out link may itself draw the server's refusal of the session: it is the link's sign-out,
    // with the link's alert.
    if (checkingLink_ && reason == Reason::invalidSession) {
        reason = Reason::deviceRemoved;
    }
    trigger(reason);
}

// A link by itself signs nobody out: it needs an active account, no sign-out or check in progress,
// and a way to ask the server.
void OVForceLogoutCoordinator::linkHeard() {
    std::shared_ptr<LTUserAccount> account = links_.accounts ? links_.accounts->activeUserAccount() : nullptr;
    if (running_ || checkingLink_ || !account) {
        return;
    }
    if (!links_.confirmSessionEnded) {
        fnd::Log::info(kLogComponent, "A sign-out link was ignored: nothing can confirm the session has ended");
        return;
    }
    // Set before the check starts, since a refusal may be heard while it is still running.
    checkingLink_ = true;
    std::weak_ptr<bool> alive = alive_;
    // The account is captured so that the answer can be compared with whoever is signed in by
    // then.
    links_.confirmSessionEnded(account, [this, alive, account](bool ended) {
        // The alert runs a modal session: never inside the account client's answer.
        fnd::DispatchQueue::main()->async([this, alive, account, ended] {
            // alive_ goes with the coordinator, so a failed lock means that this no longer points
            // to anything. The test has to come before the first use of a member.
            if (!alive.lock()) {
                return;
            }
            // The user may have signed out or switched accounts during the check. If a refusal
            // heard meanwhile has already removed the account, the link ends here too.
            const bool stillActive = links_.accounts && links_.accounts->activeUserAccount() == account;
            if (!ended || !stillActive) {
                checkingLink_ = false;
                fnd::Log::info(kLogComponent, "A sign-out link was ignored: the account server did not confirm that "
                                              "this device's session has ended");
                return;
            }
            // The flag is cleared after trigger() so that no gap opens between the check and the
            // sign-out in which another link could start its own check.
            trigger(Reason::deviceRemoved);
            checkingLink_ = false;
        });
    });
}

// Returns true once an action was started, and false if a sign-out is running, nobody is signed in
// or no action could be made.
bool OVForceLogoutCoordinator::trigger(Reason reason) {
    std::shared_ptr<LTUserAccount> account = links_.accounts ? links_.accounts->activeUserAccount() : nullptr;
    if (running_ || !account) {
        return false;
    }
    // Set before the alert, because its modal session can let further notifications in while this
    // call waits.
    running_ = true;
    const int64_t answer = links_.showAlert ? links_.showAlert(reason) : OVAlerts::OVAlertButtonReturnCodeClose;
    // The action attaches its window to the main window and closes at once without one, so the
    // main window is brought up first.
    if (links_.isMainWindowVisible && links_.showMainWindow && !links_.isMainWindowVisible()) {
        links_.showMainWindow();
    }
    action_ = links_.makeAction ? links_.makeAction() : nullptr;
    if (!action_) {
        // Without this reset, later refusals would be turned away as if a sign-out were still
        // running.
        running_ = false;
        return false;
    }
    // The completion can run inside handleLogoutAction(), when there is no main window. That is
    // why action_ is set before the call, and why the pointer is compared to be sure the
    // completion belongs to the current action.
    OVForceLogoutAction* started = action_.get();
    action_->handleLogoutAction(account, [this, started] {
        if (action_.get() != started) {
            return;
        }
        running_ = false;
        // The action is still inside its close: it is let go on the next turn of the main queue.
        std::shared_ptr<OVForceLogoutAction> finished = std::move(action_);
        fnd::DispatchQueue::main()->async([finished] {});
    });
    // Help opens after the sign-out has started, and only for a blocked user who chose support in
    // the alert.
    if (reason == Reason::userBlocked && answer == OVAlerts::OVAlertButtonReturnCodeSupport && links_.openHelp) {
        links_.openHelp();
    }
    return true;
}
