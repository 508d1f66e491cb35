/*
 * Sends radio requests to loopback token and catalogue servers and checks both ends: what the
 * servers logged and what the completion received. Where a test needs a network, a
 * RadioServiceFixture must be alive first, because the one-argument performRequest finds its
 * session through it, and any route is set before the request goes out. Completions arrive on the
 * main queue, so a test has to pump that queue until its Answer is marked done. The remaining
 * tests call makeRecord, the null-session overload or the text conversions directly and need no
 * server.
 */
#include "app/radio/RadiolineRequests.h"

#include "app/radio/Collections.h"
#include "app/radio/RadioStreams.h"
#include "app/radio/RadiolineAuthDetail.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/Radios.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpTask.h"
#include "platform/net/UrlError.h"
#include "platform/net/testsupport/MainQueuePump.h"
#include "platform/security/SecretValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;
using net::test::LoopbackServer;
using net::test::MainQueuePump;
using radio::test::RadioServiceFixture;

// Goes out with each canned answer, even the HTML and the empty ones, so the outcomes differ by
// status and body and not by declared type.
const net::HttpHeaders kJson{{"Content-Type", "application/json"}};

// What one completion delivered. Test and completion share it through a shared_ptr, so a
// completion that runs after the test has stopped waiting still writes to live memory.
struct Answer {
    bool done = false;
    // Kept beside done because done cannot tell one run of the completion from two.
    int calls = 0;
    bool onMainThread = false;
    std::shared_ptr<RadiolineObject> record;
    std::optional<fnd::Error> error;
};

RadiolineRequests::Completion recordInto(const std::shared_ptr<Answer>& answer) {
    return [answer](std::shared_ptr<RadiolineObject> record, std::optional<fnd::Error> error) {
        answer->done = true;
        ++answer->calls;
        answer->onMainThread = fnd::DispatchQueue::isMainThread();
        answer->record = std::move(record);
        answer->error = std::move(error);
    };
}

// Sends the request and blocks, pumping the main queue, until the completion has run. The returned
// handle is dropped at once, so callers rely on a request going on without it. A timeout is a
// non-fatal failure: the Answer then comes back with done false and calls 0.
std::shared_ptr<Answer> perform(const RadiolineRequests& request) {
    auto answer = std::make_shared<Answer>();
    request.performRequest(recordInto(answer));
    EXPECT_TRUE(MainQueuePump::runUntil([&] { return answer->done; }));
    return answer;
}

// The four fields both token requests share. Fields is a vector of pairs, so comparing it checks
// the order as well as the values. parameters() leaves "client_id" empty; expecting the fixture's
// identifier here proves that urlRequest filled it in.
Fields tokenForm() {
    return {{"scope", "read"},
            {"device_serial", "test"},
            {"grant_type", "password"},
            {"client_id", RadioServiceFixture::kClientIdentifier}};
}

