/*
 * Builds real folder trees of generated audio in a temporary folder, opens them as a library and
 * checks what comes out: rows, the playlist, identifiers, walk counts and cache contents. Most
 * tests follow one path: lay out files, open or scan, change something on disk, then reload or
 * open again and compare with the earlier answer. Since the library decides by size and
 * modification time whether a file must be opened, many tests set those times by hand instead of
 * relying on the clock. The scan tests share locals with a listener that runs on the library's
 * thread, so those locals are declared before the library and outlive it.
 */
#include "platform/media/MusicFolderCache.h"
#include "platform/media/MusicFolderLibrary.h"

#include "platform/foundation/Paths.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace media {
namespace {

namespace fs = std::filesystem;
using test::TemporaryMediaFolder;
using test::ToneRecipe;

// The caller's rule in the program is by extension and ignores case; this stands in for it.
bool isMedia(const std::string& path) {
    // The cast to unsigned char in the lambda matters: std::tolower is undefined for negative
    // values, which a plain char holding a non-ASCII byte can be. "untagged.WAV" gives "wav" here
    // and is taken.
    std::string ext = fnd::Paths::extension(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "mp3" || ext == "wav" || ext == "flac";
}

// One second of mono keeps encoding quick and gives the length tests a known value, about 1000 ms.
// With no tags passed, the title has to come from the file name.
ToneRecipe tone(std::string container, std::map<std::string, std::string> tags = {}) {
    ToneRecipe recipe;
    recipe.container = std::move(container);
    recipe.channels = 1;
    recipe.seconds = 1.0;
    recipe.tags = std::move(tags);
    return recipe;
}

// Everything about a tree that reading it must not change: names, kinds, sizes and modification times.
std::map<std::string, std::string> snapshot(const std::string& root) {
    // The iterator does not follow folder links by default, so a link back to the root cannot make
    // this run for ever. symlink_status records a link as a link, not as what it points to. Size
    // and time are added for regular files only; folders and links contribute their path and kind.
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::error_code error;
        const auto status = entry.symlink_status();
        std::string facts = std::to_string(static_cast<int>(status.type()));
        if (fs::is_regular_file(status)) {
            facts += " " + std::to_string(entry.file_size()) + " " +
                     std::to_string(fs::last_write_time(entry.path(), error).time_since_epoch().count());
        }
        state[entry.path().string()] = facts;
    }
    return state;
}

// Returns the first match, or null when there is none. The pointer goes into the caller's vector,
// so that vector must be a named one that outlives it; callers that need the item check for null
// with ASSERT_NE first.
const LibraryMediaItem* itemNamed(const std::vector<LibraryMediaItem>& items, const std::string& title) {
    auto found = std::find_if(items.begin(), items.end(), [&](auto& item) { return item.title == title; });
    return found == items.end() ? nullptr : &*found;
}

// Holds one tree in which four files should be listed (one tagged, one without tags, one lossless,
// one damaged) among entries that should not. The library from open() keeps a callback that points
// at this fixture, so it must not outlive the test; the tests hold it in a local of the test body.
class MusicFolderLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = files_.path("Music");
        fs::create_directories(root_ + "/Artist/Album");
        files_.tone("Music/Artist/Album/01 Tagged.mp3",
                    tone("mp3", {{"title", "Tagged Song"}, {"album", "The Album"}, {"artist", "The Artist"}}));
        files_.tone("Music/untagged.WAV", tone("wav"));
        files_.tone("Music/b.flac", tone("flac", {{"title", "Lossless"}}));
        // The extension rule takes this file although it holds no sound, so it must still be
        // listed, under its file name and with a length of 0.
        std::ofstream(root_ + "/damaged.mp3") << "not audio at all";
        std::ofstream(root_ + "/notes.txt") << "not media";
        // What must add nothing: a folder named like a song, hidden files and folders, links to folders.
        fs::create_directories(root_ + "/x.mp3");
        files_.tone("Music/.hidden.mp3", tone("wav"));
        fs::create_directories(root_ + "/.trash");
        files_.tone("Music/.trash/gone.mp3", tone("wav"));
        // A relative link target is resolved from the folder the link is in, so "." makes "loop"
        // point at the music folder itself. A walk that followed it would find the same songs
        // again at each level. The next link would list the tagged song a second time under
        // another path.
        fs::create_directory_symlink(".", root_ + "/loop");
        fs::create_directory_symlink(root_ + "/Artist", root_ + "/Artist again");
    }

    // Wraps the extension rule so that each path the library asks about is kept in asked_. The
    // lock guards the set whichever thread the question comes from, so a test must not hold mutex_
    // while it makes the library walk.
    fnd::Expected<std::shared_ptr<MusicFolderLibrary>> open() {
        return MusicFolderLibrary::open(root_, [this](const std::string& path) {
            std::lock_guard lock(mutex_);
            asked_.insert(path);
            return isMedia(path);
        });
    }

    TemporaryMediaFolder files_;
    std::string root_;
    std::mutex mutex_;
    std::set<std::string> asked_;
};

