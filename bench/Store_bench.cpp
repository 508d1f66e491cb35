// The media store at library scale: 100,000 media objects with their collections and play records, a
// case-insensitive name search over them, and sorted fetches; and a large delete saved through a child context.
#include "platform/foundation/Date.h"
#include "platform/store/ManagedObjectContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using store::AttributeType;
using store::ManagedObjectContext;
using Type = ManagedObjectContext::ConcurrencyType;

// Also the modulus for the creation dates in populate, so they are spread over a range as wide as
// the full library.
constexpr int kMediaCount = 100000;
// At the full library size each collection holds 100,000 / 100 = 1,000 songs.
constexpr int kCollectionCount = 100;

// Builds a new model on every call. The third argument of toMany names the relationship at the
// other end, so "belongs_To" and "contains" must keep naming each other when one is renamed;
// "played_On" is declared without such a partner.
std::shared_ptr<store::ManagedObjectModel> mediaModel() {
    auto model = std::make_shared<store::ManagedObjectModel>(1);
    model->entity("OVMedia")
        .attribute("albumName", AttributeType::String)
        .attribute("artistName", AttributeType::String)
        .attribute("identifier", AttributeType::String, {.indexed = true})
        .attribute("mediaSource", AttributeType::Integer16, {.optional = false, .defaultValue = 0})
        .attribute("name", AttributeType::String)
        .attribute("playUrl", AttributeType::String)
        .attribute("creationDate", AttributeType::Date)
        .toMany("belongs_To", "OVMediaCollection", "contains")
        .toOne("played_On", "OVPlayDate");
    model->entity("OVMediaCollection")
        .attribute("identifier", AttributeType::String, {.indexed = true})
        .attribute("name", AttributeType::String)
        .toMany("contains", "OVMedia", "belongs_To");
    model->entity("OVPlayDate")
        .attribute("identifier", AttributeType::String, {.indexed = true})
        .attribute("playCount", AttributeType::Integer16, {.optional = false, .defaultValue = 0})
        .attribute("playDate", AttributeType::Date);
    return model;
}

// The folder is made on the first call and its path kept for the rest of the run. The process id
// in the name keeps two runs at the same time out of each other's files.
std::string benchFolder() {
    static const std::string folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("orvo-store-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        // The handler works the path out again instead of using the static string: it is
        // registered before that string is fully constructed, so at exit it runs after the string
        // is destroyed. The error code overload keeps a failed removal from throwing, which would
        // end the process in terminate.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(
                std::filesystem::temp_directory_path() / ("orvo-store-bench-" + std::to_string(getpid())), ec);
        });
        return path.string();
    }();
    return folder;
}

// Each call makes its own coordinator and model over the named file in the bench folder, so two
// contexts opened here share the file but no coordinator. Returns null when the store cannot be
// added.
std::shared_ptr<ManagedObjectContext> openStore(const std::string& file) {
    auto coordinator = std::make_shared<store::PersistentStoreCoordinator>(mediaModel());
    if (!coordinator->addPersistentStore(benchFolder() + "/" + file).ok()) {
        return nullptr;
    }
    return ManagedObjectContext::make(Type::MainQueue, coordinator);
}

// The name formula in populate indexes this table modulo 10, so it must keep ten entries. The
// searches below also depend on the positions: "Straße" is 5 and "Ёлка" is 6.
const char* const kWords[] = {"Blue", "Green", "Night", "Train", "Ünïcödé", "Straße", "Ёлка", "Love", "Road", "Fire"};

