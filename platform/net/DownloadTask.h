#pragma once

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace net {

class HttpSession;

// A download into a temporary file of the caches folder, with progress, suspend, resume and cancel. On success the
// completion names the file and the caller moves it where it belongs; otherwise the file is gone. A resume asks for
// the rest with a Range request when the server said it accepts byte ranges, and starts over when it did not (or
// answers the range with the whole resource). Progress and the completion run on the session's completion queue.
class DownloadTask : public std::enable_shared_from_this<DownloadTask> {
public:
    enum class State { Running, Suspended, Completed };

    struct Result {
        HttpResponse response;     // its body is empty: the bytes are in the file
        std::string temporaryPath; // set when the download ended with a 2xx answer and no error
    };
    struct Callbacks {
        // Bytes in the file so far and the expected total (-1 when the server did not say).
        std::function<void(int64_t written, int64_t expected)> progress;
        std::function<void(const Result&)> completion;
    };

    // Keep the task while the download runs: dropping it stops the download and removes the file, silently.
    static std::shared_ptr<DownloadTask> start(HttpSession& session, HttpRequest request, Callbacks callbacks);
    ~DownloadTask();

    // Stops the transfer and keeps what was written.
    void suspend();
    void resume();
    // Stops for good: the completion receives -999 once, the file is removed. Nothing happens after completion.
    void cancel();
    State state() const;
    int64_t bytesWritten() const;

    struct Private;
    explicit DownloadTask(std::shared_ptr<Private> p);

private:
    std::shared_ptr<Private> p_;
};

} // namespace net
