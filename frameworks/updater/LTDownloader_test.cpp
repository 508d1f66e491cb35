/*
 * Drives LTDownloader against a local HTTPS test server and checks what reaches the completion,
 * the progress handler and the target file. Each test starts with an older file at the target, so
 * replacing it and leaving it alone can be told apart. Callbacks arrive through the main run loop,
 * which the tests must turn themselves: pumpUntil waits for something to happen, drainMainQueue
 * gives something unwanted the chance to happen. Progress follows a manual clock, and held server
 * answers keep a download open while a test acts on it.
 */
#include "frameworks/updater/LTDownloader.h"

#include "frameworks/communicator/LTCommunicationManager.h"
#include "frameworks/communicator/testsupport/RequestRecorder.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/UrlError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using comm::test::RequestRecorder;

// The deadline runs on steady_clock because the fixture's manual clock moves only when a test
// advances it. Each pass turns the main loop once and sleeps 1 ms, so network threads get time to
// work. False after 60 real seconds turns a hang into a failed assertion.
bool pumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Twenty turns without a condition to wait for, enough for a queued callback to run and for one
// that it queues in turn. Used before asserting that nothing more arrived.
void drainMainQueue() {
    for (int i = 0; i < 20; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

class LTDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.answer("/build.tar.gz", {200, build_, "application/octet-stream"});
        // The target's folder must exist before the older file can be written into it.
        ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.file("downloads")).ok());
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(target_, std::string("an older download")).ok());
    }

    std::shared_ptr<LTDownloader> downloader(const std::string& path) const {
        net::HttpSessionConfiguration session;
        // The test server's certificate is not one the system knows, so its anchor has to travel
        // with the session.
        session.additionalTrustAnchorsPem = server_.trustAnchorsPem();
        return LTDownloader::make(server_.url(path), session);
    }

    std::string contents(const std::string& path) const {
        auto text = fnd::FileSystem::readText(path);
        return text ? *text : std::string("<missing>");
    }

    // Declaration order matters here: target_ is built from home_ and would read an unconstructed
    // object if it came first.
    fnd::test::TemporaryHome home_{"orvo-downloader"};
    fnd::ScopedManualClock clock_{100.0};
    RequestRecorder server_{RequestRecorder::Transport::Https};
    const std::string build_ = std::string(200000, 'b');
    const std::string target_ = home_.file("downloads/update.tar.gz");
    std::vector<LTDownloaderResponse> responses_;
    std::vector<std::optional<double>> progress_;
};

TEST_F(LTDownloaderTest, ReplacesTheFileOnceDownloadedAndReportsProgressEverySecond) {
    // Holding the answer keeps the download unfinished, so the first report and the untouched file
    // can be observed at a known point.
    server_.holdAnswers("/build.tar.gz");
    auto download = downloader("/build.tar.gz");
    download->startDownloadAtPath(
        target_, [this](const LTDownloaderResponse& response) { responses_.push_back(response); },
        [this](std::optional<double> percent) { progress_.push_back(percent); });
    // The clock may move only once the request has reached the server; the single advance of 1.0
    // then yields exactly one report.
    ASSERT_TRUE(pumpUntil([&] { return server_.count("/build.tar.gz") == 1; }));
    clock_->advance(1.0);
    drainMainQueue();
    ASSERT_EQ(progress_.size(), 1u) << "one report a second while waiting";
    EXPECT_EQ(progress_[0], 0.0);
    EXPECT_EQ(contents(target_), "an older download") << "nothing replaced before the download is whole";

    server_.releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return !responses_.empty(); }));
    drainMainQueue();
    ASSERT_EQ(responses_.size(), 1u);
    EXPECT_TRUE(responses_[0].downloadStatus);
    EXPECT_FALSE(responses_[0].downloadError);
    EXPECT_EQ(contents(target_), build_);
    ASSERT_GE(progress_.size(), 2u);
    EXPECT_EQ(progress_.back(), 100.0) << "a last report at the end";
    for (const auto& percent : progress_) {
        ASSERT_TRUE(percent.has_value());
        EXPECT_GE(*percent, 0.0);
        EXPECT_LE(*percent, 100.0);
    }
    // Five more seconds would bring further reports if the timer were still running, so an
    // unchanged count proves it ended.
    const size_t reports = progress_.size();
    clock_->advance(5.0);
    drainMainQueue();
    EXPECT_EQ(progress_.size(), reports) << "the timer stops with the download";
}

