/*
 * Streams an HTTP answer into a temporary file and queues a result when it ends, fails or is
 * cancelled. The task and its transfer's callbacks share one Private, so late calls from the
 * engine still find valid state. Bytes reach write, which checks the head once and appends to the
 * file; finished then judges the answer, closes the file and queues the result. One mutex guards
 * the state, and a generation number tells a transfer's calls from those of an earlier one. The
 * file stays open while suspended, so that a resume carries on at its end.
 */
#include "platform/net/DownloadTask.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/net/HttpSession.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/UrlError.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace net {

namespace {

// A write may take fewer bytes than it was given, so the loop moves on by what was taken until
// nothing is left.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The total of "bytes 100-199/1000", or -1.
int64_t totalFromContentRange(const std::string& value) {
    auto slash = value.rfind('/');
    // A total given as "*" is unknown; the -1 makes finished skip its length check.
    if (slash == std::string::npos || value.compare(slash + 1, std::string::npos, "*") == 0)
        return -1;
    return std::strtoll(value.c_str() + slash + 1, nullptr, 10);
}

// The first byte of "bytes 100-199/1000", or -1.
int64_t startFromContentRange(const std::string& value) {
    // Parsing stops at the hyphen, which gives 100 for the example. An absent header arrives as an
    // empty string and gives -1, which never equals the bytes written, so write refuses that part.
    auto space = value.find(' ');
    if (space == std::string::npos)
        return -1;
    return std::strtoll(value.c_str() + space + 1, nullptr, 10);
}

} // namespace

struct DownloadTask::Private {
    // Weak, so that a task does not keep the engine alive.
    std::weak_ptr<TransferEngine> engine;
    std::shared_ptr<fnd::DispatchQueue> queue;
    HttpRequest request;
    Callbacks callbacks;

    mutable std::mutex mutex;
    State state = State::Running;
    uint64_t generation = 0; // a suspend or cancel makes the running transfer's bytes and completion stale
    uint64_t transferId = 0;
    int fd = -1;
    std::string path;
    // Bytes in the file, and so the offset a resume asks from.
    int64_t written = 0;
    // Size of the whole file, not of the current answer; -1 when unknown.
    int64_t expected = -1;
    bool acceptsRanges = false;
    std::optional<std::string> validator; // ETag, sent back in If-Range so a changed resource starts over
    bool headSeen = false;                // of the current transfer
    bool rangeAsked = false;              // the current transfer asked for the rest of the file
    bool refused = false;                 // the current answer is not the file we asked for

    void closeAndRemove() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!path.empty())
            ::unlink(path.c_str());
    }

    // Queued rather than called here, because the callers hold the mutex and a completion that
    // asks for state() would block on it.
    void deliver(Result result) {
        queue->async([callbacks = callbacks, result = std::move(result)] {
            if (callbacks.completion)
                callbacks.completion(result);
        });
    }

    // Under the mutex.
    void startTransfer(const std::shared_ptr<Private>& self) {
        auto engineRef = engine.lock();
        if (!engineRef)
            return;
        TransferEngine::Order order;
        order.request = request;
        rangeAsked = written > 0 && acceptsRanges;
        refused = false;
        if (rangeAsked) {
            order.request.headers.set("Range", "bytes=" + std::to_string(written) + "-");
            if (validator)
                order.request.headers.set("If-Range", *validator);
            // The cap covers the whole file, so the rest gets what is left: 100000 with 65536
            // written leaves 34464. It stays at 1 or more, because 0 would mean the session's
            // value.
            if (order.request.maxResponseBytes > 0)
                order.request.maxResponseBytes = std::max<int64_t>(1, order.request.maxResponseBytes - written);
        }
        headSeen = false;
        uint64_t mine = generation;
        order.sink = [self, mine](const HttpResponse& head, const char* bytes, size_t size) {
            return self->write(mine, head, bytes, size);
        };
        order.completion = [self, mine](HttpResponse response) { self->finished(mine, std::move(response)); };
        // The mutex is not recursive and both callbacks take it, so the engine must not call them
        // from inside start.
        transferId = engineRef->start(std::move(order));
    }

    bool write(uint64_t mine, const HttpResponse& head, const char* bytes, size_t size) {
        std::lock_guard lock(mutex);
        // The state alone would not do: after a suspend and a resume it is Running again, and late
        // bytes of the first transfer would land in the file.
        if (mine != generation || state != State::Running)
            return false;
        if (head.statusCode < 200 || head.statusCode > 299)
            return true; // an error page is not the download
        if (!headSeen) {
            headSeen = true;
            auto ranges = head.headers.value("Accept-Ranges");
            acceptsRanges = ranges && *ranges != "none";
            validator = head.headers.value("ETag");
            if (head.statusCode == 206) {
                // A part we did not ask for, or not the part we asked for, would pass off a piece as the file.
                auto contentRange = head.headers.value("Content-Range").value_or("");
                // With 65536 bytes written, only a part that starts at 65536 fits.
                if (!rangeAsked || startFromContentRange(contentRange) != written) {
                    refused = true;
                    return false;
                }
                // The 206 itself shows that ranges work, even without an Accept-Ranges header.
                acceptsRanges = true;
                expected = totalFromContentRange(contentRange);
            } else {
                // The whole resource again: start the file over.
                if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
                    return false;
                // Truncating leaves the file offset where it was, hence the seek; otherwise the
                // new bytes would follow a gap of zeros.
                written = 0;
                auto length = head.headers.value("Content-Length");
                expected = length ? std::strtoll(length->c_str(), nullptr, 10) : -1;
            }
        }
        if (!writeAll(fd, bytes, size))
            return false;
        written += static_cast<int64_t>(size);
        // The counts are copied, since the members may have changed by the time the queue runs the
        // callback.
        if (callbacks.progress)
            queue->async([progress = callbacks.progress, written = written, expected = expected] {
                progress(written, expected);
            });
        return true;
    }

    void finished(uint64_t mine, HttpResponse response) {
        std::lock_guard lock(mutex);
        if (mine != generation || state != State::Running)
            return;
        // From here on cancel and the destructor leave the file alone, so a finished one stays for
        // the caller.
        state = State::Completed;
        Result result;
        bool success = !response.error && response.statusCode >= 200 && response.statusCode <= 299;
        if (refused || (success && expected >= 0 && written != expected)) {
            // A connection that ended early, or an answer that was not the file, is never a finished download.
            success = false;
            response.error = makeUrlError(refused ? kUrlErrorBadServerResponse : kUrlErrorNetworkConnectionLost,
                                          refused ? "The server answered with a part of the file that was not asked for"
                                                  : "The download ended after " + std::to_string(written) + " of " +
                                                        std::to_string(expected) + " bytes",
                                          request.url.absoluteString());
        }
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (success)
            result.temporaryPath = path;
        else if (!path.empty())
            ::unlink(path.c_str());
        result.response = std::move(response);
        deliver(std::move(result));
    }
};

