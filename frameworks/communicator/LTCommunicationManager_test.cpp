/*
 * Drives LTCommunicationManager against a recording test server and checks both what arrives there
 * and what the completion handlers receive. A test scripts answers on the RequestRecorder, adds
 * tasks with a Delivery as their completion, then services the main run loop through pumpUntil
 * until the expected responses are in. Completions run on that loop, so nothing may be read from a
 * Delivery before pumping. The fixture's tear-down waits for the process-wide session count to
 * reach zero, so a session that stays behind fails the test that left it.
 */
#include "frameworks/communicator/LTCommunicationManager.h"

#include "frameworks/communicator/LTEncrypter.h"
#include "frameworks/communicator/testsupport/FixedDefaultParameters.h"
#include "frameworks/communicator/testsupport/RequestRecorder.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlError.h"
#include "platform/net/testsupport/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using comm::test::RequestRecorder;

// Sixteen characters, the length an AES-128 key needs. The same value goes to the requests and to
// the server, which lets the server read enciphered bodies.
const sec::SecretValue kKey("QwErTyUiOpAsDfGh");

// Services the main run loop in `mode` until the condition holds; the real-time limit only keeps a broken test from
// hanging. Polls rather than waits, because under a manual clock a waiting run loop would never time out.
bool pumpUntil(const std::function<bool()>& condition, std::string_view mode = fnd::kDefaultRunLoopMode) {
    // Reads the standard library's clock, so a manual process clock that jumps by 1000 seconds
    // uses up none of this limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the first turn, so one that already holds returns without
    // servicing the loop at all.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        fnd::RunLoop::main().runOnce(mode);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lets whatever is already queued on the main queue run (a second delivery would be among it).
void drainMainQueue() {
    // A fixed number of turns, because the absence of a further delivery gives no condition to
    // wait for.
    for (int i = 0; i < 20; ++i)
        fnd::RunLoop::main().runOnce();
}

// Collects responses in the order they arrive. One Delivery may serve several tasks, and then
// nothing in it tells which task gave which response.
struct Delivery {
    std::vector<LTCommunicationResponse> responses;
    // The handler captures `this`, so the Delivery must stay in place and outlive the tasks it was
    // given to. Locals of a test are gone before TearDown pumps the loop, hence each test waits
    // for its answers itself.
    LTCommunicationTask::CompletionHandler handler() {
        return [this](const LTCommunicationResponse& response) { responses.push_back(response); };
    }
};

// Plain JSON needs no encryption key, which keeps key handling out of tests about scheduling. The
// request moves into the task, so its format and parameters are set first.
std::shared_ptr<LTCommunicationTask> jsonTask(const RequestRecorder& server, const std::string& path,
                                              fnd::Value parameters = fnd::Value{{"k", "v"}}) {
    LTCommunicationRequest request(server.url(path));
    request.setRequestDataFormat(LTRequestDataFormatJSON);
    request.setRequestParameters(std::move(parameters));
    return LTCommunicationTask::make(std::move(request));
}

class LTCommunicationManagerTest : public ::testing::Test {
protected:
    // Runs after the test's own managers are destroyed but while the server member still exists.
    // The count is polled because a session may end slightly later than the last completion.
    void TearDown() override {
        // Every session goes once its tasks have answered.
        EXPECT_TRUE(pumpUntil([] { return LTCommunicationManager::liveSessionCount() == 0; }));
    }
    comm::test::FixedDefaultParameters facts_;
    RequestRecorder server_;
};

TEST_F(LTCommunicationManagerTest, SendsOnlyContentTypeAndLengthBesideHost) {
    struct Case {
        uint64_t format;
        const char* contentType;
        bool hasBody;
    };
    // Format 3 is none of the known formats, so the request yields no body and falls back to the
    // octet-stream type. It shares that type with enciphered JSON, and only hasBody tells the two
    // rows apart.
    const Case cases[] = {
        {LTRequestDataFormatEncryptedJSON, "application/octet-stream", true},
        {LTRequestDataFormatForm, "application/x-www-form-urlencoded", true},
        {LTRequestDataFormatJSON, "application/json", true},
        {3, "application/octet-stream", false},
    };
    server_.answerJson("/api", fnd::Value{{"status", 1}});
    server_.setDecryptionKey(kKey);
    LTCommunicationManager manager;
    Delivery delivery;
    for (const auto& c : cases) {
        LTCommunicationRequest request(server_.url("/api"));
        request.setRequestDataFormat(c.format);
        request.setRequestParameters(fnd::Value{{"email", "a@b.c"}});
        request.setEncryptionKey(kKey);
        manager.addCommunicationTask(LTCommunicationTask::make(std::move(request)), delivery.handler());
    }
    // The four tasks run side by side and may arrive in any order, so the checks below find each
    // request's row by its content instead of by index.
    ASSERT_TRUE(pumpUntil([&] { return delivery.responses.size() == std::size(cases); }));
    auto requests = server_.requests("/api");
    ASSERT_EQ(requests.size(), std::size(cases));
    for (const auto& sent : requests) {
        EXPECT_EQ(sent.method, "POST");
        std::vector<std::string> names;
        for (const auto& [name, value] : sent.headers.fields())
            names.push_back(name);
        // Sorted because the order of headers is not under test. Comparing the whole list makes
        // any extra header, such as a user agent, a failure.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Content-Length", "Content-Type", "Host"}));
        // Holds for the request without a body too, which must announce "0".
        EXPECT_EQ(sent.headers.value("Content-Length"), std::to_string(sent.body.size()));
        auto type = sent.headers.value("Content-Type").value_or("");
        bool matched = false;
        for (const auto& c : cases) {
            // For the format 3 request the body is empty: the enciphered row gives true == false
            // and is passed over, the last row gives true == true and matches.
            if (type == c.contentType && sent.body.empty() == !c.hasBody) {
                matched = true;
                // A form body is not JSON, so its fields are not looked up here. The enciphered
                // body is compared after the server has deciphered it.
                if (c.hasBody && c.format != LTRequestDataFormatForm) {
                    EXPECT_EQ(sent.json["email"].stringValue(), "a@b.c") << type;
                }
            }
        }
        EXPECT_TRUE(matched) << type << " with " << sent.body.size() << " bytes";
    }
    for (const auto& response : delivery.responses)
        EXPECT_EQ(response.responseData()["status"], fnd::Value(1));
}

TEST_F(LTCommunicationManagerTest, HonoursTheTaskMethodAndPassesAnswersWhateverTheirStatus) {
    server_.answerJson("/api", fnd::Value{{"status", 0}, {"message", "broken"}}, 500);
    LTCommunicationManager manager;
    Delivery delivery;
    auto task = jsonTask(server_, "/api");
    // Overrides the POST that the test above sees when no method is set.
    task->setHttpMethod("PUT");
    manager.addCommunicationTask(task, delivery.handler());
    ASSERT_TRUE(pumpUntil([&] { return !delivery.responses.empty(); }));
    EXPECT_EQ(server_.requests("/api").at(0).method, "PUT");
    // An HTTP status of 500 is still an answer: the body is handed on as response data and no
    // error is set, so the caller judges the outcome from the body.
    EXPECT_FALSE(delivery.responses[0].responseError().has_value());
    EXPECT_EQ(delivery.responses[0].responseData()["message"].stringValue(), "broken");
    EXPECT_TRUE(task->isFinished());
}

TEST_F(LTCommunicationManagerTest, DeliversWhileAModalPanelOrATrackingLoopRuns) {
    server_.answerJson("/api", fnd::Value{{"status", 1}});
    LTCommunicationManager manager;
    // The loop is serviced only in the mode under test. A delivery scheduled for the default mode
    // alone would never run here, and pumpUntil would give up.
    for (const char* mode : {fnd::kModalPanelRunLoopMode, fnd::kEventTrackingRunLoopMode}) {
        // A fresh Delivery for each mode, so that a size of 1 counts this mode's answer only.
        Delivery delivery;
        manager.addCommunicationTask(jsonTask(server_, "/api"), delivery.handler());
        EXPECT_TRUE(pumpUntil([&] { return delivery.responses.size() == 1; }, mode)) << mode;
    }
}

TEST_F(LTCommunicationManagerTest, TransportFailuresReachTheCompletionUnchanged) {
    int closedPort;
    {
        // Opening a server and destroying it yields a port number on which nothing listens any
        // more, so the connection is refused.
        net::test::LoopbackServer gone;
        closedPort = gone.port();
    }
    LTCommunicationManager manager;
    Delivery delivery;
    LTCommunicationRequest request(fnd::Url::parse("http://127.0.0.1:" + std::to_string(closedPort) + "/").value());
    // JSON without parameters makes the body "{}" and needs no key, so the failure can only come
    // from the transport and not from building the body.
    request.setRequestDataFormat(LTRequestDataFormatJSON);
    manager.addCommunicationTask(LTCommunicationTask::make(std::move(request)), delivery.handler());
    ASSERT_TRUE(pumpUntil([&] { return !delivery.responses.empty(); }));
    ASSERT_TRUE(delivery.responses[0].responseError().has_value());
    // Domain and code are those of the network layer, which shows that the manager does not wrap
    // the error in its own domain.
    EXPECT_EQ(delivery.responses[0].responseError()->domain(), net::kUrlErrorDomain);
    EXPECT_EQ(delivery.responses[0].responseError()->code(), net::kUrlErrorCannotConnectToHost);
}

TEST_F(LTCommunicationManagerTest, ABodyThatCannotBeMadeFailsWithoutSending) {
    // The key is process-wide, so one left from elsewhere would let the first request below be
    // enciphered and sent.
    LTEncrypter::setConfiguredKey(std::nullopt);
    server_.answerJson("/api", fnd::Value{{"status", 1}});
    LTCommunicationManager manager;
    Delivery delivery;
    LTCommunicationRequest unkeyed(server_.url("/api"));
    manager.addCommunicationTask(LTCommunicationTask::make(std::move(unkeyed)), delivery.handler());
    // NaN has no JSON form, so this fails for another reason than the missing key above. Both
    // errors come through the ordinary completion.
    manager.addCommunicationTask(jsonTask(server_, "/api", fnd::Value{{"bad", std::nan("")}}), delivery.handler());
    ASSERT_TRUE(pumpUntil([&] { return delivery.responses.size() == 2; }));
    for (const auto& response : delivery.responses)
        EXPECT_TRUE(response.responseError().has_value());
    EXPECT_EQ(server_.requests().size(), 0u);
}

TEST_F(LTCommunicationManagerTest, CancelBeforeStartSendsNothingAndCallsNothing) {
    server_.answerJson("/api", fnd::Value{{"status", 1}});
    LTCommunicationManager manager;
    Delivery cancelled;
    Delivery kept;
    // Tasks start on the main queue's next turn, so a cancel in the same turn finds them unsent.
    manager.addCommunicationTask(jsonTask(server_, "/api"), cancelled.handler());
    auto one = jsonTask(server_, "/api");
    manager.addCommunicationTask(one, cancelled.handler());
    // Covers the two tasks added so far. The ones added after it are untouched, so `alone` needs
    // its own cancel and `kept` goes through.
    manager.cancelAllCommunicationTask();
    auto alone = jsonTask(server_, "/api");
    manager.addCommunicationTask(alone, cancelled.handler());
    alone->cancel();
    manager.addCommunicationTask(jsonTask(server_, "/api"), kept.handler());
    // The kept task was added last, so its answer proves that the loop ran past the point where
    // the cancelled ones would have started.
    ASSERT_TRUE(pumpUntil([&] { return kept.responses.size() == 1; }));
    drainMainQueue();
    EXPECT_TRUE(cancelled.responses.empty());
    EXPECT_EQ(server_.count("/api"), 1u);
    // A task cancelled before it starts counts as finished although its completion never ran.
    EXPECT_TRUE(one->isFinished());
}

TEST_F(LTCommunicationManagerTest, CancelInFlightStopsTheTransferAndAnswersOnce) {
    server_.answerJson("/slow", fnd::Value{{"status", 1}});
    // Held answers keep the transfers open, so the cancels below meet requests that are already
    // sent.
    server_.holdAnswers("/slow");
    LTCommunicationManager manager;
    Delivery own;
    Delivery all;
    auto task = jsonTask(server_, "/slow");
    manager.addCommunicationTask(task, own.handler());
    manager.addCommunicationTask(jsonTask(server_, "/slow"), all.handler());
    manager.addCommunicationTask(jsonTask(server_, "/slow"), all.handler());
    // All three must have reached the server first: a task cancelled before it starts calls no
    // completion, and the waits below would then fail.
    ASSERT_TRUE(pumpUntil([&] { return server_.count("/slow") == 3; }));

    task->cancel();
    // This reaches the first task a second time, right after its own cancel, and it must still
    // answer only once.
    manager.cancelAllCommunicationTask();
    ASSERT_TRUE(pumpUntil([&] { return own.responses.size() == 1 && all.responses.size() == 2; }));
    // The transfers themselves end: the server sees its three connections closed.
    EXPECT_TRUE(pumpUntil([&] { return server_.connectionsClosedByClient() >= 3; }));
    // Gives a second delivery the chance to show up before the sizes are checked again.
    drainMainQueue();
    ASSERT_EQ(own.responses.size(), 1u);
    ASSERT_EQ(all.responses.size(), 2u);
    for (const auto* delivery : {&own, &all}) {
        for (const auto& response : delivery->responses) {
            ASSERT_TRUE(response.responseError().has_value());
            EXPECT_EQ(response.responseError()->code(), net::kUrlErrorCancelled);
        }
    }
    // After delivery a cancel changes nothing.
    task->cancel();
    drainMainQueue();
    EXPECT_EQ(own.responses.size(), 1u);
}

TEST_F(LTCommunicationManagerTest, ASilentServerTimesOutOnceOnTheProcessClock) {
    // From here process time moves only through advance(), so the time-out is tested without
    // waiting ten real seconds.
    fnd::ScopedManualClock clock;
    server_.answerJson("/silent", fnd::Value{{"status", 1}});
    server_.holdAnswers("/silent");
    LTCommunicationManager manager;
    Delivery timed;
    Delivery patient;
    auto task = jsonTask(server_, "/silent");
    // The two settings work as a pair: the switch turns the time-out on and the duration says when
    // it falls due.
    task->setShouldHandleTimeOutError(true);
    task->setTimeOutDurationInSeconds(10);
    manager.addCommunicationTask(task, timed.handler());
    // Without the switch the duration means nothing.
    auto untimed = jsonTask(server_, "/silent");
    untimed->setTimeOutDurationInSeconds(10);
    manager.addCommunicationTask(untimed, patient.handler());
    ASSERT_TRUE(pumpUntil([&] { return server_.count("/silent") == 2; }));

    // 9.5 seconds lie below the limit of 10, and the further 1.0 makes 10.5, just past it.
    // Together they bracket the moment at which the time-out fires.
    clock->advance(9.5);
    drainMainQueue();
    EXPECT_TRUE(timed.responses.empty());
    clock->advance(1.0);
    ASSERT_TRUE(pumpUntil([&] { return timed.responses.size() == 1; }));
    ASSERT_TRUE(timed.responses[0].responseError().has_value());
    // Unlike a refused connection, a time-out carries the communicator's own domain and code, so
    // callers can tell the two apart.
    EXPECT_EQ(timed.responses[0].responseError()->domain(), "com.lumentide");
    EXPECT_EQ(timed.responses[0].responseError()->code(), 1404);
    // The transfer behind the time-out is stopped, and its own ending is not delivered again.
    EXPECT_TRUE(pumpUntil([&] { return server_.connectionsClosedByClient() >= 1; }));
    drainMainQueue();
    EXPECT_EQ(timed.responses.size(), 1u);

    // A hundred times the duration set on the second task, which still waits. Its answer after the
    // release shows that its transfer stayed open all along.
    clock->advance(1000);
    drainMainQueue();
    EXPECT_TRUE(patient.responses.empty());
    server_.releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return patient.responses.size() == 1; }));
    EXPECT_EQ(patient.responses[0].responseData()["status"], fnd::Value(1));
}

