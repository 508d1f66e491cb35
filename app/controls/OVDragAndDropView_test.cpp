/*
 * Tests the drop zone by running dragging sessions over a window, with real files in a temporary
 * folder for the walks. The fixture makes a new folder, window, zone and recording delegate for
 * each test. Items arrive on the main queue after a drop has been answered, so tests that expect
 * them wait with awaitDrops, and those that expect none turn the main run loop once. The recorder
 * keeps one list of paths per drop, which lets an empty delivery be told apart from no delivery.
 */
#include "app/controls/OVDragAndDropView.h"

#include "app/media/OVFinderMediaItem.h"

#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PasteboardItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The paths of each drop's items, in order.
class DropRecorder : public OVDragAndDropViewDelegate {
public:
    void didReceiveDroppedItems(const std::vector<std::shared_ptr<OVMediaItem>>& items) override {
        std::vector<std::string> paths;
        for (const auto& item : items) {
            EXPECT_TRUE(std::dynamic_pointer_cast<OVFinderMediaItem>(item)) << "files arrive as finder items";
            // The callback writes to a local by reference, and the list is stored right after the
            // loop, so this counts on the URL being answered before requestPlayURL returns.
            item->requestPlayURL([&](std::optional<fnd::Url> url) { paths.push_back(url ? url->path() : "(none)"); });
        }
        drops.push_back(paths);
    }
    std::vector<std::vector<std::string>> drops;
};

// A hint that keeps what the zone did to it, in order.
class RecordingFeedback : public ui::View, public OVDragAndDropViewFeedback {
public:
    // Starts hidden, so that a visible text later can only be the zone's doing.
    RecordingFeedback() : ui::View({0, 0, 300, 40}) { text->setHidden(true); }
    void setShouldShowFeedback(bool show) override { shouldShow = show; }
    void setShouldDrawFeedback(bool draw) override { shouldDraw = draw; }
    std::shared_ptr<ui::TextField> feedbackTextField() const override { return text; }
    ui::View& feedbackHostView() override { return *this; }
    void updateTrackingAreas() override {
        ui::View::updateTrackingAreas();
        // Keeping the flag's value, not just a count, shows whether the zone set it before asking
        // for the update.
        updates.push_back(shouldShow);
    }

    std::shared_ptr<ui::TextField> text = ui::TextField::labelWithString("hint");
    bool shouldShow = false;
    bool shouldDraw = false;
    std::vector<bool> updates; // the show flag at each tracking update
};

class OVDragAndDropViewTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The process id and test name keep runs side by side from sharing, and deleting, one
        // another's folder.
        folder_ =
            std::filesystem::temp_directory_path() / ("drop-zone-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Two songs at different depths, one in capitals, a picture to be left out, and a
        // directory whose name ends like a song's. Creating the parents makes x.mp3 a directory.
        for (const char* file : {"Album/a.flac", "Album/sub/c.OGG", "Album/cover.jpg", "Album/x.mp3/d.wav"}) {
            std::filesystem::create_directories((folder_ / file).parent_path());
            std::ofstream(folder_ / file) << "x";
        }
        window_ = std::make_shared<ui::Window>(ui::Rect(100, 100, 300, 200), ui::Window::kTitled);
        zone_ = std::make_shared<OVDragAndDropView>(ui::Rect(0, 0, 300, 200));
        // The zone does not register itself; its owner has to, and here that is the fixture.
        zone_->registerForDraggedTypes({OVDragAndDropView::kFilenamesPboardType});
        zone_->setDelegate(recorder_);
        window_->contentView()->addSubview(zone_);
        window_->makeKeyAndOrderFront();
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        UiTest::TearDown();
    }

    std::string path(const std::string& relative) const { return (folder_ / relative).string(); }
    // The middle of the 300 by 200 zone, converted to the window coordinates that the sessions
    // take.
    ui::Point centre() const { return zone_->convertPointToView({150, 100}, nullptr); }

    // Drags the pasteboard over the zone and lets go; answers the operation performed.
    ui::DragOperation drop(const std::shared_ptr<ui::Pasteboard>& pasteboard) {
        ui::DraggingSession session(*window_, nullptr, pasteboard, ui::kDragOperationCopy);
        session.moveTo(centre());
        return session.endAt(centre());
    }
    // Takes the value and type separately so that a test can build mismatches, such as a bare
    // string under the file names type.
    std::shared_ptr<ui::Pasteboard> pasteboardWith(fnd::Value value, const std::string& type) {
        auto pasteboard = std::make_shared<ui::Pasteboard>("drop-test");
        auto item = std::make_shared<ui::PasteboardItem>();
        item->setPropertyList(std::move(value), type);
        pasteboard->writeObjects({item});
        return pasteboard;
    }
    // Waits for at least this many deliveries, empty ones included, and answers false if they do
    // not come.
    bool awaitDrops(size_t count) {
        return fnd::test::eventually([&] { return recorder_->drops.size() >= count; });
    }

    std::filesystem::path folder_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVDragAndDropView> zone_;
    std::shared_ptr<DropRecorder> recorder_ = std::make_shared<DropRecorder>();
};

