#pragma once

#include "app/radio/RadiolineObject.h"
#include "app/radio/RadiolineObjectClass.h"
#include "app/radio/RadiosRequestType.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Expected.h"
#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace net {
class HttpSession;
}
namespace sec {
class SecretValue;
}

// Every question the product asks the radio service, as a value: performRequest turns it into one HTTP request
// through the radio session, checks the answer, reads it as JSON and builds the request's record. The completion
// runs once, on the main thread; the caller keeps the returned handle to cancel.
//
// Links that answers hand us become paths segment by segment, each percent-encoded; a link with an empty, "." or
// ".." segment, a scheme or a leading "//" is refused before anything is sent, so an answer cannot steer a request
// (and its bearer token) off the catalogue's path.
class RadiolineRequests {
public:
    struct AuthToken {
        bool operator==(const AuthToken&) const = default;
    };
    struct RefreshToken {
        std::string token;
        bool operator==(const RefreshToken&) const = default;
    };
    struct Countries {
        uint16_t pageNumber = 0;
        uint16_t pageSize = 0;
        bool operator==(const Countries&) const = default;
    };
    struct RadiosWith {
        RadiosRequestType type;
        uint16_t pageNumber = 0;
        uint16_t pageSize = 0;
        bool operator==(const RadiosWith&) const = default;
    };
    struct ChaptersWith {
        std::string podcastlink;
        uint16_t pageNumber = 0;
        uint16_t pageSize = 0;
        bool operator==(const ChaptersWith&) const = default;
    };
    struct Stream {
        std::string radioLink;
        bool operator==(const Stream&) const = default;
    };
    struct General {
        std::string customLink;
        RadiolineObjectClass radioLineObject;
    };
    using Case = std::variant<AuthToken, RefreshToken, Countries, RadiosWith, ChaptersWith, Stream, General>;

    // Which of the service's two base addresses a request goes to.
    enum class Base { token, catalogue };

    using Completion = std::function<void(std::shared_ptr<RadiolineObject>, std::optional<fnd::Error>)>;

    // A status outside 200-299: the code is the status.
    static constexpr const char* kUnacceptableStatusErrorDomain = "OVRadioUnacceptableStatus";
    static constexpr const char* kStatusCodeKey = "StatusCode";
    // Answers above this size are refused: the service is outside, and a page is a few kilobytes.
    static constexpr int64_t kMaxResponseBytes = 8 * 1024 * 1024;

    static RadiolineRequests authToken() { return RadiolineRequests(AuthToken{}); }
    static RadiolineRequests refreshToken(std::string token) {
        return RadiolineRequests(RefreshToken{std::move(token)});
    }
    static RadiolineRequests countries(uint16_t pageNumber, uint16_t pageSize) {
        return RadiolineRequests(Countries{pageNumber, pageSize});
    }
    static RadiolineRequests radiosWith(RadiosRequestType type, uint16_t pageNumber, uint16_t pageSize) {
        return RadiolineRequests(RadiosWith{std::move(type), pageNumber, pageSize});
    }
    static RadiolineRequests chaptersWith(std::string podcastlink, uint16_t pageNumber, uint16_t pageSize) {
        return RadiolineRequests(ChaptersWith{std::move(podcastlink), pageNumber, pageSize});
    }
    static RadiolineRequests stream(std::string radioLink) { return RadiolineRequests(Stream{std::move(radioLink)}); }
    static RadiolineRequests general(std::string customLink, RadiolineObjectClass radioLineObject) {
        return RadiolineRequests(General{std::move(customLink), std::move(radioLineObject)});
    }

    const Case& value() const { return value_; }

    // Sends through the radio session (NetworkManager). Null when there is no session; the completion then never
    // runs. A refused link also returns null, and its completion gets the refusal on the main queue.
    RadiolineRequestHandle performRequest(Completion completion) const;

    // The same through a given session and base addresses (each ending in "/"), for the manager and for tests.
    RadiolineRequestHandle performRequest(const std::shared_ptr<net::HttpSession>& session,
                                          const std::string& tokenBaseURL, const std::string& catalogueBaseURL,
                                          const sec::SecretValue& clientIdentifier, Completion completion) const;

    Base base() const;
    // "POST" for the token requests, "GET" for the rest.
    std::string method() const;
    // Below the base address, links as given (unencoded); see urlRequest for what is sent.
    std::string path() const;
    // The request's fields in sending order. The token requests' "client_id" is empty here; the session's
    // identifier is filled in by urlRequest.
    RadiolineParameters parameters() const;
    // The record the answer is read into, or null (`general` with no record class).
    std::shared_ptr<RadiolineObject> makeRecord(const fnd::Value& json) const;

    // The HTTP request for the given base address: encoded path, fields in the query of a GET or the form body of a
    // POST. An error of net's URL domain (bad URL) when a link is refused or the address does not parse.
    fnd::Expected<net::HttpRequest> urlRequest(const std::string& baseURL,
                                               const sec::SecretValue& clientIdentifier) const;

    // A link as a percent-encoded relative path, or none when it must not be sent (see above).
    static std::optional<std::string> encodedLinkPath(std::string_view link);

private:
    explicit RadiolineRequests(Case value) : value_(std::move(value)) {}

    Case value_;
};
