/*
 * Runs fetch cycles for an active account that lacks an e-mail, and after a failure arms the retry
 * that suits it. A cycle goes from startPrefetch through the gate, which supplies a token, to
 * fetchLoginEmail, then to classifyFetchResult and handleFetchOutcome. isRequestInProgress_ marks
 * a running cycle, and each way out of one passes through didCompleteService, which clears it.
 * Triggers that come during a cycle only set queueRequestState_, so several of them lead to one
 * further cycle. Callbacks hold weak references, so the object must be owned by a shared_ptr.
 */
#include "app/accounts/OVPreFetchUserDataService.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAPIInfo.h"
#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTReachability.h"
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVUserProfileFetchRequest.h"
#include "app/settings/OVConfig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

constexpr const char* kLogComponent = "OVPreFetchUserDataService";
// Used both to recognise a network error and, with the code below, to make one up when the
// connection is gone but the fetch reported no error.
constexpr const char* kNetworkErrorDomain = "NSURLErrorDomain";
constexpr int64_t kNotConnectedToInternet = -1009;

// The two modes that turn on the profile fetcher's test flag: setUpTestModes sets it and
// classifyFetchResult clears it at the first answer.
bool eitherTestMode() {
    return OVConfig::isTestMode_PreFetch_LoginEmail_InvalidToken() || OVConfig::isTestMode_PreFetch_LoginEmail_Error();
}

// The build's test lines: written only while one of their test modes is on.
void testLog(bool on, const char* line) {
    if (on) {
        fnd::Log::info(kLogComponent, line);
    }
}

bool anyTestMode() {
    return eitherTestMode() || OVConfig::isTestMode_PreFetch_LoginEmail_TokenError() ||
           OVConfig::isTestMode_PreFetch_LoginEmail_Success();
}

// The active account when it has a user id and a session but no e-mail.
std::shared_ptr<LTUserAccount> qualifyingAccount() {
    // Empty strings count as missing: an empty e-mail still qualifies, while an empty user id or
    // access token does not.
    auto account = LTAccountsManager::shared().activeUserAccount();
    if (!account || !account->userId() || account->userId()->empty() || !account->accessToken() ||
        account->accessToken()->empty() || (account->email() && !account->email()->empty())) {
        return nullptr;
    }
    return account;
}

// A key that is absent or holds something other than a string gives nothing, and applyUserInfo
// then clears that field of the account.
std::optional<std::string> textOf(const fnd::Value& info, std::string_view key) {
    const fnd::Value* value = info.find(key);
    return value && value->isString() ? std::optional<std::string>(value->stringValue()) : std::nullopt;
}

} // namespace

OVPreFetchUserDataService::OVPreFetchUserDataService()
    : OVPreFetchUserDataService(
          Links{&OVAPIPrevalidationService::shared(), &OVUserProfileFetchRequest::shared(), OVAPITokenService::shared()}) {
}

OVPreFetchUserDataService::OVPreFetchUserDataService(Links links) : links_(std::move(links)) {}

OVPreFetchUserDataService::~OVPreFetchUserDataService() {
    if (reminder_) {
        reminder_->invalidate();
    }
    // The fetcher is not owned here and may live on, so the waiting completion is taken off its
    // list.
    if (userInfoFetchRequestId_) {
        links_.profiles->unregisterCompletion(*userInfoFetchRequestId_);
    }
}

void OVPreFetchUserDataService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    // Empty unless a shared_ptr owns the service; the callbacks would then silently do nothing.
    std::weak_ptr<OVPreFetchUserDataService> weak = weak_from_this();
    // Registered before the first cycle starts, so an account change during that cycle is noticed
    // and queued.
    accountObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        LTAccountsManager::kAccountUpdateNotification, nullptr, nullptr, [weak](const auto&) {
            if (auto self = weak.lock()) {
                self->userDidLogin();
            }
        });
    // Comes before startPrefetch, or the first request would go out without the test flags.
    setUpTestModes();
    startPrefetch();
    completion();
}

