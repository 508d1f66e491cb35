/*
 * Turns a request and a redirect's status and target into the request to send next, or into an
 * error. next() works on a copy in a fixed order: scheme check, method and body, origin, then
 * fields. The origin comparison decides whether the copy goes out whole or is cut down to the
 * allow-list, and what the cut removed decides whether a step down from https is refused.
 */
#include "platform/net/RedirectPolicy.h"

#include "platform/net/CurlSupport.h"
#include "platform/net/UrlError.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace net {

namespace {

std::string lowercased(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int portOf(const fnd::Url& url) {
    if (url.port())
        return *url.port();
    // Every scheme but https gets 80 here; next() has refused the ones that are not allowed before
    // it compares ports.
    return lowercased(url.scheme()) == "https" ? 443 : 80;
}

bool isSecure(const fnd::Url& url) {
    return lowercased(url.scheme()) == "https";
}

// A body dropped with the method takes the fields that describe it along.
void dropBody(HttpRequest& request) {
    request.method = "GET";
    request.body.clear();
    for (const char* name : {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language"})
        request.headers.remove(name);
}

} // namespace

bool RedirectPolicy::follows(int statusCode) {
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

bool RedirectPolicy::sameOrigin(const fnd::Url& a, const fnd::Url& b) {
    // A missing host counts as an empty one, so two addresses without a host compare equal in that
    // part.
    return lowercased(a.scheme()) == lowercased(b.scheme()) &&
           lowercased(a.host().value_or("")) == lowercased(b.host().value_or("")) && portOf(a) == portOf(b);
}

bool RedirectPolicy::isHarmlessField(std::string_view name) {
    // An allow-list rather than a list of secrets: a key can hide behind any name ("X-Api-Key", "Private-Token").
    static constexpr std::array<std::string_view, 10> kHarmless = {
        "Accept",       "Accept-Encoding", "Accept-Language", "Content-Length", "Content-Type",
        "Ice-MetaData", "Icy-MetaData",    "If-Range",        "Range",          "User-Agent"};
    return std::any_of(kHarmless.begin(), kHarmless.end(),
                       [&](std::string_view harmless) { return HttpHeaders::namesEqual(harmless, name); });
}

fnd::Expected<HttpRequest> RedirectPolicy::next(const HttpRequest& current, int statusCode, const fnd::Url& target) {
    std::string address = target.absoluteString();
    if (!CurlSupport::isAllowedScheme(target))
        return makeUrlError(kUrlErrorUnsupportedUrl, "unsupported URL", address);
    HttpRequest next = current;
    next.url = target;
    // POST with 301, 302 or 303 becomes GET, PUT does so only with 303, and HEAD stays HEAD
    // throughout.
    if ((statusCode == 303 && current.method != "HEAD") ||
        ((statusCode == 301 || statusCode == 302) && current.method == "POST"))
        dropBody(next);
    // A step from https to http never returns here, because the schemes differ.
    if (sameOrigin(current.url, target))
        return next;
    HttpHeaders kept;
    for (const auto& [name, value] : next.headers.fields())
        if (isHarmlessField(name))
            kept.add(name, value);
    // The loop only leaves fields out, so a smaller count means something was not harmless:
    // Authorization and Accept give 1 kept of 2. Fields removed by dropBody() are already gone and
    // do not count.
    bool carriedCredentials = kept.size() != next.headers.size();
    // Refused rather than sent without the fields. From http, or towards https, the request goes
    // on with the kept fields.
    if (carriedCredentials && isSecure(current.url) && !isSecure(target))
        return makeUrlError(kUrlErrorSecureConnectionFailed,
                            "A redirect to an insecure address was refused, as the request carries credentials.",
                            address);
    next.headers = std::move(kept);
    return next;
}

} // namespace net
