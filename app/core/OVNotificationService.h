#pragma once

// An object that shows or schedules user notifications; told of the user's opt-out choice. It registers itself with
// the service locator when made and unregisters when it goes.
class OVNotificationService {
public:
    virtual ~OVNotificationService() = default;
    virtual void optInService() = 0;
    virtual void optOutService() = 0;
};
