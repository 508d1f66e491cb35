/*
 * Registers the computer's push token with the server, withdraws it, and runs the long poll that
 * delivers notifications. The token comes in through setDeviceToken();
 * registerDeviceTokenIfNeeded() posts it and, once accepted, records its hash in the defaults.
 * startReceivingNotifications() begins a poll only when that hash matches the current token.
 * Withdrawal clears the local state before it asks the server. Completions of requests look at the
 * shared alive_ flag, so the caller's callback is dropped once the object is gone.
 */
#include "frameworks/pushkit/LTPushNotificationForMac.h"

#include "frameworks/pushkit/LTPushDeviceToken.h"
#include "frameworks/pushkit/LTPushNotificationDataSource.h"
#include "frameworks/pushkit/LTPushNotificationForMacHandlerDelegate.h"
#include "frameworks/pushkit/LTPushNotificationPayload.h"
#include "frameworks/pushkit/LTPushTransport.h"
#include "frameworks/pushkit/LTRemoteNotificationRegistration.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpSession.h"
#include "platform/security/Digest.h"
#include "platform/security/Encoding.h"
#include "platform/security/SecretStore.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kLogComponent = "LTPushNotificationForMac";
constexpr const char* kActionKey = "action";
constexpr const char* kTokenKey = "token";
constexpr const char* kAppTypeKey = "app_type";
constexpr const char* kPlatformApplicationKey = "platform_application";
constexpr const char* kStatusKey = "status";
constexpr std::array<std::string_view, 4> kOwnKeys = {kActionKey, kTokenKey, kAppTypeKey, kPlatformApplicationKey};

bool isOwnKey(std::string_view key) {
    for (std::string_view own : kOwnKeys) {
        if (own == key) {
            return true;
        }
    }
    return false;
}

// The server accepted the request: a 2xx answer with {"status": 1}.
bool accepted(const net::HttpResponse& response) {
    if (!response.succeeded() || response.statusCode < 200 || response.statusCode > 299) {
        return false;
    }
    auto answer = fnd::Json::parse(response.body);
    if (!answer || !answer->isDictionary()) {
        return false;
    }
    const fnd::Value* status = answer->find(kStatusKey);
    // Both 1 and 1.0 pass; the string "1" does not, nor does an answer without the key.
    return status && (status->isInteger() || status->isReal()) && status->doubleValue() == 1.0;
}

// What went wrong, for the log: never the body, which a misconfigured server could fill with anything.
std::string outcome(const net::HttpResponse& response) {
    if (!response.succeeded()) {
        return response.error->localizedDescription();
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        return "HTTP " + std::to_string(response.statusCode);
    }
    // The checks above run in the order of accepted(), so this text stands for a 2xx answer whose
    // body was refused.
    return "the answer is not {\"status\": 1}";
}

// Sessions carrying a withdrawal until its answer; main thread only.
std::vector<std::shared_ptr<net::HttpSession>>& withdrawalSessions() {
    static std::vector<std::shared_ptr<net::HttpSession>> sessions;
    return sessions;
}

} // namespace

// Callbacks hold alive_ only weakly: they find it expired, or set to false, once this object is
// being destroyed.
LTPushNotificationForMac::LTPushNotificationForMac(LTPushConfiguration configuration)
    : configuration_(std::move(configuration)), alive_(std::make_shared<bool>(true)) {}

LTPushNotificationForMac::~LTPushNotificationForMac() {
    *alive_ = false;
    // Dropped while the delegate and other members still exist, because the poll's callback uses
    // them through `this`.
    transport_.reset();
}

std::shared_ptr<fnd::UserDefaults> LTPushNotificationForMac::defaults() const {
    return configuration_.userDefaults ? configuration_.userDefaults : fnd::UserDefaults::standardUserDefaults();
}

std::shared_ptr<sec::SecretStore> LTPushNotificationForMac::secretStore() const {
    return configuration_.secretStore ? configuration_.secretStore : sec::SecretStore::shared();
}

// Made on first use and then shared by registrations and withdrawals, so the limits and trust
// anchors are those of the first call.
std::shared_ptr<net::HttpSession> LTPushNotificationForMac::session() {
    if (!session_) {
        net::HttpSessionConfiguration configuration;
        configuration.timeout = kRequestTimeout;
        configuration.connectTimeout = kRequestTimeout;
        configuration.maxResponseBytes = kMaxAnswerBytes;
        configuration.additionalTrustAnchorsPem = configuration_.trustAnchorsPem;
        session_ = std::make_shared<net::HttpSession>(std::move(configuration));
    }
    return session_;
}

bool LTPushNotificationForMac::addressUsable(const char* what) const {
    const fnd::Url& url = configuration_.tokenReceptorURL;
    if (url.scheme() == "https" && url.host() && !url.host()->empty()) {
        return true;
    }
    fnd::Log::error(kLogComponent, std::string("The push token address is not https: ") + what + " not sent");
    return false;
}

