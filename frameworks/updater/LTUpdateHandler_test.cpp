/*
 * Runs an update handler against a recording server on a manual clock, so that waits of minutes
 * pass at once. A test sets the server's answer, starts a check or arms a timer, advances the
 * clock and then services the main run loop until the answer arrives. What happened is read from
 * three places: the answers collected by the completion handler, the requests the server counted,
 * and the last check time and skipped version in the user defaults. The handler's dates come from
 * the same manual clock as its timers, so stored check times and timer periods stay in step.
 */
#include "frameworks/updater/LTUpdateHandler.h"

#include "frameworks/communicator/LTCommunicationManager.h"
#include "frameworks/communicator/LTEncrypter.h"
#include "frameworks/communicator/testsupport/FixedDefaultParameters.h"
#include "frameworks/communicator/testsupport/RequestRecorder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/UrlError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using comm::test::RequestRecorder;

// Services the main run loop until the condition holds. Polls rather than waits: under the manual clock a waiting
// run loop would never time out. The real-time limit only keeps a broken test from hanging.
bool pumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the deadline, so one that already holds returns true without
    // servicing the loop at all.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Used where nothing more should happen and there is no condition to wait for. It makes several
// passes because work run in one pass may queue more for the next.
void drainMainQueue() {
    for (int i = 0; i < 20; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

struct Answers {
    struct Answer {
        uint64_t status;
        std::optional<fnd::Dictionary> answer;
        std::optional<fnd::Error> error;
    };
    std::vector<Answer> received;
    // The closure holds a plain pointer to this object, so the object must stay in place and
    // outlive every call the update handler can still make.
    LTUpdateHandler::CompletionHandler handler() {
        return [this](uint64_t status, const std::optional<fnd::Dictionary>& answer,
                      const std::optional<fnd::Error>& error) {
            received.push_back({status, answer, error});
        };
    }
};

constexpr const char* kPath = "/update/check";

class LTUpdateHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bundle = home_.file("Orvo3D");
        ASSERT_TRUE(fnd::FileSystem::createDirectories(bundle).ok());
        // The plist gives a CFBundleVersion but no short version string, so the AppVersion of
        // 3.0.1 expected in the request can only come from the build number.
        ASSERT_TRUE(
            fnd::FileSystem::writeAtomically(
                bundle + "/Info.plist", std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                    "<key>CFBundleIdentifier</key><string>com.lumentide.Orvo3D</string>"
                                                    "<key>CFBundleVersion</key><string>3.0.1</string>"
                                                    "<key>CFBundleName</key><string>Orvo 3D</string></dict></plist>"))
                .ok());
        handler_ = LTUpdateHandler::make(server_.url(kPath), fnd::Bundle::withPath(bundle));
        // With encryption off the request body is plain JSON, which the tests can read field by
        // field from the recorded request.
        handler_->setShouldEnryptRequest(false);
        handler_->setUserDefaults(defaults_);
        // Ties the handler's idea of the date to the manual clock: it starts at 800001000 and
        // moves only when a test advances the clock.
        handler_->setDateProvider([this] { return fnd::Date(800000000.0 + clock_->now()); });
        answer(fnd::Value{{"ResponseStatus", 0}});
    }

    // The handler goes first, while the server and the clock still exist. The session count is
    // static, so waiting for zero keeps one test's sessions from running on into the next.
    void TearDown() override {
        handler_.reset();
        EXPECT_TRUE(pumpUntil([] { return LTCommunicationManager::liveSessionCount() == 0; }));
    }

    void answer(const fnd::Value& json) { server_.answerJson(kPath, json); }
    size_t checks() const { return server_.count(kPath); }
    bool lastCheckStored() const { return defaults_->dateForKey(kLTUpdateLastCheckTime).has_value(); }

    // Advances the manual clock by `seconds` and waits for the checks that started to be answered.
    void advance(double seconds, Answers& answers, size_t expectedAnswers) {
        clock_->advance(seconds);
        // The expected number is the total in this collector, not the number of new answers: a
        // second call with the same collector has to pass 2.
        EXPECT_TRUE(pumpUntil([&] { return answers.received.size() >= expectedAnswers; }))
            << "after " << seconds << " s: " << answers.received.size() << " answers";
    }

    fnd::test::TemporaryHome home_{"orvo-updater"};
    fnd::ScopedManualClock clock_{1000.0};
    comm::test::FixedDefaultParameters facts_;
    RequestRecorder server_;
    std::shared_ptr<fnd::UserDefaults> defaults_ = std::make_shared<fnd::UserDefaults>("UpdateHandlerTest");
    // Declared last, so it would be destroyed before the clock, server and defaults it works with.
    std::shared_ptr<LTUpdateHandler> handler_;
};

