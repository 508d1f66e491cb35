/*
 * Runs a sign-out's server side in one pass: start() asks the gate for an API token, send() builds
 * the logout request from token and account, and finish() hands the outcome to the caller. Both
 * callbacks hold only a weak reference to the run, so the caller must keep the shared object alive
 * until the completion arrives. In test builds a property list in the home folder can force a
 * token failure ahead of the gate or replace the error of the answer.
 */
#include "app/login/OVLogoutActionRequest.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAPIInfo.h"
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVProfileController.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/SecretValue.h"

namespace {

constexpr const char* kLogComponent = "OVLogoutAction";
constexpr const char* kDebugConfigFile = "/Music/Orvo3D_WebStore_DebugConfig.plist";

// Takes a boolean or a number: true and 1 are on, 0 is off. A missing key or a value of another
// type, such as a string, counts as off.
bool debugSwitch(const fnd::Value& config, const char* key) {
    const fnd::Value* value = config.find(key);
    return value && (value->isBool() ? value->boolValue() : value->isNumber() && value->doubleValue() != 0);
}

// Read from disk on each call, so an edited file counts from the next run on. A file that cannot
// be read as a dictionary yields an empty value.
fnd::Value debugConfig() {
    auto config = fnd::PropertyList::readFile(fnd::Paths::home() + kDebugConfigFile);
    return config && config->isDictionary() ? *config : fnd::Value();
}

} // namespace

OVLogoutActionRequest::Links OVLogoutActionRequest::standardLinks() {
    return Links{&OVAPIPrevalidationService::shared(), [] { return OVProfileController::make(); },
                 OVAPITokenService::shared()};
}

// The constructor is private, which rules out make_shared. Shared ownership is required because
// weak_from_this() gives the callbacks their reference.
std::shared_ptr<OVLogoutActionRequest> OVLogoutActionRequest::make(Links links) {
    return std::shared_ptr<OVLogoutActionRequest>(new OVLogoutActionRequest(std::move(links)));
}

OVLogoutActionRequest::OVLogoutActionRequest(Links links) : links_(std::move(links)) {}

void OVLogoutActionRequest::start(const std::shared_ptr<LTUserAccount>& account, Completion completion) {
    // Stored before the gate is asked, so that even an immediate answer finds it.
    completion_ = std::move(completion);
    applyTokenTest();
    std::weak_ptr<OVLogoutActionRequest> weak = weak_from_this();
    links_.gate->handleAPIPrevalidationWithErrorHandler(
        nullptr,
        [weak, account](bool success, const std::optional<std::string>& token, const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            if (!self || self->cancelled_) {
                return;
            }
            // Ends the forced failure before the result is looked at, so a failed token fetch
            // resets it as well.
            if (OVConfig::isTestBuild() && OVConfig::isTestMode_Logout_TokenGenerationError()) {
                self->links_.tokenService->setTest_generateTokenFetchError(false);
            }
            // Success without a token counts as a failure too. The cause keeps its code and only
            // its domain is changed: domain "D" with code 7 becomes "Token:D" with code 7.
            if (!success || !token) {
                const fnd::Error cause = error.value_or(
                    fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::tokenGenerationErrorCode()));
                self->finish(Outcome::gateFailed, fnd::Error("Token:" + cause.domain(), cause.code()));
                return;
            }
            self->send(account, *token);
        });
}

void OVLogoutActionRequest::send(const std::shared_ptr<LTUserAccount>& account, const std::string& token) {
    const std::optional<std::string> session = account ? account->accessToken() : std::nullopt;
    // The null check must come first, as the later terms dereference the account. Empty strings
    // count as missing.
    if (!account || !account->userId() || account->userId()->empty() || !session || session->empty()) {
        finish(Outcome::notSent, std::nullopt);
        return;
    }
    // Made only now, so client() stays null after gateFailed and notSent. The member lets cancel()
    // reach the request.
    client_ = links_.makeClient();
    std::weak_ptr<OVLogoutActionRequest> weak = weak_from_this();
    logoutRequestId_ =
        client_->logoutWithUserId(*account->userId(), sec::SecretValue(*session), LTAPIInfo::generateAPIInfo(token),
                                  [weak](std::optional<fnd::Value>, std::optional<fnd::Error> error) {
                                      auto self = weak.lock();
                                      if (!self || self->cancelled_) {
                                          return;
                                      }
                                      self->finish(Outcome::answered, applyErrorTest(std::move(error)));
                                  });
}

// The member is emptied before the call, so a second finish() finds nothing to run. A moved-from
// std::function has no specified content, hence the explicit nullptr.
void OVLogoutActionRequest::finish(Outcome outcome, std::optional<fnd::Error> error) {
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) {
        completion(outcome, std::move(error));
    }
}

void OVLogoutActionRequest::cancel() {
    // Flag and completion go first, so a callback set off by the cancelling itself stays silent.
    // Before the request is sent, the flag alone makes the gate's callback return without sending.
    cancelled_ = true;
    completion_ = nullptr;
    if (client_ && logoutRequestId_) {
        client_->cancelRequest(*logoutRequestId_);
    }
}

void OVLogoutActionRequest::invalidateToken(OVAPITokenService& tokens) {
    if (OVConfig::isTestBuild()) {
        fnd::Log::info(kLogComponent, "TokenTest invalidateToken");
    }
    tokens.clearToken();
    tokens.beginFetchingToken();
}

bool OVLogoutActionRequest::isInvalidTokenError(const std::optional<fnd::Error>& error) {
    // Domain and code must both match, since a code can recur in another domain, as the two errors
    // with code 1 in applyErrorTest() show.
    return error && error->domain() == LTAPIFactory::parameterErrorDomainKey() &&
           error->code() == LTAPIFactory::invalidTokenErrorCode();
}

void OVLogoutActionRequest::applyTokenTest() {
    if (!OVConfig::isTestBuild() || !OVConfig::isTestMode_Logout_TokenGenerationError()) {
        return;
    }
    if (debugSwitch(debugConfig(), "LogoutTestMode")) {
        // Set before invalidateToken() starts its fetch, so that this fetch is already the failing
        // one.
        links_.tokenService->setTest_generateTokenFetchError(true);
        invalidateToken(*links_.tokenService);
    }
}

std::optional<fnd::Error> OVLogoutActionRequest::applyErrorTest(std::optional<fnd::Error> error) {
    if (!OVConfig::isTestBuild() || !OVConfig::isTestMode_Logout_Error()) {
        return error;
    }
    // One read serves the four switches. With LogoutError and LogoutInvalidUserIdError both on,
    // the result is the parameter domain with code 2; with none on, the real error passes through.
    const fnd::Value config = debugConfig();
    const std::string parameter = LTAPIFactory::parameterErrorDomainKey();
    // Read in this order: the last switch that is on wins.
    if (debugSwitch(config, "LogoutError")) {
        error = fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), 1);
    }
    if (debugSwitch(config, "LogoutInvalidTokenError")) {
        error = fnd::Error(parameter, 1);
    }
    if (debugSwitch(config, "LogoutInvalidUserIdError")) {
        error = fnd::Error(parameter, 2);
    }
    if (debugSwitch(config, "LogoutInvalidSessionIdError")) {
        error = fnd::Error(parameter, 3);
    }
    return error;
}