TEST(MusicFolderLibrary, WaveTagsInAnId3ChunkAndNamesThatAreNotUtf8ListAsValidText) {
    TemporaryMediaFolder files;
    const std::string root = files.path("Music");
    fs::create_directories(root);
    // FFmpeg's writer adds an INFO list naming itself; the tagger's ID3 chunk follows the sound.
    const std::string tagged = files.tone("Music/tagged.wav", tone("wav"));
    // RIFF chunk names are exactly four characters, hence the space in "id3 ".
    test::appendRiffChunk(tagged, "id3 ", test::id3v2Tag({{"TIT2", "Id3 Title"}, {"TPE1", "Id3 Artist"}}));
    // Latin-1 bytes in a file name and in a title tag: "café".
    const std::string latin = root + "/caf\xE9.wav";
    // The seed "plain.wav" lies beside the music folder, not in it, so only the copy with the odd
    // name is listed.
    fs::copy_file(files.tone("plain.wav", tone("wav")), latin);
    // An ID3v2.4 frame that says UTF-8 and is not.
    test::appendRiffChunk(files.tone("Music/bad-utf8.wav", tone("wav")), "id3 ",
                          test::id3v2Tag({{"TIT2", "caf\xE9 tag"}}, 4));

    auto opened = MusicFolderLibrary::open(root, isMedia);
    ASSERT_TRUE(opened.ok());
    const auto items = opened.value()->allMediaItems();
    const LibraryMediaItem* id3 = itemNamed(items, "Id3 Title");
    ASSERT_NE(id3, nullptr);
    EXPECT_EQ(id3->artistName, "Id3 Artist");

    // The single byte E9 is not valid UTF-8 by itself and becomes one U+FFFD, written EF BF BD:
    // "caf" E9 ".wav" is listed as "caf" EF BF BD ".wav".
    const LibraryMediaItem* named = itemNamed(items, "caf\xEF\xBF\xBD.wav");
    ASSERT_NE(named, nullptr);
    ASSERT_TRUE(named->location);
    EXPECT_EQ(named->location->path(), latin); // the bytes that open the file
    // The identifier is made from the path's own bytes, not from the repaired title. Otherwise two
    // files whose names differ only in invalid bytes could end up with the same one.
    EXPECT_EQ(named->persistentID, MusicFolderLibrary::persistentIDForPath(latin));
    EXPECT_NE(itemNamed(items, "caf\xEF\xBF\xBD tag"), nullptr);
}

