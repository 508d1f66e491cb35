#pragma once

#include "app/accounts/LTUserAccount.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <memory>

// What the e-mail code window hears from OVFBEmailOTPLogin; every call comes on the main thread.
class OVFBOTPVerificationDelegate {
public:
    virtual ~OVFBOTPVerificationDelegate() = default;

    // The server made the code and mailed it.
    virtual void didSendOTP() = 0;
    // A send failed with a server or protocol error: its code, or 0 without one.
    virtual void didFailOTPGeneration(int64_t errorCode) = 0;
    // No connection at the start of a send, or the send failed in transport.
    virtual void didFailOTPGenerationForNetwork() = 0;
    // The server refused the entry: the wrong entries since the last send (1 or 2).
    virtual void didEnterWrongOTP(int64_t attempts) = 0;
    // The third wrong entry since the last send; nothing more is sent until a new send succeeds.
    virtual void didReachWrongOTPLimit() = 0;
    // The server accepted the entry and signed the account in.
    virtual void didVerifyOTP(const std::shared_ptr<LTUserAccount>& account) = 0;
    // The entry could not be checked: the network, the API token, the server, or a code too old to be tried.
    virtual void didFailOTPVerification(const fnd::Error& error) = 0;
};
