#pragma once

#include "app/accounts/OVFBOTPVerificationDelegate.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVAPIPrevalidationService;
class OVProfileController;

// The e-mail code sign-in behind the e-mail code window, for accounts made through a social service. The server
// makes, mails and checks the code: this object keeps no code, only the address of the last send, when it was made
// and how many wrong entries followed it. Three wrong entries end the tries of a send, and a code more than ten
// minutes old is not tried; a new send starts over. Main thread only.
class OVFBEmailOTPLogin : public std::enable_shared_from_this<OVFBEmailOTPLogin> {
public:
    static constexpr const char* kErrorDomain = "OVFBEmailOTPLoginErrorDomain";
    // A verify with no successful send before it, or one made too long after it.
    static constexpr int64_t kCodeExpiredErrorCode = 1;
    static constexpr double kCodeLifetime = 600;
    static constexpr int64_t kWrongEntryLimit = 3;

    struct Links {
        OVAPIPrevalidationService* gate = nullptr;
        std::function<std::shared_ptr<OVProfileController>()> makeClient;
    };

    OVFBEmailOTPLogin();
    explicit OVFBEmailOTPLogin(Links links);

    std::weak_ptr<OVFBOTPVerificationDelegate> delegate;
    int64_t OTPVerifyFailCount = 0;
    std::optional<std::string> email;

    // Asks the server to mail a new code to the address, as typed.
    void sendOTP(const std::string& toEmail);
    // Asks the server whether the entry is the code of the last send; the entry is never logged or kept.
    void verifyOTP(const std::string& entry);

    // The client of the request under way, if any.
    const std::shared_ptr<OVProfileController>& activeTask() const { return activeTask_; }

private:
    void sendWithToken(const std::string& address, const std::string& token);
    void verifyWithToken(const std::string& address, const std::string& entry, const std::string& token);
    void codeSent(const std::optional<fnd::Error>& error);
    void entryChecked(std::shared_ptr<LTUserAccount> account, const std::optional<fnd::Error>& error);

    Links links_;
    std::shared_ptr<OVProfileController> activeTask_;
    // When the last successful send was answered (the process clock); nothing before one.
    std::optional<double> sentAt_;
};
