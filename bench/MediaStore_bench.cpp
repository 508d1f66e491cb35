// The music store at the size of a large library (10,000 songs in 50 playlists, one of them 5,000 songs long):
// opening it to its first answer, "All Songs" by name with the main-queue conversion, the long playlist in its own
// order, a name search, one import of 10,000 songs into an empty store, and a 5,000-entry queue list written.
// Budgets: 30 ms, 60 ms, 40 ms, 20 ms, 1.5 s and 30 ms.
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMediaItem.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/OVOrderList.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Coordinator = OVMusicLocalStoreCoordinator;
using Model = OVMusicStoreModel;
using Object = Coordinator::Object;

// These sizes also serve as the expected answers of the cases below, so the library and the checks
// follow a change here together.
constexpr int kSongs = 10'000;
constexpr int kPlaylists = 50;
constexpr int kLongPlaylist = 5'000;
constexpr int kPlaylistLength = 100;
constexpr int kQueueRecords = 5'000;

// The number is padded to five digits, which covers indices 0 to 9,999 at one width: 42 gives
// "song-00042".
std::string songId(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "song-%05d", index);
    return text;
}

std::string playlistId(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "playlist-%02d", index);
    return text;
}

// Names that do not sort the way they were added.
std::string songName(int index) {
    // 7919 shares no factor with 10,000, so the remainder visits each number from 0 to 9,999 once
    // and no two songs share a name. Index 1 gives 7919 and index 2 gives 15,838 % 10,000 = 5838.
    // The largest product, about 79 million, still fits an int.
    return "Song " + std::to_string((index * 7919) % kSongs) + " of the Library";
}

// A file the user added; it answers every request at once.
class BenchSong : public OVMediaItem {
public:
    BenchSong(std::string identifier, std::string name) : identifier_(std::move(identifier)), name_(std::move(name)) {}
    std::string identifier() const override { return identifier_; }
    std::string name() const override { return name_; }
    OVMediaContentType mediaType() const override { return OVMediaContentType::audio; }
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeLocal; }
    std::optional<std::string> albumName() const override { return "Album"; }
    std::optional<std::string> artistName() const override { return "Artist"; }
    // Each completion runs before its request returns, so an import of these songs waits on no
    // file or decoder.
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override { completion(nullptr); }
    void requestAvailability(std::function<void(bool)> completion) override { completion(true); }
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override {
        completion(fnd::Url::fileURLWithPath("/music/" + identifier_ + ".mp3"));
    }
    void requestDuration(std::function<void(double)> completion) override { completion(180); }

private:
    std::string identifier_;
    std::string name_;
};

// Runs the main run loop on the calling thread until the condition holds, with no time limit.
// Callers let their completions write to locals by reference, which works because this does not
// return before the completion has set its flag.
template <class Done>
void pumpUntil(Done done) {
    while (!done()) {
        fnd::RunLoop::main().runOnce();
    }
}

// The library, built once per process in a private home and removed at the end.
class Library {
public:
    // The first call builds the whole library, so cases make that call before their timing loop.
    // If the constructor throws, the static stays unbuilt and the next call tries again.
    static Library& shared() {
        static Library library;
        return library;
    }

