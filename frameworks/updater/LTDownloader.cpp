/*
 * Downloads one https address to a temporary file and then moves it to the requested path. Both
 * public start methods go through start, which launches a task whose callbacks store byte counts
 * and pass the result to finish; finish moves the file on a background queue and returns to the
 * main queue for the completion. The counters, timer and task are used on the main thread without
 * locks, so calls must be made there. Callbacks hold the downloader weakly and do not keep it
 * alive.
 */
#include "frameworks/updater/LTDownloader.h"

#include "frameworks/communicator/LTCommunicationManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/net/DownloadTask.h"
#include "platform/net/HttpSession.h"
#include "platform/net/UrlError.h"

#include <algorithm>

namespace {

constexpr const char* kComponent = "LTAppUpdater";

// "/tmp/new/build" gives "/tmp/new"; a bare name and a file directly under the root, such as
// "/build", both give an empty string.
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The address as it may be logged: a download address can carry a token in its query.
std::string loggable(const fnd::Url& url) {
    return url.scheme() + "://" + url.host().value_or("") + url.path();
}

} // namespace

// The object must be owned by a shared_ptr, because its callbacks are built from weak_from_this.
std::shared_ptr<LTDownloader> LTDownloader::make(fnd::Url downloadURL, net::HttpSessionConfiguration session) {
    return std::make_shared<LTDownloader>(Key{}, std::move(downloadURL), std::move(session));
}

LTDownloader::LTDownloader(Key, fnd::Url downloadURL, net::HttpSessionConfiguration session)
    : downloadURL_(std::move(downloadURL)), sessionConfiguration_(std::move(session)) {
    // Progress and completions come to the main thread, where the owner and the progress timer live.
    sessionConfiguration_.completionQueue = fnd::DispatchQueue::main();
    // The limit is 512 shifted left by 20, or 536870912 bytes; start sets it on the request too.
    sessionConfiguration_.maxResponseBytes = kMaxDownloadBytes;
    // The deployment's anchors, which the update check trusts too.
    for (std::string& anchor : LTCommunicationManager::defaultTrustAnchorsPem()) {
        // Anchors are appended, so those the caller put in the session stay in force.
        sessionConfiguration_.additionalTrustAnchorsPem.push_back(std::move(anchor));
    }
}

LTDownloader::~LTDownloader() {
    stopProgressTimer();
}

void LTDownloader::startDownloadAtPath(const std::string& path, Completion completion) {
    start(path, std::move(completion));
}

void LTDownloader::startDownloadAtPath(const std::string& path, Completion completion,
                                       ProgressHandler progressHandler) {
    progressHandler_ = std::move(progressHandler);
    stopProgressTimer();
    // The downloader owns the timer and the timer holds this block, so a strong reference would
    // form a cycle and the destructor would never stop the timer.
    std::weak_ptr<LTDownloader> weak = weak_from_this();
    progressTimer_ = fnd::Timer::scheduled(kProgressInterval, true, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) {
            self->updateProgress();
        }
    });
    // Wraps the caller's completion to send a closing progress report first. The timer and handler
    // are dropped before the caller is told, so no report follows the completion.
    start(path, [weak, completion = std::move(completion)](const LTDownloaderResponse& response) {
        if (auto self = weak.lock()) {
            self->updateProgress();
            self->stopProgressTimer();
            self->progressHandler_ = nullptr;
        }
        if (completion) {
            completion(response);
        }
    });
}

