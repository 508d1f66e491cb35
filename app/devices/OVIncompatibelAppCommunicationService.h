#pragma once

#include "app/core/ApplicationService.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVDriverServerController;

// Asks the user to relaunch the applications known not to work with the product that were already running when
// system-wide processing began. Not in the start-up chain: it is built, and only made when something asks for
// shared(). Main thread only.
class OVIncompatibelAppCommunicationService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVIncompatibelAppCommunicationService";
    // Whether the relaunch alert may be shown (default true, stored when absent).
    static constexpr const char* kShowIncompatibleAppAlertStateKey = "OVShowIncompatibleAppAlertState";
    static constexpr double kCheckDelay = 3.0;

    // What the service works with; every member may be left empty and then takes the default its comment gives.
    struct Links {
        // The driver server information. Empty: OVDriverServerController::shared().
        std::shared_ptr<OVDriverServerController> controller;
        // Shows the relaunch alert for running applications with these names, makes this service the alert's
        // delegate (its check box reaches setSuppressState) and brings the window to the front as key window;
        // answers the alert's window controller. Empty: nothing is shown.
        std::function<std::shared_ptr<void>(const std::vector<std::string>& applicationNames)> showRelaunchAlert;
    };

    static std::shared_ptr<OVIncompatibelAppCommunicationService> shared();

    explicit OVIncompatibelAppCommunicationService(Links links = {});
    OVIncompatibelAppCommunicationService(const OVIncompatibelAppCommunicationService&) = delete;
    OVIncompatibelAppCommunicationService& operator=(const OVIncompatibelAppCommunicationService&) = delete;

    std::string_view serviceName() const override { return kServiceName; }
    // Allowed: checks after kCheckDelay seconds, then completes; not allowed: completes at once.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    // Shows the relaunch alert when an application remembered as running before processing began is among the
    // incompatible applications running now, naming all of those.
    void checkIncompatibleApps();
    // The alert's check box: 1 (ticked) suppresses every later alert, anything else allows them.
    void setSuppressState(int64_t state);

    // The relaunch alert's window controller while one was shown, else null.
    const std::shared_ptr<void>& alert() const { return alert_; }
    void setLinks(Links links) { links_ = std::move(links); }

private:
    std::shared_ptr<OVDriverServerController> controller() const;

    Links links_;
    std::shared_ptr<void> alert_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
