/*
 * Turns one value of the request variant into an HTTP call and reads the answer into the matching
 * record. urlRequest checks a caller's link, joins path and base address, and forms a POST for
 * tokens or a GET for the catalogue. performRequest sends it with a copy of the value, which later
 * picks the record class in makeRecord. Completions run on the main thread. What differs between
 * requests is mostly decided by visits over the variant, so a new kind has to be fitted into them.
 */
#include "app/radio/RadiolineRequests.h"

#include "app/radio/Chapters.h"
#include "app/radio/NetworkManager.h"
#include "app/radio/RadioStreams.h"
#include "app/radio/RadiolineAuthDetail.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/Radios.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpSession.h"
#include "platform/net/UrlError.h"
#include "platform/security/SecretValue.h"

#include <cctype>
#include <string_view>

namespace {

// The paths have no leading slash because urlRequest joins them straight to the base address,
// which therefore has to end in one: a base ending in "/api/" gives "/api/auth/token". The
// suffixes do start with a slash, since they follow a link.
constexpr const char* kTokenPath = "auth/token";
constexpr const char* kCataloguePrefix = "Pillow/";
constexpr const char* kCountriesPath = "Pillow/categories/radioline_countries";
constexpr const char* kSearchPath = "Pillow/search";
constexpr const char* kChaptersSuffix = "/chapters";
constexpr const char* kPlaySuffix = "/play";

constexpr const char* kScopeField = "scope";
constexpr const char* kRead = "read";
constexpr const char* kDeviceSerialField = "device_serial";
constexpr const char* kDeviceSerial = "test";
constexpr const char* kGrantTypeField = "grant_type";
// The refresh keeps this grant type too: the service takes the refresh token as one more field.
constexpr const char* kPasswordGrant = "password";
constexpr const char* kClientIdField = "client_id";
constexpr const char* kRefreshTokenField = "refresh_token";
constexpr const char* kPageField = "page";
constexpr const char* kPageSizeField = "pageSize";

// Joins several lambdas into one visitor. The using declaration puts their call operators into one
// overload set, from which std::visit picks by the alternative's type.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

RadiolineParameters pageFields(uint16_t pageNumber, uint16_t pageSize) {
    return {{kPageField, std::to_string(pageNumber)}, {kPageSizeField, std::to_string(pageSize)}};
}

RadiolineParameters tokenFields(const std::string& clientIdentifier) {
    return {{kScopeField, kRead},
            {kDeviceSerialField, kDeviceSerial},
            {kGrantTypeField, kPasswordGrant},
            {kClientIdField, clientIdentifier}};
}

// The request's fields with the given client identifier in the token forms.
RadiolineParameters fieldsOf(const RadiolineRequests::Case& value, const std::string& clientIdentifier) {
    // There is no catch-all here, so a new request kind fails to compile until its fields are
    // chosen.
    return std::visit(Overloaded{
                          [&](const RadiolineRequests::AuthToken&) { return tokenFields(clientIdentifier); },
                          [&](const RadiolineRequests::RefreshToken& refresh) {
                              RadiolineParameters fields = tokenFields(clientIdentifier);
                              fields.emplace_back(kRefreshTokenField, refresh.token);
                              return fields;
                          },
                          [](const RadiolineRequests::Countries& countries) {
                              return pageFields(countries.pageNumber, countries.pageSize);
                          },
                          [](const RadiolineRequests::RadiosWith& radios) {
                              RadiolineParameters fields = pageFields(radios.pageNumber, radios.pageSize);
                              for (auto& field : radios.type.parameters()) {
                                  fields.push_back(std::move(field));
                              }
                              return fields;
                          },
                          [](const RadiolineRequests::ChaptersWith& chapters) {
                              return pageFields(chapters.pageNumber, chapters.pageSize);
                          },
                          [](const RadiolineRequests::Stream&) { return RadiolineParameters{}; },
                          [](const RadiolineRequests::General&) { return RadiolineParameters{}; },
                      },
                      value);
}

// The link a catalogue path is built from and the text after it; none for fixed paths.
struct LinkPath {
    // As the caller gave it, not yet checked or encoded. The suffix is this code's own text and is
    // appended as it stands.
    std::string link;
    std::string suffix;
};

// A radio search has a link only when its type holds one; otherwise it goes to the fixed search
// path. The catch-all at the end lets a new kind compile without a link, so one that carries a
// link must be added here to have it checked and used.
std::optional<LinkPath> linkPathOf(const RadiolineRequests::Case& value) {
    return std::visit(Overloaded{
                          [](const RadiolineRequests::RadiosWith& radios) -> std::optional<LinkPath> {
                              if (const auto* link = radios.type.link()) {
                                  return LinkPath{link->link, ""};
                              }
                              return std::nullopt;
                          },
                          [](const RadiolineRequests::ChaptersWith& chapters) -> std::optional<LinkPath> {
                              return LinkPath{chapters.podcastlink, kChaptersSuffix};
                          },
                          [](const RadiolineRequests::Stream& stream) -> std::optional<LinkPath> {
                              return LinkPath{stream.radioLink, kPlaySuffix};
                          },
                          [](const RadiolineRequests::General& general) -> std::optional<LinkPath> {
                              return LinkPath{general.customLink, ""};
                          },
                          [](const auto&) -> std::optional<LinkPath> { return std::nullopt; },
                      },
                      value);
}

// Tells an absolute address from a catalogue path. "http:x" reaches the colon and counts as having
// a scheme; in "radios/a:b" the slash ends the scan first, so the later colon does not matter.
bool startsWithScheme(std::string_view link) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (link.empty() || !std::isalpha(static_cast<unsigned char>(link.front()))) {
        return false;
    }
    for (char c : link.substr(1)) {
        if (c == ':') {
            return true;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return false;
}

fnd::Error refusal(const std::string& what) {
    return net::makeUrlError(net::kUrlErrorBadUrl, "radio request refused: " + what);
}

bool isMainThread() {
    return fnd::DispatchQueue::isMainThread();
}

} // namespace

// Gives the link with its segments percent-encoded, or nothing when it could lead away from the
// catalogue prefix. "radios/one" passes, while "/radios", "radios//one" and "radios/../x" are
// refused for an empty or dotted segment.
std::optional<std::string> RadiolineRequests::encodedLinkPath(std::string_view link) {
    if (link.empty() || link.starts_with("//") || startsWithScheme(link)) {
        return std::nullopt;
    }
    static const fnd::Url::AllowedCharacters segmentCharacters = fnd::Url::AllowedCharacters::path().removing("/");
    std::string encoded;
    size_t start = 0;
    while (true) {
        size_t end = link.find('/', start);
        std::string_view segment = link.substr(start, end == std::string_view::npos ? link.npos : end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return std::nullopt;
        }
        // Encoding follows the split, so the slashes between segments stay literal.
        auto escaped = fnd::Url::addingPercentEncoding(segment, segmentCharacters);
        if (!escaped) {
            return std::nullopt;
        }
        if (!encoded.empty()) {
            encoded += '/';
        }
        encoded += *escaped;
        // A trailing slash does not end the loop here: "radios/" brings one more round with an
        // empty segment, which is refused above.
        if (end == std::string_view::npos) {
            return encoded;
        }
        start = end + 1;
    }
}

RadiolineRequests::Base RadiolineRequests::base() const {
    if (std::holds_alternative<AuthToken>(value_) || std::holds_alternative<RefreshToken>(value_)) {
        return Base::token;
    }
    return Base::catalogue;
}

std::string RadiolineRequests::method() const {
    return base() == Base::token ? "POST" : "GET";
}

// The readable path, with the link as given. urlRequest builds its own from the encoded link, so a
// link it would refuse still shows here.
std::string RadiolineRequests::path() const {
    if (base() == Base::token) {
        return kTokenPath;
    }
    if (std::holds_alternative<Countries>(value_)) {
        return kCountriesPath;
    }
    if (auto linkPath = linkPathOf(value_)) {
        return kCataloguePrefix + linkPath->link + linkPath->suffix;
    }
    // Reached only by a radio search that has no link.
    return kSearchPath;
}

// The token forms carry a blank client identifier here; only urlRequest is given the real one.
RadiolineParameters RadiolineRequests::parameters() const {
    return fieldsOf(value_, {});
}

fnd::Expected<net::HttpRequest> RadiolineRequests::urlRequest(const std::string& baseURL,
                                                              const sec::SecretValue& clientIdentifier) const {
    std::string encodedPath;
    if (auto linkPath = linkPathOf(value_)) {
        auto encodedLink = encodedLinkPath(linkPath->link);
        if (!encodedLink) {
            return refusal("the link cannot be a catalogue path");
        }
        encodedPath = kCataloguePrefix + *encodedLink + linkPath->suffix;
    } else {
        encodedPath = path();
    }
    auto url = fnd::Url::parse(baseURL + encodedPath);
    // An empty base would leave just the relative path, so it is refused, as is a scheme other
    // than http or https. url is tested before its scheme is read.
    if (baseURL.empty() || !url || (url->scheme() != "https" && url->scheme() != "http")) {
        return refusal("no usable base address");
    }
    // The identifier is revealed only after the address has passed, and only the token forms use
    // it.
    RadiolineParameters fields = fieldsOf(value_, clientIdentifier.reveal());
    net::HttpRequest request;
    // Token fields travel as a form, catalogue fields in the query. A stream or general request
    // has no fields and keeps its address unchanged.
    if (base() == Base::token) {
        request = net::HttpRequest::postForm(std::move(*url), fields);
    } else {
        request =
            net::HttpRequest::get(fields.empty() ? std::move(*url) : net::FormEncoding::appendingQuery(*url, fields));
    }
    request.maxResponseBytes = kMaxResponseBytes;
    return request;
}

// A null handle means nothing was sent. Without a session the completion is not called at all,
// while a refused request still reports its error through it.
RadiolineRequestHandle RadiolineRequests::performRequest(const std::shared_ptr<net::HttpSession>& session,
                                                         const std::string& tokenBaseURL,
                                                         const std::string& catalogueBaseURL,
                                                         const sec::SecretValue& clientIdentifier,
                                                         Completion completion) const {
    if (!session) {
        return nullptr;
    }
    auto request = urlRequest(base() == Base::token ? tokenBaseURL : catalogueBaseURL, clientIdentifier);
    if (!request) {
        fnd::Error error = request.error();
        // Queued and not called directly: a caller on the main thread gets its null handle back
        // before the completion runs.
        fnd::DispatchQueue::main()->async([completion = std::move(completion), error] {
            if (completion) {
                completion(nullptr, error);
            }
        });
        return nullptr;
    }
    // The value rides along with the request: the answer is read into its record.
    RadiolineRequests self = *this;
    auto finish = [self = std::move(self), completion = std::move(completion)](const net::HttpResponse& response) {
        // Holds copies of the response and the completion, since the queued block can outlive this
        // callback.
        auto deliver = [self, completion, response] {
            if (!completion) {
                return;
            }
            if (response.error) {
                completion(nullptr, response.error);
                return;
            }
            // Only 2xx is read as an answer. A 404 becomes an error that holds the status both as
            // its code and in its info.
            if (response.statusCode < 200 || response.statusCode > 299) {
                fnd::Value info = fnd::Value::dictionary();
                info.set(kStatusCodeKey, fnd::Value(static_cast<int64_t>(response.statusCode)));
                completion(nullptr, fnd::Error(kUnacceptableStatusErrorDomain, response.statusCode, info));
                return;
            }
            fnd::Value json;
            // 204 and 205 have no body by definition, so json stays null and a record such as
            // RadiolineAuthDetail builds with its defaults. An empty body under another 2xx status
            // is an error.
            if (response.statusCode != 204 && response.statusCode != 205) {
                if (response.body.empty()) {
                    completion(nullptr, fnd::Error::make(fnd::Json::kErrorDomain, fnd::Json::kReadCorruptError,
                                                         "the radio service's answer is empty"));
                    return;
                }
                auto parsed = fnd::Json::parse(response.body);
                if (!parsed) {
                    completion(nullptr, parsed.error());
                    return;
                }
                json = std::move(parsed.value());
            }
            // A general request that names no record class gets a null record and no error here,
            // so a null record alone does not mean failure.
            completion(self.makeRecord(json), std::nullopt);
        };
        if (isMainThread()) {
            deliver();
        } else {
            fnd::DispatchQueue::main()->async(std::move(deliver));
        }
    };
    return session->dataTask(std::move(request.value()), std::move(finish));
}

// Takes the session, both base addresses and the client identifier from the shared manager.
// Without a manager it returns null and the completion is not called.
RadiolineRequestHandle RadiolineRequests::performRequest(Completion completion) const {
    std::shared_ptr<NetworkManager> manager = NetworkManager::shared();
    if (!manager) {
        return nullptr;
    }
    return performRequest(manager->sessionManager(), manager->tokenBaseURL(), manager->catalogueBaseURL(),
                          manager->clientIdentifier(), std::move(completion));
}

// Both token requests read the same record class. With no catch-all, a new request kind fails to
// compile until its record is chosen.
std::shared_ptr<RadiolineObject> RadiolineRequests::makeRecord(const fnd::Value& json) const {
    return std::visit(
        Overloaded{
            [&](const AuthToken&) -> std::shared_ptr<RadiolineObject> { return RadiolineAuthDetail::make(json); },
            [&](const RefreshToken&) -> std::shared_ptr<RadiolineObject> { return RadiolineAuthDetail::make(json); },
            [&](const Countries&) -> std::shared_ptr<RadiolineObject> { return RadiolineCountries::make(json); },
            // Unstamped: the fetch that asked knows the choice and size and stamps the page.
            [&](const RadiosWith&) -> std::shared_ptr<RadiolineObject> { return Radios::make(json); },
            [&](const ChaptersWith&) -> std::shared_ptr<RadiolineObject> { return Chapters::make(json); },
            [&](const Stream&) -> std::shared_ptr<RadiolineObject> { return RadioStreams::make(json); },
            [&](const General& general) { return general.radioLineObject.make(json); },
        },
        value_);
}