TEST_F(MusicFolderLibraryTest, ListsEachAcceptedFileOnceWithItsTagsUnderOneMusicPlaylist) {
    // Taken before the library is opened, so the comparison at the end covers everything that
    // opening and listing did.
    const auto before = snapshot(root_);
    auto opened = open();
    ASSERT_TRUE(opened.ok()) << opened.error().localizedDescription();
    const auto& library = opened.value();
    const auto items = library->allMediaItems();

    // The expected order follows from the sorted names in the root: "Artist" comes before
    // "b.flac", "damaged.mp3" and "untagged.WAV", and the song two folders down is listed when its
    // top folder's turn comes, so "Tagged Song" is first.
    std::vector<std::string> titles;
    for (const auto& item : items) {
        titles.push_back(item.title);
    }
    // Walk order: names sorted per folder, a folder's contents right after it.
    EXPECT_EQ(titles, (std::vector<std::string>{"Tagged Song", "Lossless", "damaged.mp3", "untagged.WAV"}));

    const LibraryMediaItem* tagged = itemNamed(items, "Tagged Song");
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tagged->albumTitle, "The Album");
    EXPECT_EQ(tagged->artistName, "The Artist");
    const std::string taggedPath = root_ + "/Artist/Album/01 Tagged.mp3";
    ASSERT_TRUE(tagged->location);
    EXPECT_EQ(tagged->location->path(), taggedPath);
    EXPECT_EQ(tagged->persistentID, MusicFolderLibrary::persistentIDForPath(taggedPath));

    std::set<uint64_t> ids;
    for (const auto& item : items) {
        SCOPED_TRACE(item.title);
        EXPECT_NE(item.persistentID, 0u);
        ids.insert(item.persistentID);
        EXPECT_EQ(item.mediaKind, kLibraryMediaKindSong);
        EXPECT_FALSE(item.isCloud);
        EXPECT_FALSE(item.isDRMProtected);
        EXPECT_FALSE(item.hasArtworkAvailable);
        EXPECT_TRUE(item.artworkData.empty());
        if (item.title == "damaged.mp3") {
            EXPECT_EQ(item.totalTime, 0u); // listed, as the file is there, but it has no length to give
            EXPECT_TRUE(item.albumTitle.empty());
        } else {
            // The margin of 60 ms is there because codecs such as MP3 store sound in whole frames,
            // so a one-second tone need not measure exactly 1000 ms.
            EXPECT_NEAR(static_cast<double>(item.totalTime), 1000.0, 60.0);
        }
    }
    // A set drops duplicates, so equal sizes mean that no two items share an identifier.
    EXPECT_EQ(ids.size(), items.size());
    EXPECT_TRUE(itemNamed(items, "untagged.WAV")->artistName.empty());

    const auto playlists = library->allPlaylists();
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(playlists[0].name, "Music");
    EXPECT_EQ(playlists[0].distinguishedKind, 3);
    EXPECT_EQ(playlists[0].parentID, 0u);
    EXPECT_EQ(playlists[0].persistentID, MusicFolderLibrary::playlistIDForFolder(root_));
    std::vector<uint64_t> order;
    for (const auto& item : items) {
        order.push_back(item.persistentID);
    }
    EXPECT_EQ(playlists[0].items, order);

    // The rule was asked about regular files only, by absolute path, and nothing in the folder changed.
    std::lock_guard lock(mutex_);
    // The text file shows that asking and accepting are separate: the rule is asked about it and
    // says no. The folder "x.mp3" and the hidden file would pass by extension, so they must be
    // left out before the rule is asked.
    EXPECT_TRUE(asked_.count(root_ + "/notes.txt"));
    EXPECT_FALSE(asked_.count(root_ + "/x.mp3"));
    EXPECT_FALSE(asked_.count(root_ + "/.hidden.mp3"));
    EXPECT_EQ(snapshot(root_), before);
}

TEST_F(MusicFolderLibraryTest, ReloadKeepsIdentifiersPicksUpChangesAndSurvivesALostFolder) {
    auto opened = open();
    ASSERT_TRUE(opened.ok());
    const auto& library = opened.value();
    const auto first = library->allMediaItems();

    // A trailing slash names the same folder and gives the same identifiers.
    auto again = MusicFolderLibrary::open(root_ + "/", isMedia);
    ASSERT_TRUE(again.ok());
    // Equal items include equal identifiers, which are hashes of absolute paths. The slash
    // therefore has to be dropped before paths are built, or "Music//b.flac" would hash
    // differently from "Music/b.flac".
    EXPECT_EQ(again.value()->allMediaItems(), first);

    files_.tone("Music/Artist/new.flac", tone("flac", {{"title", "New Arrival"}}));
    // Removing an entry also changes the root folder's own time. That is what makes the reload
    // look at the files directly in it, "b.flac" among them; a rewrite in place alone would not.
    fs::remove(root_ + "/damaged.mp3");
    files_.tone("Music/b.flac", tone("flac", {{"title", "Retagged"}}));
    // "Lossless" and "Retagged" are both eight letters long, so the rewritten file may have the
    // size it had before, and its time may fall in the same clock tick. Moving the time five
    // seconds on makes the change certain to be seen.
    fs::last_write_time(root_ + "/b.flac", fs::last_write_time(root_ + "/b.flac") + std::chrono::seconds(5));
    ASSERT_TRUE(library->reloadData().ok());
    const auto second = library->allMediaItems();
    // One file was added and one removed, so the count stays at four. "Album" sorts before
    // "new.flac", which keeps the tagged song in row 0 for the next check.
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(second[0], first[0]); // unchanged files keep everything, identifiers included
    ASSERT_NE(itemNamed(second, "New Arrival"), nullptr);
    // The identifier depends on the path alone, so new tags in the same file leave it as it was
    // and references to the song still hold.
    EXPECT_EQ(itemNamed(second, "Retagged")->persistentID, itemNamed(first, "Lossless")->persistentID);
    EXPECT_EQ(itemNamed(second, "damaged.mp3"), nullptr);
    EXPECT_EQ(library->allPlaylists()[0].items.size(), second.size());

    // A folder that went away: the reload fails and the library still holds what it had.
    fs::rename(root_, files_.path("Moved"));
    const auto reload = library->reloadData();
    ASSERT_FALSE(reload.ok());
    EXPECT_EQ(reload.error().code(), MusicLibrary::kErrorNoLibrary);
    EXPECT_EQ(library->allMediaItems(), second);
}

