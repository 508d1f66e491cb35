#pragma once

#include "app/core/ApplicationService.h"

#include <functional>
#include <memory>
#include <string>

// Gives the computer's user a system user id once, while nobody is signed in: it becomes part of the device id of
// every account request (LTAPIInfo::deviceID), so the API token, issued for the old device id, is cleared in the
// same step. The id is the user's login name from the password database; nothing is stored, and the token is kept,
// when that answers nothing, so a later launch or sign-out tries again. Main thread only.
class OVSytemUserIDGenerateService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVSytemUserIDGenerateService";

    // Where the id comes from and how the stored API token is cleared; empty: the login name and the token service.
    explicit OVSytemUserIDGenerateService(std::function<std::string()> userName = {},
                                          std::function<void()> clearToken = {});
    ~OVSytemUserIDGenerateService() override;
    OVSytemUserIDGenerateService(const OVSytemUserIDGenerateService&) = delete;
    OVSytemUserIDGenerateService& operator=(const OVSytemUserIDGenerateService&) = delete;

    std::string_view serviceName() const override { return kServiceName; }
    // With an account signed in, waits for it to leave; otherwise makes the id now. Completes before returning.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    // Observer of "LTAccountUpdateNotification": makes the id once no account is active.
    void accountDidUpdate();
    // Makes and stores the id unless one is stored.
    void clearMacSerialIDBasedDeviceIDBasedData();

private:
    std::function<std::string()> userName_;
    std::function<void()> clearToken_;
    std::shared_ptr<fnd::NotificationCenter::Observation> accountObservation_;
};
