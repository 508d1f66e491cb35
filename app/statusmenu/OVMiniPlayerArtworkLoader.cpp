/*
 * Fetches a logo over HTTP, decodes it on a serial background queue and reports the outcome on the
 * main queue. logoURL filters the address before any request is made; loadLogo then starts a data
 * task whose callback runs on the decode queue and posts the result onward. The shared alive_ flag
 * links the two ends: the destructor clears it, and a posted answer checks it before calling the
 * completion.
 */
#include "app/statusmenu/OVMiniPlayerArtworkLoader.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kLogComponent = "statusmenu";

std::string lowercased(std::string text) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

OVMiniPlayerArtworkLoader::OVMiniPlayerArtworkLoader(net::HttpSessionConfiguration configuration)
    : decodeQueue_(fnd::DispatchQueue::serial("statusmenu.logo-decoding")) {
    configuration.maxResponseBytes = kMaxLogoBytes;
    configuration.connectTimeout = kLogoTimeout;
    configuration.timeout = kLogoTimeout;
    // Decoding a picture is too slow for the main thread; the answer hops there once it is an image.
    configuration.completionQueue = decodeQueue_;
    session_ = std::make_unique<net::HttpSession>(std::move(configuration));
}

// The flag is cleared before the session is cancelled, so an answer already queued or caused by
// the cancelling is dropped instead of delivered.
OVMiniPlayerArtworkLoader::~OVMiniPlayerArtworkLoader() {
    *alive_ = false;
    session_->invalidateAndCancel();
}

std::optional<fnd::Url> OVMiniPlayerArtworkLoader::logoURL(const std::string& address) {
    std::optional<fnd::Url> url = fnd::Url::parse(address);
    if (!url) {
        return std::nullopt;
    }
    const std::string scheme = lowercased(url->scheme());
    if ((scheme != "http" && scheme != "https") || !url->host() || url->host()->empty()) {
        return std::nullopt;
    }
    return url;
}

bool OVMiniPlayerArtworkLoader::loadLogo(const std::string& address, Completion completion) {
    std::optional<fnd::Url> url = logoURL(address);
    if (!url) {
        fnd::Log::info(kLogComponent, "a station logo that is no web address is not fetched");
        return false;
    }
    net::HttpRequest request = net::HttpRequest::get(*url);
    request.maxResponseBytes = kMaxLogoBytes;
    request.timeout = kLogoTimeout;
    request.connectTimeout = kLogoTimeout;
    // The callback holds the flag weakly and does not touch the loader itself, which may be gone
    // by the time it runs on the decode queue.
    std::weak_ptr<bool> alive = alive_;
    session_->dataTask(std::move(request), [alive, completion = std::move(completion)](const net::HttpResponse& answer) {
        Outcome outcome = Outcome::failed;
        std::shared_ptr<ui::Image> image;
        // Anything but a 2xx status counts as failed without looking at the body, so a 404 that
        // carries a picture yields no logo.
        if (answer.succeeded() && answer.statusCode >= 200 && answer.statusCode < 300) {
            const fnd::Data bytes(answer.body.begin(), answer.body.end());
            auto decoded = ui::Image::fromData(bytes);
            if (decoded.ok()) {
                outcome = Outcome::image;
                image = decoded.value();
            } else {
                outcome = Outcome::notAnImage;
            }
        }
        // The flag is checked on the main queue, the thread the loader is used and destroyed on,
        // so the loader cannot go between the check and the completion.
        fnd::DispatchQueue::main()->async([alive, completion, outcome, image] {
            if (auto still = alive.lock(); still && *still) {
                completion(outcome, image);
            }
        });
    });
    return true;
}
