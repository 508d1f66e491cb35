/*
 * Sends one profile request at a time and hands its outcome to everyone waiting. The first caller
 * starts the request and later ones only queue; the answer is moved to the main queue, where
 * didReceive turns it into a profile or an error and deliver calls the waiting completions. Checks
 * that fail before sending go straight to deliver. A non-empty request list marks a fetch under
 * way, so a path that ends a fetch has to pass through deliver, or later callers would wait for
 * good.
 */
#include "app/accounts/OVUserProfileFetchRequest.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/OVAccountSessionRefusal.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/settings/OVConfig.h"
#include "frameworks/communicator/LTCommunicationManager.h"
#include "frameworks/communicator/LTCommunicationRequest.h"
#include "frameworks/communicator/LTCommunicationResponse.h"
#include "frameworks/communicator/LTCommunicationTask.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace {

constexpr const char* kLogComponent = "OVUserProfileFetchRequest";

// Used both when a token or id is missing here and when the server answers 1001.
fnd::Error invalidTokenError() {
    return fnd::Error(LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidTokenErrorCode());
}

bool present(const std::optional<std::string>& value) {
    return value && !value->empty();
}

} // namespace

OVUserProfileFetchRequest& OVUserProfileFetchRequest::shared() {
    static OVUserProfileFetchRequest* request = new OVUserProfileFetchRequest(OVAPITokenService::shared());
    return *request;
}

OVUserProfileFetchRequest::OVUserProfileFetchRequest(std::shared_ptr<OVAPITokenService> tokens)
    : tokens_(std::move(tokens)) {}

OVUserProfileFetchRequest::~OVUserProfileFetchRequest() {
    *alive_ = false;
}

void OVUserProfileFetchRequest::fetchUserInformationWith(const std::string& userId, const sec::SecretValue& sessionId,
                                                         const LTAPIInfo& apiInfo, Completion completion) {
    requests_.push_back(std::move(completion));
    // A joining caller shares the first one's request; its own user, session and API info are not
    // sent.
    if (requests_.size() > 1) {
        return;
    }
    // An empty value counts as missing. The caller and the registered completions are then
    // answered before this call returns.
    if (!present(apiInfo.deviceToken()) || !present(apiInfo.deviceId()) || !present(apiInfo.userDeviceId())) {
        deliver(std::nullopt, invalidTokenError());
        return;
    }
    fetchedUserId_ = userId;
    if (!communicationManager_) {
        communicationManager_ = std::make_shared<LTCommunicationManager>();
    }
    fnd::Value parameters{{"userid", userId},
                          {"session", sessionId.reveal()},
                          {"deviceid", *apiInfo.deviceId()},
                          {"appaccesstoken", *apiInfo.deviceToken()},
                          {"dv", apiInfo.appType().value_or("")},
                          {"id_token", *apiInfo.userDeviceId()},
                          {"appid", apiInfo.appId().value_or("")}};
    // Left out when absent, unlike dv and appid, which are sent empty.
    if (apiInfo.product()) {
        parameters.set("product", *apiInfo.product());
    }
    auto url = fnd::Url::parse(LTAPIFactory::userInfoFetchURL());
    if (!url) {
        deliver(std::nullopt, fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::unknownErrorCode()));
        return;
    }
    LTCommunicationRequest request(*url);
    request.setRequestDataFormat(LTRequestDataFormatJSON);
    request.setRequestParameters(std::move(parameters));
    request.setShouldAppendDefaultParameters(false);
    std::weak_ptr<bool> alive = alive_;
    communicationManager_->addCommunicationTask(
        LTCommunicationTask::make(std::move(request)), [this, alive](const LTCommunicationResponse& response) {
            // The lists are for the main thread only, hence the hop. The weak pointer expires with
            // this object, so an answer that comes later is dropped.
            fnd::DispatchQueue::main()->async([this, alive, response] {
                if (alive.lock()) {
                    didReceive(response);
                }
            });
        });
}

void OVUserProfileFetchRequest::didReceive(const LTCommunicationResponse& response) {
    std::optional<fnd::Value> answer;
    if (response.responseData().isDictionary()) {
        answer = response.responseData();
    }
    // A simulated status takes the same path below as a server's. The invalid session case needs
    // both flags, so it is tested before the plain error.
    if (OVConfig::isTestBuild() && testBool_) {
        if (OVConfig::isTestMode_PreFetch_LoginEmail_InvalidToken()) {
            answer = fnd::Value{{"status", 1001}};
        } else if (OVConfig::isTestMode_PreFetch_LoginEmail_Error() &&
                   OVConfig::isTestMode_PreFetch_LoginEmail_InvalidSession_Error()) {
            answer = fnd::Value{{"status", 1005}};
        } else if (OVConfig::isTestMode_PreFetch_LoginEmail_Error()) {
            answer = fnd::Value{{"status", 1000}};
        }
    }
    std::optional<fnd::Error> error = response.responseError();
    const fnd::Value* status = answer ? answer->find("status") : nullptr;
    // An integer status means failure and replaces the response's own error: 1000 becomes a server
    // error with code 1000. Without one, the dictionary is delivered as the profile, beside
    // whatever error the response carried.
    if (status && status->isInteger()) {
        // Read before the reset, since status points into the answer.
        const int64_t code = status->intValue();
        answer.reset();
        if (code == 1001) {
            error = invalidTokenError();
            if (OVConfig::isTestBuild()) {
                fnd::Log::info(kLogComponent, "TokenTest invalidateToken");
            }
            if (tokens_) {
                tokens_->clearToken();
                tokens_->beginFetchingToken();
            }
        } else if (code == 1003 || code == 1005) {
            error = fnd::Error(LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidSessionIdErrorCode());
        } else {
            error = fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), code);
        }
    }
    // Kept as a copy because the original is moved into deliver.
    const std::optional<fnd::Error> refusal = error;
    deliver(std::move(answer), std::move(error));
    // After the callers: they hear their answer before anything the refusal starts (the forced logout).
    if (refusal) {
        OVAccountSessionRefusal::postIfRefused(*refusal, fetchedUserId_);
    }
}

void OVUserProfileFetchRequest::deliver(std::optional<fnd::Value> profile, std::optional<fnd::Error> error) {
    // Emptying first lets a completion start a new fetch or register again: it goes into the fresh
    // lists and not into the ones being walked.
    std::vector<Completion> callers = std::move(requests_);
    requests_.clear();
    std::map<std::string, Completion> registered = std::move(registered_);
    registered_.clear();
    for (Completion& completion : callers) {
        completion(profile, error);
    }
    // Identifiers are sorted as text, not by number: "10" is called before "2".
    for (auto& [identifier, completion] : registered) {
        completion(profile, error);
    }
}

std::string OVUserProfileFetchRequest::registerCompletion(Completion completion) {
    std::string identifier = std::to_string(++lastIdentifier_);
    registered_[identifier] = std::move(completion);
    return identifier;
}

// An identifier that is unknown or already delivered is ignored.
void OVUserProfileFetchRequest::unregisterCompletion(const std::string& identifier) {
    registered_.erase(identifier);
}
