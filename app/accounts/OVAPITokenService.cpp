/*
 * Fetches the API access token, keeps it in memory and in the key chain, and tells those who wait
 * when a fetch ends. sendRequest() sends the device's identity, didReceive() reads the answer, and
 * complete() ends the attempt: it stores the token or arms a retry, posts the notification and
 * runs the waiting completions. After a failure, the timer and the network notice start new
 * attempts. The callbacks hold the service through weak_from_this(), so it has to be owned by a
 * shared_ptr for answers to reach it.
 */
#include "app/accounts/OVAPITokenService.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAPIInfo.h"
#include "app/accounts/LTReachability.h"
#include "app/accounts/OVKeyChainUtility.h"
#include "app/core/LTInterAppNotification.h"
#include "frameworks/communicator/LTCommunicationManager.h"
#include "frameworks/devicekit/LTDeviceInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"

#include <utility>

namespace {

constexpr const char* kLogComponent = "OVAPITokenService";
// A renewal asked for by link this soon after the last one is ignored: any page may open the link, and each
// renewal costs a request and leaves every account request waiting.
constexpr double kLinkInvalidationPause = 60;

// An empty value counts as an absent one: the key is left out instead of being sent blank.
void addIfPresent(fnd::Value& parameters, const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty()) {
        parameters.set(key, *value);
    }
}

} // namespace

std::shared_ptr<OVAPITokenService> OVAPITokenService::shared() {
    static const std::shared_ptr<OVAPITokenService> service = std::make_shared<OVAPITokenService>();
    return service;
}

OVAPITokenService::OVAPITokenService(OVConfig::Build build) : build_(build) {}

OVAPITokenService::~OVAPITokenService() {
    if (timer_) {
        // The run loop was handed this timer too, so it is stopped here and not merely let go.
        timer_->invalidate();
    }
}

void OVAPITokenService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    // Builds before the secret store kept the token in the defaults, scrambled; it is fetched anew instead of being
    // carried over, so nothing of it stays readable there.
    fnd::UserDefaults::standardUserDefaults()->removeObject(kAppAccessToken);

    std::weak_ptr<OVAPITokenService> weak = weak_from_this();
    invalidTokenObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        LTInterAppNotification::kInvalidTokenNotification, nullptr, nullptr, [weak](const auto&) {
            if (auto self = weak.lock()) {
                self->invalidateTokenByLink();
            }
        });
    // Launching does not wait for the token: the completion runs as soon as the request is under
    // way, and callers who need the token wait for it at the gate.
    beginFetchingToken();
    completion();
}

void OVAPITokenService::invalidateTokenByLink() {
    if (isFetchingInProcess_) {
        return; // the fetch under way brings a new token already
    }
    const double now = fnd::Clock::current()->now();
    // With a renewal at 100, a link at 130 is ignored (30 < 60) and one at 160 goes through. The
    // first link of a run has no earlier time to be measured against and passes.
    if (lastLinkInvalidation_ && now - *lastLinkInvalidation_ < kLinkInvalidationPause) {
        return;
    }
    lastLinkInvalidation_ = now;
    invalidateToken();
}

// Memory comes first, then the key chain, whose value is kept in memory for later calls. A stored
// value that is no string, or an empty one, counts as no token, so a fetch can replace it.
std::optional<std::string> OVAPITokenService::getDeviceToken() {
    if (tokenInfo_) {
        return tokenInfo_;
    }
    auto stored = OVKeyChainUtility::loadValueForKey(kAppAccessToken);
    if (stored && stored->isString() && !stored->stringValue().empty()) {
        tokenInfo_ = stored->stringValue();
    }
    return tokenInfo_;
}

void OVAPITokenService::beginFetchingToken() {
    // A token in memory or in the key chain ends this without a request, which is why
    // invalidateToken() clears both before it calls here.
    if (getDeviceToken()) {
        return;
    }
    sendRequest();
}

// With a token at hand the completion runs before this returns; otherwise it waits for the fetch
// under way or for a new one.
void OVAPITokenService::beginFetchingTokenWithCompletion(TokenCompletion completion) {
    if (auto token = getDeviceToken()) {
        if (completion) {
            completion(token, std::nullopt);
        }
        return;
    }
    // Must come before the fetch starts: a missing device id ends the fetch within the call, and a
    // completion added afterwards would miss that outcome.
    addTokenFetchCompletion(std::move(completion));
    if (!isFetchingInProcess_) {
        beginFetchingToken();
    }
}

