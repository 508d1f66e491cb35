// The Music library at 20,000 tracks, from the music folder and from an export, and the local store beside it:
// the folder walked (budget 400 ms) and read with its tags off the main thread (20 s), and read again unchanged;
// an export opened and its first song list through the import service (1.5 s), the list again from the cache (1 ms),
// a song search (15 ms); a name search of a 20,000-song store (25 ms); a 20,000-file folder picked (no file opened,
// 300 ms); "All Songs" of that store through the local library's view model to its items (120 ms) and a switch of
// its sort order (120 ms); the total play time of 5,000 songs that know their length (20 ms).
#include "app/browser/OVLocalLibraryVM.h"
#include "app/browser/OVMusicLibraryVMDelegate.h"
#include "app/core/OVUtilities.h"
#include "app/media/OVFinderPickerModel.h"
#include "app/media/OVMediaItem.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/OViTunesFactoryService.h"
#include "app/media/OViTunesItemCollection.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/media/ExportedMusicLibrary.h"
#include "platform/media/MusicFolderLibrary.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Times library calls against one set of kTracks songs, written to disk as a folder, an export and
// a store on first use. Asynchronous calls share a pattern: the callback keeps its result and sets
// a flag while pumpUntil turns the main run loop until the flag is up. The coordinator, the import
// service and the view model live in function-local statics, so loading them falls outside the
// timed loops and happens once however often a benchmark function runs. Most benchmarks end by
// comparing the last count with kTracks, so a quick but incomplete answer is reported as an error.
constexpr int kTracks = 20'000;
// Album is index / 20 and artist is album / 5: track 12,345 is the sixth of album 617, by artist
// 123.
constexpr int kTracksPerAlbum = 20;
constexpr int kAlbumsPerArtist = 5;
// Each of these playlists takes the next 500 tracks, 10,000 in all. More than 40 would run past
// the end of the track list in makeExport.
constexpr int kExportPlaylists = 20;

// The condition is tested before the loop turns, so a callback that has already answered costs no
// turn. There is no deadline: the caller must have started work that ends up making done() true,
// on failure too.
template <class Done> void pumpUntil(Done done) {
    while (!done()) {
        fnd::RunLoop::main().runOnce();
    }
}

