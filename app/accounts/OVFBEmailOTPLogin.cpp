/*
 * Runs the two halves of an e-mail code sign-in, and both take the same path: local checks, an API
 * token from the gate, a fresh client for the one server call, then a closing method that updates
 * the state and tells the delegate. A send must succeed before verifyOTP will reach the server,
 * because the send time set in codeSent is what opens verification. Callbacks hold the object
 * weakly, so an answer that arrives after its release is ignored.
 */
#include "app/accounts/OVFBEmailOTPLogin.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAPIInfo.h"
#include "app/accounts/LTReachability.h"
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVProfileController.h"
#include "platform/foundation/Clock.h"

namespace {

constexpr const char* kNetworkErrorDomain = "NSURLErrorDomain";

} // namespace

OVFBEmailOTPLogin::OVFBEmailOTPLogin()
    : OVFBEmailOTPLogin(Links{&OVAPIPrevalidationService::shared(), [] { return OVProfileController::make(); }}) {}

OVFBEmailOTPLogin::OVFBEmailOTPLogin(Links links) : links_(std::move(links)) {}

void OVFBEmailOTPLogin::sendOTP(const std::string& toEmail) {
    OTPVerifyFailCount = 0;
    if (!LTReachability::sharedReachability().isInternetReachable()) {
        if (auto listener = delegate.lock()) {
            listener->didFailOTPGenerationForNetwork();
        }
        return;
    }
    email = toEmail;
    // The code of an earlier send stops counting now, whatever this send's answer will be.
    sentAt_.reset();
    std::weak_ptr<OVFBEmailOTPLogin> weak = weak_from_this();
    links_.gate->handleAPIPrevalidationWithErrorHandler(
        nullptr, [weak, toEmail](bool success, const std::optional<std::string>& token,
                                 const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // Success without a token is still a failure, since the next call needs one; the
            // gate's own error is passed on if it gave one.
            if (!success || !token) {
                self->codeSent(error.value_or(fnd::Error(LTAPIFactory::apiServerErrorDomainKey(),
                                                         LTAPIFactory::tokenGenerationErrorCode())));
                return;
            }
            self->sendWithToken(toEmail, *token);
        });
}

void OVFBEmailOTPLogin::sendWithToken(const std::string& address, const std::string& token) {
    // Held here so that the client lives until its answer comes.
    activeTask_ = links_.makeClient();
    std::weak_ptr<OVFBEmailOTPLogin> weak = weak_from_this();
    activeTask_->requestOTPFor(address, LTAPIInfo::generateAPIInfo(token), [weak](bool, auto error) {
        if (auto self = weak.lock()) {
            // Cleared before the delegate is told: a listener may start the next request from its
            // call, and clearing later could drop that request's client.
            self->activeTask_.reset();
            self->codeSent(error);
        }
    });
}

void OVFBEmailOTPLogin::codeSent(const std::optional<fnd::Error>& error) {
    if (!error) {
        // Counted from the answer, not from the request, and set even if no listener is left.
        sentAt_ = fnd::Clock::current()->now();
    }
    auto listener = delegate.lock();
    if (!listener) {
        return;
    }
    if (!error) {
        listener->didSendOTP();
    } else if (error->domain() == kNetworkErrorDomain) {
        listener->didFailOTPGenerationForNetwork();
    } else {
        listener->didFailOTPGeneration(error->code());
    }
}

void OVFBEmailOTPLogin::verifyOTP(const std::string& entry) {
    auto listener = delegate.lock();
    // Tested before the age of the code, so after three wrong entries the answer is the limit even
    // once the code is too old.
    if (OTPVerifyFailCount >= kWrongEntryLimit) {
        if (listener) {
            listener->didReachWrongOTPLimit();
        }
        return;
    }
    // Also refuses while a send is still unanswered, since sendOTP cleared the time. At exactly
    // 600 seconds the entry is still tried; at 601 it is not.
    if (!sentAt_ || !email || fnd::Clock::current()->now() - *sentAt_ > kCodeLifetime) {
        if (listener) {
            listener->didFailOTPVerification(fnd::Error(kErrorDomain, kCodeExpiredErrorCode));
        }
        return;
    }
    std::weak_ptr<OVFBEmailOTPLogin> weak = weak_from_this();
    // Copied now, because another sendOTP may change email before the gate answers.
    const std::string address = *email;
    links_.gate->handleAPIPrevalidationWithErrorHandler(
        nullptr, [weak, address, entry](bool success, const std::optional<std::string>& token,
                                        const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (!success || !token) {
                self->entryChecked(nullptr, error.value_or(fnd::Error(LTAPIFactory::apiServerErrorDomainKey(),
                                                                      LTAPIFactory::tokenGenerationErrorCode())));
                return;
            }
            self->verifyWithToken(address, entry, *token);
        });
}

void OVFBEmailOTPLogin::verifyWithToken(const std::string& address, const std::string& entry,
                                        const std::string& token) {
    activeTask_ = links_.makeClient();
    std::weak_ptr<OVFBEmailOTPLogin> weak = weak_from_this();
    activeTask_->loginWithOTPFor(address, sec::SecretValue(entry), LTAPIInfo::generateAPIInfo(token),
                                 [weak](auto account, auto error) {
                                     if (auto self = weak.lock()) {
                                         self->activeTask_.reset();
                                         self->entryChecked(std::move(account), error);
                                     }
                                 });
}

void OVFBEmailOTPLogin::entryChecked(std::shared_ptr<LTUserAccount> account, const std::optional<fnd::Error>& error) {
    // The domain is compared too, as a code number has meaning only within its domain.
    const bool wrongEntry = error && error->domain() == LTAPIFactory::apiResponseErrorDomainKey() &&
                            error->code() == LTAPIFactory::invalidOTPErrorCode();
    if (wrongEntry) {
        // Counted before the delegate is looked up, so a wrong entry uses up a try even with no
        // listener.
        ++OTPVerifyFailCount;
    }
    auto listener = delegate.lock();
    if (!listener) {
        return;
    }
    if (account && !error) {
        listener->didVerifyOTP(account);
    } else if (wrongEntry && OTPVerifyFailCount < kWrongEntryLimit) {
        // The count already includes this entry: the first two report 1 and 2, and the third makes
        // 3 < 3 false and falls to the limit.
        listener->didEnterWrongOTP(OTPVerifyFailCount);
    } else if (wrongEntry) {
        listener->didReachWrongOTPLimit();
    } else {
        // Reached for other errors, which use up no try, and for an answer with neither account
        // nor error, which becomes the unknown error.
        listener->didFailOTPVerification(
            error.value_or(fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::unknownErrorCode())));
    }
}
