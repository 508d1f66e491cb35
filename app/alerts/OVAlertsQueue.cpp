/*
 * Holds questions until they may be shown and shows them one after another. An added entry goes to
 * the back of queuedAlerts_; processNextAlert moves the front one into processingAlert_, where it
 * is either shown or left with a retry timer that leads back to the same attempt. That slot stays
 * set through waiting and showing, which blocks the entries behind it. Showing runs the service's
 * code, which may call back into the queue, so showing_ and processingSerial_ keep the nested and
 * outer calls apart.
 */
#include "app/alerts/OVAlertsQueue.h"

#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/Date.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

namespace {

std::unique_ptr<OVAlertsQueue>& sharedSlot() {
    static std::unique_ptr<OVAlertsQueue> queue;
    return queue;
}

OVAlertsQueue::Options buildOptions() {
    OVAlertsQueue::Options options;
    options.testBuild = OVConfig::isTestBuild();
    return options;
}

std::string describe(const std::shared_ptr<OVAlertQueue>& service) {
    if (!service) {
        return "(none)";
    }
    std::ostringstream text;
    text << service.get();
    if (auto identifier = service->serviceIdentifier()) {
        text << "(" << *identifier << ")";
    }
    return text.str();
}

std::string describe(const fnd::Dictionary& info) {
    return fnd::Value(info).description();
}

// The selector narrows the match only when the context has one: a context without it takes an
// entry with selector s1 just as well as one with none.
bool matches(const OVAlertQueueEntry& entry, const std::string& identifier, const fnd::Dictionary& contextInfo) {
    if (entry.empty() || !entry.service) {
        return false;
    }
    const auto entryIdentifier = entry.service->serviceIdentifier();
    if (!entryIdentifier || *entryIdentifier != identifier) {
        return false;
    }
    const auto wanted = contextInfo.find(OVAlertQueueEntry::kSelectorKey);
    if (wanted == contextInfo.end()) {
        return true;
    }
    // Selectors are names: a value of any other kind, on either side, names nothing and so matches nothing.
    const auto held = entry.info.find(OVAlertQueueEntry::kSelectorKey);
    if (held == entry.info.end() || !wanted->second.isString() || !held->second.isString()) {
        return false;
    }
    return *wanted->second.asString() == *held->second.asString();
}

} // namespace

OVAlertsQueue& OVAlertsQueue::sharedAlertQueue() {
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_unique<OVAlertsQueue>(buildOptions());
    }
    return *slot;
}

void OVAlertsQueue::resetSharedAlertQueue(std::optional<Options> options) {
    auto& slot = sharedSlot();
    // The old queue goes first, and its destructor cancels its retry. References handed out
    // earlier end here.
    slot.reset();
    if (options) {
        slot = std::make_unique<OVAlertsQueue>(std::move(*options));
    }
}

OVAlertsQueue::OVAlertsQueue(Options options) : options_(std::move(options)) {
    if (!options_.now) {
        options_.now = [] { return fnd::Date::now(); };
    }
}

// The timer's callback holds a bare this, so a pending retry must not outlive the queue.
OVAlertsQueue::~OVAlertsQueue() {
    invalidateTimer();
}

void OVAlertsQueue::addWithAlert(std::shared_ptr<OVAlertQueue> service, const fnd::Dictionary& contextInfo) {
    log("OVAlertQueue add " + describe(service) + " " + describe(contextInfo));
    OVAlertQueueEntry entry;
    entry.info = contextInfo;
    entry.info.erase(OVAlertQueueEntry::kServiceClassKey);
    entry.service = std::move(service);
    queuedAlerts_.push_back(std::move(entry));
    processNextAlert();
}

void OVAlertsQueue::removeWithAlert(const std::shared_ptr<OVAlertQueue>& service, const fnd::Dictionary& contextInfo) {
    log("OVAlertQueue remove " + describe(service) + " " + describe(contextInfo));
    if (!service) {
        return;
    }
    const auto identifier = service->serviceIdentifier();
    if (!identifier) {
        return;
    }
    // Waiting entries are searched before the one being processed, so a service present in both
    // loses its waiting entry first. The return right after erase matters, as erase invalidates
    // the iterator.
    for (auto it = queuedAlerts_.begin(); it != queuedAlerts_.end(); ++it) {
        if (matches(*it, *identifier, contextInfo)) {
            queuedAlerts_.erase(it);
            return;
        }
    }
    removeProcessingAlert(*identifier, contextInfo);
}

void OVAlertsQueue::processQueuedAlert() {
    showProcessingAlertIfPossible();
}

