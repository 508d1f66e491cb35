#include "platform/foundation/Value.h"

#include <benchmark/benchmark.h>

#include <string>

// Settings and packets are dictionaries read key by key; this keeps an eye on lookup and copy-on-write costs.
static void BM_DictionaryLookup(benchmark::State& state) {
    fnd::Value dict = fnd::Value::dictionary();
    for (int i = 0; i < 64; ++i) {
        dict.set("key" + std::to_string(i), fnd::Value(i));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(dict["key42"].intValue());
    }
}
BENCHMARK(BM_DictionaryLookup);

static void BM_CopyThenModify(benchmark::State& state) {
    fnd::Value dict = fnd::Value::dictionary();
    for (int i = 0; i < 64; ++i) {
        dict.set("key" + std::to_string(i), fnd::Value(i));
    }
    for (auto _ : state) {
        fnd::Value copy = dict;
        copy.set("key1", fnd::Value(1.5));
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyThenModify);
