#pragma once

#include "app/core/ApplicationService.h"

#include <functional>
#include <memory>

class OVDriverServerController;
class OVIncompatibelAppCommunicationService;

// Remembers which incompatible applications were running when system-wide processing began (in OVDefaults'
// incompatibleAppsLaunchedBeforeOrvo) and, at each start of playthrough after launch, has the communication service
// check them five seconds later. Not in the start-up chain: built, not started. Main thread only.
class OVIncompatibleAppsMonitorService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVIncompatibleAppsMonitorService";
    // The system-wide player's notice that playthrough is about to start.
    static constexpr const char* kSystemPlaythroughWillStartNotification = "OVSystemPlaythroughWillStartNotification";
    static constexpr double kCheckDelay = 5.0;

    // What the service works with; every member may be left empty and then takes the default its comment gives.
    struct Links {
        // Whether system-wide processing is available now (the director's check). Empty: false.
        std::function<bool()> isSystemwideAvailable;
        // Empty: OVDriverServerController::shared().
        std::shared_ptr<OVDriverServerController> controller;
        // Empty: OVIncompatibelAppCommunicationService::shared().
        std::shared_ptr<OVIncompatibelAppCommunicationService> communicationService;
    };

    explicit OVIncompatibleAppsMonitorService(Links links = {});
    ~OVIncompatibleAppsMonitorService() override;
    OVIncompatibleAppsMonitorService(const OVIncompatibleAppsMonitorService&) = delete;
    OVIncompatibleAppsMonitorService& operator=(const OVIncompatibleAppsMonitorService&) = delete;

    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    // Remembers the incompatible applications running now and checks them after kCheckDelay seconds. The
    // observation stays for later starts.
    void willStartSystemPlaythrough(const Notification& notification);

private:
    std::shared_ptr<OVDriverServerController> controller() const;
    std::shared_ptr<OVIncompatibelAppCommunicationService> communicationService() const;

    Links links_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool observing_ = false;
};
