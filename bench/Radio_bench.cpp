// The radio client's costs. An answer's text parsed and built into its record: a 30-station page
// (`BM_StationPageOf30`) and a 100-country page (`BM_CountryPageOf100`), budget 0.5 ms each. 100 catalogue requests
// sent at once with a stale bearer, each refused, to their answers after the token refresh and one retry each, on the
// loopback TLS radio service with the client certificate (`BM_HundredRefusalsOneRefresh/1`, budget 100 ms; counter
// "token_requests" is the mean of token requests a round, 1 when every refusal meets the same refresh); /0 sends the
// same requests with a good token, the floor of the session and the server. A first round, not timed, opens the
// connections in both. The list items of a station list after 40 appended pages (`BM_AddItemsAfter40Pages`, 41
// pages of 30; budget 1 ms).

#include "app/radio/NetworkManager.h"
#include "app/radio/OAuth2Handler.h"
#include "app/radio/OVRadioItemCollection.h"
#include "app/radio/Radios.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/RadiolineRequests.h"
#include "app/radio/RadiosRequestType.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/testsupport/MainQueuePump.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kProtectedPath = "/Pillow/bench/refused";

// A page of `count` stations as the service answers it, numbered from `page`.
std::string stationPage(int page, int totalPages, int count) {
    std::string content;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(page * count + i);
        content += std::string(i ? "," : "") + R"({"permalink":"radios/station-)" + n + R"(","name":"Station )" + n +
                   R"(","baseline":"Music all day","description":"A station of the bench, number )" + n +
                   R"(","logo":"https://logos.example.test/)" + n + R"(.png","smallLogo":"https://logos.example.test/)" +
                   n + R"(-small.png","duration":0,"type":"radio","tags":["pop","rock"]})";
    }
    return R"({"body":{"page":)" + std::to_string(page) + R"(,"pageSize":)" + std::to_string(count) +
           R"(,"totalPages":)" + std::to_string(totalPages) + R"(,"totalResults":)" +
           std::to_string(totalPages * count) + R"(,"path":{"permalink":"radios"},"content":[)" + content + "]}}";
}

std::string countryPage(int count) {
    std::string content;
    for (int i = 0; i < count; ++i) {
        const std::string code = {char('a' + i / 26 % 26), char('a' + i % 26)};
        content += std::string(i ? "," : "") + R"({"permalink":"countries/)" + code + R"(","name":"Country )" +
                   code + R"(","logo":"https://logos.example.test/flags/)" + code + R"(.png"})";
    }
    return R"({"body":{"page":0,"pageSize":)" + std::to_string(count) +
           R"(,"totalPages":1,"totalResults":)" + std::to_string(count) +
           R"(,"path":{"permalink":"categories/radioline_countries"},"content":[)" + content + "]}}";
}

RadiolineRequests stationRequest() {
    return RadiolineRequests::radiosWith(
        RadiosRequestType::radiosWith(std::string("FR"), std::nullopt, std::nullopt, RadiosOjectType::radio), 0, 30);
}

void BM_StationPageOf30(benchmark::State& state) {
    const std::string text = stationPage(0, 10, 30);
    const RadiolineRequests request = stationRequest();
    for (auto _ : state) {
        auto json = fnd::Json::parse(text);
        auto record = request.makeRecord(json.value());
        benchmark::DoNotOptimize(record);
    }
    auto record = std::dynamic_pointer_cast<Radios>(request.makeRecord(fnd::Json::parse(text).value()));
    if (!record || record->objectCount() != 30) {
        state.SkipWithError("the page did not build 30 stations");
    }
}
BENCHMARK(BM_StationPageOf30)->Unit(benchmark::kMicrosecond);

void BM_CountryPageOf100(benchmark::State& state) {
    const std::string text = countryPage(100);
    const RadiolineRequests request = RadiolineRequests::countries(0, 100);
    for (auto _ : state) {
        auto json = fnd::Json::parse(text);
        auto record = request.makeRecord(json.value());
        benchmark::DoNotOptimize(record);
    }
    auto record = std::dynamic_pointer_cast<RadiolineCountries>(request.makeRecord(fnd::Json::parse(text).value()));
    if (!record || record->objectCount() != 100) {
        state.SkipWithError("the page did not build 100 countries");
    }
}
BENCHMARK(BM_CountryPageOf100)->Unit(benchmark::kMicrosecond);

