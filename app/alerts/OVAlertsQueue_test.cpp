/*
 * Drives the queue through services whose answers the tests script, and checks what was shown and
 * when a retry is due. Two clocks are at work: queues from makeQueue read a wall clock fixed at
 * kNow, which decides the quiet time, while clock_->advance moves the clock that retry timers run
 * on. When the moment is right, addWithAlert shows the question before it returns, so the journal
 * can be checked right after the call. A refusing service keeps its entry in processing and holds
 * later ones in the queue.
 */
#include "app/alerts/OVAlertsQueue.h"

#include "app/alerts/testsupport/AlertSession.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/Date.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// A service whose answers the test sets, and which writes what the queue asked of it into a shared journal.
class ScriptedService : public OVAlertQueue {
public:
    ScriptedService(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}

    // Writes its start and end around duringShow, so a second question shown inside the first
    // would appear between the two lines.
    void showAlertWithInfo(const OVAlertQueueEntry& entry) override {
        const fnd::Value* selector = nullptr;
        if (auto it = entry.info.find(OVAlertQueueEntry::kSelectorKey); it != entry.info.end()) {
            selector = &it->second;
        }
        journal_.push_back("show " + name_ + (selector ? " " + selector->stringValue() : ""));
        seen.push_back({entry.service.get(), entry.info});
        if (duringShow) {
            duringShow();
        }
        journal_.push_back("end " + name_);
    }
    std::optional<bool> canShowAlert() override {
        ++asked;
        return canShow;
    }
    std::optional<int64_t> scheduleInterval() override { return interval; }
    std::optional<std::string> serviceIdentifier() override { return identifier; }

    // Empty by default, which the queue takes as consent; only false refuses.
    std::optional<bool> canShow;
    std::optional<int64_t> interval;
    std::optional<std::string> identifier;
    std::function<void()> duringShow;
    // What the queue handed over; the service only by address, since an entry kept here would keep it alive.
    struct Shown {
        const OVAlertQueue* service;
        decltype(OVAlertQueueEntry::info) info;
    };
    std::vector<Shown> seen;
    int asked = 0;

private:
    std::string name_;
    Journal& journal_;
};

constexpr double kNow = 800000000.0;

class OVAlertsQueueTest : public alerts::test::AlertSession {
protected:
    std::unique_ptr<OVAlertsQueue> makeQueue(bool testBuild = false) {
        OVAlertsQueue::Options options;
        options.testBuild = testBuild;
        // The wall clock stands still even when clock_ advances, so a quiet time that blocks an
        // entry goes on blocking it at each retry.
        options.now = [] { return fnd::Date(kNow); };
        return std::make_unique<OVAlertsQueue>(std::move(options));
    }
    std::shared_ptr<ScriptedService> service(const std::string& name, std::optional<std::string> identifier = {}) {
        auto made = std::make_shared<ScriptedService>(name, journal);
        made->identifier = std::move(identifier);
        return made;
    }
    // A negative number puts the alert in the future: -30 stores kNow + 30.
    static void lastModalAlertSecondsAgo(double seconds) {
        OVDefaults::sharedDefaults()->setModalAlertShownWithDate(fnd::Date(kNow - seconds));
    }
    // Seconds from now until the pending retry.
    double retryIn(const OVAlertsQueue& queue) { return queue.retryFireDate().value_or(-1) - clock_->now(); }

    Journal journal;
};

TEST_F(OVAlertsQueueTest, EntriesAreShownOneAtATimeOldestFirst) {
    auto queue = makeQueue();
    auto first = service("first");
    auto second = service("second");
    // Added while the first question is up: it waits, without even being asked, until the first has returned.
    first->duringShow = [&] {
        queue->addWithAlert(second);
        // processNextAlert returns early while the first entry is still set as processing, before
        // it looks at the second.
        EXPECT_EQ(second->asked, 0);
        EXPECT_EQ(queue->queuedAlerts().size(), 1u);
        ASSERT_TRUE(queue->processingAlert());
        EXPECT_EQ(queue->processingAlert()->service, first);
    };
    queue->addWithAlert(first, {{"Selector", fnd::Value("ask")}, {"ServiceClass", fnd::Value("not a service")}});
    EXPECT_EQ(journal, (Journal{"show first ask", "end first", "show second", "end second"}));
    // The caller's "ServiceClass" never stands for the service.
    ASSERT_EQ(first->seen.size(), 1u);
    EXPECT_EQ(first->seen[0].service, first.get());
    EXPECT_EQ(first->seen[0].info.count("ServiceClass"), 0u);
    EXPECT_FALSE(queue->processingAlert());
    EXPECT_FALSE(queue->hasScheduledRetry());
}