// Checks only the outgoing side: the answer perform returns is ignored, so it does not matter how
// the servers reply.
TEST(RadiolineRequestsTest, EachRequestGoesOutAsTheServiceExpectsIt) {
    RadioServiceFixture service;
    struct Case {
        const char* name;
        RadiolineRequests request;
        bool toTokenServer;
        const char* method;
        const char* path; // as sent, percent-encoded
        Fields fields;    // decoded, in sending order
    };
    // A refresh sends the same form with its token added last, after "client_id".
    Fields refreshForm = tokenForm();
    refreshForm.emplace_back("refresh_token", "refresh-7");
    // The links show the encoding byte by byte: a space becomes %20, and the two UTF-8 bytes of an
    // accented e become %C3%A9. A raw "?" or "#" would end the path early, so they go out as %3F
    // and %23. The percent sign is encoded too, which turns "%2e" into "%252e" and keeps it from
    // being read as a dot. In the query, "rock & roll=1" must come back as one field, not be split
    // at "&". 65535 is the largest page number a uint16_t holds.
    const Case cases[] = {
        {"token", RadiolineRequests::authToken(), true, "POST", "/auth/token", tokenForm()},
        {"refresh", RadiolineRequests::refreshToken("refresh-7"), true, "POST", "/auth/token", refreshForm},
        {"countries",
         RadiolineRequests::countries(0, 100),
         false,
         "GET",
         "/Pillow/categories/radioline_countries",
         {{"page", "0"}, {"pageSize", "100"}}},
        {"search by country",
         RadiolineRequests::radiosWith(
             RadiosRequestType::radiosWith("FR", std::nullopt, std::nullopt, RadiosOjectType::radio), 0, 30),
         false,
         "GET",
         "/Pillow/search",
         {{"page", "0"},
          {"pageSize", "30"},
          {"type", "radio"},
          {"priority", "popularity"},
          {"live", "true"},
          {"country", "FR"}}},
        {"search by query and tag",
         RadiolineRequests::radiosWith(
             RadiosRequestType::radiosWith(std::nullopt, "rock & roll=1", "tags/rock", RadiosOjectType::podcast), 65535,
             7),
         false,
         "GET",
         "/Pillow/search",
         {{"page", "65535"},
          {"pageSize", "7"},
          {"type", "podcast"},
          {"priority", "popularity"},
          {"live", "true"},
          {"query", "rock & roll=1"},
          {"tag", "tags/rock"}}},
        {"stations under a link",
         RadiolineRequests::radiosWith(RadiosRequestType::radiosWithLink("radios/fr"), 1, 30),
         false,
         "GET",
         "/Pillow/radios/fr",
         {{"page", "1"}, {"pageSize", "30"}}},
        {"chapters",
         RadiolineRequests::chaptersWith("podcasts/a b", 2, 20),
         false,
         "GET",
         "/Pillow/podcasts/a%20b/chapters",
         {{"page", "2"}, {"pageSize", "20"}}},
        {"stream", RadiolineRequests::stream("radios/a?b#c"), false, "GET", "/Pillow/radios/a%3Fb%23c/play", {}},
        {"general",
         RadiolineRequests::general("collections/\xC3\xA9t\xC3\xA9", RadiolineObjectClass::of<Collections>()),
         false,
         "GET",
         "/Pillow/collections/%C3%A9t%C3%A9",
         {}},
        {"an escape in a link stays literal",
         RadiolineRequests::general("x/%2e%2e", RadiolineObjectClass()),
         false,
         "GET",
         "/Pillow/x/%252e%252e",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer& server = c.toTokenServer ? service.tokenServer() : service.catalogueServer();
        // One fixture serves the whole table and its logs keep growing, so each case counts from
        // where the log stood.
        const size_t before = server.requests().size();
        perform(c.request);
        const auto log = server.requests();
        // Exactly one more entry: a repeated request would fail here. The check is fatal because
        // log.back() on an empty log is undefined.
        ASSERT_EQ(log.size(), before + 1);
        const LoopbackServer::Request& sent = log.back();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.path, c.path);
        // A POST carries its fields in the body and a GET in the query; both use the same form
        // encoding, so one decoder reads either.
        EXPECT_EQ(RadioServiceFixture::formFields(c.toTokenServer ? sent.body : sent.query), c.fields);
        if (c.toTokenServer) {
            EXPECT_TRUE(sent.query.empty());
            EXPECT_EQ(sent.headers.value("Content-Type"), "application/x-www-form-urlencoded");
            EXPECT_FALSE(sent.headers.contains("Authorization"));
        } else {
            EXPECT_TRUE(sent.body.empty());
            // No token has been fetched yet: the bearer goes out empty ("Bearer "; the server's log trims the
            // field's trailing space, as HTTP lets it).
            EXPECT_EQ(sent.headers.value("Authorization"), "Bearer");
        }
        EXPECT_FALSE(sent.clientSubject.empty()) << "the client certificate was presented";
    }
}

