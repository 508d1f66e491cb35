/*
 * Chains two asynchronous requests, one for an API token and one for the user's profile, and
 * reduces their outcome to a single bool. It is true only when the profile request fails with the
 * invalid-session error.
 */
#include "app/login/OVSessionEndCheck.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAPIInfo.h"
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVUserProfileFetchRequest.h"

#include "platform/security/SecretValue.h"

OVSessionEndCheck::Links OVSessionEndCheck::standardLinks() {
    return Links{&OVAPIPrevalidationService::shared(), &OVUserProfileFetchRequest::shared()};
}

void OVSessionEndCheck::run(const Links& links, const std::shared_ptr<LTUserAccount>& account,
                            std::function<void(bool ended)> completion) {
    const std::optional<std::string> session = account ? account->accessToken() : std::nullopt;
    // With anything missing, the answer comes before `run` returns and no request is sent.
    if (!links.gate || !links.profiles || !account || !account->userId() || account->userId()->empty() || !session ||
        session->empty()) {
        completion(false);
        return;
    }
    OVUserProfileFetchRequest* profiles = links.profiles;
    const std::string userId = *account->userId();
    const sec::SecretValue sessionId(*session);
    // The callback holds copies of the id and session, so it does not need the account; `profiles`
    // is a plain pointer and must outlive the request.
    links.gate->handleAPIPrevalidationWithErrorHandler(
        nullptr, [profiles, userId, sessionId, completion = std::move(completion)](
                     bool success, const std::optional<std::string>& token, const std::optional<fnd::Error>&) {
            if (!success || !token) {
                completion(false);
                return;
            }
            profiles->fetchUserInformationWith(
                userId, sessionId, LTAPIInfo::generateAPIInfo(*token),
                [completion](std::optional<fnd::Value>, std::optional<fnd::Error> error) {
                    // Domain and code must both match, since a code has meaning only within its
                    // domain.
                    completion(error && error->domain() == LTAPIFactory::parameterErrorDomainKey() &&
                               error->code() == LTAPIFactory::invalidSessionIdErrorCode());
                });
        });
}