TEST_F(LTCommunicationManagerTest, FindsOnlyTasksThatHaveNotAnswered) {
    server_.answerJson("/api", fnd::Value{{"status", 1}});
    LTCommunicationManager manager;
    Delivery delivery;
    auto task = jsonTask(server_, "/api");
    task->setTaskIdentifier(3000);
    manager.addCommunicationTask(task, delivery.handler());
    // Looked up in the same turn as the add, so a task is found even before it starts.
    EXPECT_EQ(manager.taskWithIdentifier(3000), task);
    EXPECT_EQ(manager.taskWithIdentifier(7), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return delivery.responses.size() == 1; }));
    // The test still holds the task, so a null result means that the manager itself has let it go
    // after the answer.
    EXPECT_EQ(manager.taskWithIdentifier(3000), nullptr);
}

TEST_F(LTCommunicationManagerTest, DroppedManagersStillAnswerAndLeaveNoSessionBehind) {
    server_.answerJson("/api", fnd::Value{{"status", 1}});
    constexpr size_t kManagers = 200;
    Delivery delivery;
    // Each manager is destroyed at the end of its pass, before the main queue has had a turn to
    // start its task. The work must therefore live on without the manager.
    for (size_t i = 0; i < kManagers; ++i) {
        LTCommunicationManager manager;
        manager.addCommunicationTask(jsonTask(server_, "/api"), delivery.handler());
    }
    ASSERT_TRUE(pumpUntil([&] { return delivery.responses.size() == kManagers; }));
    for (const auto& response : delivery.responses)
        EXPECT_FALSE(response.responseError().has_value());
    EXPECT_EQ(server_.count("/api"), kManagers);
    EXPECT_TRUE(pumpUntil([] { return LTCommunicationManager::liveSessionCount() == 0; }));
}

