// The security layer's costs: bcrypt at the cost accounts use, and the file secret store's reads and writes (each a
// locked read-modify-write of the whole file).
#include "platform/security/Bcrypt.h"
#include "platform/security/FileSecretBackend.h"
#include "platform/security/SecretStore.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void BM_BcryptCost6(benchmark::State& state) {
    const sec::SecretValue password("correct horse battery staple");
    for (auto _ : state) {
        benchmark::DoNotOptimize(sec::Bcrypt::hash(password, 6));
    }
}
BENCHMARK(BM_BcryptCost6)->Unit(benchmark::kMillisecond);

struct FileStore {
    FileStore() {
        store = std::make_unique<sec::SecretStore>(std::make_unique<sec::FileSecretBackend>(folder));
        // A store of a realistic size: a few dozen items.
        for (int i = 0; i < 32; ++i) {
            sec::SecretItem item;
            item.service = item.account = "item" + std::to_string(i);
            item.data.assign(64, static_cast<uint8_t>(i));
            store->add(item);
        }
    }
    fnd::test::TemporaryHome home{"orvo-secret-bench"};
    std::string folder = home.path();
    std::unique_ptr<sec::SecretStore> store;
};

void BM_FileStoreRead(benchmark::State& state) {
    FileStore files;
    sec::SecretItem found;
    for (auto _ : state) {
        benchmark::DoNotOptimize(files.store->find({"item7", "item7", std::nullopt}, &found));
    }
}
BENCHMARK(BM_FileStoreRead)->Unit(benchmark::kMicrosecond);

void BM_FileStoreWrite(benchmark::State& state) {
    FileStore files;
    fnd::Data data(64, 1);
    for (auto _ : state) {
        data[0]++;
        benchmark::DoNotOptimize(files.store->update({"item7", "item7", std::nullopt}, data));
    }
}
BENCHMARK(BM_FileStoreWrite)->Unit(benchmark::kMicrosecond);

} // namespace