void LTPushNotificationForMac::registerForPushNotifications() {
    LTRemoteNotificationRegistration::registerForRemoteNotifications(secretStore());
}

// Setting the same token again leaves a running poll alone; a different one ends it.
void LTPushNotificationForMac::setDeviceToken(fnd::Data token) {
    if (token != deviceToken_) {
        // A poll authorised by another token would deliver someone else's state; the program starts it again.
        transport_.reset();
    }
    deviceToken_ = std::move(token);
}

// Only a hash is kept in the defaults, so the token cannot be read back from there. After a change
// of token the old hash no longer matches, and this gives false until the new token is registered.
bool LTPushNotificationForMac::isCurrentDeviceTokenRegistered() const {
    if (deviceToken_.empty()) {
        return false;
    }
    auto stored = defaults()->stringForKey(kRegisteredTokenHashKey);
    return stored && *stored == sec::Digest::sha256Hex(deviceToken_);
}

std::string LTPushNotificationForMac::stringForDeviceToken(const fnd::Data& token) {
    return sec::Encoding::hex(token);
}

// Posts the token even when its hash is already recorded; a caller who wants to avoid that asks
// isCurrentDeviceTokenRegistered() first.
void LTPushNotificationForMac::registerDeviceTokenIfNeeded(RegistrationCompletion completion) {
    // Early failures are reported through the main queue, so the completion does not run inside
    // this call. The flag is checked when the block runs, as the object may be destroyed in
    // between.
    auto fail = [completion, alive = std::weak_ptr<bool>(alive_)] {
        if (completion) {
            fnd::DispatchQueue::main()->async([completion, alive] {
                if (!alive.expired() && *alive.lock()) {
                    completion(false, {});
                }
            });
        }
    };
    if (deviceToken_.empty()) {
        fnd::Log::error(kLogComponent, "No push token to register");
        fail();
        return;
    }
    if (!addressUsable("the registration")) {
        fail();
        return;
    }

    fnd::Value body = fnd::Value::dictionary();
    if (dataSource_) {
        fnd::Value facts = dataSource_->pushNotificationInfo(*this);
        // Anything but a dictionary adds nothing, and the registration goes on with the library's
        // own keys.
        if (const fnd::Dictionary* entries = facts.asDictionary()) {
            for (const auto& [key, value] : *entries) {
                // With {"name": "Studio", "tags": [1], "token": "x"}, only "name" gets into the
                // body: the list has the wrong type and "token" is reserved.
                if (!isOwnKey(key) && (value.isString() || value.isInteger() || value.isReal())) {
                    body.set(key, value);
                }
            }
        }
    }
    body.set(kActionKey, "register");
    body.set(kTokenKey, stringForDeviceToken(deviceToken_));
    body.set(kAppTypeKey, appType_);
    body.set(kPlatformApplicationKey, platformApplicationArn_);
    auto json = fnd::Json::stringify(body);
    if (!json) {
        fnd::Log::error(kLogComponent, "The push registration cannot be written as JSON");
        fail();
        return;
    }

    net::HttpRequest request = net::HttpRequest::postJson(configuration_.tokenReceptorURL, std::move(*json));
    request.maxResponseBytes = kMaxAnswerBytes;
    std::weak_ptr<bool> alive = alive_;
    // The token is copied because setDeviceToken() may change the member before the answer. The
    // hash recorded is then still that of the token actually sent, and the newer one counts as
    // unregistered.
    fnd::Data token = deviceToken_;
    session()->dataTask(std::move(request), [this, alive, token, completion](const net::HttpResponse& response) {
        // Must come before any use of `this`, which the answer may outlive.
        if (alive.expired() || !*alive.lock()) {
            return;
        }
        const bool ok = accepted(response);
        if (ok) {
            // Written only after acceptance, since this hash is what lets
            // startReceivingNotifications() begin a poll.
            defaults()->setString(kRegisteredTokenHashKey, sec::Digest::sha256Hex(token));
            if (enableLogs_) {
                fnd::Log::info(kLogComponent, "The push token is registered");
            }
        } else {
            fnd::Log::error(kLogComponent, "The push token registration failed: " + outcome(response));
        }
        if (completion) {
            completion(ok, ok ? token : fnd::Data{});
        }
    });
}