TEST_F(OVDragAndDropViewTest, DroppedFilesAndFoldersReachTheDelegateInOrderAfterTheDropIsAnswered) {
    // The two paths under /nowhere do not exist: a dropped file is judged by its name, so b.MP3 is
    // delivered while notes.txt is left out without spoiling the drop.
    ASSERT_TRUE(
        ui::DraggingSession::dropFiles(*window_, {"/nowhere/b.MP3", path("Album"), "/nowhere/notes.txt"}, centre()));
    // Delivery needs the main queue, which this test holds until awaitDrops lets it run, so the
    // check does not depend on how fast the walk is.
    EXPECT_TRUE(recorder_->drops.empty()) << "folders are walked after the drop was answered";
    EXPECT_FALSE(zone_->isReceivingDrag());
    ASSERT_TRUE(awaitDrops(1));
    // The picture is left out; the folder named like a song is walked for its own files.
    EXPECT_EQ(recorder_->drops[0], (std::vector<std::string>{"/nowhere/b.MP3", path("Album/a.flac"),
                                                             path("Album/sub/c.OGG"), path("Album/x.mp3/d.wav")}));

    // A folder without songs is taken, and gives an empty list.
    std::filesystem::create_directories(path("Empty"));
    ASSERT_TRUE(ui::DraggingSession::dropFiles(*window_, {path("Empty")}, centre()));
    // The count includes the first drop, so 2 means the empty folder's own delivery has come.
    ASSERT_TRUE(awaitDrops(2));
    EXPECT_TRUE(recorder_->drops[1].empty());
}

TEST_F(OVDragAndDropViewTest, WhatTheServiceRefusesIsNotDroppedAndNothingReachesTheDelegate) {
    const std::string files = OVDragAndDropView::kFilenamesPboardType;
    struct Case {
        const char* name;
        std::shared_ptr<ui::Pasteboard> pasteboard;
    };
    // Each case fails for a different reason: an unsupported extension, a near miss of one, a
    // string where a list is due, and a good path under the text type.
    for (const Case& c : {
             Case{"a text file", pasteboardWith(fnd::Value(fnd::Array{fnd::Value("/nowhere/notes.txt")}), files)},
             Case{"the lists' misspelling", pasteboardWith(fnd::Value(fnd::Array{fnd::Value("/x/a.afic")}), files)},
             Case{"not a list of paths", pasteboardWith(fnd::Value("/nowhere/a.mp3"), files)},
             Case{"text, not files", pasteboardWith(fnd::Value("/nowhere/a.mp3"), ui::Pasteboard::kTypeString)},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drop(c.pasteboard), ui::kDragOperationNone);
        // Calls the drop step directly, since a session that was refused on entry would not show
        // whether that step checks for itself.
        ui::DraggingInfo info(c.pasteboard, ui::kDragOperationCopy, nullptr, window_.get());
        EXPECT_FALSE(zone_->performDragOperation(info));
    }
    // Gives items posted by mistake a chance to arrive; without it the list would be empty
    // whatever the zone did.
    fnd::RunLoop::main().runOnce();
    EXPECT_TRUE(recorder_->drops.empty());
}

