/*
 * Implements what a station does as a media item: fetching its logo, resolving its stream address
 * and answering availability and duration at once. Addresses taken from the service pass through
 * one filter before they are downloaded or handed on. Logo downloads share one lazily made session
 * behind a mutex and block the calling thread, while the stream lookup is asynchronous and keeps
 * its handle in `currentRequest`.
 */
#include "app/radio/Radio.h"

#include "app/radio/RadioStreams.h"
#include "app/radio/RadiolineRequests.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Precondition.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/Image.h"

#include <mutex>
#include <utility>

namespace {

// The service's texts become addresses only when they are absolute web addresses with a host: a "file:" or
// relative address from an answer must not reach the player or the downloader.
std::optional<fnd::Url> webAddress(const std::string& text) {
    std::optional<fnd::Url> url = fnd::Url::parse(text);
    if (!url) {
        return std::nullopt;
    }
    // Only the scheme's copy is lowered, so "HTTPS" passes the comparison below while the returned
    // address keeps its own spelling.
    std::string scheme = url->scheme();
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if ((scheme != "http" && scheme != "https") || !url->host() || url->host()->empty()) {
        return std::nullopt;
    }
    return url;
}

// The mutex guards the pointer only; a download runs on its own shared reference, outside the
// lock.
struct ArtworkSession {
    std::mutex mutex;
    std::shared_ptr<net::HttpSession> session;
};

ArtworkSession& artworkSession() {
    static ArtworkSession shared;
    return shared;
}

// Makes the session on first use, or again after `setArtworkSession` was given null. The lock
// makes two threads fetching their first logos share one session.
std::shared_ptr<net::HttpSession> currentArtworkSession() {
    ArtworkSession& shared = artworkSession();
    std::lock_guard lock(shared.mutex);
    if (!shared.session) {
        net::HttpSessionConfiguration configuration;
        configuration.connectTimeout = Radio::kLogoTimeoutSeconds;
        configuration.timeout = Radio::kLogoTimeoutSeconds;
        configuration.maxResponseBytes = static_cast<int64_t>(Radio::kMaximumLogoBytes);
        shared.session = std::make_shared<net::HttpSession>(std::move(configuration));
    }
    return shared.session;
}

} // namespace

// A download already under way keeps the session it started with; later ones take the new one.
void Radio::setArtworkSession(std::shared_ptr<net::HttpSession> session) {
    ArtworkSession& shared = artworkSession();
    std::lock_guard lock(shared.mutex);
    shared.session = std::move(session);
}

void Radio::requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) {
    // The download blocks for up to the time-out; on the main thread that would freeze every window.
    const bool offMainThread = !fnd::DispatchQueue::isMainThread();
    ORVO_PRECONDITION(offMainThread, "a station's logo is fetched off the main thread");
    // Should execution continue past the precondition, the caller still gets its completion, with
    // no picture, and the main thread is not blocked.
    if (!offMainThread) {
        completion(nullptr);
        return;
    }
    std::optional<fnd::Url> url = webAddress(logo());
    if (!url) {
        completion(nullptr);
        return;
    }
    net::HttpRequest request = net::HttpRequest::get(*url);
    // The limits are repeated on the request, so they are also asked for when the session was
    // handed in with a different configuration.
    request.maxResponseBytes = static_cast<int64_t>(kMaximumLogoBytes);
    request.timeout = kLogoTimeoutSeconds;
    request.connectTimeout = kLogoTimeoutSeconds;
    net::HttpResponse answer = currentArtworkSession()->fetchSynchronously(std::move(request));
    // A completed exchange is not enough: a 404 page, for example, has a body but must not be
    // decoded as a logo.
    if (!answer.succeeded() || answer.statusCode < 200 || answer.statusCode > 299) {
        completion(nullptr);
        return;
    }
    auto image = ui::Image::fromData(fnd::Data(answer.body.begin(), answer.body.end()));
    completion(image.ok() ? image.value() : nullptr);
}

void Radio::requestAvailability(std::function<void(bool)> completion) {
    completion(true);
}

// Storing the handle replaces the one held from an earlier request. The completion gets an address
// or none, never the reason.
void Radio::requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) {
    // The answer's error is not passed on: the player only needs to know there is nothing to play.
    currentRequest = RadiolineRequests::stream(permalink())
                         .performRequest([completion = std::move(completion)](std::shared_ptr<RadiolineObject> record,
                                                                              std::optional<fnd::Error>) {
                             // The cast gives null both for a missing record and for one of
                             // another type, so either ends as nothing to play.
                             auto streams = std::dynamic_pointer_cast<RadioStreams>(record);
                             if (!streams || streams->streams().empty()) {
                                 completion(std::nullopt);
                                 return;
                             }
                             completion(webAddress(streams->streams().front()->url()));
                         });
}

void Radio::requestDuration(std::function<void(double)> completion) {
    completion(static_cast<double>(duration()));
}