// Elapsed seconds are rounded up and compared with 600, or 60 in test builds: 599.2 becomes 600
// and shows, 58.5 becomes 59 and waits. The future date gives -30, which does not block.
TEST_F(OVAlertsQueueTest, TheQuietTimeAfterTheLastModalAlertRoundsUp) {
    const struct {
        const char* what;
        bool testBuild;
        std::optional<double> secondsAgo;
        bool shown;
    } cases[] = {
        {"599.2 s rounds up to 600", false, 599.2, true},
        {"598.5 s rounds up to 599", false, 598.5, false},
        {"long ago", false, 86400.0, true},
        {"a date in the future", false, -30.0, true},
        {"no modal alert yet", false, std::nullopt, true},
        {"test build: 59.2 s rounds up to 60", true, 59.2, true},
        {"test build: 58.5 s rounds up to 59", true, 58.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto queue = makeQueue(c.testBuild);
        if (c.secondsAgo) {
            lastModalAlertSecondsAgo(*c.secondsAgo);
        } else {
            // The defaults still hold the date of the row before, which would otherwise decide
            // this row in place of a missing date.
            fnd::UserDefaults::standardUserDefaults()->removeObject("ModalAlertDate");
        }
        auto asking = service("asking");
        journal.clear();
        queue->addWithAlert(asking);
        EXPECT_EQ(!journal.empty(), c.shown);
        EXPECT_EQ(queue->hasScheduledRetry(), !c.shown);
    }
}

TEST_F(OVAlertsQueueTest, AnOpenModalWindowHoldsTheEntryEvenWithoutAnEarlierAlert) {
    auto queue = makeQueue();
    auto asking = service("asking");
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 200, 100}, ui::Window::kTitled);
    // Runs only in the modal panel mode, that is, once runModalForWindow is turning the loop
    // below. It is queued beforehand because that call blocks until stopModal.
    fnd::RunLoop::main().perform(
        [&] {
            queue->addWithAlert(asking);
            EXPECT_TRUE(journal.empty());
            EXPECT_DOUBLE_EQ(retryIn(*queue), 600);
            ui::Application::shared().stopModal();
        },
        {fnd::kModalPanelRunLoopMode});
    ui::Application::shared().runModalForWindow(*window);
    // The end of the modal run does not wake the queue; the entry stays until its retry 600
    // seconds on.
    EXPECT_TRUE(journal.empty());
    clock_->advance(600);
    EXPECT_EQ(journal, (Journal{"show asking", "end asking"}));
}