TEST(MusicFolderLibrary, OpensOnlyAFolder) {
    TemporaryMediaFolder files;
    fs::create_directories(files.path("empty"));
    std::ofstream(files.path("file.mp3")) << "x";
    // Three ways not to be a folder: empty text, a path with nothing there, and a regular file.
    // They share one error code, so a caller cannot tell them apart by it.
    for (const std::string& path : {std::string(), files.path("missing"), files.path("file.mp3")}) {
        auto opened = MusicFolderLibrary::open(path, isMedia);
        ASSERT_FALSE(opened.ok()) << path;
        EXPECT_EQ(opened.error().domain(), MusicLibrary::kErrorDomain);
        EXPECT_EQ(opened.error().code(), MusicLibrary::kErrorNoLibrary);
    }
    // An empty folder is a library with nothing in it.
    auto empty = MusicFolderLibrary::open(files.path("empty"), isMedia);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value()->allMediaItems().empty());
    ASSERT_EQ(empty.value()->allPlaylists().size(), 1u);
    EXPECT_TRUE(empty.value()->allPlaylists()[0].items.empty());
    EXPECT_FALSE(empty.value()->isTruncated());
}

TEST(MusicFolderLibrary, ADeepTreeIsReadToTheWalksLimitAndSaysSo) {
    TemporaryMediaFolder files;
    std::string folder = files.path("deep");
    // Level 30 is the 31st folder below "deep" and gets a file; the innermost is the 40th and gets
    // another. The walk's depth limit must fall between the two, so a change to the limit that
    // leaves this range breaks the test.
    for (int level = 0; level < 40; ++level) {
        folder += "/d";
        if (level == 30) {
            fs::create_directories(folder);
            std::ofstream(folder + "/shallow.mp3") << "x";
        }
    }
    fs::create_directories(folder);
    std::ofstream(folder + "/too deep.mp3") << "x";
    auto library = MusicFolderLibrary::open(files.path("deep"), isMedia);
    ASSERT_TRUE(library.ok());
    const auto items = library.value()->allMediaItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "shallow.mp3");
    EXPECT_TRUE(library.value()->isTruncated());
}

// Hundreds of songs, a few encoded files under many names: more rows than one batch of a scan.
std::string manySongs(const TemporaryMediaFolder& files, int count) {
    const std::string root = files.path("Many");
    // The seeds are made beside "Many", not in it, so they are not listed themselves.
    std::vector<std::string> seeds = {
        files.tone("seed1.mp3", tone("mp3", {{"title", "One"}, {"artist", "A"}})),
        files.tone("seed2.flac", tone("flac", {{"title", "Two"}, {"album", "B"}})),
        files.tone("seed3.wav", tone("wav")),
    };
    for (int i = 0; i < count; ++i) {
        // Fifty songs go into each folder, so 600 songs fill "Album 0" to "Album 11". Sorted as
        // text, "Album 10" comes before "Album 2", so walk order is not the order of the numbers;
        // tests compare with a second listing instead of counting up.
        const std::string folder = root + "/Album " + std::to_string(i / 50);
        fs::create_directories(folder);
        const std::string& seed = seeds[static_cast<size_t>(i) % seeds.size()];
        // A hard link costs no copying yet is a regular file with a path of its own. It is
        // therefore listed as a separate song with a separate identifier, where a symbolic link
        // would test something else.
        fs::create_hard_link(seed, folder + "/" + std::to_string(i) + fs::path(seed).extension().string());
    }
    return root;
}