// Every media object belongs to one of the collections; every fourth one has been played.
bool populate(ManagedObjectContext& context, int mediaCount = kMediaCount) {
    std::vector<std::shared_ptr<store::ManagedObject>> collections;
    for (int c = 0; c < kCollectionCount; ++c) {
        auto collection = context.insertNewObject("OVMediaCollection");
        collection->setValue("identifier", "playlist-" + std::to_string(c));
        collection->setValue("name", "Playlist " + std::to_string(c));
        collections.push_back(std::move(collection));
    }
    for (int i = 0; i < mediaCount; ++i) {
        auto media = context.insertNewObject("OVMedia");
        const std::string identifier = "media-" + std::to_string(i);
        media->setValue("identifier", identifier);
        // The last two digits of i choose both words: 76 gives "Ёлка Love 76" and 105 gives
        // "Straße Blue 105". The trailing number keeps each name unique.
        media->setValue("name", std::string(kWords[i % 10]) + " " + kWords[(i / 10) % 10] + " " + std::to_string(i));
        media->setValue("artistName", std::string("Artist ") + std::to_string(i % 997));
        media->setValue("playUrl", "file:///music/" + identifier + ".m4a");
        // 7919 shares no factor with 100,000, so each song gets its own date and the dates do not
        // follow insertion order: i = 1 gives 8919, i = 13 gives 3947.
        media->setValue("creationDate", fnd::Date(1000.0 + (i * 7919) % kMediaCount));
        // Song 176 goes to collection 76. Because the words also follow from i modulo 100, all
        // songs of one collection share the same two words.
        media->addObject("belongs_To", collections[static_cast<size_t>(i % kCollectionCount)]);
        if (i % 4 == 0) {
            auto record = context.insertNewObject("OVPlayDate");
            record->setValue("identifier", identifier);
            record->setValue("playCount", 1 + i % 50);
            record->setValue("playDate", fnd::Date(5000.0 + (i * 104729) % kMediaCount));
            media->setObject("played_On", record);
        }
    }
    // Everything is still pending up to here, so the whole library goes out in one save.
    return context.save().ok();
}

// Fills the shared library on the first call and returns its file name afterwards. An empty name
// means the fill failed; that result is kept too, so later callers fail at once instead of trying
// again.
const std::string& populatedStore() {
    static const std::string file = [] {
        auto context = openStore("Library.storedata");
        return context && populate(*context) ? std::string("Library.storedata") : std::string();
    }();
    return file;
}

// On Linux ru_maxrss is in KiB, hence the division by 1024. It is the high-water mark of the whole
// process, so a benchmark also reports memory that an earlier one needed.
void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_InsertMediaWithRelationships(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        // A new file name for each iteration, so the insert starts from an empty store. Opening
        // the store is part of the measured time.
        auto context = openStore("Insert-" + std::to_string(run++) + ".storedata");
        if (!context || !populate(*context)) {
            state.SkipWithError("the store could not be filled");
            return;
        }
    }
    // Counts the songs only; the 100 collections and 25,000 play records are inserted on top.
    state.counters["objects"] = kMediaCount;
    reportPeakMemory(state);
}
BENCHMARK(BM_InsertMediaWithRelationships)->Unit(benchmark::kMillisecond)->Iterations(1);

// Saves as the player makes them while it runs: a few new objects at a time, each save its own transaction. Keys
// come from the store's counter in blocks, so this also shows what reserving them costs.
void BM_SmallSaves(benchmark::State& state) {
    constexpr int kSaves = 200;
    int run = 0;
    for (auto _ : state) {
        auto context = openStore("Small-" + std::to_string(run++) + ".storedata");
        if (!context) {
            state.SkipWithError("the store could not be opened");
            return;
        }
        for (int i = 0; i < kSaves; ++i) {
            auto media = context->insertNewObject("OVMedia");
            media->setValue("identifier", "media-" + std::to_string(i));
            auto record = context->insertNewObject("OVPlayDate");
            record->setValue("identifier", "media-" + std::to_string(i));
            media->setObject("played_On", record);
            if (!context->save().ok()) {
                state.SkipWithError("a save failed");
                return;
            }
        }
    }
    // The reported time covers all 200 saves and the opening of the store: 400 ms would mean about
    // 2 ms a save.
    state.counters["saves"] = kSaves;
}
BENCHMARK(BM_SmallSaves)->Unit(benchmark::kMillisecond)->Iterations(3);