void OVPreFetchUserDataService::userDidLogin() {
    // An account update can also leave no active account, and then there is nothing to fetch.
    if (!LTAccountsManager::shared().activeUserAccount()) {
        return;
    }
    if (isRequestInProgress_) {
        queueRequestState_ = true;
        return;
    }
    if (!OVConfig::isTestMode_LoginRegister()) {
        setUpTestModes();
        startPrefetch();
        return;
    }
    // Only the login and registration test mode comes here: it puts the cycle off, and the account
    // is looked up when the delay has passed, not now.
    std::weak_ptr<OVPreFetchUserDataService> weak = weak_from_this();
    fnd::RunLoop::main().performAfterDelay(10, [weak] {
        if (auto self = weak.lock()) {
            self->setUpTestModes();
            self->startPrefetch();
        }
    });
}

void OVPreFetchUserDataService::startPrefetch() {
    // Returns before the progress flag is set, so this exit needs no didCompleteService.
    if (!qualifyingAccount()) {
        return;
    }
    testLog(anyTestMode(), "PreFetch LoginEmail Request");
    // Set before the gate is called: if the gate answered within the call, didCompleteService
    // would clear the flag first and setting it afterwards would leave it stuck at true.
    isRequestInProgress_ = true;
    std::weak_ptr<OVPreFetchUserDataService> weak = weak_from_this();
    links_.gate->handleAPIPrevalidationWithErrorHandler(
        nullptr, [weak](bool success, const std::optional<std::string>& token, const std::optional<fnd::Error>&) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // Success without a token is handled as a failure, as there is nothing to send the
            // request with.
            if (success && token) {
                testLog(OVConfig::isTestMode_PreFetch_LoginEmail_TokenError(),
                        "PreFetch LoginEmail Request Token Generated");
                self->fetchLoginEmail(*token);
                return;
            }
            if (OVConfig::isTestMode_PreFetch_LoginEmail_TokenError()) {
                fnd::Log::info(kLogComponent, "PreFetch LoginEmail Request Token Generation Failed");
                fnd::Log::info(kLogComponent, "PreFetch LoginEmail Request testMode Reset");
                // Ends the simulated failure, so that later token requests are no longer made to
                // fail by this mode.
                self->links_.tokens->setTest_generateTokenFetchError(false);
            }
            // No timer is armed for a gate failure; the next token generated starts the next cycle
            // through retry.
            self->observeToken();
            self->didCompleteService();
        });
}