TEST_F(LTUpdateHandlerTest, TheRequestCarriesTheBundleThenTheParametersThenTheDeviceFacts) {
    // One key for each rule of precedence: AppName collides with a bundle value and wins, Channel
    // is new and passes through, and the serial number collides with a device fact and loses.
    handler_->setUpdateParameters(fnd::Dictionary{{"AppName", fnd::Value("Renamed")},
                                                  {"Channel", fnd::Value("beta")},
                                                  {kLTCommunicator_MacSerialNumber, fnd::Value("mine")}});
    Answers answers;
    handler_->checkForUpdate(answers.handler());
    ASSERT_TRUE(pumpUntil([&] { return answers.received.size() == 1; }));

    const auto requests = server_.requests(kPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.value("Content-Type").value_or(""), "application/json");
    const fnd::Value& body = requests[0].json;
    EXPECT_EQ(body["AppIdentifier"].stringValue(), "com.lumentide.Orvo3D");
    EXPECT_EQ(body["AppVersion"].stringValue(), "3.0.1") << "the build number, not the short version";
    EXPECT_EQ(body["AppName"].stringValue(), "Renamed");
    EXPECT_TRUE(body["RequestType"].isInteger());
    // The fallback of -1 keeps a missing or unreadable value from passing as the expected 0.
    EXPECT_EQ(body["RequestType"].intValue(-1), 0);
    EXPECT_EQ(body["Channel"].stringValue(), "beta");
    EXPECT_EQ(body[kLTCommunicator_MacSerialNumber].stringValue(), "C02TEST0001") << "the device facts win";
    EXPECT_FALSE(body.contains(kLTAppUpdate_AppType));

    // Enciphered, the same check goes out as an octet stream.
    LTEncrypter::setConfiguredKey(sec::SecretValue("QwErTyUiOpAsDfGh"));
    handler_->setShouldEnryptRequest(true);
    handler_->checkForUpdate(answers.handler());
    ASSERT_TRUE(pumpUntil([&] { return answers.received.size() == 2; }));
    // The key is set through a static function and not on this handler, so it is cleared once the
    // answer is in rather than left for later tests.
    LTEncrypter::setConfiguredKey(std::nullopt);
    EXPECT_EQ(server_.requests(kPath).back().headers.value("Content-Type").value_or(""), "application/octet-stream");
}

TEST_F(LTUpdateHandlerTest, StatusesComeFromTheAnswerOrTwoForAnError) {
    struct Case {
        const char* label;
        RequestRecorder::Answer reply;
        uint64_t status;
        bool error;
    };
    // A JSON object counts as an answer whatever the HTTP status: the 500 reply yields its own
    // status 0 and no error. Only a reply without usable JSON gives status 2 with an error.
    const Case cases[] = {
        {"no ResponseStatus", {200, "{}"}, 0, false},
        {"update available", {200, R"({"ResponseStatus":1,"AppVersionAvailable":"3.1"})"}, 1, false},
        {"another status as sent", {200, R"({"ResponseStatus":7})"}, 7, false},
        {"status as text", {200, R"({"ResponseStatus":"1"})"}, 1, false},
        {"an HTTP error status with a JSON answer", {500, R"({"ResponseStatus":0})"}, 0, false},
        {"no answer at all", {404, ""}, 2, true},
        {"not JSON", {200, "<html>", "text/html"}, 2, true},
    };
    for (const Case& c : cases) {
        server_.answer(kPath, c.reply);
        Answers answers;
        handler_->checkForUpdate(answers.handler());
        ASSERT_TRUE(pumpUntil([&] { return !answers.received.empty(); })) << c.label;
        // Gives a second callback the chance to arrive, so that the count of one below means
        // answered exactly once.
        drainMainQueue();
        ASSERT_EQ(answers.received.size(), 1u) << c.label << ": answered once";
        EXPECT_EQ(answers.received[0].status, c.status) << c.label;
        EXPECT_EQ(answers.received[0].error.has_value(), c.error) << c.label;
    }
}