// The service's own interval wins over the queue's, in test builds too: 300 stays 300 there, while
// no interval gives 60.
TEST_F(OVAlertsQueueTest, ARefusingServiceIsAskedAgainAfterItsIntervalOrTheQueues) {
    const struct {
        const char* what;
        bool testBuild;
        std::optional<int64_t> interval;
        double expected;
    } cases[] = {
        {"its own 600 s", false, 600, 600},
        {"its own 45 s", false, 45, 45},
        {"the queue's 600 s", false, std::nullopt, 600},
        {"the test build's 60 s", true, std::nullopt, 60},
        {"the test build keeps the service's own", true, 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto queue = makeQueue(c.testBuild);
        auto refusing = service("refusing");
        refusing->canShow = false;
        refusing->interval = c.interval;
        queue->addWithAlert(refusing);
        EXPECT_EQ(refusing->asked, 1);
        EXPECT_DOUBLE_EQ(retryIn(*queue), c.expected);
        clock_->advance(c.expected - 1);
        EXPECT_EQ(refusing->asked, 1);
        refusing->canShow = true;
        clock_->advance(1);
        EXPECT_EQ(refusing->asked, 2);
        EXPECT_EQ(refusing->seen.size(), 1u);
        EXPECT_FALSE(queue->hasScheduledRetry());
    }
}

// The refusal at 0 sets a retry for 600; the call at 100 moves it to 700. The clock then passes
// 600 and stands at 650 with no new question, and the third comes at 700.
TEST_F(OVAlertsQueueTest, ARescheduleReplacesThePendingTimer) {
    auto queue = makeQueue();
    auto refusing = service("refusing");
    refusing->canShow = false;
    queue->addWithAlert(refusing);
    clock_->advance(100);
    queue->processQueuedAlert();
    EXPECT_EQ(refusing->asked, 2);
    EXPECT_DOUBLE_EQ(retryIn(*queue), 600);
    // The first timer's time passes without a call: it was replaced, not joined by a second.
    clock_->advance(550);
    EXPECT_EQ(refusing->asked, 2);
    clock_->advance(50);
    EXPECT_EQ(refusing->asked, 3);
}

// The nested call finds showing_ set and schedules a retry without asking the service. When the
// question returns, the queue cancels that retry and clears the entry.
TEST_F(OVAlertsQueueTest, ACallWhileTheQuestionIsUpNeverShowsItTwice) {
    auto queue = makeQueue();
    auto asking = service("asking");
    // As the question's own modal run may fire the queue's timer or the service may call back.
    asking->duringShow = [&] {
        queue->processQueuedAlert();
        EXPECT_TRUE(queue->hasScheduledRetry());
    };
    queue->addWithAlert(asking);
    EXPECT_EQ(journal, (Journal{"show asking", "end asking"}));
    EXPECT_FALSE(queue->hasScheduledRetry());
    // Long enough for six intervals of 600 seconds, so a retry left behind would have shown up by
    // now.
    clock_->advance(3600);
    EXPECT_EQ(asking->seen.size(), 1u);
}

// The refusing service takes the processing place and holds the rest in the queue, where each
// removal can be seen. Nothing is shown throughout, since none of the removals matches the
// blocker's identifier.
TEST_F(OVAlertsQueueTest, RemovalFindsTheServicesEntryByIdentifierAndSelector) {
    auto queue = makeQueue();
    auto blocking = service("blocking", "blocker");
    blocking->canShow = false;
    auto other = service("other", "other");
    auto anonymous = service("anonymous");
    queue->addWithAlert(blocking);
    queue->addWithAlert(other, {{"Selector", fnd::Value("s1")}});
    queue->addWithAlert(other);
    queue->addWithAlert(other, {{"Selector", fnd::Value("s2")}});
    queue->addWithAlert(anonymous);
    const auto selectors = [&] {
        std::vector<std::string> left;
        for (const auto& entry : queue->queuedAlerts()) {
            auto it = entry.info.find("Selector");
            left.push_back((entry.service == anonymous ? "anonymous:" : "other:") +
                           (it == entry.info.end() ? std::string("-") : it->second.stringValue()));
        }
        return left;
    };
    const std::vector<std::string> all = {"other:s1", "other:-", "other:s2", "anonymous:-"};
    ASSERT_EQ(selectors(), all);

    // No identifier, no removal; a selector that is not a name matches nothing; an unknown selector neither.
    queue->removeWithAlert(anonymous);
    // Both sides must hold strings, so the number 7 is turned down before any comparison of names.
    queue->removeWithAlert(other, {{"Selector", fnd::Value(int64_t{7})}});
    queue->removeWithAlert(other, {{"Selector", fnd::Value("s3")}});
    EXPECT_EQ(selectors(), all);

    // A selector picks its own entry, past those with another one or none.
    queue->removeWithAlert(other, {{"Selector", fnd::Value("s2")}});
    EXPECT_EQ(selectors(), (std::vector<std::string>{"other:s1", "other:-", "anonymous:-"}));
    // Without one, the service's first entry goes.
    queue->removeWithAlert(other);
    EXPECT_EQ(selectors(), (std::vector<std::string>{"other:-", "anonymous:-"}));
    EXPECT_EQ(queue->processingAlert()->service, blocking);
    EXPECT_TRUE(journal.empty());
}

// Removal empties the processing place, cancels its timer and takes the next entry before
// removeWithAlert returns, so the waiting question needs no clock advance.
TEST_F(OVAlertsQueueTest, RemovingTheEntryBeingProcessedCancelsItsRetryAndTakesTheNextAtOnce) {
    auto queue = makeQueue();
    auto blocking = service("blocking", "blocker");
    blocking->canShow = false;
    auto waiting = service("waiting");
    queue->addWithAlert(blocking, {{"Selector", fnd::Value("ask")}});
    queue->addWithAlert(waiting);
    ASSERT_TRUE(queue->hasScheduledRetry());

    // Another selector leaves it being processed.
    queue->removeWithAlert(blocking, {{"Selector", fnd::Value("other")}});
    EXPECT_EQ(queue->processingAlert()->service, blocking);
    EXPECT_TRUE(queue->hasScheduledRetry());

    queue->removeWithAlert(blocking, {{"Selector", fnd::Value("ask")}});
    EXPECT_EQ(journal, (Journal{"show waiting", "end waiting"}));
    EXPECT_FALSE(queue->processingAlert());
    EXPECT_FALSE(queue->hasScheduledRetry());
    clock_->advance(3600);
    EXPECT_EQ(blocking->asked, 1);

    // Removing what is neither queued nor processed does nothing.
    queue->removeWithAlert(blocking);
    EXPECT_TRUE(queue->queuedAlerts().empty());
}

// While the question is up, removal clears its entry and takes next, but showing_ is still set, so
// next gets a retry instead of being shown. The serial was 1 when the question started and is 3 on
// return, one step for the removal and one for taking next, so the outer call stops and leaves
// that retry alone.
TEST_F(OVAlertsQueueTest, AQuestionThatRemovesItselfLetsTheNextWaitForItsMoment) {
    auto queue = makeQueue();
    auto next = service("next");
    // The entry being shown is removed from inside its own question: the queue moves on once, not twice.
    auto again = service("again", "again");
    again->duringShow = [&] {
        queue->addWithAlert(next);
        queue->removeWithAlert(again);
    };
    queue->addWithAlert(again);
    EXPECT_EQ(journal, (Journal{"show again", "end again"}));
    ASSERT_TRUE(queue->processingAlert());
    EXPECT_EQ(queue->processingAlert()->service, next);
    // The retry was set during the removal, and the clock has not moved since, so 600 seconds
    // reach it.
    clock_->advance(600);
    EXPECT_EQ(journal, (Journal{"show again", "end again", "show next", "end next"}));
    EXPECT_FALSE(queue->processingAlert());
}

// Each step writes a line only in test builds, and the same calls run with both settings so that
// the silence of the other build is checked too.
TEST_F(OVAlertsQueueTest, TestBuildsWriteTheirStepsToStandardOutput) {
    for (bool testBuild : {true, false}) {
        SCOPED_TRACE(testBuild ? "test build" : "release build");
        auto queue = makeQueue(testBuild);
        auto refusing = service("refusing", "refuser");
        refusing->canShow = false;
        testing::internal::CaptureStdout();
        queue->addWithAlert(refusing, {{"Selector", fnd::Value("ask")}});
        queue->removeWithAlert(refusing);
        const std::string out = testing::internal::GetCapturedStdout();
        for (const char* line :
             {"OVAlertQueue add ", "OVAlertQueue process ", "OVAlertQueue schedule ", "OVAlertQueue remove "}) {
            EXPECT_EQ(out.find(line) != std::string::npos, testBuild) << line;
        }
        if (testBuild) {
            EXPECT_NE(out.find("(refuser)"), std::string::npos) << out;
            // The schedule line ends with the seconds chosen, here the test build's 60, as the
            // service names none.
            EXPECT_NE(out.find(" 60\n"), std::string::npos) << out;
        }
    }
}

// A refusal holds the entry before canShowAlertsNow is reached, so the result does not depend on
// the shared queue's wall clock.
TEST_F(OVAlertsQueueTest, TheSharedQueueIsOneAndCanStartAfresh) {
    OVAlertsQueue& shared = OVAlertsQueue::sharedAlertQueue();
    EXPECT_EQ(&shared, &OVAlertsQueue::sharedAlertQueue());
    auto refusing = service("refusing");
    refusing->canShow = false;
    shared.addWithAlert(refusing);
    EXPECT_TRUE(shared.hasScheduledRetry());
    // Destroys the queue behind shared and cancels its retry, so that reference must not be used
    // from here on.
    OVAlertsQueue::resetSharedAlertQueue();
    EXPECT_FALSE(OVAlertsQueue::sharedAlertQueue().processingAlert());
    clock_->advance(3600);
    EXPECT_EQ(refusing->asked, 1);
}

} // namespace