TEST(MusicFolderLibrary, AScanListsRowsInWalkOrderAsTheyAreReadThenTheWholeFolder) {
    TemporaryMediaFolder files;
    const std::string root = manySongs(files, 600);
    // The blocking open gives the reference order that every partial listing of the scan is
    // checked against.
    const auto whole = MusicFolderLibrary::open(root, isMedia).value()->allMediaItems();
    ASSERT_EQ(whole.size(), 600u);

    std::mutex mutex;
    std::vector<size_t> counts;
    bool prefixes = true;
    size_t finished = 0;
    // The scan may call the listener before openScanning has returned, when there is no pointer to
    // the library yet. Until weak is set under the mutex, lock() gives null and the listener only
    // counts. Being weak, it also does not keep the library alive from inside its own listener.
    std::weak_ptr<MusicFolderLibrary> weak;
    std::condition_variable ended;
    auto opened = MusicFolderLibrary::openScanning(root, isMedia, [&](size_t rows, bool done) {
        std::lock_guard lock(mutex);
        if (auto library = weak.lock()) {
            const auto items = library->allMediaItems();
            // The rows are listed by the thread this listener runs on, so the listing cannot grow
            // during the check: items, playlist and reported count must agree exactly. std::equal
            // then shows that the rows so far are the first ones of the full listing, in the same
            // order.
            prefixes = prefixes && items.size() == rows && library->allPlaylists()[0].items.size() == rows &&
                       std::equal(items.begin(), items.end(), whole.begin());
        }
        counts.push_back(rows);
        finished += done;
        if (done) {
            ended.notify_all();
        }
    });
    ASSERT_TRUE(opened.ok());
    {
        std::unique_lock lock(mutex);
        weak = opened.value();
        // Waiting releases the mutex, which the listener needs to report. The condition also
        // covers a scan that ended before this thread got here, when no further notification would
        // come.
        ended.wait(lock, [&] { return finished > 0; });
    }
    // The listener's last call is made from the scanning thread while that thread is still
    // running, so the end of the scan is waited for before isScanning is checked.
    opened.value()->waitUntilScanned();
    EXPECT_FALSE(opened.value()->isScanning());
    EXPECT_EQ(opened.value()->allMediaItems(), whole);
    EXPECT_EQ(opened.value()->allPlaylists(), MusicFolderLibrary::open(root, isMedia).value()->allPlaylists());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(prefixes);
    EXPECT_EQ(finished, 1u);
    // More than two calls means at least two before the closing one, so the 600 rows did not
    // arrive in one piece.
    ASSERT_GT(counts.size(), 2u); // rows came before the end
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), 600u);

    // A reload afterwards opens nothing new and changes nothing.
    ASSERT_TRUE(opened.value()->reloadData().ok());
    EXPECT_EQ(opened.value()->allMediaItems(), whole);
}