// Ends the poll, forgets the token locally and then tells the server. The completion gets true
// only if the local removal worked and, where there was a token to withdraw, the server accepted.
void LTPushNotificationForMac::unRegisterForPushNotifications(WithdrawalCompletion completion) {
    transport_.reset();
    auto finish = [completion, alive = std::weak_ptr<bool>(alive_)](bool ok) {
        if (completion) {
            fnd::DispatchQueue::main()->async([completion, alive, ok] {
                if (!alive.expired() && *alive.lock()) {
                    completion(ok);
                }
            });
        }
    };

    LTPushDeviceToken store(secretStore());
    // Read before the removal below, because the server needs the token to know which one to drop.
    // The copy in memory steps in when the store gives none.
    std::optional<fnd::Data> token = store.existingToken();
    if (!token && !deviceToken_.empty()) {
        token = deviceToken_;
    }
    // Gone locally first: whatever the server answers, this computer no longer polls or presents the token.
    const bool removed = store.remove();
    // Without the hash and the token in memory, startReceivingNotifications() refuses to begin
    // again until a new registration.
    defaults()->removeObject(kRegisteredTokenHashKey);
    deviceToken_.clear();
    // With no token known there is nothing to tell the server, so the result is that of the local
    // removal.
    if (!token) {
        finish(removed);
        return;
    }
    if (!addressUsable("the withdrawal")) {
        // The local state is already cleared at this point; false says that the server was not
        // told.
        finish(false);
        return;
    }

    fnd::Value body = fnd::Value::dictionary();
    body.set(kActionKey, "unregister");
    body.set(kTokenKey, stringForDeviceToken(*token));
    auto json = fnd::Json::stringify(body);
    if (!json) {
        finish(false);
        return;
    }
    net::HttpRequest request = net::HttpRequest::postJson(configuration_.tokenReceptorURL, std::move(*json));
    request.maxResponseBytes = kMaxAnswerBytes;
    // The session is held apart from the library until the answer, so that replacing the library right after an
    // opt-out does not cancel the withdrawal. It is let go on the main queue, outside its own completion.
    std::shared_ptr<net::HttpSession> carrier = session();
    withdrawalSessions().push_back(carrier);
    // A bare pointer, used only to find the session in the list again; a shared_ptr in the
    // completion would make the session's own request keep it alive.
    const net::HttpSession* held = carrier.get();
    const bool logs = enableLogs_;
    std::weak_ptr<bool> alive = alive_;
    // `this` is not captured and the log setting is copied, so the answer can be handled after the
    // library object is gone.
    carrier->dataTask(std::move(request), [held, alive, completion, removed, logs](const net::HttpResponse& response) {
        const bool ok = accepted(response);
        if (!ok) {
            fnd::Log::error(kLogComponent, "The push token withdrawal failed: " + outcome(response));
        } else if (logs) {
            fnd::Log::info(kLogComponent, "The push token is withdrawn");
        }
        if (completion && !alive.expired() && *alive.lock()) {
            // A withdrawal the server accepted still reports false when the token could not be
            // removed from the local store.
            completion(ok && removed);
        }
        fnd::DispatchQueue::main()->async([held] {
            auto& sessions = withdrawalSessions();
            auto found =
                std::find_if(sessions.begin(), sessions.end(), [held](const auto& s) { return s.get() == held; });
            if (found != sessions.end()) {
                sessions.erase(found);
            }
        });
    });
}

// Only logs the failure; the token, the hash and a running poll stay as they are.
void LTPushNotificationForMac::initiateScheduledActivities() {
    fnd::Log::error(kLogComponent, "No push token: the desktop's registration failed");
}

// False when the info is not a dictionary, has no non-empty URL string, or no delegate is set;
// otherwise the delegate's own answer.
bool LTPushNotificationForMac::handleRemoteNotificationWithInfo(const fnd::Value& userInfo) {
    const fnd::Value* url = userInfo.isDictionary() ? userInfo.find(LTPushNotificationPayload::kUrlKey) : nullptr;
    if (!url || !url->isString() || url->stringValue().empty() || !delegate_) {
        return false;
    }
    return delegate_->pushNotificationUrlToOpen(url->stringValue());
}

// True if a poll is already running, without starting a second one. A new one needs a poll address
// and a current token whose registration was accepted.
bool LTPushNotificationForMac::startReceivingNotifications() {
    if (transport_ && transport_->isRunning()) {
        return true;
    }
    if (!configuration_.pollURL || !isCurrentDeviceTokenRegistered()) {
        return false;
    }
    LTPushTransport::Configuration configuration{*configuration_.pollURL, deviceToken_, configuration_.trustAnchorsPem};
    // The callback uses `this` without the alive_ check and relies on the transport being owned
    // here and reset in the destructor.
    transport_ =
        std::make_unique<LTPushTransport>(std::move(configuration), [this](const LTPushNotificationPayload& payload) {
            if (delegate_) {
                delegate_->pushNotificationReceived(payload);
            }
        });
    if (!transport_->start()) {
        // A transport that did not start is not kept, so the next call builds a new one.
        transport_.reset();
        return false;
    }
    return true;
}

// The token and its hash stay, so receiving can start again without another registration.
void LTPushNotificationForMac::stopReceivingNotifications() {
    transport_.reset();
}

bool LTPushNotificationForMac::isReceivingNotifications() const {
    return transport_ && transport_->isRunning();
}