TEST_F(OVDragAndDropViewTest, ADropWithoutADelegateIsTakenAndItsItemsDiscarded) {
    std::weak_ptr<DropRecorder> weak = recorder_;
    // Releases the fixture's reference, the one strong hold on the recorder, so the zone's weak
    // pointer is empty when the drop comes.
    recorder_.reset();
    EXPECT_TRUE(weak.expired()) << "the zone keeps no delegate alive";
    auto pasteboard = pasteboardWith(fnd::Value(fnd::Array{fnd::Value(path("Album/a.flac"))}),
                                     OVDragAndDropView::kFilenamesPboardType);
    // The answer depends on the files alone, so the drop succeeds although nobody is there to take
    // the items.
    EXPECT_EQ(drop(pasteboard), ui::kDragOperationCopy);
    // Lets a delivery that is already queued run against the missing delegate.
    fnd::RunLoop::main().runOnce();
}

// The hint lights as a drag comes over the zone and goes out when it leaves, and when a drop ends it.
TEST_F(OVDragAndDropViewTest, TheFeedbackViewIsOnOnlyWhileADragIsOver) {
    auto feedback = std::make_shared<RecordingFeedback>();
    window_->contentView()->addSubview(feedback);
    zone_->setFeedbackView(feedback);
    window_->displayIfNeeded();
    feedback->updates.clear(); // the window's own update as the hint joined it

    auto pasteboard = std::make_shared<ui::Pasteboard>("feedback-test");
    pasteboard->setFilenames({"/nowhere/a.mp3"});
    // At y 500 this lies well beyond the zone's height of 200.
    const ui::Point outside = zone_->convertPointToView({150, 500}, nullptr);
    {
        ui::DraggingSession session(*window_, nullptr, pasteboard, ui::kDragOperationCopy);
        session.moveTo(centre());
        EXPECT_EQ(session.currentOperation(), ui::kDragOperationCopy);
        EXPECT_TRUE(zone_->isReceivingDrag());
        EXPECT_TRUE(feedback->shouldShow);
        EXPECT_TRUE(feedback->shouldDraw);
        EXPECT_FALSE(feedback->text->isHidden());
        // One entry means one tracking update on entering, and true means the flag was already set
        // by then.
        EXPECT_EQ(feedback->updates, std::vector<bool>{true});
        EXPECT_TRUE(feedback->needsDisplay());

        session.moveTo(outside);
        EXPECT_FALSE(zone_->isReceivingDrag());
        EXPECT_FALSE(feedback->shouldShow);
        EXPECT_FALSE(feedback->shouldDraw);
        EXPECT_TRUE(feedback->text->isHidden());
        // Leaving adds a single update, made with the flag already off.
        EXPECT_EQ(feedback->updates, (std::vector<bool>{true, false}));
    }
    // A drag the zone refuses still lights the hint while over it.
    auto text = pasteboardWith(fnd::Value(fnd::Array{fnd::Value("/nowhere/notes.txt")}),
                               OVDragAndDropView::kFilenamesPboardType);
    {
        ui::DraggingSession session(*window_, nullptr, text, ui::kDragOperationCopy);
        session.moveTo(centre());
        EXPECT_EQ(session.currentOperation(), ui::kDragOperationNone);
        EXPECT_TRUE(feedback->shouldShow);
        // Let go away from the zone, so this ends the drag without a drop on it.
        session.endAt(outside);
    }
    EXPECT_EQ(drop(pasteboard), ui::kDragOperationCopy);
    EXPECT_FALSE(zone_->isReceivingDrag());
    EXPECT_FALSE(feedback->shouldShow);
    EXPECT_TRUE(feedback->text->isHidden());
    // The last update of a completed drop must also see the flag off, as it does after a plain
    // exit.
    EXPECT_EQ(feedback->updates.back(), false);
    // The first delivery of this test: neither session above let go over the zone.
    ASSERT_TRUE(awaitDrops(1));

    // A zone whose hint is gone drops all the same.
    std::weak_ptr<RecordingFeedback> weak = feedback;
    // The content view holds the hint as well, so both references have to go before it is
    // destroyed.
    feedback->removeFromSuperview();
    feedback.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(drop(pasteboard), ui::kDragOperationCopy);
    ASSERT_TRUE(awaitDrops(2));
}

} // namespace