// Deleting a fifth of a 10,000 song library as the music store does it: a private child context reads what each
// song belongs to, deletes the songs and saves into the main context, which saves to the store. The argument is
// the number of songs deleted. While the parent read each deleted song on its own, every read replaying its
// growing pending changes, 500 / 1,000 / 2,000 took 3.8 s / 13 s / 70 s; read in batches, 75 / 74 / 130 ms.
void BM_DeleteManyThroughAChildContext(benchmark::State& state) {
    constexpr int kLibrarySize = 10000;
    const auto deletions = static_cast<int>(state.range(0));
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = "Delete-" + std::to_string(deletions) + "-" + std::to_string(run++) + ".storedata";
        auto filled = openStore(file);
        if (!filled || !populate(*filled, kLibrarySize)) {
            state.SkipWithError("the store could not be filled");
            return;
        }
        // Lets go of the context that inserted the library, so the delete works through a newly
        // opened one.
        filled.reset();
        auto main = openStore(file);
        auto child = ManagedObjectContext::makeChild(Type::PrivateQueue, main);
        ManagedObjectContext::ObjectList doomed;
        bool ok = true;
        child->performBlockAndWait([&] {
            auto request = child->fetchRequest("OVMedia");
            auto songs = child->execute(*request);
            ok = songs.ok();
            // Every fifth song, until enough are chosen: 500 deletions stop after index 2495.
            // 10,000 songs yield at most 2,000, so a larger argument would delete fewer than it
            // says. A failed fetch ends the loop before the results are touched.
            for (size_t i = 0; ok && i < songs->size() && doomed.size() < static_cast<size_t>(deletions); i += 5) {
                doomed.push_back((*songs)[i]);
            }
        });
        state.ResumeTiming();
        // The reads run over all songs before the first delete, and their results are dropped
        // because only their cost matters. The block may use the locals by reference since the
        // call waits for it.
        child->performBlockAndWait([&] {
            for (const auto& song : doomed) {
                song->objects("belongs_To");
                song->object("played_On");
            }
            for (const auto& song : doomed) {
                child->deleteObject(song);
            }
            ok = ok && child->save().ok();
        });
        // The child's save only reaches the main context; this second save writes to the store,
        // and both are timed.
        if (!ok || !main->save().ok()) {
            state.SkipWithError("the delete failed");
            return;
        }
    }
    state.counters["deleted"] = static_cast<double>(deletions);
}
BENCHMARK(BM_DeleteManyThroughAChildContext)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Shared body of the fetch benchmarks. A null format fetches every song; otherwise the arguments
// fill the %@ places in order.
void fetchBenchmark(benchmark::State& state, const char* format, std::vector<fnd::Value> arguments,
                    std::vector<store::SortDescriptor> sorts) {
    // This first call may fill the library, so it has to stay ahead of the timed loop.
    if (populatedStore().empty()) {
        state.SkipWithError("the store could not be filled");
        return;
    }
    size_t found = 0;
    for (auto _ : state) {
        // A fresh context each time, so every result is read from the store.
        auto context = openStore(populatedStore());
        auto request = context->fetchRequest("OVMedia");
        if (format) {
            (void)request->setPredicate(format, arguments);
        }
        (void)request->setSortDescriptors(sorts);
        auto results = context->execute(*request);
        if (!results) {
            state.SkipWithError("the fetch failed");
            return;
        }
        found = results->size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = static_cast<double>(found);
    reportPeakMemory(state);
}

void BM_NameContainsCaseInsensitive(benchmark::State& state) {
    // Finds songs only if the case folding turns "ß" into "ss". The names that then match are
    // those with i modulo 100 equal to 5, which is 1,000 songs.
    fetchBenchmark(state, "name contains[c] %@", {fnd::Value("strasse blue")}, {});
}
BENCHMARK(BM_NameContainsCaseInsensitive)->Unit(benchmark::kMillisecond);

void BM_NameContainsInOnePlaylist(benchmark::State& state) {
    // "Ёлка" is the first or second word of 19 names in every 100, so 19,000 songs pass the name
    // test alone. Playlist 76 holds the songs whose number ends in 76, all named "Ёлка Love",
    // which leaves 1,000.
    fetchBenchmark(state, "name contains[c] %@ AND ANY belongs_To.identifier == %@",
                   {fnd::Value("ёлка"), fnd::Value("playlist-76")}, {{"name", true}});
}
BENCHMARK(BM_NameContainsInOnePlaylist)->Unit(benchmark::kMillisecond);

void BM_SortedFetchByName(benchmark::State& state) {
    // No predicate, so all 100,000 songs are sorted and returned.
    fetchBenchmark(state, nullptr, {}, {{"name", true}});
}
BENCHMARK(BM_SortedFetchByName)->Unit(benchmark::kMillisecond);

void BM_SortedFetchRecentlyPlayed(benchmark::State& state) {
    // Only every fourth song has a play record, so the predicate leaves 25,000, sorted by a key on
    // the related object.
    fetchBenchmark(state, "played_On.playDate != nil", {}, {{"played_On.playDate", false}});
}
BENCHMARK(BM_SortedFetchRecentlyPlayed)->Unit(benchmark::kMillisecond);

} // namespace