TEST_F(LTCommunicationManagerTest, TasksOfOneManagerShareOneSession) {
    server_.answerJson("/api", fnd::Value{{"status", 1}});
    // Without the hold the tasks could finish at different times and the session might be gone
    // before it is counted.
    server_.holdAnswers("/api");
    LTCommunicationManager manager;
    Delivery delivery;
    for (int i = 0; i < 3; ++i)
        manager.addCommunicationTask(jsonTask(server_, "/api"), delivery.handler());
    ASSERT_TRUE(pumpUntil([&] { return server_.count("/api") == 3; }));
    // Three tasks are in flight at this point, so one session per task would give 3.
    EXPECT_EQ(LTCommunicationManager::liveSessionCount(), 1u);
    server_.releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return delivery.responses.size() == 3; }));
}

TEST_F(LTCommunicationManagerTest, TrustsTheGivenAnchorsOverTls) {
    RequestRecorder secure(RequestRecorder::Transport::Https);
    secure.answerJson("/api", fnd::Value{{"status", 1}});
    Delivery trusted;
    Delivery untrusted;
    {
        // Both managers leave scope before the loop is pumped, so this also relies on tasks
        // outliving their manager.
        LTCommunicationManager withAnchor(secure.trustAnchorsPem());
        withAnchor.addCommunicationTask(jsonTask(secure, "/api"), trusted.handler());
        LTCommunicationManager without;
        without.addCommunicationTask(jsonTask(secure, "/api"), untrusted.handler());
    }
    ASSERT_TRUE(pumpUntil([&] { return trusted.responses.size() == 1 && untrusted.responses.size() == 1; }));
    EXPECT_FALSE(trusted.responses[0].responseError().has_value());
    ASSERT_TRUE(untrusted.responses[0].responseError().has_value());
    // The same server fails for the manager that was given no anchors, and the refusal arrives as
    // an error of the network layer.
    EXPECT_EQ(untrusted.responses[0].responseError()->domain(), net::kUrlErrorDomain);
}

TEST_F(LTCommunicationManagerTest, LogsNeitherAnswersNorSecrets) {
    server_.answerJson("/login", fnd::Value{{"status", 1}, {"token", "tok-SECRET"}});
    fnd::LogCapture capture;
    LTCommunicationManager manager;
    manager.enableLogs(true);
    Delivery delivery;
    manager.addCommunicationTask(jsonTask(server_, "/login", fnd::Value{{"password", "hunter2"}}), delivery.handler());
    ASSERT_TRUE(pumpUntil([&] { return delivery.responses.size() == 1; }));
    // The switch applies to the whole process, so it is turned off again for the tests that
    // follow.
    manager.enableLogs(false);
    // Shows that logging was really on; without this the two absences below would prove nothing.
    EXPECT_TRUE(capture.contains("LTCommunicationResponse"));
    EXPECT_FALSE(capture.contains("tok-SECRET"));
    EXPECT_FALSE(capture.contains("hunter2"));
}

} // namespace