TEST(RadiolineRequestsTest, LinksThatWouldLeaveTheCatalogueAreRefusedBeforeSending) {
    RadioServiceFixture service;
    // A leading, trailing or doubled slash makes an empty segment. "radios/../../auth/token" under
    // "/Pillow/" would resolve to "/auth/token", outside the catalogue. "javascript:" counts as a
    // scheme even without slashes, and the byte FF can never occur in valid UTF-8.
    const char* links[] = {
        "",
        "/radios/fr",
        "radios/fr/",
        "radios//fr",
        ".",
        "..",
        "radios/./fr",
        "radios/../../auth/token",
        "//evil.example.test/steal",
        "https://evil.example.test/steal",
        "javascript:alert(1)",
        "radios/\xFF",
    };
    for (const char* link : links) {
        SCOPED_TRACE(link);
        // The four kinds of request that build their path from a link. Two of them append a
        // segment of their own, "play" or "chapters", and must still refuse the link they were
        // given.
        const RadiolineRequests requests[] = {
            RadiolineRequests::stream(link),
            RadiolineRequests::general(link, RadiolineObjectClass::of<Collections>()),
            RadiolineRequests::radiosWith(RadiosRequestType::radiosWithLink(link), 0, 30),
            RadiolineRequests::chaptersWith(link, 0, 30),
        };
        for (const RadiolineRequests& request : requests) {
            EXPECT_FALSE(RadiolineRequests::encodedLinkPath(link).has_value());
            auto answer = std::make_shared<Answer>();
            EXPECT_EQ(request.performRequest(recordInto(answer)), nullptr);
            // The refusal comes like any answer: later, on the main thread.
            EXPECT_FALSE(answer->done);
            ASSERT_TRUE(MainQueuePump::runUntil([&] { return answer->done; }));
            EXPECT_TRUE(answer->onMainThread);
            EXPECT_EQ(answer->record, nullptr);
            ASSERT_TRUE(answer->error.has_value());
            EXPECT_EQ(answer->error->domain(), net::kUrlErrorDomain);
            EXPECT_EQ(answer->error->code(), net::kUrlErrorBadUrl);
        }
    }
    // Looked at once, after all 48 attempts (12 links, 4 requests each). The token server is
    // included, so a refused link does not set off a token fetch either.
    EXPECT_TRUE(service.catalogueServer().requests().empty());
    EXPECT_TRUE(service.tokenServer().requests().empty());
}