// Low byte first, as RIFF wants it whatever the machine's byte order: 0x1234 becomes 34 12.
void put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// The low half goes first, which keeps all four bytes little-endian: 16000 (0x3E80) becomes 80 3E
// 00 00.
void put32(std::string& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// Appends id, size and body. The id must have four characters, since exactly four are read, hence
// the trailing space in "fmt ". Chunks start on even offsets, so an odd body gets a zero byte that
// the size leaves out: "Artist 7" with its terminator is 9 bytes, written as size 9 and followed
// by one pad byte.
void putChunk(std::string& out, const char* id, const std::string& body) {
    out.append(id, 4);
    put32(out, static_cast<uint32_t>(body.size()));
    out += body;
    if (body.size() % 2) {
        out.push_back('\0');
    }
}

// A small tagged file as a tagging program leaves it: 16-bit mono PCM with the title, artist and album in the
// RIFF INFO list, a tenth of a second long.
std::string taggedWave(const std::string& title, const std::string& artist, const std::string& album) {
    // Built from the inside out, because each chunk's size stands before its body and must be
    // known when it is written.
    std::string format;
    put16(format, 1);     // PCM
    put16(format, 1);     // mono
    put32(format, 8000);  // frames per second
    put32(format, 16000); // bytes per second
    put16(format, 2);     // block
    put16(format, 16);    // bits
    // A LIST body opens with its bare type name, without a size, and the tag chunks follow it.
    std::string info = "INFO";
    // The terminating zero is part of the tag's text and is counted in the chunk size.
    putChunk(info, "INAM", title + '\0');
    putChunk(info, "IART", artist + '\0');
    putChunk(info, "IPRD", album + '\0');
    std::string body = "WAVE";
    putChunk(body, "fmt ", format);
    putChunk(body, "LIST", info);
    // 1600 bytes are 800 frames of two bytes, a tenth of a second at 8000 frames per second.
    putChunk(body, "data", std::string(1600, '\0'));
    std::string file;
    putChunk(file, "RIFF", body);
    return file;
}

// 7919 shares no factor with 20,000, so the numbers are a permutation: titles stay unique but do
// not follow the index. Indexes 1, 2 and 3 give 7919, 15838 and 3757. The largest product, about
// 158 million, fits an int.
std::string trackTitle(int index) {
    return "Track " + std::to_string((index * 7919) % kTracks) + " of the Folder";
}

// A private home holding a music folder of 20,000 tagged files (200 artists, 5 albums each, 20 tracks per album),
// an export of as many tracks, and the store; built once per process, removed at the end.
class Fixture {
public:
    // Built by the first caller. The static helpers below call this while building their own
    // objects, so the fixture is complete before they are and is destroyed after them, when
    // nothing they hold still uses the store file.
    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }

    const std::string& musicFolder() const { return music_; }
    const std::string& exportPath() const { return export_; }
    const std::string& storePath() const { return store_; }

    // Judges by the extension alone. The walk, the tag reader and the reload share this test, so
    // their counts can be compared with the same number.
    static bool accept(const std::string& path) {
        return OVUtilities::isSupportedMediaFile(fnd::Paths::extension(path));
    }

private:
    // The members are initialised before this body runs, so the temporary home and the three paths
    // are ready for the builders. An exception from a builder still destroys home_, and the next
    // call of shared() starts again.
    Fixture() {
        fnd::UserDefaults::setStandardDomain("com.lumentide.Orvo3D.LibraryBench");
        fnd::UserDefaults::resetStandardUserDefaults();
        makeMusicFolder();
        makeExport();
        makeStore();
    }

    void makeMusicFolder() {
        for (int i = 0; i < kTracks; ++i) {
            const int album = i / kTracksPerAlbum;
            const int artist = album / kAlbumsPerArtist;
            char folder[64];
            std::snprintf(folder, sizeof folder, "/Artist %03d/Album %04d", artist, album);
            // Tracks are visited in order, so an album's first track makes the folder for all 20.
            // The stream below does not create folders, which is why this has to come before the
            // write.
            if (i % kTracksPerAlbum == 0) {
                std::filesystem::create_directories(music_ + folder);
            }
            char name[32];
            std::snprintf(name, sizeof name, "/%02d ", i % kTracksPerAlbum + 1);
            // Track 20 becomes "/Artist 000/Album 0001/01 Track 18380 of the Folder.wav" under the
            // music folder. Its tags say "Artist 0" and "Album 1", without the padding of the
            // folder names.
            const std::string path = music_ + folder + name + trackTitle(i) + ".wav";
            const std::string bytes =
                taggedWave(trackTitle(i), "Artist " + std::to_string(artist), "Album " + std::to_string(album));
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }

    void makeExport() {
        fnd::Dictionary tracks;
        // Holds one reference per track, by ID only. The playlists below are this list or slices
        // of it.
        fnd::Array all;
        for (int i = 0; i < kTracks; ++i) {
            char hex[17];
            // Sixteen digits and the terminator fill the 17 bytes. Counting from 0x1000000 keeps
            // the track IDs apart from the playlists' IDs, which are 1, 2 and 0x100 upwards.
            std::snprintf(hex, sizeof hex, "%016llX", 0x1000000ull + static_cast<unsigned long long>(i));
            // The same number is the entry's key as text and its "Track ID" as an integer, and
            // playlist items refer to the track by it. The IDs run from 1000 to 20,999.
            const int trackID = 1000 + i;
            tracks[std::to_string(trackID)] =
                fnd::Value{{"Track ID", trackID},
                           {"Persistent ID", hex},
                           {"Name", trackTitle(i)},
                           {"Artist", "Artist " + std::to_string(i / (kTracksPerAlbum * kAlbumsPerArtist))},
                           {"Album", "Album " + std::to_string(i / kTracksPerAlbum)},
                           {"Total Time", 180'000 + i},
                           {"Location", "file:///home/user/Music/Track%20" + std::to_string(i) + ".m4a"}};
            all.push_back(fnd::Value{{"Track ID", trackID}});
        }
        // The two full lists and the 20 slices hold 50,000 items between them, while BM_OpenExport
        // expects 20,000: a track must count once however many playlists name it.
        fnd::Array playlists;
        playlists.push_back(
            fnd::Value{{"Name", "Library"}, {"Playlist Persistent ID", "0000000000000001"}, {"Playlist Items", all}});
        playlists.push_back(fnd::Value{{"Name", "Music"},
                                       {"Distinguished Kind", 3},
                                       {"Playlist Persistent ID", "0000000000000002"},
                                       {"Playlist Items", all}});
        for (int p = 0; p < kExportPlaylists; ++p) {
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016X", 0x100 + p);
            // Playlist 3 takes indexes 1500 to 1999, which are track IDs 2500 to 2999.
            fnd::Array items(all.begin() + p * 500, all.begin() + (p + 1) * 500);
            playlists.push_back(fnd::Value{
                {"Name", "Playlist " + std::to_string(p)}, {"Playlist Persistent ID", hex}, {"Playlist Items", items}});
        }
        const fnd::Value root{{"Major Version", 1}, {"Tracks", tracks}, {"Playlists", playlists}};
        auto data = fnd::PropertyList::encode(root, fnd::PropertyList::Format::Xml);
        // The encoding is tested first, so data is dereferenced only when there is some.
        if (!data || !fnd::FileSystem::writeAtomically(export_, *data).ok()) {
            throw std::runtime_error("the export could not be written");
        }
    }

    void makeStore() {
        using Model = OVMusicStoreModel;
        std::filesystem::create_directories(fnd::Paths::deletingLastComponent(store_));
        auto coordinator = OVMusicLocalStoreCoordinator::make(store_);
        auto context = coordinator->privateObjectContext();
        // Waits for the block to finish, so the captured references stay valid and every song is
        // in the context before the save.
        context->performBlockAndWait([&] {
            // One start time for all songs: song i is dated i seconds later, so the dates are
            // distinct and follow the index while the titles do not.
            const fnd::Date start = fnd::Date::now();
            for (int i = 0; i < kTracks; ++i) {
                auto media = context->insertNewObject(Model::kMediaEntity);
                media->setValue(Model::kIdentifier, fnd::Value("song-" + std::to_string(i)));
                media->setValue(Model::kName, fnd::Value(trackTitle(i)));
                // 900 is a multiple of 300, so the songs of one album share one artist. An artist
                // gets 66 or 67 songs, an album 22 or 23.
                media->setValue(Model::kArtistName, fnd::Value("Artist " + std::to_string(i % 300)));
                media->setValue(Model::kAlbumName, fnd::Value("Album " + std::to_string(i % 900)));
                media->setValue(Model::kPlayUrl, fnd::Value("file:///music/" + std::to_string(i) + ".mp3"));
                media->setValue(Model::kCreationDate, fnd::Value(start.addingTimeInterval(i)));
            }
        });
        if (auto error = coordinator->saveContext()) {
            throw std::runtime_error("the store could not be saved: " + error->localizedDescription());
        }
        // The call returns once the queue has run the empty block. On a queue that runs its blocks
        // in order, whatever the save put there is then finished before the coordinator goes out
        // of scope.
        coordinator->dispatchQueue()->sync([] {});
    }

    // Must stay the first member: the paths below are built from it in declaration order.
    fnd::test::TemporaryHome home_{"orvo-library-bench"};
    std::string music_ = home_.path() + "/Music";
    std::string export_ = home_.path() + "/Library.xml";
    std::string store_ = home_.dataHome() + "/Orvo3D/" + OVMusicLocalStoreCoordinator::kStoreFileName;
};

// Called after the timed loop, so it costs no measured time. It sees the count of the last
// iteration only.
void expectCount(benchmark::State& state, size_t count, size_t expected) {
    if (count != expected) {
        state.SkipWithError(("answered " + std::to_string(count) + ", not " + std::to_string(expected)).c_str());
    }
}

void BM_WalkMusicFolder(benchmark::State& state) {
    const std::string& folder = Fixture::shared().musicFolder();
    size_t files = 0;
    for (auto _ : state) {
        fnd::FileSystem::EnumerationLimits limits;
        limits.skipsHiddenEntries = true;
        auto walk = fnd::FileSystem::enumerate(folder, limits);
        // Cleared for each walk; otherwise three iterations would add up to 60,000 and fail the
        // check.
        files = 0;
        for (const auto& entry : walk->entries) {
            // Adds 1 or 0. The kind is tested first, so the artist and album folders never reach
            // the extension test.
            files += entry.kind == fnd::FileSystem::EntryKind::RegularFile && Fixture::accept(entry.relativePath);
        }
    }
    expectCount(state, files, kTracks);
}
BENCHMARK(BM_WalkMusicFolder)->Unit(benchmark::kMillisecond);

void BM_ReadMusicFolderWithTags(benchmark::State& state) {
    const std::string& folder = Fixture::shared().musicFolder();
    size_t items = 0;
    for (auto _ : state) {
        auto library = media::MusicFolderLibrary::open(folder, Fixture::accept);
        // A failed open counts as zero items, which expectCount then reports.
        items = library ? library.value()->allMediaItems().size() : 0;
    }
    expectCount(state, items, kTracks);
}
BENCHMARK(BM_ReadMusicFolderWithTags)->Unit(benchmark::kMillisecond)->Iterations(1);

// A reload with nothing changed: the walk and a look at each file, none opened.
void BM_ReloadUnchangedMusicFolder(benchmark::State& state) {
    // Opened before the loop, so the first reading of the tags is not timed.
    auto library = media::MusicFolderLibrary::open(Fixture::shared().musicFolder(), Fixture::accept);
    for (auto _ : state) {
        if (!library.value()->reloadData().ok()) {
            state.SkipWithError("the reload failed");
        }
    }
    expectCount(state, library.value()->allMediaItems().size(), kTracks);
}
BENCHMARK(BM_ReloadUnchangedMusicFolder)->Unit(benchmark::kMillisecond);

void BM_OpenExport(benchmark::State& state) {
    const std::string& path = Fixture::shared().exportPath();
    size_t items = 0;
    for (auto _ : state) {
        auto library = media::ExportedMusicLibrary::open(path);
        items = library ? library.value()->allMediaItems().size() : 0;
    }
    expectCount(state, items, kTracks);
}
BENCHMARK(BM_OpenExport)->Unit(benchmark::kMillisecond);

// A coordinator of the 20,000-song store that has answered once, as the browser finds it after start-up.
std::shared_ptr<OVMusicLocalStoreCoordinator> warmStore() {
    // The first answer is awaited here and its content ignored; only its effect on the coordinator
    // matters. The flag may be captured by reference because pumpUntil keeps this frame alive
    // until the callback has run.
    static auto coordinator = [] {
        auto made = OVMusicLocalStoreCoordinator::make(Fixture::shared().storePath());
        bool done = false;
        made->fetchAllMediaItems([&](auto, auto) { done = true; });
        pumpUntil([&] { return done; });
        return made;
    }();
    return coordinator;
}

void BM_StoreNameSearch(benchmark::State& state) {
    auto coordinator = warmStore();
    size_t count = 0;
    for (auto _ : state) {
        bool done = false;
        // The stored titles begin with a capital "Track". A search that ignores case and matches
        // part of the title finds the numbers 12, 120 to 129, 1200 to 1299 and 12000 to 12999:
        // 1,111 songs.
        coordinator->searchItems(nullptr, true, std::string("track 12"), [&](auto items, auto) {
            count = items ? items->size() : 0;
            done = true;
        });
        pumpUntil([&] { return done; });
    }
    // Reported rather than checked, so a change in what the search matches shows in the results
    // beside its time.
    state.counters["matches"] = static_cast<double>(count);
}
BENCHMARK(BM_StoreNameSearch)->Unit(benchmark::kMillisecond);

// The import service over the export, with its song list read once, as the browser finds it after a first look.
std::shared_ptr<OViTunesFactoryService> warmService() {
    // The static keeps the service, and with it the list it has read, for both BM_CachedSongList
    // and BM_SearchSongs.
    static std::shared_ptr<OViTunesFactoryService> service = [] {
        auto made =
            OViTunesFactoryService::make(media::ExportedMusicLibrary::open(Fixture::shared().exportPath()).value());
        bool done = false;
        made->fetchAllSongs([&](auto) { done = true; });
        pumpUntil([&] { return done; });
        return made;
    }();
    return service;
}

// A missing collection and a collection without a list both count as zero, so a failed fetch fails
// the count check instead of being dereferenced.
size_t songCount(const std::shared_ptr<OViTunesItemCollection>& songs) {
    return songs && songs->itemCollection() ? songs->itemCollection()->size() : 0;
}

void BM_OpenExportToFirstSongList(benchmark::State& state) {
    const std::string& path = Fixture::shared().exportPath();
    size_t count = 0;
    for (auto _ : state) {
        // Library and service are made anew in each iteration, so no song list cached by an
        // earlier service can shorten the time.
        auto library = media::ExportedMusicLibrary::open(path);
        auto service = OViTunesFactoryService::make(library ? library.value() : nullptr);
        bool done = false;
        service->fetchAllSongs([&](std::shared_ptr<OViTunesItemCollection> songs) {
            count = songCount(songs);
            done = true;
        });
        pumpUntil([&] { return done; });
        // Letting go of the service is not part of reaching the first list, so the clock stands
        // still for it.
        state.PauseTiming();
        service.reset();
        state.ResumeTiming();
    }
    expectCount(state, count, kTracks);
}
BENCHMARK(BM_OpenExportToFirstSongList)->Unit(benchmark::kMillisecond);

void BM_CachedSongList(benchmark::State& state) {
    auto service = warmService();
    size_t count = 0;
    for (auto _ : state) {
        bool done = false;
        // The time includes the trip through the run loop when the answer arrives there, not just
        // the cache lookup.
        service->fetchAllSongs([&](std::shared_ptr<OViTunesItemCollection> songs) {
            count = songCount(songs);
            done = true;
        });
        pumpUntil([&] { return done; });
    }
    expectCount(state, count, kTracks);
}
BENCHMARK(BM_CachedSongList)->Unit(benchmark::kMicrosecond);

void BM_SearchSongs(benchmark::State& state) {
    auto service = warmService();
    size_t count = 0;
    for (auto _ : state) {
        bool done = false;
        // Upper case this time, against titles written "Track": the search has to fold case to
        // find anything.
        service->searchSongs("TRACK 12", [&](std::optional<OViTunesFactoryService::Items> items) {
            count = items ? items->size() : 0;
            done = true;
        });
        pumpUntil([&] { return done; });
    }
    state.counters["matches"] = static_cast<double>(count);
}
BENCHMARK(BM_SearchSongs)->Unit(benchmark::kMillisecond);

void BM_PickFolderOf20000Files(benchmark::State& state) {
    // The flag marks the URL as a folder. The files lie two levels below it, so a full count shows
    // that the picker went through the artist and album folders.
    const fnd::Url folder = fnd::Url::fileURLWithPath(Fixture::shared().musicFolder(), true);
    OVFinderPickerModel model;
    size_t count = 0;
    for (auto _ : state) {
        bool done = false;
        model.collectMediaItems({folder}, [&](OVFinderPickerModel::Items items) {
            count = items.size();
            done = true;
        });
        pumpUntil([&] { return done; });
    }
    expectCount(state, count, kTracks);
}
BENCHMARK(BM_PickFolderOf20000Files)->Unit(benchmark::kMillisecond);

// The browser's side of the local library's view model: it only counts what arrives.
class LoadCounter : public OVMusicLibraryVMDelegate {
public:
    void showChildren(const OVLibraryItem&) override {}
    void didBeginLoading(const OVLibraryItem&) override {}
    void didEndLoading(const OVLibraryItem&) override {}
    // A null item means the root list; any other item means the children of that item. Only the
    // latter sets done, so a root list arriving late cannot end a wait in LibraryView::load.
    void didLoadItems(const OVLibraryItems& items, const OVLibraryItem& item) override {
        if (!item) {
            root = items;
        } else {
            loaded = items.size();
            done = true;
        }
    }
    void reloadItem(const OVLibraryItem&) override {}
    // A failure ends the wait as well; without this pumpUntil would go on turning the loop.
    void didFailLoading(const fnd::Error&, const OVLibraryItem&) override { done = true; }
    void hideError(const OVLibraryItem&) override {}
    void showEmptyPlaceholder(const OVLibraryItem&) override {}
    void hideEmptyPlaceholder(const OVLibraryItem&) override {}
    void clearColumn(const OVLibraryItem&) override {}
    void setColumnHeaderHidden(bool, const OVLibraryItem&) override {}

    // Becoming non-empty is the sign LibraryView's constructor waits for.
    OVLibraryItems root;
    size_t loaded = 0;
    bool done = false;
};

// The view model over the warm store with its root list loaded and "All Songs" selected.
struct LibraryView {
    // Declared before the model, so it is destroyed after this struct has given up its hold on the
    // model.
    std::shared_ptr<LoadCounter> delegate = std::make_shared<LoadCounter>();
    std::shared_ptr<OVLocalLibraryVM> model;
    OVLibraryItem allSongs;

    static LibraryView& shared() {
        static LibraryView view;
        return view;
    }

    // Runs start and waits for the next list of children or a failure. The flag is cleared before
    // start, not after: an answer may come while start is still running, and a flag left over from
    // the last load would end the wait at once.
    size_t load(const std::function<void()>& start) {
        delegate->done = false;
        start();
        pumpUntil([&] { return delegate->done; });
        return delegate->loaded;
    }

private:
    LibraryView() {
        OVLocalLibraryVM::Services services;
        services.storeCoordinator = warmStore();
        model = std::make_shared<OVLocalLibraryVM>(services);
        // Set before the root list is requested, so there is someone to receive the answer the
        // next lines wait for.
        model->setDelegate(delegate);
        model->loadRootItems();
        pumpUntil([&] { return !delegate->root.empty(); });
        // The entry is found by identifier and not by position, so the order of the root list may
        // change.
        for (const OVLibraryItem& item : delegate->root) {
            if (item && item->identifier() == OVLocalLibraryVM::kAllSongs) {
                allSongs = item;
            }
        }
        if (!allSongs) {
            throw std::runtime_error("the root list has no \"All Songs\"");
        }
        // Done once, outside the timing. BM_SortSwitch changes the sort order without naming an
        // item and then waits for a list to arrive, so a selection has to be in place.
        model->selectItem(allSongs);
    }
};

void BM_AllSongsThroughTheViewModel(benchmark::State& state) {
    LibraryView& view = LibraryView::shared();
    size_t count = 0;
    for (auto _ : state) {
        // Timed from the request to the delegate receiving the items, with the run loop turning in
        // between.
        count = view.load([&] { view.model->loadChildren(view.allSongs); });
    }
    expectCount(state, count, kTracks);
}
BENCHMARK(BM_AllSongsThroughTheViewModel)->Unit(benchmark::kMillisecond);

void BM_SortSwitch(benchmark::State& state) {
    LibraryView& view = LibraryView::shared();
    size_t count = 0;
    int64_t sortType = 0;
    for (auto _ : state) {
        sortType = sortType == 0 ? 1 : 0;
        count = view.load([&] { view.model->setPlaylistSortType(sortType); });
    }
    // A new order must neither drop nor repeat a song, so the count stays the full one.
    expectCount(state, count, kTracks);
}
BENCHMARK(BM_SortSwitch)->Unit(benchmark::kMillisecond);

// A song whose length is known: it answers at once, as a stored or already probed song does.
class KnownLengthSong : public OVMediaItem {
public:
    // Lengths run from 120 to 419 seconds and repeat every 300 songs. The 5,000 songs below add up
    // to 1,337,500 seconds, or 371 hours, 31 minutes and 40 seconds.
    explicit KnownLengthSong(int index) : identifier_("known-" + std::to_string(index)), seconds_(120 + index % 300) {}
    std::string identifier() const override { return identifier_; }
    std::string name() const override { return identifier_; }
    OVMediaContentType mediaType() const override { return OVMediaContentType::audio; }
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeLocal; }
    std::optional<std::string> albumName() const override { return std::nullopt; }
    std::optional<std::string> artistName() const override { return std::nullopt; }
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override { completion(nullptr); }
    void requestAvailability(std::function<void(bool)> completion) override { completion(true); }
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override { completion(std::nullopt); }
    // Calls back before it returns, so the benchmark measures the adding up and its bookkeeping
    // rather than the probing of files.
    void requestDuration(std::function<void(double)> completion) override { completion(seconds_); }

private:
    std::string identifier_;
    double seconds_;
};

void BM_TotalDurationOf5000KnownSongs(benchmark::State& state) {
    // Borrowed only for its model's totalDuration; the songs summed are made here and do not come
    // from the store.
    LibraryView& view = LibraryView::shared();
    OVLibraryItems songs;
    for (int i = 0; i < 5'000; ++i) {
        songs.push_back(std::make_shared<KnownLengthSong>(i));
    }
    std::string text;
    for (auto _ : state) {
        bool done = false;
        // The total arrives as finished text, so its formatting is timed too.
        view.model->totalDuration(songs, [&](std::string total) {
            text = std::move(total);
            done = true;
        });
        pumpUntil([&] { return done; });
    }
    if (text.empty()) {
        state.SkipWithError("no total");
    }
    // Puts the last total beside the time, where a wrong sum can be seen; the check above only
    // asks that there is one.
    state.SetLabel(text);
}
BENCHMARK(BM_TotalDurationOf5000KnownSongs)->Unit(benchmark::kMillisecond);

} // namespace