// One round: the bearer the handler holds goes stale (unless `stale` is false), then `count` requests go out at once
// and are all answered. False when one of them did not end with a good token's answer.
bool refusedRound(radio::test::RadioServiceFixture& service, std::atomic<size_t>& required, const fnd::Url& address,
                  size_t count, bool stale = true) {
    if (stale) {
        required.store(service.tokenRequestCount() + 1);
    }
    auto answered = std::make_shared<size_t>(0);
    auto succeeded = std::make_shared<size_t>(0);
    for (size_t i = 0; i < count; ++i) {
        service.manager()->request(net::HttpRequest::get(address),
                                   [answered, succeeded](const net::HttpResponse& response) {
                                       ++*answered;
                                       *succeeded += response.statusCode == 200;
                                   });
    }
    return net::test::MainQueuePump::runUntil([&] { return *answered == count; }, 60) && *succeeded == count;
}

void BM_HundredRefusalsOneRefresh(benchmark::State& state) {
    constexpr size_t kRequests = 100;
    radio::test::RadioServiceFixture service;
    // Every round's requests go out with a token that has gone stale and are refused once.
    auto required = std::make_shared<std::atomic<size_t>>(1);
    service.catalogueServer().route(kProtectedPath, [required](const net::test::LoopbackServer::Request& request,
                                                               net::test::LoopbackServer::Exchange& exchange) {
        // Tokens handed out since the round began are good, older ones stale.
        const std::string authorization = request.headers.value("Authorization").value_or("");
        const std::string prefix = "Bearer access-";
        const bool good = authorization.rfind(prefix, 0) == 0 &&
                          std::strtoull(authorization.c_str() + prefix.size(), nullptr, 10) >= required->load();
        exchange.respond(good ? 200 : 401, {{"Content-Type", "application/json"}}, good ? "{}" : R"({"e":1})");
    });
    const fnd::Url address = fnd::Url::parse(service.catalogueServer().url(kProtectedPath)).value();
    // A first round opens the connections, so that TLS handshakes stay out of the figure.
    if (!refusedRound(service, *required, address, kRequests)) {
        state.SkipWithError("the warm-up round did not end with every request answered");
        return;
    }
    size_t tokenRequests = 0;
    size_t rounds = 0;
    for (auto _ : state) {
        const size_t tokensBefore = service.tokenRequestCount();
        if (!refusedRound(service, *required, address, kRequests, state.range(0) == 1)) {
            state.SkipWithError("a request did not end with a good token's answer");
            break;
        }
        tokenRequests += service.tokenRequestCount() - tokensBefore;
        ++rounds;
    }
    state.counters["token_requests"] = rounds ? double(tokenRequests) / double(rounds) : 0;
}
// /1: every round refused once; /0: the same 100 requests with a good token, the session's own floor.
BENCHMARK(BM_HundredRefusalsOneRefresh)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_AddItemsAfter40Pages(benchmark::State& state) {
    constexpr int kAppended = 40;
    constexpr int kPageSize = 30;
    const RadiolineRequests request = stationRequest();
    auto radios = std::dynamic_pointer_cast<Radios>(
        request.makeRecord(fnd::Json::parse(stationPage(0, kAppended + 1, kPageSize)).value()));
    for (int page = 1; radios && page <= kAppended; ++page) {
        auto next = request.makeRecord(fnd::Json::parse(stationPage(page, kAppended + 1, kPageSize)).value());
        auto* nextPage = dynamic_cast<RadiolinePaginatingObject*>(next.get());
        if (!nextPage || !radios->appendObjects(*nextPage)) {
            state.SkipWithError("a page did not append");
            return;
        }
    }
    auto collection = OVRadioItemCollection::initWithName(radios, "Radios",
                                                          OVRadioDataStoreItemType::OVRadioDataStoreItemTypeStation);
    for (auto _ : state) {
        auto items = collection->addItems();
        benchmark::DoNotOptimize(items);
    }
    const auto items = collection->addItems();
    if (!items || items->size() != size_t((kAppended + 1) * kPageSize)) {
        state.SkipWithError("the list does not hold every appended station");
    }
}
BENCHMARK(BM_AddItemsAfter40Pages)->Unit(benchmark::kMicrosecond);

} // namespace