DownloadTask::DownloadTask(std::shared_ptr<Private> p) : p_(std::move(p)) {}

// A running transfer holds Private too, so dropping the task would not stop it by itself. No
// completion is queued here.
DownloadTask::~DownloadTask() {
    std::lock_guard lock(p_->mutex);
    if (p_->state != State::Completed) {
        ++p_->generation;
        p_->state = State::Completed;
        if (auto engine = p_->engine.lock())
            engine->cancel(p_->transferId);
        p_->closeAndRemove();
    }
}

std::shared_ptr<DownloadTask> DownloadTask::start(HttpSession& session, HttpRequest request, Callbacks callbacks) {
    auto p = std::make_shared<Private>();
    p->engine = session.engine();
    p->queue = session.completionQueue();
    p->request = std::move(request);
    p->callbacks = std::move(callbacks);
    auto task = std::make_shared<DownloadTask>(p);

    std::lock_guard lock(p->mutex);
    std::string folder = fnd::Paths::caches() + "/Downloads";
    auto created = fnd::FileSystem::createDirectories(folder, 0700);
    std::string name = folder + "/download-XXXXXX";
    // mkostemp fills in the X's with a unique ending, so parallel downloads get separate files.
    int fd = created ? ::mkostemp(name.data(), O_CLOEXEC) : -1;
    if (fd < 0 || session.isInvalidated()) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
        }
        // A failed start ends like any other failure: the caller gets a completed task, and the
        // error comes through the queue.
        p->state = State::Completed;
        Result result;
        result.response.url = p->request.url;
        result.response.error =
            session.isInvalidated()
                ? makeUrlError(kUrlErrorCancelled, "cancelled", p->request.url.absoluteString())
                : makeUrlError(kUrlErrorCannotCreateFile, "The download file could not be created in " + folder,
                               p->request.url.absoluteString());
        p->deliver(std::move(result));
        return task;
    }
    p->fd = fd;
    p->path = name;
    p->startTransfer(p);
    return task;
}

void DownloadTask::suspend() {
    std::lock_guard lock(p_->mutex);
    if (p_->state != State::Running)
        return;
    p_->state = State::Suspended;
    // The cancelled transfer's completion no longer matches, so a suspend does not end the
    // download.
    ++p_->generation;
    if (auto engine = p_->engine.lock())
        engine->cancel(p_->transferId);
}

void DownloadTask::resume() {
    std::lock_guard lock(p_->mutex);
    if (p_->state != State::Suspended)
        return;
    p_->state = State::Running;
    ++p_->generation;
    p_->startTransfer(p_);
}

void DownloadTask::cancel() {
    std::lock_guard lock(p_->mutex);
    if (p_->state == State::Completed)
        return;
    // A suspended task has already cancelled its transfer.
    bool wasRunning = p_->state == State::Running;
    p_->state = State::Completed;
    ++p_->generation;
    if (auto engine = p_->engine.lock(); engine && wasRunning)
        engine->cancel(p_->transferId);
    p_->closeAndRemove();
    Result result;
    result.response.url = p_->request.url;
    result.response.error = makeUrlError(kUrlErrorCancelled, "cancelled", p_->request.url.absoluteString());
    p_->deliver(std::move(result));
}

DownloadTask::State DownloadTask::state() const {
    std::lock_guard lock(p_->mutex);
    return p_->state;
}

int64_t DownloadTask::bytesWritten() const {
    std::lock_guard lock(p_->mutex);
    return p_->written;
}

} // namespace net