    const std::string& path() const { return path_; }
    // Scratch stores sit in the same folder as the library, so they disappear with the temporary
    // home.
    std::string scratchPath(const std::string& name) const { return folder_ + "/" + name; }

private:
    // The members below are initialised before this body runs, so the temporary home already
    // exists when the defaults and the store are first touched. The songs go in first, then the
    // playlists that refer to them, then one save for everything.
    Library() {
        fnd::UserDefaults::setStandardDomain("com.lumentide.Orvo3D.MediaStoreBench");
        fnd::UserDefaults::resetStandardUserDefaults();
        std::filesystem::create_directories(folder_);
        auto coordinator = Coordinator::make(path_);
        auto context = coordinator->privateObjectContext();
        // The call waits for the block, so capturing by reference is sound and all the objects
        // exist before the save that follows.
        context->performBlockAndWait([&] {
            const fnd::Date start = fnd::Date::now();
            // Keeps the inserted songs by index, so that the playlists can link to them directly
            // instead of fetching them back.
            std::vector<Object> songs;
            songs.reserve(kSongs);
            for (int i = 0; i < kSongs; ++i) {
                auto media = context->insertNewObject(Model::kMediaEntity);
                media->setValue(Model::kIdentifier, fnd::Value(songId(i)));
                media->setValue(Model::kName, fnd::Value(songName(i)));
                // There are 300 artists and 900 albums. As 900 is a multiple of 300, all songs of
                // an album share one artist: songs 100 and 1,000 both fall in "Album 100" by
                // "Artist 100".
                media->setValue(Model::kArtistName, fnd::Value("Artist " + std::to_string(i % 300)));
                media->setValue(Model::kAlbumName, fnd::Value("Album " + std::to_string(i % 900)));
                media->setValue(Model::kPlayUrl, fnd::Value("file:///music/" + songId(i) + ".mp3"));
                // Creation dates are one second apart in the order of insertion, so no two songs
                // tie when sorted by date.
                media->setValue(Model::kCreationDate, fnd::Value(start.addingTimeInterval(i)));
                songs.push_back(std::move(media));
            }
            auto root = context->insertNewObject(Model::kCollectionEntity);
            root->setValue(Model::kIdentifier, fnd::Value(Coordinator::kRootPlaylist));
            root->setValue(Model::kName, fnd::Value("Root"));
            std::vector<std::string> rootOrder;
            for (int p = 0; p < kPlaylists; ++p) {
                auto playlist = context->insertNewObject(Model::kCollectionEntity);
                playlist->setValue(Model::kIdentifier, fnd::Value(playlistId(p)));
                playlist->setValue(Model::kName, fnd::Value("Playlist " + std::to_string(p)));
                playlist->setValue(Model::kCreationDate, fnd::Value(start));
                const int length = p == 0 ? kLongPlaylist : kPlaylistLength;
                std::vector<std::string> order;
                for (int k = 0; k < length; ++k) {
                    // A step of 13 shares no factor with 10,000, so a playlist of up to 10,000
                    // entries never repeats a song, and the expected counts can equal the lengths.
                    // Playlist 1 starts with songs 211, 224 and 237; playlist 0 wraps at k = 770,
                    // where 10,010 becomes song 10.
                    const int song = (p * 211 + k * 13) % kSongs;
                    order.push_back(songId(song));
                    // Both directions of the relationship are set here, and the identifier goes
                    // into the order in the same pass. Membership and order list must name the
                    // same songs, because the relationship alone does not carry the sequence built
                    // here.
                    playlist->addObject(Model::kContains, songs[song]);
                    songs[song]->addObject(Model::kBelongsTo, playlist);
                }
                playlist->setValue(Model::kOrderList, fnd::Value(*OVOrderList::archive(order)));
                playlist->addObject(Model::kBelongsToCollections, root);
                root->addObject(Model::kHasCollections, playlist);
                rootOrder.push_back(playlistId(p));
            }
            root->setValue(Model::kOrderList, fnd::Value(*OVOrderList::archive(rootOrder)));
            // The queue's collection is created empty, with only its identifier; the queue-writing
            // case later names its list by the same identifier.
            auto queue = context->insertNewObject(Model::kCollectionEntity);
            queue->setValue(Model::kIdentifier, fnd::Value(Coordinator::kUpNextQueue));
        });
        // Every reading case depends on this data, so a failed save stops the set-up instead of
        // leaving a partial library to be timed.
        if (auto error = coordinator->saveContext()) {
            throw std::runtime_error("the library could not be saved: " + error->localizedDescription());
        }
    }

    // The order of these three is required: the folder is derived from the home and the store path
    // from the folder, and members are initialised in the order of declaration.
    fnd::test::TemporaryHome home_{"orvo-media-store-bench"};
    std::string folder_ = home_.dataHome() + "/Orvo3D";
    std::string path_ = folder_ + "/" + Coordinator::kStoreFileName;
};

// A coordinator that has answered once, as the library browser finds it after start-up.
std::shared_ptr<Coordinator> warmCoordinator() {
    // Made once and shared by the cases that must not pay for opening the store. The library
    // static is completed while this one is still being initialised, so at exit this reference is
    // released before the home is removed.
    static std::shared_ptr<Coordinator> coordinator = [] {
        auto made = Coordinator::make(Library::shared().path());
        bool done = false;
        made->fetchAllMediaItems([&](auto, auto) { done = true; });
        pumpUntil([&] { return done; });
        return made;
    }();
    return coordinator;
}

// Turns a wrong count into a reported error, so that an empty or partial answer does not pass for
// a fast one.
void expectItems(benchmark::State& state, size_t count, size_t expected) {
    if (count != expected) {
        state.SkipWithError(("answered " + std::to_string(count) + " items, not " + std::to_string(expected)).c_str());
    }
}