void OVPreFetchUserDataService::fetchLoginEmail(const std::string& token) {
    const LTAPIInfo info = LTAPIInfo::generateAPIInfo(token);
    // Looked up again because the gate answers later: the account may have been signed out or
    // given an e-mail meanwhile.
    auto account = qualifyingAccount();
    if (!account) {
        // Three empty errors count as success, so this also stops the observers, cancels the
        // reminder and ends the cycle.
        handleFetchOutcome(std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    testLog(anyTestMode(), "PreFetch LoginEmail Request to OVUserProfileFetchRequest");
    // Remembered so that applyUserInfo can compare it with the account active when the answer
    // arrives.
    fetchedUserId_ = account->userId();
    std::weak_ptr<OVPreFetchUserDataService> weak = weak_from_this();
    links_.profiles->fetchUserInformationWith(*account->userId(), sec::SecretValue(*account->accessToken()), info,
                                              [weak](auto userInfo, auto error) {
                                                  if (auto self = weak.lock()) {
                                                      self->classifyFetchResult(std::move(userInfo), std::move(error));
                                                  }
                                              });
}

void OVPreFetchUserDataService::classifyFetchResult(std::optional<fnd::Value> userInfo,
                                                    std::optional<fnd::Error> error) {
    if (eitherTestMode()) {
        fnd::Log::info(kLogComponent, "PreFetch LoginEmail Request testMode Reset");
        links_.profiles->setTestBool(false);
    }
    std::optional<fnd::Error> networkError;
    std::optional<fnd::Error> tokenError;
    if (!LTReachability::sharedReachability().isInternetReachable()) {
        // An answer that comes while the network is gone is not trusted: the fetch is made again once it is back.
        networkError = error ? *error : fnd::Error(kNetworkErrorDomain, kNotConnectedToInternet);
    } else if (error && error->domain() == kNetworkErrorDomain) {
        // Like the offline case, this skips applyUserInfo, so no completion is registered with the
        // fetcher; the retry comes from the network observer alone.
        networkError = error;
    } else {
        // Both domain and code must match. Another error of the same domain is left as an ordinary
        // failure and leads to the timer.
        if (error && error->domain() == LTAPIFactory::parameterErrorDomainKey() &&
            error->code() == LTAPIFactory::invalidTokenErrorCode()) {
            tokenError = error;
        }
        // Called for failed answers too: without user info it registers for the next profile fetch
        // made anywhere. It runs while the cycle is still marked as in progress, so an account
        // notice caused by its write is queued and does not start a nested cycle.
        applyUserInfo(std::move(userInfo));
    }
    handleFetchOutcome(std::move(networkError), std::move(tokenError), std::move(error));
}

// Reached from a cycle's own answer and from a completion registered after an earlier failure. On
// the second path a pending reminder is left alone; when it fires, startPrefetch finds the e-mail
// in place and stops.
void OVPreFetchUserDataService::applyUserInfo(std::optional<fnd::Value> userInfo) {
    // Drops the earlier registration first, so repeated failures leave one waiting completion and
    // not a growing list.
    if (userInfoFetchRequestId_) {
        links_.profiles->unregisterCompletion(*userInfoFetchRequestId_);
        userInfoFetchRequestId_.reset();
    }
    if (!userInfo) {
        testLog(eitherTestMode(), "PreFetch LoginEmail Request Error");
        // The next profile fetch anywhere in the program brings the e-mail too.
        std::weak_ptr<OVPreFetchUserDataService> weak = weak_from_this();
        userInfoFetchRequestId_ = links_.profiles->registerCompletion([weak](auto info, auto) {
            if (auto self = weak.lock()) {
                // Cleared before the call below, which would otherwise unregister the completion
                // that is just running. If this answer is empty as well, a new one is registered.
                self->userInfoFetchRequestId_.reset();
                self->applyUserInfo(std::move(info));
            }
        });
        return;
    }
    testLog(anyTestMode(), "PreFetch LoginEmail Request Success");
    auto account = LTAccountsManager::shared().activeUserAccount();
    // An answer for an account that was removed or replaced meanwhile belongs to nobody: nothing is written.
    if (!account || !account->userId() || (fetchedUserId_ && account->userId() != fetchedUserId_)) {
        return;
    }
    account->setEmail(textOf(*userInfo, "emailid"));
    account->setUserName(textOf(*userInfo, "username"));
    LTAccountsManager::shared().update(account);
}

void OVPreFetchUserDataService::handleFetchOutcome(std::optional<fnd::Error> networkError,
                                                   std::optional<fnd::Error> tokenError,
                                                   std::optional<fnd::Error> otherError) {
    // The last argument is the raw error and may be the same one as the network or token error. A
    // refused token, for example, arrives as both tokenError and otherError, so the timer branch
    // has to rule out the first two.
    if (networkError) {
        testLog(eitherTestMode(), "PreFetch LoginEmail Request Network Error");
        observeNetwork();
    }
    if (tokenError) {
        testLog(eitherTestMode(), "PreFetch LoginEmail Request Token Error");
        observeToken();
    }
    if (!networkError && !tokenError && otherError) {
        testLog(eitherTestMode(), "PreFetch LoginEmail Request Other Error");
        scheduleRetryTimer();
    }
    // Only an outcome without any error cancels what earlier failures armed; after a token or
    // network error a pending reminder stays in place.
    if (!networkError && !tokenError && !otherError) {
        stopObserving();
        if (reminder_) {
            reminder_->invalidate();
            reminder_.reset();
        }
    }
    didCompleteService();
}

void OVPreFetchUserDataService::didCompleteService() {
    isRequestInProgress_ = false;
    testLog(eitherTestMode() || OVConfig::isTestMode_PreFetch_LoginEmail_TokenError(),
            "PreFetch LoginEmail Request didCompleteService");
    // Reads and clears the flag in one step, so three triggers during a cycle still give a single
    // extra one.
    if (!std::exchange(queueRequestState_, false)) {
        return;
    }
    std::weak_ptr<OVPreFetchUserDataService> weak = weak_from_this();
    // Posted to the queue so that the callback now ending the old cycle can return before a new
    // one begins.
    fnd::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) {
            // The new cycle replaces whatever the old one was waiting for, and arms its own
            // observers if it fails.
            self->stopObserving();
            self->startPrefetch();
        }
    });
}

