/*
 * Runs the long poll: one request at a time asks the server for notifications, hands them to the
 * delivery callback and leads to the next request. Shared state outlives the transport object only
 * while a callback holds it; callbacks keep weak pointers and compare a generation number, so
 * those from before a stop do nothing. After an answer with notifications the next poll follows at
 * once and acknowledges the last id. An empty answer that came too quickly is followed by a short
 * wait, and a failure by a growing back-off, which a return of the network can cut short.
 */
#include "frameworks/pushkit/LTPushTransport.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpSession.h"
#include "platform/net/OriginMatcher.h"
#include "platform/net/Reachability.h"
#include "platform/security/Encoding.h"

#include <algorithm>

namespace {

constexpr const char* kLogComponent = "LTPushTransport";
constexpr const char* kNotificationsKey = "notifications";

// The first `characters` characters of UTF-8 text (the parser hands us valid UTF-8, so lead bytes mark characters).
std::string cutToCharacters(const std::string& text, size_t characters) {
    // Counts lead bytes and cuts just before the one too many, so no character is split. For "aéb"
    // cut to 2, the bytes are 61 C3 A9 62: A9 is a continuation byte and not counted, 62 would be
    // the third character, and the first three bytes are returned.
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == characters) {
                return text.substr(0, i);
            }
            ++count;
        }
    }
    return text;
}

// Accepts a non-empty string within the limit or an integer, so 7 and "7" both give "7". An
// overlong id is refused and not cut, because a cut one would acknowledge something the server
// never sent.
std::optional<std::string> idOf(const fnd::Value& value) {
    if (value.isString() && !value.stringValue().empty() &&
        value.stringValue().size() <= LTPushTransport::kMaxIdBytes) {
        return value.stringValue();
    }
    if (value.isInteger()) {
        return std::to_string(value.intValue());
    }
    return std::nullopt;
}

// Says why an answer was not usable, for the log. The last line is reached when the request and
// its status were fine, which leaves the body as the reason.
std::string outcome(const net::HttpResponse& response) {
    if (!response.succeeded()) {
        return response.error->localizedDescription();
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        return "HTTP " + std::to_string(response.statusCode);
    }
    return "the answer is not a list of notifications";
}

} // namespace

// Kept apart from the transport so that callbacks can hold it weakly. While running, a pending
// poll is either a request in flight (task), a wait (timer) or a block queued by pollSoon.
struct LTPushTransport::State : std::enable_shared_from_this<LTPushTransport::State> {
    Configuration configuration;
    Delivery delivery;
    bool running = false;
    // Told to every request's completion, so that one from before a stop is recognised and dropped.
    uint64_t generation = 0;
    // Exists from start to stop; poll checks running before it uses this.
    std::unique_ptr<net::HttpSession> session;
    std::shared_ptr<net::HttpTask> task;
    std::shared_ptr<fnd::Timer> timer;
    std::shared_ptr<fnd::NotificationCenter::Observation> reachabilityObservation;
    // Seconds of the last wait after a failure; zero again after a good answer.
    double backOff = 0;
    double pollStartedAt = 0;
    // Id of the last notification received, sent with each poll until one gets a good answer; a
    // failed poll therefore repeats it.
    std::optional<std::string> acknowledgement;

    void poll();
    void answered(const net::HttpResponse& response);
    void failed(const std::string& why);
    void pollAfter(double seconds);
    void pollSoon();
    void cancelTimer();
    void reachabilityChanged();
};

LTPushTransport::LTPushTransport(Configuration configuration, Delivery delivery) : state_(std::make_shared<State>()) {
    state_->configuration = std::move(configuration);
    state_->delivery = std::move(delivery);
}

LTPushTransport::~LTPushTransport() {
    stop();
}

