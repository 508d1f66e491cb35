/*
 * Runs downloads against a loopback server and compares the resulting file, progress and errors
 * with what was served. The routes differ in how they treat ranges and lengths: one honours a
 * Range, one ignores it, one sends an unasked part, one cuts the rest short and one gives no
 * length. To suspend or cancel in the middle, a test sets hold_, waits until exactly kHeldBytes
 * are written and then acts, while the server keeps the connection open. Callbacks record into an
 * Observed, which the test reads after pumping the main queue.
 */
#include "platform/net/DownloadTask.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/HttpSession.h"
#include "platform/net/UrlError.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/MainQueuePump.h"

#include <atomic>
#include <gtest/gtest.h>

namespace net {
namespace {

using test::LoopbackServer;
using test::MainQueuePump;

// The i / 977 term keeps the pattern from repeating every 256 bytes. The held part is 65536 bytes,
// a multiple of 256, so without the term a file continued from the wrong place could look right.
// With it, byte 0 is 0 and byte 65536 is 67.
std::string resource(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return bytes;
}

// A file server that honours "Range: bytes=N-" and, while `hold` is set, sends only the first `heldBytes` of a
// whole-file answer and then waits for the client to go.
class DownloadTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.route("/file", [this](const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange) {
            serveFile(request, exchange, true);
        });
        // Sends no Accept-Ranges and ignores a Range, so a resume has to begin again.
        server_.route("/whole", [this](const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange) {
            serveFile(request, exchange, false);
        });
        // A part of the file answered to a request for all of it.
        server_.route("/part", [this](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
            // Sends 100 bytes under a 206. Its status is a success and its start matches an empty
            // file, so only the missing request for a range gives it away.
            exchange.respond(206, {{"Content-Range", "bytes 0-99/" + std::to_string(body_.size())}},
                             std::string_view(body_).substr(0, 100));
        });
        // The rest of the file promised on resuming, and less of it sent, each answer consistent in itself.
        server_.route("/shortrest", [this](const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange) {
            // The first request has no Range and gets the held whole-file answer below; the
            // resumed one gets 1000 bytes, which leaves the file at 66536 of 307217.
            if (auto range = request.headers.value("Range")) {
                size_t from = std::stoul(range->substr(6));
                exchange.respond(
                    206,
                    {{"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body_.size() - 1) + "/" +
                                           std::to_string(body_.size())}},
                    std::string_view(body_).substr(from, 1000));
                return;
            }
            serveFile(request, exchange, true);
        });
        server_.route("/unsized", [this](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
            // Without a Content-Length the closing of the connection marks the end of the body,
            // and the expected total stays -1.
            exchange.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body_);
            exchange.closeAfterwards();
        });
    }

    void serveFile(const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange, bool ranges) {
        auto range = request.headers.value("Range");
        if (range && ranges) {
            // Skips the six characters of "bytes=" and stops at the hyphen, so "bytes=65536-"
            // gives 65536.
            size_t from = std::stoul(range->substr(6));
            exchange.respond(
                206,
                {{"Accept-Ranges", "bytes"},
                 {"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body_.size() - 1) + "/" +
                                       std::to_string(body_.size())}},
                std::string_view(body_).substr(from));
            return;
        }
        std::string head = std::string("HTTP/1.1 200 OK\r\n") + (ranges ? "Accept-Ranges: bytes\r\n" : "") +
                           "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n";
        // Only the first answer is held back; the one after a resume runs to the end.
        if (!hold_.exchange(false)) {
            exchange.write(head + body_);
            return;
        }
        // The head promises the full length, so the client keeps waiting for more and the transfer
        // is still running when the test suspends or cancels it.
        exchange.write(head + body_.substr(0, kHeldBytes));
        exchange.waitForClientClose();
    }

    // The callbacks keep a reference to it, so it has to outlive the last of them.
    struct Observed {
        std::vector<std::pair<int64_t, int64_t>> progress;
        std::vector<DownloadTask::Result> results;
    };

    // A cap of 0 leaves the limit to the session.
    std::shared_ptr<DownloadTask> start(const std::string& path, Observed& observed, int64_t cap = 0) {
        auto request = HttpRequest::get(*fnd::Url::parse(server_.url(path)));
        request.maxResponseBytes = cap;
        return DownloadTask::start(
            session_, request,
            {[&observed](int64_t written, int64_t expected) { observed.progress.emplace_back(written, expected); },
             [&observed](const DownloadTask::Result& result) { observed.results.push_back(result); }});
    }

    // Less than the 307217 bytes of the body, so a held download always stops partway.
    static constexpr size_t kHeldBytes = 64 * 1024;
    fnd::test::TemporaryHome home_{"orvo-net-download"};
    // Before the server, so that they outlive the server's threads.
    std::string body_ = resource(300 * 1024 + 17);
    // Atomic because the test sets it while the server's threads read and clear it.
    std::atomic<bool> hold_{false};
    LoopbackServer server_;
    // Declared last and so destroyed first, while the server is still there.
    HttpSession session_;
};

