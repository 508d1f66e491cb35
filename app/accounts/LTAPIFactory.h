#pragma once

#include "platform/foundation/Url.h"

#include <cstdint>
#include <string>

// The one table of the account API: every endpoint's address and the error domains and codes that callers compare
// against. The base address is chosen again on every call, so a switch between the production and the test server
// moves the next request and no built address is cached.
class LTAPIFactory {
public:
    LTAPIFactory() = delete;

    // The chosen base followed by `path` exactly as written (no slash is added or removed).
    static fnd::Url accountURL(const std::string& path);
    static std::string accountURLString(const std::string& path);

    static fnd::Url loginURL();
    static fnd::Url checkUserURL();
    static fnd::Url resendEmailURL();
    static fnd::Url forgotPasswordURL();
    static fnd::Url signupURL();
    static fnd::Url socialLoginURL();
    static fnd::Url logoutURL();
    static fnd::Url appAuthenticationURL();
    // The server expects the doubled slash of these two paths.
    static fnd::Url requestOTPURL();
    static std::string loginWithOTPURL();
    static std::string userInfoFetchURL();
    static fnd::Url changeLoginEmailURL();

    static std::string emailIdKey() { return "emailid"; }

    static std::string internalErrorDomain() { return "LTSInternalErrorDomain"; }
    static std::string parameterErrorDomainKey() { return "LTAPIErrorDomainParameter"; }
    static std::string apiServerErrorDomainKey() { return "LTAPIErrorDomainServer"; }
    static std::string apiResponseErrorDomainKey() { return "LTAPIErrorDomainResponse"; }

    // "LTSInternalErrorDomain"
    static constexpr int64_t internalHandlerCreationErrorCode() { return 1; }

    // "LTAPIErrorDomainParameter": the request's identity or parameters were refused or missing.
    static constexpr int64_t invalidTokenErrorCode() { return 1; }
    static constexpr int64_t invalidUserIdErrorCode() { return 2; }
    static constexpr int64_t invalidSessionIdErrorCode() { return 3; }
    static constexpr int64_t deviceIDMissingErrorCode() { return 4; }
    static constexpr int64_t invalidSecretErrorCode() { return 5; }
    static constexpr int64_t passwordLengthInsufficientErrorCode() { return 6; }
    static constexpr int64_t userBlockedErrorCode() { return 7; }
    static constexpr int64_t paramMissingErrorCode() { return 8; }
    static constexpr int64_t dvMissingErrorCode() { return 9; }
    static constexpr int64_t invalidRequestDataErrorCode() { return 10; }
    static constexpr int64_t paramInvalidErrorCode() { return 11; }

    // "LTAPIErrorDomainServer": the server failed or answered without the expected content.
    static constexpr int64_t tokenGenerationErrorCode() { return 1; }
    static constexpr int64_t socialLoginRegistrationErrorCode() { return 3; }
    static constexpr int64_t loginUnknownErrorCode() { return 4; }
    static constexpr int64_t accountStateCheckEmptyResponseCode() { return 5; }
    static constexpr int64_t accountStateCheckErrorCode() { return 6; }
    static constexpr int64_t loginErrorCode() { return 7; }
    static constexpr int64_t loginServerErrorCode() { return 8; }
    static constexpr int64_t loginBackendErrorCode() { return 9; }
    static constexpr int64_t signupBackendErrorCode() { return 10; }
    static constexpr int64_t signupUnknownErrorCode() { return 11; }
    static constexpr int64_t resendEmailUnknownErrorCode() { return 12; }
    static constexpr int64_t forgotPasswordUnknownErrorCode() { return 13; }
    static constexpr int64_t loginUserAccountDataMissingCode() { return 14; }
    static constexpr int64_t unknownErrorCode() { return 15; }

    // "LTAPIErrorDomainResponse": refusals the user can act on.
    static constexpr int64_t loginPasswordErrorCode() { return 1; }
    static constexpr int64_t loginAccountNotExistErrorCode() { return 2; }
    static constexpr int64_t loginAccountCreationVerificationPendingErrorCode() { return 3; }
    static constexpr int64_t signupEmailExistisErrorCode() { return 4; }
    static constexpr int64_t verificationEmailNotExistErrorCode() { return 5; }
    static constexpr int64_t recoveryEmailNotExistErrorCode() { return 6; }
    static constexpr int64_t signupEmailVerificationPendingErrorCode() { return 7; }
    static constexpr int64_t otpGenerationErrorCode() { return 10; }
    static constexpr int64_t otpSendErrorErrorCode() { return 11; }
    static constexpr int64_t invalidOTPErrorCode() { return 12; }
};