// The status is judged before the body: the 404 and 500 answers carry valid JSON and still end in
// a status error, with the status as its code.
TEST(RadiolineRequestsTest, AnswersAreCheckedThenReadIntoTheRequestsRecord) {
    RadioServiceFixture service;
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool record;             // a record, and no error
        const char* errorDomain; // else this error
        int64_t errorCode;
    };
    // An empty body is fine with 204 or 205 and gives an empty record, but with 200 it is a JSON
    // read error. "42" is valid JSON without being a dictionary, so it also gives a record with
    // nothing in it.
    const Case cases[] = {
        {"a page", 200, R"({"body":{"page":3,"totalPages":9,"content":[{"permalink":"p/fr"}]}})", true, "", 0},
        {"no content", 204, "", true, "", 0},
        {"reset content", 205, "", true, "", 0},
        {"a JSON fragment", 200, "42", true, "", 0},
        {"an empty body", 200, "", false, fnd::Json::kErrorDomain, fnd::Json::kReadCorruptError},
        {"not JSON", 200, "<html>hello</html>", false, fnd::Json::kErrorDomain, fnd::Json::kReadCorruptError},
        {"not found", 404, R"({"error":"nope"})", false, RadiolineRequests::kUnacceptableStatusErrorDomain, 404},
        {"server error", 500, "{}", false, RadiolineRequests::kUnacceptableStatusErrorDomain, 500},
        {"a redirect left unfollowed", 304, "", false, RadiolineRequests::kUnacceptableStatusErrorDomain, 304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path gets a new handler for each case. The handler refers to c, and perform
        // waits for the answer before the loop moves on.
        service.catalogueServer().route("/Pillow/categories/radioline_countries",
                                        [&c](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                                            exchange.respond(c.status, kJson, c.body);
                                        });
        const size_t before = service.catalogueServer().requests().size();
        auto answer = perform(RadiolineRequests::countries(0, 100));
        EXPECT_EQ(answer->calls, 1);
        EXPECT_TRUE(answer->onMainThread);
        // Nothing but 401 and 403 is retried.
        EXPECT_EQ(service.catalogueServer().requests().size(), before + 1);
        if (c.record) {
            EXPECT_FALSE(answer->error.has_value());
            auto page = std::dynamic_pointer_cast<RadiolineCountries>(answer->record);
            ASSERT_NE(page, nullptr);
            // True for the first case alone: 204 and 205 fail the status test, and "42" is exactly
            // two characters long. The other records must hold their defaults, page 0 and no
            // objects.
            if (c.status == 200 && c.body.size() > 2) {
                EXPECT_EQ(page->page(), 3);
                EXPECT_EQ(page->totalPages(), 9);
                ASSERT_EQ(page->paginatingObjects().size(), 1u);
                EXPECT_EQ(page->paginatingObjects()[0]->countryCode(), "FR");
            } else {
                EXPECT_EQ(page->page(), 0);
                EXPECT_TRUE(page->paginatingObjects().empty());
            }
        } else {
            EXPECT_EQ(answer->record, nullptr);
            ASSERT_TRUE(answer->error.has_value());
            EXPECT_EQ(answer->error->domain(), c.errorDomain);
            EXPECT_EQ(answer->error->code(), c.errorCode);
        }
    }
}

// Calls makeRecord directly, without a server. An empty dictionary is enough, since only the class
// of the result matters, and the dynamic cast yields null for a wrong one.
TEST(RadiolineRequestsTest, EachRequestBuildsItsOwnRecordClass) {
    const fnd::Value json = fnd::Value::dictionary();
    EXPECT_NE(std::dynamic_pointer_cast<RadiolineAuthDetail>(RadiolineRequests::authToken().makeRecord(json)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<RadiolineAuthDetail>(RadiolineRequests::refreshToken("r").makeRecord(json)),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<RadiolineCountries>(RadiolineRequests::countries(0, 1).makeRecord(json)),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<RadioStreams>(RadiolineRequests::stream("r").makeRecord(json)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Collections>(
                  RadiolineRequests::general("c", RadiolineObjectClass::of<Collections>()).makeRecord(json)),
              nullptr);
    EXPECT_EQ(RadiolineRequests::general("c", RadiolineObjectClass()).makeRecord(json), nullptr);

    // A station page comes unstamped: the fetch that asked stamps it.
    const RadiosRequestType search =
        RadiosRequestType::radiosWith("DE", std::nullopt, std::nullopt, RadiosOjectType::radio);
    auto radios = std::dynamic_pointer_cast<Radios>(RadiolineRequests::radiosWith(search, 0, 30).makeRecord(json));
    ASSERT_NE(radios, nullptr);
    EXPECT_FALSE(radios->radiosRequestType().has_value());
    // The request asked for 30, but the size does not reach the record by itself;
    // RadiosFetch::stamping sets it.
    EXPECT_EQ(radios->pageSize(), 0);
}

// A null record with no error is a valid outcome here, so a caller of `general` cannot take a null
// record alone as failure.
TEST(RadiolineRequestsTest, GeneralWithoutARecordClassAnswersNeitherRecordNorError) {
    RadioServiceFixture service;
    service.catalogueServer().route("/Pillow/anything",
                                    [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                                        exchange.respond(200, kJson, R"({"body":{}})");
                                    });
    auto answer = perform(RadiolineRequests::general("anything", RadiolineObjectClass()));
    EXPECT_EQ(answer->calls, 1);
    EXPECT_EQ(answer->record, nullptr);
    EXPECT_FALSE(answer->error.has_value());
}

// Uses the overload that is handed its session, so null can be passed outright and no fixture is
// needed.
TEST(RadiolineRequestsTest, WithoutASessionNothingIsReturnedAndNothingAnswers) {
    auto answer = std::make_shared<Answer>();
    auto handle = RadiolineRequests::countries(0, 100).performRequest(
        nullptr, "https://127.0.0.1:1/", "https://127.0.0.1:1/", sec::SecretValue(), recordInto(answer));
    EXPECT_EQ(handle, nullptr);
    // Let the main queue run dry, marked by a block queued after anything the request could have queued.
    bool drained = false;
    fnd::DispatchQueue::main()->async([&] { drained = true; });
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return drained; }));
    EXPECT_FALSE(answer->done);
}

