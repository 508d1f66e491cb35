#pragma once

// An object that sends usage analytics or install tracking; told of the user's opt-out choice. It registers itself
// with the service locator when made and unregisters when it goes.
class OVAnalyticsBehavior {
public:
    virtual ~OVAnalyticsBehavior() = default;
    virtual void optInService() = 0;
    virtual void optOutService() = 0;
};