void LTDownloader::start(const std::string& path, Completion completion) {
    // One download at a time: a new one replaces the last, which ends silently.
    downloadTask_.reset();
    // Cleared so that a new download does not report the percentage of the one it replaces.
    received_ = 0;
    expected_ = 0;
    running_ = true;
    std::weak_ptr<LTDownloader> weak = weak_from_this();
    if (downloadURL_.scheme() != "https") {
        fnd::Log::error(kComponent, "App Update Error: not an https address: " + loggable(downloadURL_));
        // Queued instead of called directly, so the completion never runs inside the start call,
        // even for an address refused at once. No task exists on this route, so updateProgress
        // reports nothing.
        fnd::DispatchQueue::main()->async([weak, completion = std::move(completion), url = loggable(downloadURL_)] {
            auto self = weak.lock();
            if (self) {
                self->running_ = false;
            }
            LTDownloaderResponse response;
            response.downloadError = net::makeUrlError(net::kUrlErrorUnsupportedUrl, "Downloads use https only", url);
            if (completion) {
                completion(response);
            }
        });
        return;
    }
    // Created on first use and kept, so later downloads from this object share one session.
    if (!session_) {
        session_ = std::make_shared<net::HttpSession>(sessionConfiguration_);
    }
    net::HttpRequest request = net::HttpRequest::get(downloadURL_);
    request.maxResponseBytes = kMaxDownloadBytes;
    net::DownloadTask::Callbacks callbacks;
    // Only stores the counts. The owner hears of them at the next timer tick, however often the
    // network reports.
    callbacks.progress = [weak](int64_t written, int64_t expected) {
        if (auto self = weak.lock()) {
            self->received_ = written;
            self->expected_ = expected;
        }
    };
    callbacks.completion = [weak, path, completion = std::move(completion)](const net::DownloadTask::Result& result) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        std::optional<fnd::Error> error = result.response.error;
        // A response without a transport error can still bring no file. It becomes an error naming
        // the status, for example "The server answered 404".
        if (!error && result.temporaryPath.empty()) {
            error = net::makeUrlError(net::kUrlErrorBadServerResponse,
                                      "The server answered " + std::to_string(result.response.statusCode),
                                      loggable(self->downloadURL_));
        }
        self->finish(path, result.temporaryPath, std::move(error), completion);
    };
    downloadTask_ = net::DownloadTask::start(*session_, std::move(request), std::move(callbacks));
}

// Ends a download on one of two routes. An error is delivered without touching the target path; a
// finished file is moved first. Both go through deliver, which runs the completion on the main
// queue and skips it when the downloader is gone by then.
void LTDownloader::finish(const std::string& path, const std::string& temporaryPath, std::optional<fnd::Error> error,
                          Completion completion) {
    std::weak_ptr<LTDownloader> weak = weak_from_this();
    auto deliver = [weak, completion](LTDownloaderResponse response) {
        fnd::DispatchQueue::main()->async([weak, completion, response = std::move(response)] {
            if (auto self = weak.lock()) {
                self->running_ = false;
                if (completion) {
                    completion(response);
                }
                // The task is kept until here so that the last progress report still sees it.
                self->downloadTask_.reset();
            }
        });
    };
    if (error) {
        fnd::Log::error(kComponent, "App Update Error: " + error->localizedDescription());
        deliver({false, std::move(error)});
        return;
    }
    // A move between file systems copies: never on the main thread.
    fnd::DispatchQueue::global()->async([path, temporaryPath, deliver] {
        fnd::FileSystem::remove(path);
        LTDownloaderResponse response;
        fnd::Status moved = fnd::FileSystem::createDirectories(parentOf(path));
        // One status carries both steps: the move is tried only if the parent folders exist, and
        // the first failure is the one reported.
        if (moved) {
            moved = fnd::FileSystem::move(temporaryPath, path);
        }
        if (!moved) {
            // After a failed move nobody else knows the temporary path, so the file would be left
            // behind.
            fnd::FileSystem::remove(temporaryPath);
            response.downloadError = moved.error();
        }
        response.downloadStatus = moved.ok();
        deliver(std::move(response));
    });
}

// Does nothing without a handler or a task. The handler gets nullopt for an unknown size,
// otherwise the percentage.
void LTDownloader::updateProgress() {
    if (progressHandler_ && downloadTask_) {
        progressHandler_(isProgressIndeterminate() ? std::nullopt : std::optional<double>(downloadProgress()));
    }
}

// With 256 of 1024 bytes received this gives 25. If more arrives than was announced, say 1100 of
// 1000, the result is held at 100.
double LTDownloader::downloadProgress() const {
    if (received_ <= 0 || expected_ <= 0) {
        return 0;
    }
    return std::min(100.0, static_cast<double>(received_) / static_cast<double>(expected_) * 100.0);
}

bool LTDownloader::isProgressIndeterminate() const {
    // Negative means the size is unknown. Zero is the state before any report and counts as
    // determinate, so progress then shows as 0 percent.
    return expected_ < 0;
}

// The task is cancelled but kept, because its completion callback still has to carry the
// cancellation error through finish.
void LTDownloader::cancelDownload() {
    if (downloadTask_) {
        downloadTask_->cancel();
    }
}

// The progress timer keeps running during a pause and repeats the last percentage.
void LTDownloader::pauseDownload() {
    if (downloadTask_) {
        downloadTask_->suspend();
    }
}

void LTDownloader::resumeDownload() {
    if (downloadTask_) {
        downloadTask_->resume();
    }
}

void LTDownloader::stopProgressTimer() {
    // May be called repeatedly: the pointer is cleared after the first stop, so the completion and
    // the destructor can both call it.
    if (progressTimer_) {
        progressTimer_->invalidate();
        progressTimer_.reset();
    }
}
