// Round trips between two ends of a named connection, the server served on its own thread's run loop as another
// program's main loop would serve it: an empty call, a call carrying a 10 KiB dictionary both ways, and how many
// connections per second can be looked up, greeted and answered once.
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/Server.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Measures calls over a named connection whose two ends live in this process, the server on a
// thread of its own and the client on the benchmark's. One server, started on first use, serves
// all the benchmarks here. The two call benchmarks keep a single connection open for the whole
// loop, while the last one makes a new connection in each iteration.
constexpr const char* kName = "Q7RL4ZP2XM.com.lumentide.OrvoPlayer.1.0.0";

struct ServedName {
    fnd::test::TemporaryHome home{"orvo-ipc-bench"};
    std::string folder = home.file("run");
    // Assigned in the constructor's body, once the mutex, condition and flag declared below it
    // exist for the thread to use.
    std::thread thread;
    // Stays null when the server could not be started, which is how callers and the destructor
    // tell.
    fnd::RunLoop* loop = nullptr;
    std::mutex mutex;
    std::condition_variable ready;
    bool started = false;

    ServedName() {
        thread = std::thread([this] {
            // Taken on the new thread, because the current loop belongs to the thread that asks
            // for it.
            fnd::RunLoop& own = fnd::RunLoop::current();
            auto server = ipc::Server::start(folder, kName, ipc::PeerPolicy(), own);
            if (server) {
                using Type = ipc::Connection::ArgumentType;
                (*server)->setHandler("ping", {},
                                      [](const fnd::Array&) -> fnd::Expected<fnd::Value> { return fnd::Value(); });
                (*server)->setHandler(
                    "echo:", {Type::Dictionary},
                    [](const fnd::Array& arguments) -> fnd::Expected<fnd::Value> { return arguments[0]; });
            }
            {
                std::lock_guard lock(mutex);
                loop = server ? &own : nullptr;
                // Set on failure too; otherwise the constructor would wait for ever.
                started = true;
            }
            ready.notify_all();
            // The server is local to this thread's function, so it lives until the loop is
            // stopped. Without a server the thread simply ends.
            if (server) {
                own.run();
            }
        });
        std::unique_lock lock(mutex);
        // The flag covers a notification sent before this wait begins, as well as spurious
        // wake-ups.
        ready.wait(lock, [this] { return started; });
    }

    ~ServedName() {
        // The loop has to be stopped first, or the join would never return.
        if (loop != nullptr) {
            loop->stop();
        }
        thread.join();
    }
};

ServedName& servedName() {
    static ServedName served;
    return served;
}

// A null result means the state is already marked as skipped, so the caller only has to return.
std::unique_ptr<ipc::Connection> connectOrSkip(benchmark::State& state) {
    ServedName& served = servedName();
    if (served.loop == nullptr) {
        state.SkipWithError("the name could not be served");
        return nullptr;
    }
    auto connection = ipc::Connection::lookup(served.folder, kName);
    if (!connection) {
        state.SkipWithError(connection.error().localizedDescription().c_str());
        return nullptr;
    }
    return std::move(connection).value();
}

void BM_EmptyCall(benchmark::State& state) {
    std::unique_ptr<ipc::Connection> connection = connectOrSkip(state);
    if (!connection) {
        return;
    }
    for (auto _ : state) {
        auto result = connection->call("ping", {});
        if (!result) {
            state.SkipWithError(result.error().localizedDescription().c_str());
            break;
        }
    }
}
// The caller mostly waits for the other thread, which processor time would not show, so wall time
// is used.
BENCHMARK(BM_EmptyCall)->UseRealTime();

void BM_TenKibDictionaryCall(benchmark::State& state) {
    std::unique_ptr<ipc::Connection> connection = connectOrSkip(state);
    if (!connection) {
        return;
    }
    fnd::Value dictionary = fnd::Value::dictionary();
    for (int i = 0; i < 160; ++i) {
        dictionary.set("key" + std::to_string(i), fnd::Value(std::string(48, static_cast<char>('a' + i % 26))));
    }
    const fnd::Array arguments{dictionary};
    for (auto _ : state) {
        auto result = connection->call("echo:", arguments);
        if (!result) {
            state.SkipWithError(result.error().localizedDescription().c_str());
            break;
        }
    }
    // Both directions count: 160 entries of 48 value bytes and 6 key bytes, 8640 bytes each way
    // and 17280 per iteration. Encoding overhead is left out.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * 160 * (48 + 6));
}
BENCHMARK(BM_TenKibDictionaryCall)->UseRealTime();

void BM_ConnectionsPerSecond(benchmark::State& state) {
    ServedName& served = servedName();
    for (auto _ : state) {
        auto connection = ipc::Connection::lookup(served.folder, kName);
        // The connection goes out of scope with each iteration, so closing it is part of the
        // measured time.
        if (!connection || !(*connection)->call("ping", {})) {
            state.SkipWithError("a connection was not answered");
            break;
        }
    }
    state.counters["connections"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConnectionsPerSecond)->UseRealTime();

} // namespace