void OVAPITokenService::addTokenFetchCompletion(TokenCompletion completion) {
    if (completion) {
        tokenFetchCompletions_.push_back(std::move(completion));
    }
}

void OVAPITokenService::clearToken() {
    // Both copies have to go. getDeviceToken() would load a stored one back into memory, and would
    // go on returning the one in memory if only the stored one were deleted.
    OVKeyChainUtility::deleteValueForKey(kAppAccessToken);
    tokenInfo_.reset();
}

void OVAPITokenService::invalidateToken() {
    if (build_.isTestBuild) {
        fnd::Log::info(kLogComponent, "TokenTest invalidateToken");
    }
    clearToken();
    beginFetchingToken();
}

double OVAPITokenService::fetchInterval() const {
    return build_.isTestBuild ? kTestBuildFetchInterval : kFetchInterval;
}

void OVAPITokenService::networkStatusChange() {
    // The notice says only that something may have changed. While the Internet stays out of reach,
    // the observation is kept for the next notice.
    if (!LTReachability::sharedReachability().isInternetReachable()) {
        return;
    }
    reachabilityObservation_.reset();
    beginFetchingToken();
}

void OVAPITokenService::timerFired() {
    // The timer repeats, so it can fire during a fetch or once a token is there; neither calls for
    // another request.
    if (isFetchingInProcess_ || getDeviceToken()) {
        return;
    }
    sendRequest();
}

void OVAPITokenService::setIdentitySource(std::function<Identity()> source) {
    identitySource_ = std::move(source);
}

// A source that has been set replaces the whole identity; nothing is mixed in from the real
// device.
OVAPITokenService::Identity OVAPITokenService::identity() const {
    if (identitySource_) {
        return identitySource_();
    }
    const LTAPIInfo info = LTAPIInfo::generateBasicAPIInfo();
    Identity identity;
    identity.appId = info.appId();
    identity.deviceId = info.deviceId();
    identity.userDeviceId = info.userDeviceId();
    identity.product = info.product();
    const std::string name = LTDeviceInfo::systemName();
    if (!name.empty()) {
        identity.deviceName = name;
    }
    return identity;
}

void OVAPITokenService::sendRequest() {
    if (build_.isTestBuild) {
        fnd::Log::info(kLogComponent, "TokenTest beginFetchingToken");
    }
    const Identity who = identity();
    // Both ids are required. The failure is reported from inside this call, before the flags are
    // raised, so waiting completions may run before the caller of beginFetchingToken() gets
    // control back.
    if (!who.deviceId || who.deviceId->empty() || !who.userDeviceId || who.userDeviceId->empty()) {
        complete(std::nullopt,
                 fnd::Error(LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::deviceIDMissingErrorCode()));
        return;
    }
    // Raised before the task is handed over, so a caller that arrives from here on joins this
    // fetch.
    isFetchingInProcess_ = true;
    fetchPending_ = true;

    fnd::Value parameters = fnd::Value::dictionary();
    parameters.set(kSecretKey, OVConfig::ltAppSecret(build_).reveal());
    parameters.set(kAppType, OVConfig::appTypeForServer(build_));
    addIfPresent(parameters, kAppId, who.appId);
    // The two required ids were checked above and are set directly; the app id, product and device
    // name may be missing from the request.
    parameters.set(kDeviceId, *who.deviceId);
    parameters.set(kIdToken, *who.userDeviceId);
    addIfPresent(parameters, kProduct, who.product);
    addIfPresent(parameters, kDeviceName, who.deviceName);

    LTCommunicationRequest request(LTAPIFactory::appAuthenticationURL());
    request.setRequestParameters(std::move(parameters));
    request.setRequestDataFormat(LTRequestDataFormatJSON);
    request.setShouldAppendDefaultParameters(false);

    auto task = LTCommunicationTask::make(std::move(request));
    // A server that never answers would otherwise hold every account request at the gate for good.
    task->setShouldHandleTimeOutError(true);
    task->setTimeOutDurationInSeconds(kRequestTimeOut);

    ltCommunicationManager_ = std::make_shared<LTCommunicationManager>();
    ltCommunicationManager_->enableLogs(build_.isTestBuild);
    // The pending task holds no ownership: if the service goes away first, the answer is dropped.
    std::weak_ptr<OVAPITokenService> weak = weak_from_this();
    ltCommunicationManager_->addCommunicationTask(task, [weak](const LTCommunicationResponse& response) {
        if (auto self = weak.lock()) {
            self->didReceive(response);
        }
    });
}

