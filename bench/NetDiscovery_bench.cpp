// Service discovery on the in-process registry: how long a publication takes to reach a browser of the same process
// (publish() to the browser's found report, through the run loop), and what fitting a service name costs.
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetService.h"
#include "platform/net/NetServiceBrowser.h"
#include "platform/net/NetServiceBrowserDelegate.h"
#include "platform/net/ServiceName.h"
#include "platform/net/testsupport/FakeDiscoveryBackend.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

namespace {

constexpr const char* kType = "_orvo3._tcp";

// Running totals that are not reset between iterations, so callers compare them with a value taken
// beforehand.
struct Counter : net::NetServiceBrowserDelegate {
    int found = 0;
    int removed = 0;
    void netServiceBrowserDidFindService(net::NetServiceBrowser&, const std::shared_ptr<net::NetService>&,
                                         bool) override {
        ++found;
    }
    void netServiceBrowserDidRemoveService(net::NetServiceBrowser&, const std::shared_ptr<net::NetService>&,
                                           bool) override {
        ++removed;
    }
};

// Turns the main run loop on the calling thread until the condition holds. It is tested before
// each turn, so one already true runs nothing. There is no timeout: the condition must be one that
// work on this loop will make true.
void pumpUntil(const std::function<bool()>& done) {
    while (!done()) {
        fnd::RunLoop::main().runOnce();
    }
}

void BM_FakePublishToFound(benchmark::State& state) {
    auto fake = std::make_shared<net::test::FakeDiscoveryBackend>();
    auto previous = net::DiscoveryBackend::setShared(fake);
    // Declared before the browser, which is given a pointer to it, so it is destroyed after the
    // browser.
    Counter counter;
    net::NetServiceBrowser browser;
    browser.setDelegate(&counter);
    browser.searchForServices(kType, "local");
    // The search must be live in the backend before the first publish, or its start-up would count
    // in the first sample.
    pumpUntil([&] { return fake->liveOperations() == 1; });
    for (int settle = 0; settle < 4; ++settle) {
        fnd::RunLoop::main().runOnce();
    }
    for (auto _ : state) {
        net::NetService service("local", kType, "1.5-sup-Studio-studio.orvo", 4242);
        // With two services found so far, the wait below ends when the total reaches 3.
        const int before = counter.found;
        const auto start = std::chrono::steady_clock::now();
        service.publish();
        pumpUntil([&] { return counter.found > before; });
        const auto end = std::chrono::steady_clock::now();
        // Only publish-to-found is reported; the withdrawal below stays outside the measured time.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Each iteration reuses the same name, so the removal must arrive before the next publish.
        const int removedBefore = counter.removed;
        service.stop();
        pumpUntil([&] { return counter.removed > removedBefore; });
    }
    browser.stop();
    // Put back only after the browser has stopped.
    net::DiscoveryBackend::setShared(previous);
}
BENCHMARK(BM_FakePublishToFound)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The first name has 61 + 4 + 4 = 69 bytes, its four-byte character filling bytes 62 to 65.
void BM_ServiceNameFitted(benchmark::State& state) {
    // Over the limit with a character across byte 63, outside ASCII throughout, and with invalid bytes.
    const std::string names[] = {
        std::string(61, 'a') + "\xF0\x9F\x98\x80" + "tail",
        "1.5-sup-Wohnzimmer-M\xC3\xBCnchen-\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC-studio.orvo-" + std::string(20, 'x'),
        "Studio\xFF\xC0\xAF\xED\xA0\x80" + std::string(60, 'b'),
    };
    for (auto _ : state) {
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(net::ServiceName::fitted(name));
        }
    }
    // Counts names, not passes: 1,000 iterations are 3,000 items.
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ServiceNameFitted);

} // namespace