TEST_F(LTUpdateHandlerTest, TheTimerPeriodIsTheIntervalCappedAt900Or15InTestMode) {
    struct Case {
        const char* label;
        uint64_t interval;
        bool testMode;
        double period;
    };
    // The period is the smaller of the interval and 900 s: 600 stays 600, while the default
    // interval is cut to 900. Test mode gives 15 s even with the default interval.
    const Case cases[] = {
        {"default interval", LTUpdateHandler::kDefaultCheckInterval, false, 900},
        {"short interval", 600, false, 600},
        {"test mode", LTUpdateHandler::kDefaultCheckInterval, true, 15},
    };
    for (const Case& c : cases) {
        handler_->setUpdatecheckIntervalInSeconds(c.interval);
        handler_->setEnableTestMode(c.testMode);
        // The previous case stored a check time; left in place, it could make this case's check
        // not yet due when the timer fires.
        defaults_->removeObject(kLTUpdateLastCheckTime);
        Answers answers;
        handler_->setAutomaticUpdateCompletionHandler(answers.handler());
        // The server counts over all cases, so each case compares against its own starting count.
        const size_t before = checks();
        // Skipping arms the timer without storing a check time, so the check is due when the timer fires.
        handler_->skipThisVersion("0.1");
        EXPECT_TRUE(handler_->isAutomaticMonitoringEnabled()) << c.label;
        // Stops half a second short, at 899.5 s for a 900 s period, so that the next half second
        // shows the timer firing on time and not early.
        clock_->advance(c.period - 0.5);
        drainMainQueue();
        EXPECT_EQ(checks(), before) << c.label << ": not yet";
        advance(0.5, answers, 1);
        EXPECT_EQ(checks(), before + 1) << c.label;
        EXPECT_TRUE(lastCheckStored()) << c.label;
        // Stops the timer before this round's collector goes out of scope, since the completion
        // handler points at it.
        handler_->stopAutomaticUpdateMonitoring();
    }
}

TEST_F(LTUpdateHandlerTest, TheStartUpCheckComesAfterSixtySecondsAndKeepsTheCycleGoing) {
    handler_->setUpdatecheckIntervalInSeconds(600);
    Answers answers;
    handler_->startAutomaticUpdateMonitoring(answers.handler());
    EXPECT_FALSE(handler_->isAutomaticMonitoringEnabled());
    clock_->advance(59.5);
    drainMainQueue();
    EXPECT_EQ(checks(), 0u);
    advance(0.5, answers, 1);
    EXPECT_EQ(checks(), 1u);
    // Lets any work queued behind the answer finish before the stored time and the timer are
    // looked at.
    drainMainQueue();
    // Answered: the time is stored and the timer armed, although monitoring was off during the start-up check.
    EXPECT_TRUE(lastCheckStored());
    EXPECT_TRUE(handler_->isAutomaticMonitoringEnabled());

    // 600 s later the last check is exactly the interval ago: not yet due, the timer is armed again.
    clock_->advance(600);
    drainMainQueue();
    EXPECT_EQ(checks(), 1u);
    // Now 1200 s have passed since the last check, more than the interval of 600, so this firing
    // does send a request.
    advance(600, answers, 2);
    EXPECT_EQ(checks(), 2u);

    // A start with a recent check only arms the timer.
    handler_->startAutomaticUpdateMonitoring(answers.handler());
    // Sixty seconds is when a start-up check would go out; the count staying at 2 shows that none
    // was scheduled.
    clock_->advance(60);
    drainMainQueue();
    EXPECT_EQ(checks(), 2u);
    EXPECT_TRUE(handler_->isAutomaticMonitoringEnabled());
}