void OVAPITokenService::didReceive(const LTCommunicationResponse& response) {
    // Both flags drop before anyone hears of the answer, so that a waiter that asks again from its completion
    // starts a new fetch instead of waiting for one that is over. An answer of a request that an invalidation
    // replaced finds its result handled already.
    isFetchingInProcess_ = false;
    if (!std::exchange(fetchPending_, false)) {
        return;
    }
    // Passed on unchanged, so that its domain still tells the error handler whether to show the
    // network alert.
    if (response.responseError()) {
        complete(std::nullopt, response.responseError());
        return;
    }
    // Stays empty when the answer has no such key or a value that is no string; complete() turns
    // that into the token generation error.
    std::optional<std::string> token;
    if (const fnd::Value* value = response.responseData().find(kAppAccessToken); value && value->isString()) {
        token = value->stringValue();
    }
    complete(token, std::nullopt);
}

void OVAPITokenService::complete(std::optional<std::string> token, std::optional<fnd::Error> error) {
    if (token && token->empty()) {
        token.reset(); // an empty token opens nothing: a failure like any other answer without one
    }
    // Only in a test build with the switch set and one of the two test modes on: a good token is
    // thrown away, so that the failure path below can be tried.
    if (build_.isTestBuild && test_generateTokenFetchError_ &&
        (OVConfig::isTestMode_PreFetch_LoginEmail_TokenError() || OVConfig::isTestMode_Logout_TokenGenerationError())) {
        token.reset();
    }
    if (!token && !error) {
        error = fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::tokenGenerationErrorCode());
    }
    // The old timer and observation go first, whatever the outcome. A success leaves no retry
    // behind, and a failure arms a fresh one with the full interval ahead of it.
    endRetry();
    if (token) {
        if (!OVKeyChainUtility::saveValue(fnd::Value(*token), kAppAccessToken)) {
            fnd::Log::error(kLogComponent, "The API access token could not be stored; it is kept for this run");
        }
        // Set even when storing failed, so the token serves until the process ends and the next
        // start fetches a new one.
        tokenInfo_ = token;
    } else {
        tokenFetchError_ = error;
        armRetry();
    }
    // Posted after failures too. On success the token is already in place, so an observer can read
    // it with getDeviceToken().
    fnd::NotificationCenter::defaultCenter().post(OVAPITokenDidGenerateNotification, this);

    // Taken out before they run, because a completion may register another one, as a retry at the
    // gate does. That one goes into the emptied list and waits for the next fetch instead of being
    // run with this result.
    std::vector<TokenCompletion> waiting = std::exchange(tokenFetchCompletions_, {});
    for (auto& completion : waiting) {
        completion(getDeviceToken(), error);
    }
}

// Arms two ways to a new attempt: the notice that the network changed, and a repeating timer for
// failures that have nothing to do with the network.
void OVAPITokenService::armRetry() {
    LTReachability::sharedReachability(); // its notice exists only once it watches
    std::weak_ptr<OVAPITokenService> weak = weak_from_this();
    reachabilityObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        LTReachability::kLTReachability_NetworkStatusChangedNotification, nullptr, nullptr, [weak](const auto&) {
            if (auto self = weak.lock()) {
                self->networkStatusChange();
            }
        });
    timer_ = fnd::Timer::make(fetchInterval(), true, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) {
            self->timerFired();
        }
    });
    fnd::RunLoop::current().addTimer(timer_, fnd::kRunLoopCommonModes);
}

// Can be called with nothing armed, as at the first fetch, where the timer is null and the reset
// has no effect.
void OVAPITokenService::endRetry() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    reachabilityObservation_.reset();
}