void OVPreFetchUserDataService::retry() {
    // One notice ends both waits. When the network returns and a token follows, the second notice
    // therefore does not start another cycle by itself.
    stopObserving();
    if (isRequestInProgress_) {
        queueRequestState_ = true;
        return;
    }
    startPrefetch();
}

void OVPreFetchUserDataService::didTrigegrScheduledRetry() {
    // The timer does not repeat and has just fired, so it is dropped; hasReminder is then true
    // only while a retry is really pending.
    reminder_.reset();
    if (isRequestInProgress_) {
        queueRequestState_ = true;
        return;
    }
    startPrefetch();
}

void OVPreFetchUserDataService::scheduleRetryTimer() {
    // One timer at a time: a new failure replaces the pending retry instead of adding one.
    if (reminder_) {
        reminder_->invalidate();
    }
    std::weak_ptr<OVPreFetchUserDataService> weak = weak_from_this();
    // Outside test builds the interval is 604800 seconds, which is 7 days of 86400. With the
    // tolerance of 600 the timer may fire as late as 605400.
    reminder_ = fnd::Timer::make(OVConfig::isTestBuild() ? kTestBuildRetryInterval : kRetryInterval, false,
                                 [weak](fnd::Timer&) {
                                     if (auto self = weak.lock()) {
                                         self->didTrigegrScheduledRetry();
                                     }
                                 });
    reminder_->setTolerance(kRetryTolerance);
    fnd::RunLoop::main().addTimer(reminder_, fnd::kRunLoopCommonModes);
}

void OVPreFetchUserDataService::setUpTestModes() {
    if (!LTAccountsManager::shared().activeUserAccount()) {
        return;
    }
    if (OVConfig::isTestMode_PreFetch_LoginEmail_TokenError()) {
        fnd::Log::info(kLogComponent, "PreFetch LoginEmail Request testMode set");
        // Set before the token is cleared and fetched again, so that this fresh fetch is the one
        // that fails.
        links_.tokens->setTest_generateTokenFetchError(true);
        if (OVConfig::isTestBuild()) {
            fnd::Log::info(kLogComponent, "TokenTest invalidateToken");
        }
        links_.tokens->clearToken();
        links_.tokens->beginFetchingToken();
    }
    if (eitherTestMode()) {
        fnd::Log::info(kLogComponent, "PreFetch LoginEmail Request testMode set");
        links_.profiles->setTestBool(true);
    }
}

void OVPreFetchUserDataService::observeToken() {
    std::weak_ptr<OVPreFetchUserDataService> weak = weak_from_this();
    // Assigning replaces an earlier observation, so repeated failures do not lead to several
    // retries for one token.
    tokenObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        OVAPITokenService::OVAPITokenDidGenerateNotification, nullptr, nullptr, [weak](const auto&) {
            if (auto self = weak.lock()) {
                self->retry();
            }
        });
}

void OVPreFetchUserDataService::observeNetwork() {
    LTReachability::sharedReachability(); // its notice exists only once it watches
    std::weak_ptr<OVPreFetchUserDataService> weak = weak_from_this();
    networkObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        LTReachability::kLTReachability_NetworkStatusChangedNotification, nullptr, nullptr, [weak](const auto&) {
            auto self = weak.lock();
            // The notice tells of any status change, including a loss of the network. While
            // offline the observer stays in place and waits for the next one.
            if (self && LTReachability::sharedReachability().isInternetReachable()) {
                self->retry();
            }
        });
}

// Releasing the handles ends both waits. accountObservation_ is left alone, because account
// changes must be heard for as long as the service lives.
void OVPreFetchUserDataService::stopObserving() {
    tokenObservation_.reset();
    networkObservation_.reset();
}
