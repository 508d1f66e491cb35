#pragma once

#include "app/alerts/OVAlertQueue.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace fnd {
class Timer;
} // namespace fnd

// The one queue of questions that may wait for a good moment: no modal window open, the last custom alert at least
// ten minutes ago (one in test builds) and the service agreeing. Entries are taken one at a time, oldest first; the
// one being processed waits for a single retry timer (common modes, so it fires during modal runs too) until it can
// be shown or is removed. Main thread only.
class OVAlertsQueue {
public:
    // The retry interval of a service without its own, and the quiet time after the last modal alert.
    static constexpr int64_t kDefaultInterval = 600;
    static constexpr int64_t kTestBuildInterval = 60;

    struct Options {
        // Test builds wait less and write their steps to standard output.
        bool testBuild = false;
        // Wall-clock time, compared with the last modal alert's date; Date::now when empty.
        std::function<fnd::Date()> now;
    };

    // The program's queue, made on first use with this build's options.
    static OVAlertsQueue& sharedAlertQueue();
    // Tests: the next sharedAlertQueue() is a new, empty queue with these options (this build's when absent).
    static void resetSharedAlertQueue(std::optional<Options> options = std::nullopt);

    explicit OVAlertsQueue(Options options);
    ~OVAlertsQueue();
    OVAlertsQueue(const OVAlertsQueue&) = delete;
    OVAlertsQueue& operator=(const OVAlertsQueue&) = delete;

    // Appends the service's entry (the context plus the service under "ServiceClass") and processes.
    void addWithAlert(std::shared_ptr<OVAlertQueue> service, const fnd::Dictionary& contextInfo = {});
    // Removes the first entry of the service (by serviceIdentifier) whose "Selector" equals the context's, when the
    // context has one; the entry being processed too, which takes the next entry at once.
    void removeWithAlert(const std::shared_ptr<OVAlertQueue>& service, const fnd::Dictionary& contextInfo = {});
    // Shows the entry being processed when the moment is right, else schedules the retry. The retry timer calls it.
    void processQueuedAlert();

    const std::deque<OVAlertQueueEntry>& queuedAlerts() const { return queuedAlerts_; }
    const std::optional<OVAlertQueueEntry>& processingAlert() const { return processingAlert_; }
    // Whether a retry is pending, and when it fires (seconds on fnd::Clock::current()).
    bool hasScheduledRetry() const;
    std::optional<double> retryFireDate() const;

private:
    void processNextAlert();
    void showProcessingAlertIfPossible();
    void scheduleAlertRetry();
    void removeProcessingAlert(const std::string& identifier, const fnd::Dictionary& contextInfo);
    bool canShowAlertsNow() const;
    void invalidateTimer();
    int64_t quietTime() const;
    void log(const std::string& line) const;

    Options options_;
    std::shared_ptr<fnd::Timer> scheduleTimer_;
    std::deque<OVAlertQueueEntry> queuedAlerts_;
    std::optional<OVAlertQueueEntry> processingAlert_;
    // Changes whenever the processing entry is taken or removed, so a question that returns knows whether its entry
    // is still the one being processed.
    uint64_t processingSerial_ = 0;
    bool showing_ = false;
};
