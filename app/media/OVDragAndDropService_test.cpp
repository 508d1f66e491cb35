/*
 * Exercises the drag service against real temporary folders, a real pasteboard and the real
 * queues. The hover tests check which paths and which pasteboard contents count as droppable. The
 * drop tests check the exact order and selection of the resulting items, first through the
 * blocking call and then through the queued one. DropFolder supplies the tree that the folder
 * cases share in shape, built afresh for each test that uses it.
 */
#include "app/media/OVDragAndDropService.h"

#include "app/media/OVFinderMediaItem.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PasteboardItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using media::test::TemporaryMediaFolder;

// Paths of the items, in order.
std::vector<std::string> pathsOf(const OVDragAndDropService::Items& items) {
    std::vector<std::string> paths;
    for (const auto& item : items) {
        // These items answer requestPlayURL before it returns, so capturing the local vector by
        // reference is sound and the paths come out in item order.
        item->requestPlayURL([&](std::optional<fnd::Url> url) { paths.push_back(url ? url->path() : "(none)"); });
    }
    return paths;
}

// A folder with songs at two levels, a picture, a folder named like a song, a hidden song and a link back up.
class DropFolder {
public:
    DropFolder() {
        // Each entry stands for one rule: upper and mixed case extensions, a picture, a hidden
        // name, a directory with a song's extension, and "afic", which is not a supported
        // extension although "aifc" is.
        for (const char* file : {"Album/a.mp3", "Album/sub/b.FLAC", "Album/sub/c.Mp3", "Album/cover.jpg",
                                 "Album/.hidden.mp3", "Album/x.mp3/inner.wav", "Album/old.afic", "Album/d.aifc"}) {
            touch(file);
        }
        // The link points at its own ancestor, so a walk that followed it would meet the album's
        // songs again under "Album/sub/loop".
        std::filesystem::create_directory_symlink(files.path("Album"), files.path("Album/sub/loop"));
    }
    void touch(const std::string& relative) const {
        std::filesystem::path path = files.path(relative);
        // An output stream does not create directories, so the parents must exist before the file
        // is opened. One byte of content is enough, since files are chosen by name and kind and
        // never decoded here.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    std::string path(const std::string& relative) const { return files.path(relative); }

    TemporaryMediaFolder files;
};

TEST(DragAndDropService, ADragIsTakenForAFolderOrASupportedExtensionWhetherOrNotItExists) {
    DropFolder folder;
    const struct {
        const char* name;
        std::vector<std::string> paths;
        bool taken;
    } cases[] = {
        {"upper-case file", {"/nowhere/song.MP3"}, true},
        {"mixed-case file", {"/nowhere/song.Mp3"}, true},
        {"aifc", {"/nowhere/song.AIFC"}, true},
        {"the lists' misspelling", {"/nowhere/song.afic"}, false},
        {"text then song", {"/nowhere/notes.txt", "/nowhere/b.ogg"}, true},
        {"empty folder-like name", {folder.path("Album/sub")}, true},
        {"text only", {"/nowhere/notes.txt"}, false},
        {"no extension, no folder", {"/nowhere/README"}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        // The trace puts the case's name into a failure message, as the loop runs the same line
        // for all of them.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVDragAndDropService::containsMediaFiles(c.paths), c.taken);
    }
}

TEST(DragAndDropService, OnlyAListOfFileNamesOnThePasteboardCounts) {
    auto pasteboard = std::make_shared<ui::Pasteboard>("drop-service-test");
    auto offer = [&](fnd::Value value, const std::string& type) {
        // Clearing first leaves only the newest offer on the pasteboard, so one step cannot pass
        // on what an earlier one wrote.
        pasteboard->clearContents();
        auto item = std::make_shared<ui::PasteboardItem>();
        item->setPropertyList(std::move(value), type);
        pasteboard->writeObjects({item});
    };
    const std::string files = OVDragAndDropService::kFilenamesPboardType;
    offer(fnd::Value(fnd::Array{fnd::Value("/m/a.mp3"), fnd::Value("/m/b.wav")}), files);
    EXPECT_EQ(OVDragAndDropService::filenamesFromPasteboard(*pasteboard),
              (std::vector<std::string>{"/m/a.mp3", "/m/b.wav"}));
    EXPECT_TRUE(OVDragAndDropService::mediaURLsFromPasteboard(*pasteboard));

    // A number among the names spoils the whole list, even though the first entry is a good path.
    offer(fnd::Value(fnd::Array{fnd::Value("/m/a.mp3"), fnd::Value(3)}), files);
    EXPECT_FALSE(OVDragAndDropService::filenamesFromPasteboard(*pasteboard));
    // The right type with a bare string instead of a list is refused, and so is the same string
    // under the plain text type in the step after it.
    offer(fnd::Value("/m/a.mp3"), files);
    EXPECT_FALSE(OVDragAndDropService::mediaURLsFromPasteboard(*pasteboard));
    offer(fnd::Value("/m/a.mp3"), ui::Pasteboard::kTypeString);
    EXPECT_FALSE(OVDragAndDropService::mediaURLsFromPasteboard(*pasteboard));
}

TEST(DragAndDropService, ADropKeepsItsOrderAndWalksFoldersForRegularFilesOnly) {
    DropFolder folder;
    const OVDragAndDropService::Items items = OVDragAndDropService::collectMediaFilesNow(
        {folder.path("Album/x.mp3/inner.wav"), "/nowhere/missing.wav", folder.path("Album"), "/nowhere/notes.txt"});
    // The missing file is an item that says it is not there; the walk skips the picture, the hidden file, the
    // folder named like a song (its contents count) and never follows the link back up.
    EXPECT_EQ(pathsOf(items), (std::vector<std::string>{
                                  folder.path("Album/x.mp3/inner.wav"),
                                  "/nowhere/missing.wav",
                                  folder.path("Album/a.mp3"),
                                  folder.path("Album/d.aifc"),
                                  folder.path("Album/sub/b.FLAC"),
                                  folder.path("Album/sub/c.Mp3"),
                                  folder.path("Album/x.mp3/inner.wav"),
                              }));
    // Starting without a value keeps "never answered" apart from the expected answer, false. Index
    // 1 is the missing file, since the items follow the dropped order.
    std::optional<bool> available;
    items[1]->requestAvailability([&](bool answer) { available = answer; });
    EXPECT_EQ(available, false);
    EXPECT_EQ(items[1]->mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    // Items 0 and 6 are the same file, dropped once directly and found again as the last entry of
    // the album walk. Duplicates are therefore kept, each with its own identifier.
    EXPECT_NE(items[0]->identifier(), items[6]->identifier()) << "every item is its own";

    // A folder named like a song, dropped itself, is walked, not taken as a song.
    EXPECT_EQ(pathsOf(OVDragAndDropService::collectMediaFilesNow({folder.path("Album/x.mp3")})),
              std::vector<std::string>{folder.path("Album/x.mp3/inner.wav")});
}

TEST(DragAndDropService, FoldersAreWalkedAwayFromTheMainThreadAndAnsweredOnIt) {
    DropFolder folder;
    std::optional<OVDragAndDropService::Items> answer;
    bool onMain = false;
    OVDragAndDropService::collectMediaFiles({folder.path("Album/sub"), "/nowhere/z.ogg"},
                                            [&](OVDragAndDropService::Items items) {
                                                // The thread is noted before the answer is stored,
                                                // so once the answer is seen, onMain already tells
                                                // where it was delivered.
                                                onMain = fnd::DispatchQueue::isMainThread();
                                                answer = std::move(items);
                                            });
    EXPECT_FALSE(answer) << "never answered inside the call";
    ASSERT_TRUE(fnd::test::eventually([&] { return answer.has_value(); }));
    EXPECT_TRUE(onMain);
    // The folder's two songs come before the path dropped after it, although that path needs no
    // walk and names a missing file.
    EXPECT_EQ(pathsOf(*answer), (std::vector<std::string>{folder.path("Album/sub/b.FLAC"),
                                                          folder.path("Album/sub/c.Mp3"), "/nowhere/z.ogg"}));
}

} // namespace