TEST_F(LTDownloaderTest, FailuresKeepWhatWasThere) {
    struct Case {
        const char* label;
        std::shared_ptr<LTDownloader> download;
        int64_t code;
    };
    fnd::Url plain = *fnd::Url::parse("http://127.0.0.1:9/build.tar.gz");
    // Both downloads are made up front but started one by one in the loop. The first is refused
    // for its http scheme, the second gets an error status from the server for a path without an
    // answer.
    const Case cases[] = {
        {"not https", LTDownloader::make(plain), net::kUrlErrorUnsupportedUrl},
        {"not found", downloader("/missing.tar.gz"), net::kUrlErrorBadServerResponse},
    };
    for (const Case& c : cases) {
        // Without clearing, the previous case's response would satisfy the wait below at once and
        // be checked in place of this one.
        responses_.clear();
        c.download->startDownloadAtPath(
            target_, [this](const LTDownloaderResponse& response) { responses_.push_back(response); });
        ASSERT_TRUE(pumpUntil([&] { return !responses_.empty(); })) << c.label;
        EXPECT_FALSE(responses_[0].downloadStatus) << c.label;
        ASSERT_TRUE(responses_[0].downloadError) << c.label;
        EXPECT_EQ(responses_[0].downloadError->code(), c.code) << c.label;
        EXPECT_EQ(contents(target_), "an older download") << c.label;
    }
}

TEST_F(LTDownloaderTest, TrustsTheDeploymentsAnchorsThatRequestsTrust) {
    LTCommunicationManager::setDefaultTrustAnchorsPem(server_.trustAnchorsPem());
    auto download = LTDownloader::make(server_.url("/build.tar.gz"));
    // The default is emptied between make and start, so success shows that the anchors were taken
    // when the downloader was made. It also keeps the setting from reaching other tests.
    LTCommunicationManager::setDefaultTrustAnchorsPem({});
    download->startDownloadAtPath(target_,
                                  [this](const LTDownloaderResponse& response) { responses_.push_back(response); });
    ASSERT_TRUE(pumpUntil([&] { return !responses_.empty(); }));
    // The message is evaluated only when the expectation fails, which is why reading downloadError
    // here does not touch an empty optional on success.
    EXPECT_TRUE(responses_[0].downloadStatus) << responses_[0].downloadError->localizedDescription();
    EXPECT_EQ(contents(target_), build_);
}

TEST_F(LTDownloaderTest, ACancelledDownloadAnswersOnceWithTheCancellation) {
    server_.holdAnswers("/build.tar.gz");
    auto download = downloader("/build.tar.gz");
    download->startDownloadAtPath(target_,
                                  [this](const LTDownloaderResponse& response) { responses_.push_back(response); });
    // Cancelling only after the request has arrived makes this a cancellation of a running
    // transfer, not of one that never started.
    ASSERT_TRUE(pumpUntil([&] { return server_.count("/build.tar.gz") == 1; }));
    download->cancelDownload();
    ASSERT_TRUE(pumpUntil([&] { return !responses_.empty(); }));
    // The server's late answer is let through after the cancellation was reported; a second
    // response would show up in the count below.
    server_.releaseHeld();
    drainMainQueue();
    ASSERT_EQ(responses_.size(), 1u);
    EXPECT_FALSE(responses_[0].downloadStatus);
    ASSERT_TRUE(responses_[0].downloadError);
    EXPECT_EQ(responses_[0].downloadError->code(), net::kUrlErrorCancelled);
    EXPECT_EQ(contents(target_), "an older download");
}

} // namespace