void BM_OpenToFirstAnswer(benchmark::State& state) {
    const std::string& path = Library::shared().path();
    for (auto _ : state) {
        // Every iteration opens the store anew, so the timed part covers making the coordinator
        // and its first fetch, but not building the library.
        auto coordinator = Coordinator::make(path);
        size_t count = 0;
        bool done = false;
        coordinator->fetchUserPlaylists([&](auto playlists, auto) {
            // A null answer counts as zero and so fails the check. The expected 50 covers the
            // playlists alone; the root and queue collections are in the store as well but must
            // not appear here.
            count = playlists ? playlists->size() : 0;
            done = true;
        });
        pumpUntil([&] { return done; });
        state.PauseTiming();
        // Teardown stays outside the timing. The empty block has to take its turn on the
        // coordinator's queue before the reference held here is dropped.
        coordinator->dispatchQueue()->sync([] {});
        coordinator.reset();
        expectItems(state, count, kPlaylists);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstAnswer)->Unit(benchmark::kMillisecond);

void BM_AllSongsByName(benchmark::State& state) {
    auto coordinator = warmCoordinator();
    for (auto _ : state) {
        size_t count = 0;
        bool done = false;
        // The identifier stands for the whole library rather than for one of the stored playlists,
        // so the answer must hold all 10,000 songs.
        coordinator->fetchCollectionItems(std::string(Coordinator::kAllSongs), [&](auto items, auto) {
            count = items ? items->size() : 0;
            done = true;
        });
        pumpUntil([&] { return done; });
        expectItems(state, count, kSongs);
    }
}
BENCHMARK(BM_AllSongsByName)->Unit(benchmark::kMillisecond);

void BM_OrderedPlaylist(benchmark::State& state) {
    auto coordinator = warmCoordinator();
    for (auto _ : state) {
        size_t count = 0;
        bool done = false;
        // Playlist 0 is the long one. Its 5,000 songs are all different, so any shortfall in the
        // count shows as an error.
        coordinator->fetchCollectionItems(playlistId(0), [&](auto items, auto) {
            count = items ? items->size() : 0;
            done = true;
        });
        pumpUntil([&] { return done; });
        expectItems(state, count, kLongPlaylist);
    }
}
BENCHMARK(BM_OrderedPlaylist)->Unit(benchmark::kMillisecond);

void BM_NameSearch(benchmark::State& state) {
    auto coordinator = warmCoordinator();
    size_t count = 0;
    for (auto _ : state) {
        bool done = false;
        // The query is in lower case while the stored names begin with "Song". The numbers
        // beginning with 12 are 12 itself, 120 to 129 and 1200 to 1299, which makes 111 names
        // starting with that text.
        coordinator->searchItems(nullptr, true, std::string("song 12"), [&](auto items, auto) {
            count = items ? items->size() : 0;
            done = true;
        });
        pumpUntil([&] { return done; });
    }
    // The number of matches is reported beside the time rather than checked, and comes from the
    // last iteration.
    state.counters["matches"] = static_cast<double>(count);
}
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMillisecond);

void BM_AddItems(benchmark::State& state) {
    // The songs are made once and reused by each round. Their "import-" prefix keeps the
    // identifiers apart from those of the shared library.
    Coordinator::Items items;
    for (int i = 0; i < kSongs; ++i) {
        items.push_back(std::make_shared<BenchSong>("import-" + songId(i), songName(i)));
    }
    const std::string path = Library::shared().scratchPath("Import.storedata");
    for (auto _ : state) {
        state.PauseTiming();
        // The store's main file goes together with the two side files that SQLite keeps in
        // write-ahead mode, since a leftover log must not meet a new database. Removing a file
        // that does not exist is no error, so the first round passes too.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path + suffix);
        }
        // Order lists kept in the defaults would outlast the deleted store, so they are cleared
        // too and each round starts from the same state.
        fnd::UserDefaults::standardUserDefaults()->removeObject("MusicPlayerOrderList");
        fnd::UserDefaults::standardUserDefaults()->removeObject("MusicPlayerOriginalOrderList");
        auto coordinator = Coordinator::make(path);
        // The returned context is not used; asking for it here keeps whatever work the call does
        // out of the timed import.
        coordinator->privateObjectContext();
        state.ResumeTiming();
        bool done = false;
        std::optional<fnd::Error> failure;
        coordinator->addItems(items, nullptr, true, [&](std::optional<fnd::Error> error) {
            // The error is stored before the flag is set, so it is in place when the pump returns.
            failure = std::move(error);
            done = true;
        });
        pumpUntil([&] { return done; });
        state.PauseTiming();
        if (failure) {
            state.SkipWithError(failure->localizedDescription().c_str());
        }
        coordinator->dispatchQueue()->sync([] {});
        // The coordinator is released before the next round deletes the files it had open.
        coordinator.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = kSongs;
}
// The count is fixed at three because each round is long and has untimed set-up that the library's
// own choice of iterations would repeat many times.
BENCHMARK(BM_AddItems)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QueueListWrite(benchmark::State& state) {
    auto coordinator = warmCoordinator();
    auto list = std::make_shared<OVDefaultItemCollection>();
    list->setIdentifier(Coordinator::kUpNextQueue);
    list->setItemName(Coordinator::kUpNextQueue);
    std::vector<OVMixedSourceRecord> records;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        records.clear();
        for (int i = 0; i < kQueueRecords; ++i) {
            // Shifting the start by one each round makes every list differ from the one before:
            // round 0 writes songs 0 to 4,999 and round 1 writes 1 to 5,000. From round 5,001 on,
            // the remainder wraps the tail back to song 0.
            records.push_back({songId((i + round) % kSongs), 0});
        }
        ++round;
        state.ResumeTiming();
        // The completion does nothing and the loop does not wait for it, so the measured time is
        // that of the call until it returns.
        coordinator->addMediaItemsToQueueCollection(list, records, [] {});
    }
}
BENCHMARK(BM_QueueListWrite)->Unit(benchmark::kMillisecond);

} // namespace