// A second start while running changes nothing and answers true. The address and token are checked
// before any state is touched, so a refused start leaves the transport stopped.
bool LTPushTransport::start() {
    State& state = *state_;
    if (state.running) {
        return true;
    }
    const fnd::Url& url = state.configuration.pollURL;
    auto matcher = net::OriginMatcher::make(url);
    if (url.scheme() != "https" || !matcher || state.configuration.token.empty()) {
        fnd::Log::error(kLogComponent, "The push poll address is not https or there is no token: nothing is polled");
        return false;
    }

    net::HttpSessionConfiguration configuration;
    configuration.timeout = kRequestTimeout;
    configuration.connectTimeout = kRequestTimeout;
    configuration.maxResponseBytes = kMaxAnswerBytes;
    configuration.additionalTrustAnchorsPem = state.configuration.trustAnchorsPem;
    // The token is a credential: it goes on requests to the poll address's origin and path only.
    configuration.adapter = [matcher = *matcher, bearer = "Bearer " + sec::Encoding::hex(state.configuration.token)](
                                net::HttpRequest request) -> fnd::Expected<net::HttpRequest> {
        if (matcher.matches(request.url)) {
            request.headers.set("Authorization", bearer);
        } else {
            request.headers.remove("Authorization");
        }
        return request;
    };
    state.session = std::make_unique<net::HttpSession>(std::move(configuration));
    state.running = true;
    // Moves on at stop as well. From 0, a start gives 1, a stop 2 and the next start 3, so a late
    // answer to a request made under 1 matches nothing and is dropped.
    ++state.generation;

    std::weak_ptr<State> weak = state_;
    state.reachabilityObservation = fnd::NotificationCenter::defaultCenter().addObserver(
        net::Reachability::kReachabilityChangedNotification, nullptr, fnd::DispatchQueue::main(),
        [weak](const fnd::NotificationCenter::Notification&) {
            if (auto strong = weak.lock()) {
                strong->reachabilityChanged();
            }
        });
    state.poll();
    return true;
}

// Clears running and changes the generation first, so whatever the cancelling below sets off is
// already out of date. Does nothing when stopped, which lets the destructor call it freely. The
// back-off and the acknowledgement are kept for a later start.
void LTPushTransport::stop() {
    State& state = *state_;
    if (!state.running) {
        return;
    }
    state.running = false;
    ++state.generation;
    state.cancelTimer();
    state.reachabilityObservation.reset();
    if (state.task) {
        state.task->cancel();
        state.task.reset();
    }
    state.session.reset();
}

bool LTPushTransport::isRunning() const {
    return state_->running;
}

double LTPushTransport::currentBackOff() const {
    return state_->backOff;
}

bool LTPushTransport::isPollInFlight() const {
    return state_->task != nullptr;
}

std::optional<std::string> LTPushTransport::pendingAcknowledgement() const {
    return state_->acknowledgement;
}

// Returns at once when a request is in flight, so callers need not coordinate to keep to one poll
// at a time.
void LTPushTransport::State::poll() {
    if (!running || task) {
        return;
    }
    // Asked even when the monitor sees no route: the product's server may be on this computer or its network, and
    // without one the request fails fast into the back-off.
    cancelTimer();
    fnd::Url url = configuration.pollURL;
    if (acknowledgement) {
        url = net::FormEncoding::appendingQuery(url, {{kAckParameter, *acknowledgement}});
    }
    net::HttpRequest request = net::HttpRequest::get(std::move(url));
    request.headers.set("Accept", "application/json");
    request.timeout = kRequestTimeout;
    request.maxResponseBytes = kMaxAnswerBytes;
    pollStartedAt = fnd::Clock::current()->now();
    std::weak_ptr<State> weak = shared_from_this();
    const uint64_t asked = generation;
    task = session->dataTask(std::move(request), [weak, asked](const net::HttpResponse& response) {
        auto strong = weak.lock();
        // An outdated completion leaves the task alone, since by now it may belong to a newer
        // request.
        if (!strong || !strong->running || strong->generation != asked) {
            return;
        }
        // Cleared before the answer is handled; otherwise the poll that follows would find a task
        // and return.
        strong->task.reset();
        strong->answered(response);
    });
}

void LTPushTransport::State::answered(const net::HttpResponse& response) {
    std::optional<std::vector<LTPushNotificationPayload>> notifications;
    if (response.succeeded() && response.statusCode >= 200 && response.statusCode <= 299) {
        notifications = parseAnswer(response.body);
    }
    if (!notifications) {
        failed(outcome(response));
        return;
    }

    // The server has the acknowledgement now; the next poll carries the last of these, if any.
    backOff = 0;
    acknowledgement.reset();
    if (!notifications->empty()) {
        acknowledgement = notifications->back().id;
    }
    // The delivery may stop the transport, or stop and start it again. Running alone would miss
    // the second case, so the generation is compared before each delivery and once more after the
    // loop.
    const uint64_t current = generation;
    for (const auto& payload : *notifications) {
        if (!running || generation != current) {
            return; // stopped by the receiver
        }
        if (delivery) {
            delivery(payload);
        }
    }
    if (!running || generation != current) {
        return;
    }
    const double elapsed = fnd::Clock::current()->now() - pollStartedAt;
    // Keeps a server that answers empty without holding the request from being asked in a tight
    // loop. With a spacing of 5 s, say, an empty answer after 2 s would wait 3 s more.
    // Notifications skip the wait, so their acknowledgement goes out promptly.
    if (notifications->empty() && elapsed < kMinimumPollSpacing) {
        pollAfter(kMinimumPollSpacing - elapsed);
    } else {
        pollSoon();
    }
}