bool OVAlertsQueue::hasScheduledRetry() const {
    return scheduleTimer_ && scheduleTimer_->isValid();
}

std::optional<double> OVAlertsQueue::retryFireDate() const {
    if (!hasScheduledRetry()) {
        return std::nullopt;
    }
    return scheduleTimer_->fireDate();
}

void OVAlertsQueue::processNextAlert() {
    if (queuedAlerts_.empty() || processingAlert_) {
        return;
    }
    processingAlert_ = std::move(queuedAlerts_.front());
    queuedAlerts_.pop_front();
    ++processingSerial_;
    log("OVAlertQueue process " + describe(processingAlert_->service) + " " + describe(processingAlert_->info));
    showProcessingAlertIfPossible();
}

// The service refuses only when canShowAlert holds false; an empty optional counts as consent and
// leaves the decision to the modal window and the quiet time.
void OVAlertsQueue::showProcessingAlertIfPossible() {
    if (!processingAlert_ || processingAlert_->empty()) {
        return;
    }
    // A copy of the pointer, since a removal during the question clears processingAlert_ and could
    // otherwise drop the service while its method runs.
    const std::shared_ptr<OVAlertQueue> service = processingAlert_->service;
    if (!service) {
        return;
    }
    // A call made while the question is up (its own modal run fires the timer, or the service calls back) never
    // shows the same entry a second time: it waits for the retry like any other moment that is not right.
    if (showing_ || service->canShowAlert() == false || !canShowAlertsNow()) {
        scheduleAlertRetry();
        return;
    }
    invalidateTimer();
    // The processing entry stays set while the question is up, so entries added meanwhile wait behind it.
    const OVAlertQueueEntry shown = *processingAlert_;
    const uint64_t serial = processingSerial_;
    showing_ = true;
    service->showAlertWithInfo(shown);
    // Cleared before the serial check, because an entry taken during the question was left to a
    // retry, and that retry could not show it while showing_ was set.
    showing_ = false;
    // Removed while it was up: the queue has already moved on.
    if (serial != processingSerial_) {
        return;
    }
    // A call during the question may have set a retry for this same entry; left alone, it would
    // fire for whatever is processed next.
    invalidateTimer();
    processingAlert_.reset();
    processNextAlert();
}

bool OVAlertsQueue::canShowAlertsNow() const {
    if (auto application = ui::Application::sharedPointer(); application && application->modalWindow()) {
        return false;
    }
    const auto shown = OVDefaults::sharedDefaults()->modalAlertShownDate();
    if (!shown) {
        return true;
    }
    // Rounding up lets 599.2 seconds count as 600, while 598.5 becomes 599 and waits. A date ahead
    // of the clock gives a negative result and does not block, though one less than a second ahead
    // rounds to zero and does.
    const double elapsed = std::ceil(options_.now().timeIntervalSince(*shown));
    return elapsed < 0 || elapsed >= static_cast<double>(quietTime());
}

void OVAlertsQueue::scheduleAlertRetry() {
    invalidateTimer();
    // The wait is a full interval from now, not the rest of the quiet time: an alert 598.5 seconds
    // ago still means 600 more, unless the service names its own interval.
    int64_t seconds = quietTime();
    if (processingAlert_ && processingAlert_->service) {
        if (auto own = processingAlert_->service->scheduleInterval()) {
            seconds = *own;
        }
    }
    log("OVAlertQueue schedule " + describe(processingAlert_ ? processingAlert_->service : nullptr) + " " +
        std::to_string(seconds));
    scheduleTimer_ =
        fnd::Timer::make(static_cast<double>(seconds), false, [this](fnd::Timer&) { processQueuedAlert(); });
    fnd::RunLoop::current().addTimer(scheduleTimer_, fnd::kRunLoopCommonModes);
}

void OVAlertsQueue::removeProcessingAlert(const std::string& identifier, const fnd::Dictionary& contextInfo) {
    if (!processingAlert_ || !matches(*processingAlert_, identifier, contextInfo)) {
        return;
    }
    invalidateTimer();
    processingAlert_.reset();
    // Counted even when nothing waits behind, so a question still up sees on its return that its
    // entry is gone.
    ++processingSerial_;
    processNextAlert();
}

void OVAlertsQueue::invalidateTimer() {
    if (scheduleTimer_) {
        scheduleTimer_->invalidate();
        scheduleTimer_.reset();
    }
}

int64_t OVAlertsQueue::quietTime() const {
    return options_.testBuild ? kTestBuildInterval : kDefaultInterval;
}

void OVAlertsQueue::log(const std::string& line) const {
    if (options_.testBuild) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}