TEST(MusicFolderLibrary, AReloadDuringAScanWaitsForItAndDestroyingTheLibraryStopsIt) {
    TemporaryMediaFolder files;
    const std::string root = manySongs(files, 400);
    auto scanning = MusicFolderLibrary::openScanning(root, isMedia, nullptr);
    ASSERT_TRUE(scanning.ok());
    // The reload is asked for right after the scan began. All 400 rows being there when it returns
    // shows that it did not run against a half-read listing.
    ASSERT_TRUE(scanning.value()->reloadData().ok());
    EXPECT_EQ(scanning.value()->allMediaItems().size(), 400u);

    // The library goes away while its scan is held in the middle: the destructor stops the scan and waits for it.
    std::promise<void> firstRows;
    std::promise<void> armed; // `weak` is set
    std::shared_future<void> isArmed = armed.get_future().share();
    std::weak_ptr<MusicFolderLibrary> weak;
    std::atomic<int> calls{0};
    auto stopped = MusicFolderLibrary::openScanning(root, isMedia, [&](size_t, bool) {
        // Only the first call takes part, since setting a promise twice throws. It reports that
        // the scan is under way, waits until weak is set, then stays until the last owner has let
        // go. Without the wait for armed, an unset weak would count as expired and the listener
        // would return at once.
        if (calls++ == 0) {
            firstRows.set_value();
            isArmed.wait();
            while (!weak.expired()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    ASSERT_TRUE(stopped.ok());
    weak = stopped.value();
    armed.set_value();
    firstRows.get_future().wait();
    // This drops the last owner. A weak pointer expires before the destructor runs, so the
    // listener is let go just as destruction begins and the destructor has to wait for it. Were
    // the thread left running, it could still use the locals captured above after the test had
    // ended.
    stopped.value().reset(); // returns, with nothing of the scan left running

    EXPECT_FALSE(MusicFolderLibrary::openScanning(files.path("missing"), isMedia, nullptr).ok());
}

// Gives a text no song here is titled when the library failed to open or does not hold exactly one
// item, so a comparison fails with a readable message instead of reading a row that is not there.
std::string titleOf(const fnd::Expected<std::shared_ptr<MusicFolderLibrary>>& library) {
    return library.ok() && library.value()->allMediaItems().size() == 1 ? library.value()->allMediaItems()[0].title
                                                                        : "(not one song)";
}

// A file retagged in place with its size and time kept: only a walk that opens it sees the new title.
void retagKeepingSizeAndTime(const std::string& file, const std::string& from, const std::string& to) {
    const auto time = fs::last_write_time(file);
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    // The size stays the same only if both texts are equally long, as "Before" and "Befour" are,
    // or "Song a1" and "Song z1". Only the first occurrence is replaced.
    bytes.replace(at, from.size(), to);
    // Truncating and rewriting an existing file adds or renames no entry, so the folder's time
    // does not move. The unnamed stream closes at the end of this statement; the old time has to
    // be put back after that, or the closing write would change it again.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    fs::last_write_time(file, time);
}

TEST(MusicFolderLibrary, TheCacheListsAnUnchangedFolderWithoutOpeningItsFiles) {
    TemporaryMediaFolder files;
    const std::string root = files.path("Music");
    fs::create_directories(root);
    const std::string song = files.tone("Music/song.flac", tone("flac", {{"title", "Before"}, {"artist", "A\tB"}}));
    // The folder "cache" does not exist yet, so writing the cache has to create it.
    const std::string cache = files.path("cache/folder.cache");
    auto first = MusicFolderLibrary::open(root, isMedia, cache);
    ASSERT_EQ(titleOf(first), "Before");
    ASSERT_TRUE(fs::exists(cache));

    retagKeepingSizeAndTime(song, "Before", "Befour");
    // Opening without a cache shows that the retagging worked. The old title from the cached
    // library below then proves that the file was not opened, not that it was unchanged.
    EXPECT_EQ(titleOf(MusicFolderLibrary::open(root, isMedia)), "Befour");
    auto cached = MusicFolderLibrary::open(root, isMedia, cache);
    EXPECT_EQ(cached.value()->allMediaItems(), first.value()->allMediaItems());
    EXPECT_EQ(cached.value()->allPlaylists(), first.value()->allPlaylists());

    // A scan shows the cache's rows at once, before its walk.
    std::promise<size_t> firstCount;
    bool told = false;
    auto scanning = MusicFolderLibrary::openScanning(
        root, isMedia,
        [&](size_t rows, bool) {
            // Later calls must not reach set_value, which throws the second time. The first call
            // already reports one row, the one kept in the cache.
            if (!std::exchange(told, true)) {
                firstCount.set_value(rows);
            }
        },
        cache);
    EXPECT_EQ(firstCount.get_future().get(), 1u);
    scanning.value()->waitUntilScanned();
    // A scan looks at every file, but looking means comparing size and time. Both are as the cache
    // has them, so the file is still not opened and the old title stays.
    EXPECT_EQ(titleOf(scanning), "Before");

    // A new time opens the file again, and the cache keeps what it read.
    fs::last_write_time(song, fs::last_write_time(song) + std::chrono::seconds(5));
    EXPECT_EQ(titleOf(MusicFolderLibrary::open(root, isMedia, cache)), "Befour");
    // Now the file says "Before" again while its size and time match the cache. "Befour" in the
    // next check can only come from the row that the previous open wrote.
    retagKeepingSizeAndTime(song, "Befour", "Before");
    EXPECT_EQ(titleOf(MusicFolderLibrary::open(root, isMedia, cache)), "Befour");
}

// Folder times stand for their files: a reload looks only at the files of a folder whose time changed, and opens
// only those whose size or time did. A file rewritten in place leaves its folder's time alone: the reload keeps its
// row, and the next scan (which looks at every file) reads it.
TEST(MusicFolderLibrary, AReloadLooksOnlyIntoFoldersWhoseTimeChanged) {
    // Folder times are set this far back because a folder changed within the last seconds is not
    // yet taken at its word; freshly made folders would have each of their files checked.
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        const char* name;
        std::function<void(const std::string& root, TemporaryMediaFolder& files)> change;
        MusicFolderLibrary::WalkCounts reload;
        // A start on the cache afterwards: a folder changed within the last seconds is not trusted yet.
        MusicFolderLibrary::WalkCounts start;
        std::vector<std::string> titles;
    };
    // The counts are files checked, then files opened. Adding a3 changes A's time, so a1, a2 and
    // a3 are checked and only a3 is opened: {3, 1}; B is left alone. A start on the cache finds
    // A's time too recent and checks the three again but opens none: {3, 0}. Adding C changes B's
    // time, so b1, b2 and the new c1 are checked.
    const std::vector<Case> cases = {
        {"unchanged", [](auto&, auto&) {}, {0, 0}, {0, 0}, {"a1", "a2", "b1", "b2"}},
        {"a file added",
         [](auto&, auto& files) {
             files.tone("Music/A/a3.flac", tone("flac", {{"title", "Song a3"}}));
         },
         {3, 1},
         {3, 0},
         {"a1", "a2", "a3", "b1", "b2"}},
        {"a file removed",
         [](auto& root, auto&) { fs::remove(root + "/B/b2.flac"); },
         {1, 0},
         {1, 0},
         {"a1", "a2", "b1"}},
        {"a file rewritten in place",
         [&](auto& root, auto&) {
             retagKeepingSizeAndTime(root + "/A/a1.flac", "Song a1", "Song z1");
             fs::last_write_time(root + "/A/a1.flac", anHourAgo + std::chrono::minutes(5));
         },
         {0, 0},
         {0, 0},
         {"a1", "a2", "b1", "b2"}},
        {"a subfolder added",
         [](auto&, auto& files) {
             fs::create_directories(files.path("Music/B/C"));
             files.tone("Music/B/C/c1.flac", tone("flac", {{"title", "Song c1"}}));
         },
         {3, 1},
         {3, 0},
         {"a1", "a2", "b1", "b2", "c1"}},
    };
    // Cuts the five characters of "Song " from each title and sorts, so the expected lists do not
    // depend on walk order. substr throws for a title shorter than that, so each song here must
    // carry the prefix.
    auto titles = [](const std::shared_ptr<MusicFolderLibrary>& library) {
        std::vector<std::string> all;
        for (const LibraryMediaItem& item : library->allMediaItems()) {
            all.push_back(item.title.substr(std::string("Song ").size()));
        }
        std::sort(all.begin(), all.end());
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryMediaFolder files;
        const std::string root = files.path("Music");
        for (const char* name : {"A/a1", "A/a2", "B/b1", "B/b2"}) {
            fs::create_directories(fs::path(root + "/" + name).parent_path());
            files.tone(std::string("Music/") + name + ".flac",
                       tone("flac", {{"title", "Song " + fs::path(name).filename().string()}}));
        }
        // This must come after the files are made, because each new entry sets its folder's time
        // to now. The empty name stands for the music folder itself.
        for (const char* folder : {"", "/A", "/B"}) {
            fs::last_write_time(root + folder, anHourAgo);
        }
        // The cache lies outside the music folder; writing it inside would change that folder's
        // time and spoil the counts.
        const std::string cache = files.path("folder.cache");
        auto library = MusicFolderLibrary::open(root, isMedia, cache);
        ASSERT_TRUE(library.ok());
        EXPECT_EQ(library.value()->lastWalk(), (MusicFolderLibrary::WalkCounts{4, 4}));

        c.change(root, files);
        ASSERT_TRUE(library.value()->reloadData().ok());
        EXPECT_EQ(library.value()->lastWalk(), c.reload);
        EXPECT_EQ(titles(library.value()), c.titles);
        auto started = MusicFolderLibrary::open(root, isMedia, cache);
        EXPECT_EQ(started.value()->lastWalk(), c.start);
        EXPECT_EQ(titles(started.value()), c.titles);
    }

    // The scan looks at every file, and so finds the one rewritten in place.
    TemporaryMediaFolder files;
    const std::string root = files.path("Music");
    fs::create_directories(root);
    const std::string song = files.tone("Music/a1.flac", tone("flac", {{"title", "Song a1"}}));
    fs::last_write_time(root, anHourAgo);
    const std::string cache = files.path("folder.cache");
    ASSERT_EQ(titleOf(MusicFolderLibrary::open(root, isMedia, cache)), "Song a1");
    retagKeepingSizeAndTime(song, "Song a1", "Song z1");
    // The file's time now differs from the one in the cache, so any look at it would lead to
    // opening it. The plain open keeps "Song a1" because the folder's time is unchanged and the
    // file is not looked at; the scan after it does look.
    fs::last_write_time(song, anHourAgo);
    EXPECT_EQ(titleOf(MusicFolderLibrary::open(root, isMedia, cache)), "Song a1");
    auto scanned = MusicFolderLibrary::openScanning(root, isMedia, nullptr, cache);
    scanned.value()->waitUntilScanned();
    EXPECT_EQ(titleOf(scanned), "Song z1");
    EXPECT_EQ(scanned.value()->lastWalk(), (MusicFolderLibrary::WalkCounts{1, 1}));
}

TEST(MusicFolderLibrary, ACacheThatIsNotOursIsReadAsNone) {
    TemporaryMediaFolder files;
    const std::string root = files.path("Music");
    fs::create_directories(root);
    files.tone("Music/song.flac", tone("flac", {{"title", "Real"}}));
    const std::string other = files.path("Other");
    MusicFolderCache::Row outside{"/etc/passwd", 1, 1, "Stolen", "", "", 0};
    // This row names the song that is really there. In the cases that use it the row is acceptable
    // by itself, so the refusal must come from something else: a folder outside, a missing last
    // byte, or the cache being a link.
    MusicFolderCache::Row inside{root + "/song.flac", 0, 0, "Forged", "", "", 0};
    const std::string cache = files.path("folder.cache");
    const struct {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"another folder's",
         [&] {
             MusicFolderCache::write(cache, other, {{{other + "/song.flac", 0, 0, "X", "", "", 0}}, {}});
         }},
        {"a row outside the folder",
         [&] {
             MusicFolderCache::write(cache, root, {{outside}, {}});
         }},
        {"a folder outside it",
         [&] {
             MusicFolderCache::write(cache, root, {{inside}, {{other, 1}}});
         }},
        {"cut in its last row",
         [&] {
             MusicFolderCache::write(cache, root, {{inside}, {}});
             fs::resize_file(cache, fs::file_size(cache) - 1);
         }},
        {"an older layout", [&] { std::ofstream(cache, std::ios::trunc) << "music-folder-cache 1\t" << root << "\n"; }},
        {"not a cache", [&] { std::ofstream(cache, std::ios::trunc) << "music-folder-cache 2\tjunk\n"; }},
        {"a link to a cache",
         [&] {
             MusicFolderCache::write(files.path("real.cache"), root, {{inside}, {}});
             fs::remove(cache);
             fs::create_symlink(files.path("real.cache"), cache);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a cache file. Removing a link takes away the link and not its
        // target, and removing nothing is no error, which the first round relies on.
        fs::remove(cache);
        c.write();
        // A refused cache reads as empty contents as a whole: good rows beside a bad part are not
        // kept.
        EXPECT_EQ(MusicFolderCache::read(cache, root), MusicFolderCache::Contents{});
        EXPECT_EQ(titleOf(MusicFolderLibrary::open(root, isMedia, files.path("unused.cache"))), "Real");
        fs::remove(cache);
        // Written afresh so that the open below meets exactly this case's file. That open reads
        // the song and may replace the cache, so the file is not reused for the next round.
        c.write();
        EXPECT_EQ(titleOf(MusicFolderLibrary::open(root, isMedia, cache)), "Real");
    }
    // What it writes it reads back, tabs and line ends in tags included.
    const MusicFolderCache::Contents kept{{{root + "/a\tb.flac", 7, 8, "t\n\\", "al\tbum", "", 9}},
                                          {{root, 10}, {root + "/x\ty", 11}}};
    // The numbers 7 to 11 are all different, so two values that changed places would show. A
    // backslash in the title checks that escaping is undone correctly, and the tabs in the file
    // and folder paths check that paths are treated like tags.
    ASSERT_TRUE(MusicFolderCache::write(cache, root, kept).ok());
    EXPECT_EQ(MusicFolderCache::read(cache, root), kept);
}

} // namespace
} // namespace media