// The handle a record keeps: replacing it lets the former request finish; the record's end cancels the current one.
TEST(RadiolineRequestsTest, ARecordCancelsOnlyItsCurrentRequestWhenItGoes) {
    // Outlives the server, whose thread may still be looking at it.
    std::atomic<bool> release{false};
    RadioServiceFixture service;
    service.catalogueServer().route("/Pillow/held",
                                    [&release](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                                        // Holds both requests open on the server, so neither can
                                        // finish before the test has replaced one handle and
                                        // destroyed the record.
                                        exchange.waitUntil(release);
                                        exchange.respond(200, kJson, R"({"body":{}})");
                                    });
    auto first = std::make_shared<Answer>();
    auto second = std::make_shared<Answer>();
    {
        auto record = Collections::make(fnd::Value::dictionary());
        record->currentRequest = RadiolineRequests::general("held", RadiolineObjectClass::of<Collections>())
                                     .performRequest(recordInto(first));
        ASSERT_NE(record->currentRequest, nullptr);
        // Assigning over the first handle must not cancel its request; the checks on `first` below
        // depend on that.
        record->currentRequest = RadiolineRequests::general("held", RadiolineObjectClass::of<Collections>())
                                     .performRequest(recordInto(second));
        // Both requests must have reached the server before the block ends, so that the
        // cancellation hits a request already under way.
        ASSERT_TRUE(
            service.catalogueServer().waitFor([&] { return service.catalogueServer().requests().size() == 2; }));
    }
    // The record is gone by now while `release` is still false, so the second request can only
    // have ended by cancellation, not by an answer.
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return second->done; }));
    ASSERT_TRUE(second->error.has_value());
    EXPECT_EQ(second->error->domain(), net::kUrlErrorDomain);
    EXPECT_EQ(second->error->code(), net::kUrlErrorCancelled);
    // Still waiting on the server: the record's end left the replaced request alone.
    EXPECT_FALSE(first->done);

    // Lets the held handler answer, and the first request then completes normally with its record.
    release = true;
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return first->done; }));
    EXPECT_FALSE(first->error.has_value());
    EXPECT_NE(std::dynamic_pointer_cast<Collections>(first->record), nullptr);
}

TEST(RadiosOjectTypeTest, TextValuesConvertBothWays) {
    EXPECT_EQ(rawValue(RadiosOjectType::radio), "radio");
    EXPECT_EQ(rawValue(RadiosOjectType::podcast), "podcast");
    EXPECT_EQ(radiosOjectTypeFromRaw("radio"), RadiosOjectType::radio);
    EXPECT_EQ(radiosOjectTypeFromRaw("podcast"), RadiosOjectType::podcast);
    // Matching is exact: case, a plural or a leading space makes the text unknown, and the result
    // is then empty, not a default type.
    for (const char* other : {"", "Radio", "radios", " radio"}) {
        EXPECT_FALSE(radiosOjectTypeFromRaw(other).has_value()) << other;
    }
}

} // namespace