TEST_F(LTUpdateHandlerTest, ASkippedVersionIsSilentAutomaticallyAndReportedOnDemand) {
    answer(fnd::Value{{"ResponseStatus", 1}, {"AppVersionAvailable", "3.2"}});
    handler_->setUpdatecheckIntervalInSeconds(600);
    Answers automatic;
    handler_->setAutomaticUpdateCompletionHandler(automatic.handler());
    handler_->skipThisVersion("3.2");
    clock_->advance(600);
    // The skipped version produces no callback to wait for, so the stored check time serves as the
    // sign that the answer was handled.
    ASSERT_TRUE(pumpUntil([&] { return lastCheckStored(); }));
    drainMainQueue();
    EXPECT_EQ(checks(), 1u);
    EXPECT_TRUE(automatic.received.empty()) << "the skipped version is not offered again";
    EXPECT_TRUE(handler_->isAutomaticMonitoringEnabled()) << "and the cycle goes on";

    Answers onDemand;
    handler_->checkForUpdate(onDemand.handler());
    // Asking on demand switches monitoring off at once, before the answer arrives.
    EXPECT_FALSE(handler_->isAutomaticMonitoringEnabled());
    ASSERT_TRUE(pumpUntil([&] { return onDemand.received.size() == 1; }));
    EXPECT_EQ(onDemand.received[0].status, 1u);
    EXPECT_EQ((*onDemand.received[0].answer)["AppVersionAvailable"].stringValue(), "3.2");
    EXPECT_FALSE(defaults_->stringForKey(kLTAppUpdate_SkipThisVersion)) << "asking on demand forgets the skip";
    EXPECT_TRUE(automatic.received.empty());

    // Remind me later: the time is stored, the skip cleared and the timer armed.
    defaults_->setString(kLTAppUpdate_SkipThisVersion, "3.2");
    // With the stored time removed, finding one afterwards proves that the next call wrote it.
    defaults_->removeObject(kLTUpdateLastCheckTime);
    handler_->remindmeLater();
    EXPECT_TRUE(lastCheckStored());
    EXPECT_FALSE(defaults_->stringForKey(kLTAppUpdate_SkipThisVersion));
    EXPECT_TRUE(handler_->isAutomaticMonitoringEnabled());
}

TEST_F(LTUpdateHandlerTest, CancellingACheckInFlightAnswersOnceWithTheCancellation) {
    server_.holdAnswers(kPath);
    Answers answers;
    handler_->checkForUpdate(answers.handler());
    // Waits until the server has the request, so that the cancellation meets a check in flight and
    // not one still to be sent.
    ASSERT_TRUE(pumpUntil([&] { return checks() == 1; }));
    handler_->cancelUpdate();
    ASSERT_TRUE(pumpUntil([&] { return !answers.received.empty(); }));
    // Released only after the cancellation was reported: a late reply must not lead to a second
    // answer.
    server_.releaseHeld();
    drainMainQueue();
    ASSERT_EQ(answers.received.size(), 1u);
    EXPECT_EQ(answers.received[0].status, LTUpdateHandler::kStatusFailed);
    ASSERT_TRUE(answers.received[0].error);
    EXPECT_EQ(answers.received[0].error->code(), net::kUrlErrorCancelled);
}

TEST_F(LTUpdateHandlerTest, TheTestAnswerFileIsReadOnlyInTestMode) {
    const std::string file = home_.file("answer.plist");
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(
                    file, std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                      "<key>ResponseStatus</key><integer>1</integer>"
                                      "<key>AppVersionAvailable</key><string>9.9</string></dict></plist>"))
                    .ok());
    handler_->setTestAnswerPath(file);
    // The server answers status 0 and the file says 1, so the status alone shows which source was
    // used. The path stays set in both rounds; only the mode changes.
    for (bool testMode : {false, true}) {
        handler_->setEnableTestMode(testMode);
        Answers answers;
        handler_->checkForUpdate(answers.handler());
        ASSERT_TRUE(pumpUntil([&] { return answers.received.size() == 1; }));
        EXPECT_EQ(answers.received[0].status, testMode ? 1u : 0u);
    }
}

TEST_F(LTUpdateHandlerTest, ADroppedHandlerAnswersNothing) {
    server_.holdAnswers(kPath);
    Answers answers;
    handler_->checkForUpdate(answers.handler());
    ASSERT_TRUE(pumpUntil([&] { return checks() == 1; }));
    handler_.reset();
    server_.releaseHeld();
    // Waiting for the sessions to end gives the released reply time to be dealt with, so the empty
    // collector is not merely the result of looking too early.
    ASSERT_TRUE(pumpUntil([] { return LTCommunicationManager::liveSessionCount() == 0; }));
    drainMainQueue();
    EXPECT_TRUE(answers.received.empty());
}

} // namespace
