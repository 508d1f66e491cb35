/*
 * Drives the picker with scripted panel answers over a real folder tree in a temporary home: a
 * mixed choice, a cancel and an empty folder. Each test scripts the answer first, then calls pick,
 * which starts the request and waits for the completion; the songs found are compared by path.
 */
#include "app/browser/OVFinderPickerController.h"
#include "app/browser/OVFinderPickerVM.h"

#include "app/core/OVUtilities.h"
#include "app/media/OVFinderMediaItem.h"
#include "app/media/OVFinderPickerModel.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/OpenPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

class FinderPickerControllerTest : public testing::Test {
protected:
    void SetUp() override {
        root = home.path() + "/chosen";
        fs::create_directories(root + "/album/disc 2");
        fs::create_directories(root + "/album/folder.mp3");
        // An upper-case extension, a song two levels down and a song inside folder.mp3 must be
        // found; of the six files only notes.txt and .hidden.mp3 must be left out.
        for (const char* file : {"single.MP3", "album/one.flac", "album/disc 2/two.wav", "album/notes.txt",
                                 "album/.hidden.mp3", "album/folder.mp3/inner.ogg"}) {
            std::ofstream(root + "/" + file) << "x";
        }
    }
    // The scripted answer is set on the panel class, not on the fixture, and could otherwise reach
    // the next test.
    void TearDown() override { ui::OpenPanel::clearScriptedAnswer(); }

    struct Answer {
        bool called = false;
        bool picked = false;
        std::optional<OVFinderPickerController::Items> items;
    };
    // Cancel completes inside pickMediaItems, OK later on the main queue; waiting on the flag
    // covers both.
    Answer pick(OVFinderPickerController& controller) {
        // Shared with the callback, so an answer that comes after the wait has given up still
        // writes to live memory.
        auto answer = std::make_shared<Answer>();
        controller.pickMediaItems([answer](bool picked, std::optional<OVFinderPickerController::Items> items) {
            EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
            answer->called = true;
            answer->picked = picked;
            answer->items = std::move(items);
        });
        EXPECT_TRUE(fnd::test::eventually([&] { return answer->called; }));
        return *answer;
    }

    settings::test::TemporaryHome home;
    std::string root;
};

TEST_F(FinderPickerControllerTest, AChoiceOfFilesAndAFolderGivesTheirSongs) {
    ui::OpenPanel::setScriptedAnswer(std::vector<std::string>{root + "/single.MP3", root + "/album"});
    auto vm = std::make_shared<OVFinderPickerVM>();
    auto controller = vm->finderPicker();
    ASSERT_TRUE(controller);
    // The count belongs to the class and may include panels of earlier tests, so only its growth
    // is checked.
    const int asked = ui::OpenPanel::askedCount();
    Answer answer = pick(*controller);
    EXPECT_EQ(ui::OpenPanel::askedCount(), asked + 1);
    EXPECT_EQ(ui::OpenPanel::lastAskedTypes(), OVUtilities::allMediaFileTypes());
    EXPECT_TRUE(answer.picked);
    ASSERT_TRUE(answer.items);
    std::vector<std::string> paths;
    for (const auto& item : *answer.items) {
        auto file = std::dynamic_pointer_cast<OVFinderMediaItem>(item);
        ASSERT_TRUE(file);
        paths.push_back(file->mediaURL().path());
    }
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), root + "/single.MP3") << "the chosen order is kept";
    // The folder's files, whatever the walk's order; a folder named like a song is walked, never taken as one.
    EXPECT_EQ(std::set<std::string>(paths.begin() + 1, paths.end()),
              (std::set<std::string>{root + "/album/one.flac", root + "/album/disc 2/two.wav",
                                     root + "/album/folder.mp3/inner.ogg"}));
    EXPECT_EQ(controller->finderModel()->supportedFileFormats(),
              std::optional<std::vector<std::string>>(OVUtilities::allMediaFileTypes()));
}

TEST_F(FinderPickerControllerTest, CancelGivesNoList) {
    // No value scripts a cancel; a list of paths scripts OK.
    ui::OpenPanel::setScriptedAnswer(std::nullopt);
    auto shared = std::make_shared<OVFinderPickerController>();
    Answer answer = pick(*shared);
    EXPECT_FALSE(answer.picked);
    EXPECT_FALSE(answer.items);
}

TEST_F(FinderPickerControllerTest, AnEmptyFolderGivesAnEmptyList) {
    fs::create_directories(root + "/empty");
    ui::OpenPanel::setScriptedAnswer(std::vector<std::string>{root + "/empty"});
    auto controller = std::make_shared<OVFinderPickerController>();
    Answer answer = pick(*controller);
    EXPECT_TRUE(answer.picked);
    // An empty list, not an absent one, tells a confirmed choice without songs from a cancel.
    ASSERT_TRUE(answer.items);
    EXPECT_TRUE(answer.items->empty());
}

} // namespace
