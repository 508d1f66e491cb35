// The account request gate: a thousand callers that arrive without a token wait for one token fetch from the
// loopback HTTPS account server and are answered together (the figure includes that fetch: a new session, its TLS
// handshake and the answer); beside it, a thousand callers answered from the token at hand.
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/testsupport/AccountServerWorld.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// A reported time covers a whole round of this many calls, so 1 ms per round means 1 µs per
// caller.
constexpr int kCallers = 1000;

std::shared_ptr<OVAPITokenService> makeTokenService() {
    auto service = std::make_shared<OVAPITokenService>(OVConfig::Build{});
    service->setIdentitySource([] {
        return OVAPITokenService::Identity{"com.lumentide.orvo3dweb", "C02TEST0001", "bench-device", "orvo3d",
                                           std::nullopt};
    });
    return service;
}

// Each round empties the token, lets the callers join while there is none, then pumps until the
// server's answer has reached them all.
void BM_GateCallersShareOneFetch(benchmark::State& state) {
    accounts::test::AccountServerWorld world;
    world.server().answerJson(accounts::test::AccountServerWorld::kTokenPath,
                              fnd::Value{{"appaccesstoken", "bench-token"}});
    auto tokens = makeTokenService();
    OVAPIPrevalidationService gate(tokens);
    size_t fetches = 0;
    for (auto _ : state) {
        // Without this, rounds after the first would find the token of the round before and
        // measure no fetch.
        tokens->clearToken();
        int answered = 0;
        for (int i = 0; i < kCallers; ++i) {
            // Only successful answers count, so a single refusal keeps the total at 999 or less
            // and the wait below cannot succeed.
            gate.handleAPIPrevalidationWithErrorHandler(
                nullptr, [&](bool success, const auto&, const auto&) { answered += success ? 1 : 0; });
        }
        if (!accounts::test::AccountServerWorld::pumpUntil([&] { return answered == kCallers; })) {
            state.SkipWithError("the callers were not answered");
            break;
        }
    }
    // The count spans all rounds of this run, since the world is new: 20 fetches in 20 rounds give
    // 1, while a fetch per caller would give 1000. The check below avoids dividing by zero
    // iterations.
    fetches = world.server().count(accounts::test::AccountServerWorld::kTokenPath);
    state.counters["fetches_per_round"] =
        state.iterations() ? static_cast<double>(fetches) / static_cast<double>(state.iterations()) : 0;
}
// Wall time, because a round includes waiting for the server, which this thread's CPU time would
// leave out.
BENCHMARK(BM_GateCallersShareOneFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The gate's own share of the round above: the thousand calls joining and the release answering them, without the
// wait for the server.
void BM_GateJoinAndRelease(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    accounts::test::AccountServerWorld world;
    world.server().answerJson(accounts::test::AccountServerWorld::kTokenPath,
                              fnd::Value{{"appaccesstoken", "bench-token"}});
    auto tokens = makeTokenService();
    OVAPIPrevalidationService gate(tokens);
    for (auto _ : state) {
        tokens->clearToken();
        int answered = 0;
        Clock::time_point firstAnswer;
        Clock::time_point lastAnswer;
        const auto joinStart = Clock::now();
        for (int i = 0; i < kCallers; ++i) {
            gate.handleAPIPrevalidationWithErrorHandler(nullptr, [&](bool success, const auto&, const auto&) {
                // Stamped on entry to the first callback, while the count is still zero; the last
                // stamp is overwritten by each callback and so ends at the final one.
                if (answered == 0) {
                    firstAnswer = Clock::now();
                }
                answered += success ? 1 : 0;
                lastAnswer = Clock::now();
            });
        }
        const auto joinEnd = Clock::now();
        if (!accounts::test::AccountServerWorld::pumpUntil([&] { return answered == kCallers; })) {
            state.SkipWithError("the callers were not answered");
            break;
        }
        // The sum leaves out the gap between the two spans: joins of 0.2 ms, a fetch of 5 ms and a
        // release of 0.1 ms are reported as 0.3 ms.
        state.SetIterationTime(
            std::chrono::duration<double>((joinEnd - joinStart) + (lastAnswer - firstAnswer)).count());
    }
}
// Manual time makes the library use the value given to SetIterationTime instead of its own clock,
// which would include the fetch.
BENCHMARK(BM_GateJoinAndRelease)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GateCallersWithTokenAtHand(benchmark::State& state) {
    accounts::test::AccountServerWorld world;
    world.server().answerJson(accounts::test::AccountServerWorld::kTokenPath,
                              fnd::Value{{"appaccesstoken", "bench-token"}});
    auto tokens = makeTokenService();
    OVAPIPrevalidationService gate(tokens);
    bool ready = false;
    // One call before the timed loop fetches the token, so the rounds below start with it in
    // place; nothing here clears it.
    gate.handleAPIPrevalidationWithErrorHandler(nullptr,
                                                [&](bool success, const auto&, const auto&) { ready = success; });
    if (!accounts::test::AccountServerWorld::pumpUntil([&] { return ready; })) {
        state.SkipWithError("no token");
        return;
    }
    for (auto _ : state) {
        int answered = 0;
        for (int i = 0; i < kCallers; ++i) {
            gate.handleAPIPrevalidationWithErrorHandler(
                nullptr, [&](bool success, const auto&, const auto&) { answered += success; });
        }
        benchmark::DoNotOptimize(answered);
    }
}
BENCHMARK(BM_GateCallersWithTokenAtHand)->Unit(benchmark::kMillisecond);

} // namespace