void LTPushTransport::State::failed(const std::string& why) {
    // Doubles from the first value up to the cap: first, twice, four times and so on. The
    // acknowledgement is left as it is for the retry.
    backOff = backOff == 0 ? kFirstBackOff : std::min(backOff * 2, kMaxBackOff);
    fnd::Log::error(kLogComponent, "The push poll failed (" + why + "); the next in " +
                                       std::to_string(static_cast<int64_t>(backOff)) + " s");
    pollAfter(backOff);
}

void LTPushTransport::State::pollAfter(double seconds) {
    // Replaces a wait already set, so at most one timer is pending.
    cancelTimer();
    std::weak_ptr<State> weak = shared_from_this();
    timer = fnd::Timer::make(seconds, false, [weak](fnd::Timer&) {
        if (auto strong = weak.lock()) {
            // Dropped before polling, so that a set timer always means a poll still waiting.
            strong->timer.reset();
            strong->poll();
        }
    });
    fnd::RunLoop::main().addTimer(timer, fnd::kRunLoopCommonModes);
}

void LTPushTransport::State::pollSoon() {
    // Not from inside the completion that asks: the delivery may have re-entered the owner.
    std::weak_ptr<State> weak = shared_from_this();
    const uint64_t current = generation;
    fnd::DispatchQueue::main()->async([weak, current] {
        auto strong = weak.lock();
        // A stop before this block runs, even if followed by a new start, makes it do nothing; the
        // new start has its own poll.
        if (strong && strong->running && strong->generation == current) {
            strong->poll();
        }
    });
}

void LTPushTransport::State::cancelTimer() {
    if (timer) {
        timer->invalidate();
        timer.reset();
    }
}

void LTPushTransport::State::reachabilityChanged() {
    // Only a poll that waits for its retry is hurried; one in flight or about to start is left alone.
    if (running && !task && timer && net::Reachability::shared().isInternetReachable()) {
        // The back-off itself is not reset, so if this early poll fails the next wait still
        // doubles.
        cancelTimer();
        poll();
    }
}

// An answer that is too large, not a dictionary or without a list gives nullopt, which counts as a
// failed poll. A bad entry in a good list is skipped, and an empty list is a valid answer.
std::optional<std::vector<LTPushNotificationPayload>> LTPushTransport::parseAnswer(std::string_view body) {
    if (body.size() > static_cast<size_t>(kMaxAnswerBytes)) {
        return std::nullopt;
    }
    auto answer = fnd::Json::parse(body);
    if (!answer || !answer->isDictionary()) {
        return std::nullopt;
    }
    const fnd::Value* list = answer->find(kNotificationsKey);
    if (!list || !list->isArray()) {
        return std::nullopt;
    }
    std::vector<LTPushNotificationPayload> notifications;
    for (const fnd::Value& entry : *list->asArray()) {
        // Counts accepted entries; skipped ones do not use up the limit.
        if (notifications.size() == kMaxNotificationsPerAnswer) {
            break; // the rest stay unacknowledged, so the server sends them with the next answer
        }
        if (!entry.isDictionary()) {
            continue;
        }
        auto id = idOf(entry[LTPushNotificationPayload::kIdKey]);
        if (!id) {
            continue;
        }
        LTPushNotificationPayload payload;
        payload.id = std::move(*id);
        // A missing or non-text title leaves the field empty and does not cost the notification;
        // the same goes for the body.
        if (const auto* title = entry[LTPushNotificationPayload::kTitleKey].asString()) {
            payload.title = cutToCharacters(*title, kMaxTitleCharacters);
        }
        if (const auto* text = entry[LTPushNotificationPayload::kBodyKey].asString()) {
            payload.body = cutToCharacters(*text, kMaxBodyCharacters);
        }
        // A link over the limit is dropped and not cut like the texts, since a shortened link
        // would lead elsewhere. The notification is still delivered, without a link.
        if (const auto* url = entry[LTPushNotificationPayload::kUrlKey].asString();
            url && !url->empty() && url->size() <= kMaxUrlBytes) {
            payload.url = *url;
        }
        notifications.push_back(std::move(payload));
    }
    return notifications;
}