TEST_F(DownloadTaskTest, DownloadsIntoTheCachesFolderWithProgress) {
    for (const char* path : {"/file", "/unsized"}) {
        Observed observed;
        auto task = start(path, observed);
        ASSERT_TRUE(MainQueuePump::runUntil([&] { return !observed.results.empty(); })) << path;
        const auto& result = observed.results[0];
        ASSERT_TRUE(result.response.succeeded()) << path;
        // Searching backwards from position 0 can only match at the start, so this checks the
        // prefix.
        EXPECT_EQ(result.temporaryPath.rfind(fnd::Paths::caches() + "/", 0), 0u) << result.temporaryPath;
        EXPECT_EQ(fnd::FileSystem::readText(result.temporaryPath).value(), body_) << path;
        ASSERT_FALSE(observed.progress.empty());
        EXPECT_EQ(observed.progress.back().first, static_cast<int64_t>(body_.size()));
        // The total has to be right in each report, from the first on, not just in the last.
        int64_t expected = std::string(path) == "/file" ? static_cast<int64_t>(body_.size()) : -1;
        for (const auto& [written, total] : observed.progress)
            EXPECT_EQ(total, expected) << path;
        EXPECT_EQ(task->state(), DownloadTask::State::Completed);
    }
}

// Both ways must give the same bytes, so the request sent on resuming and the final status show
// which way was taken.
TEST_F(DownloadTaskTest, SuspendAndResumeContinueByRangeOrStartOverToAnIdenticalFile) {
    struct Case {
        const char* path;
        std::optional<std::string> resumeRange;
        int finalStatus;
    } cases[] = {
        {"/file", "bytes=" + std::to_string(kHeldBytes) + "-", 206},
        {"/whole", std::nullopt, 200}, // no Accept-Ranges: the file starts over
    };
    for (const auto& c : cases) {
        hold_ = true;
        // The server is shared by both cases and its counts keep growing, so each case compares
        // with the count before it.
        size_t requestsBefore = server_.requests().size();
        size_t closedBefore = server_.connectionsClosedByClient();
        Observed observed;
        auto task = start(c.path, observed);
        ASSERT_TRUE(MainQueuePump::runUntil([&] { return task->bytesWritten() == kHeldBytes; })) << c.path;
        task->suspend();
        // Waits until the server has seen the first connection close, which shows that suspending
        // really stops the transfer.
        ASSERT_TRUE(server_.waitFor([&] { return server_.connectionsClosedByClient() == closedBefore + 1; }));
        EXPECT_EQ(task->state(), DownloadTask::State::Suspended);
        task->resume();
        ASSERT_TRUE(MainQueuePump::runUntil([&] { return !observed.results.empty(); })) << c.path;

        ASSERT_EQ(observed.results.size(), 1u);
        ASSERT_TRUE(observed.results[0].response.succeeded());
        EXPECT_EQ(observed.results[0].response.statusCode, c.finalStatus) << c.path;
        EXPECT_EQ(fnd::FileSystem::readText(observed.results[0].temporaryPath).value(), body_) << c.path;
        auto requests = server_.requests();
        ASSERT_EQ(requests.size() - requestsBefore, 2u);
        // For "/whole" no Range header may be sent at all, which is what the empty optional stands
        // for.
        EXPECT_EQ(requests.back().headers.value("Range"), c.resumeRange) << c.path;
        auto size = static_cast<int64_t>(body_.size());
        // Progress counts the whole file in both cases. After the range it does not end at the
        // 241681 bytes of the rest, and after starting over it does not reach 372753, the held
        // bytes added to a full body.
        EXPECT_EQ(observed.progress.back(), std::make_pair(size, size)) << c.path;
    }
}

