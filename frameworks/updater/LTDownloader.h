#pragma once

#include "frameworks/updater/LTDownloaderResponse.h"
#include "platform/foundation/Url.h"
#include "platform/net/HttpSessionConfiguration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Timer;
}
namespace net {
class DownloadTask;
class HttpSession;
} // namespace net

// Fetches one new build (or script) into a file, over https only and never more than kMaxDownloadBytes, with
// progress, pause, resume and cancel. Callers, the progress callback and the completion are on the main thread.
// Keep the downloader while its download runs: dropping it cancels the download silently.
class LTDownloader : public std::enable_shared_from_this<LTDownloader> {
    struct Key {};

public:
    static constexpr int64_t kMaxDownloadBytes = int64_t{512} << 20;
    // Seconds between progress reports of a download with progress.
    static constexpr double kProgressInterval = 1.0;

    using Completion = std::function<void(const LTDownloaderResponse&)>;
    // A percentage from 0 to 100; nullopt while the size is unknown (the server did not announce it).
    using ProgressHandler = std::function<void(std::optional<double> percent)>;

    // Trusts the process-wide anchors of the requests (the deployment's) and those of `session`; a download of
    // anything but https fails at start.
    static std::shared_ptr<LTDownloader> make(fnd::Url downloadURL, net::HttpSessionConfiguration session = {});
    LTDownloader(Key, fnd::Url downloadURL, net::HttpSessionConfiguration session);
    ~LTDownloader();

    const fnd::Url& downloadURL() const { return downloadURL_; }

    // Whatever is at `path` is replaced, and its missing parent folders are made, only once the download succeeded.
    void startDownloadAtPath(const std::string& path, Completion completion);
    // The same with a progress report every kProgressInterval seconds of the process clock and once at the end.
    void startDownloadAtPath(const std::string& path, Completion completion, ProgressHandler progressHandler);

    void updateProgress();
    // 0 before the first byte and while the size is unknown; never negative, never above 100.
    double downloadProgress() const;
    bool isProgressIndeterminate() const;

    // The completion then receives the cancellation error (NSURLErrorDomain -999) once.
    void cancelDownload();
    void pauseDownload();
    void resumeDownload();

private:
    void start(const std::string& path, Completion completion);
    void finish(const std::string& path, const std::string& temporaryPath, std::optional<fnd::Error> error,
                Completion completion);
    void stopProgressTimer();

    fnd::Url downloadURL_;
    net::HttpSessionConfiguration sessionConfiguration_;
    std::shared_ptr<net::HttpSession> session_;
    std::shared_ptr<net::DownloadTask> downloadTask_;
    std::shared_ptr<fnd::Timer> progressTimer_;
    ProgressHandler progressHandler_;
    int64_t received_ = 0;
    int64_t expected_ = 0;
    bool running_ = false;
};
