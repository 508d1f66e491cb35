#include "app/login/OVForceLogoutCoordinator.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/OVAccountSessionRefusal.h"
#include "app/alerts/OVAlerts.h"
#include "app/core/LTInterAppNotification.h"
#include "app/effects/OVHelpAction.h"
#include "app/login/OVForceLogoutAction.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/DispatchQueue.h"

namespace {

constexpr const char* kBlockedHelpSubject = "Account Blocked";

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
    return links;
}

OVForceLogoutCoordinator& OVForceLogoutCoordinator::install() {
    static auto* coordinator = [] {
        auto* made = new OVForceLogoutCoordinator(standardLinks());
        made->start();
        return made;
    }();
    installedCoordinator = coordinator;
    return *coordinator;
}

bool OVForceLogoutCoordinator::isInstalled() {
    return installedCoordinator && installedCoordinator->autoLogoutObservation_ &&
           installedCoordinator->refusalObservation_;
}

OVForceLogoutCoordinator::OVForceLogoutCoordinator(Links links) : links_(std::move(links)) {}

OVForceLogoutCoordinator::~OVForceLogoutCoordinator() {
    stop();
}

void OVForceLogoutCoordinator::start() {
    if (autoLogoutObservation_) {
        return;
    }
    auto& centre = fnd::NotificationCenter::defaultCenter();
    // The alert runs a modal session: it starts from the main queue, never inside the poster's call.
    autoLogoutObservation_ =
        centre.addObserver(LTInterAppNotification::kAutoLogoutNotification, nullptr, fnd::DispatchQueue::main(),
                           [this](const fnd::NotificationCenter::Notification&) { heard(Reason::deviceRemoved); });
    refusalObservation_ =
        centre.addObserver(OVAccountSessionRefusal::OVAccountSessionRefusedNotification, nullptr,
                           fnd::DispatchQueue::main(), [this](const fnd::NotificationCenter::Notification& note) {
                               const fnd::Value* domain = note.userInfo.find(OVAccountSessionRefusal::kDomainKey);
                               const fnd::Value* code = note.userInfo.find(OVAccountSessionRefusal::kCodeKey);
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

void OVForceLogoutCoordinator::stop() {
    autoLogoutObservation_.reset();
    refusalObservation_.reset();
}

void OVForceLogoutCoordinator::heard(Reason reason) {
    trigger(reason);
}

bool OVForceLogoutCoordinator::trigger(Reason reason) {
    std::shared_ptr<LTUserAccount> account = links_.accounts ? links_.accounts->activeUserAccount() : nullptr;
    if (running_ || !account) {
        return false;
    }
    running_ = true;
    const int64_t answer = links_.showAlert ? links_.showAlert(reason) : OVAlerts::OVAlertButtonReturnCodeClose;
    if (links_.isMainWindowVisible && links_.showMainWindow && !links_.isMainWindowVisible()) {
        links_.showMainWindow();
    }
    action_ = links_.makeAction ? links_.makeAction() : nullptr;
    if (!action_) {
        running_ = false;
        return false;
    }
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
    if (reason == Reason::userBlocked && answer == OVAlerts::OVAlertButtonReturnCodeSupport && links_.openHelp) {
        links_.openHelp();
    }
    return true;
}