TEST_F(DownloadTaskTest, CancelAndTheSizeCapEndCleanlyWithoutAFile) {
    hold_ = true;
    Observed cancelled;
    auto task = start("/file", cancelled);
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return task->bytesWritten() == kHeldBytes; }));
    task->cancel();
    // The second call finds the task completed and does nothing; the check for a single result
    // below depends on that.
    task->cancel();
    ASSERT_TRUE(server_.waitFor([&] { return server_.connectionsClosedByClient() == 1; }));
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return !cancelled.results.empty(); }));

    Observed capped;
    // The first request has already cleared hold_, so this one is sent the whole body and runs
    // into its cap of 1000 bytes.
    auto cappedTask = start("/file", capped, 1000);
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return !capped.results.empty(); }));

    for (const auto* observed : {&cancelled, &capped}) {
        ASSERT_EQ(observed->results.size(), 1u);
        ASSERT_TRUE(observed->results[0].response.error);
        EXPECT_TRUE(observed->results[0].temporaryPath.empty());
    }
    EXPECT_EQ(cancelled.results[0].response.error->code(), kUrlErrorCancelled);
    EXPECT_EQ(capped.results[0].response.error->code(), kUrlErrorDataLengthExceedsMaximum);
    // An empty folder shows that both temporary files were removed, not just left out of the
    // results.
    EXPECT_TRUE(fnd::FileSystem::list(fnd::Paths::caches() + "/Downloads").value().empty());
}

// Both answers carry a 2xx status, so the status alone would let them pass as finished downloads.
TEST_F(DownloadTaskTest, AnAnswerThatIsNotTheWholeFileIsAnErrorWithoutAFile) {
    struct Row {
        const char* path;
        bool resume;
        int code;
    };
    const Row rows[] = {
        {"/part", false, kUrlErrorBadServerResponse},
        {"/shortrest", true, kUrlErrorNetworkConnectionLost},
    };
    for (const Row& row : rows) {
        // Only the resumed row needs a transfer that stands still; the route of the other one does
        // not look at the flag.
        hold_ = row.resume;
        size_t closedBefore = server_.connectionsClosedByClient();
        Observed observed;
        auto task = start(row.path, observed);
        if (row.resume) {
            ASSERT_TRUE(MainQueuePump::runUntil([&] { return task->bytesWritten() == kHeldBytes; })) << row.path;
            task->suspend();
            ASSERT_TRUE(server_.waitFor([&] { return server_.connectionsClosedByClient() == closedBefore + 1; }));
            task->resume();
        }
        ASSERT_TRUE(MainQueuePump::runUntil([&] { return !observed.results.empty(); })) << row.path;
        ASSERT_EQ(observed.results.size(), 1u) << row.path;
        const auto& result = observed.results[0];
        ASSERT_TRUE(result.response.error) << row.path;
        EXPECT_EQ(result.response.error->code(), row.code) << row.path;
        EXPECT_TRUE(result.temporaryPath.empty()) << row.path;
    }
    EXPECT_TRUE(fnd::FileSystem::list(fnd::Paths::caches() + "/Downloads").value().empty());
}

} // namespace
} // namespace net
