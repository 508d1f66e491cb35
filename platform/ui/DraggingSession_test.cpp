/*
 * Checks which destination calls a drag produces and in what order, both for files dropped on a
 * window in one step and for a session moved by hand. Two views side by side write their calls
 * into one shared log under their own names, so a single list comparison covers both the view and
 * the order. Only the left view starts out registered for file names, which leaves the right one
 * for the unregistered case.
 */
#include "platform/ui/DraggingSession.h"

#include "platform/ui/DraggingDestination.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// A drop target for files that logs the calls it gets.
class DropView : public View, public DraggingDestination {
public:
    DropView(std::string name, Rect frame, std::vector<std::string>& log)
        : View(frame), name_(std::move(name)), log_(log) {}

    // The condition groups as (no file names, or refuse) ? none : copy, so a copy is answered only
    // when the pasteboard carries files and the test has not set refuse.
    DragOperation draggingEntered(DraggingInfo& info) override {
        log_.push_back(name_ + ":entered");
        return info.draggingPasteboard().filenames().empty() || refuse ? kDragOperationNone : kDragOperationCopy;
    }
    void draggingExited(DraggingInfo*) override { log_.push_back(name_ + ":exited"); }
    bool prepareForDragOperation(DraggingInfo&) override {
        log_.push_back(name_ + ":prepare");
        return true;
    }
    bool performDragOperation(DraggingInfo& info) override {
        received = info.draggingPasteboard().filenames();
        log_.push_back(name_ + ":perform");
        return true;
    }
    void concludeDragOperation(DraggingInfo*) override { log_.push_back(name_ + ":conclude"); }
    void draggingEnded(DraggingInfo&) override { log_.push_back(name_ + ":ended"); }
    bool performFileDrop(const std::vector<std::string>&) override {
        log_.push_back(name_ + ":legacy");
        return true;
    }

    bool refuse = false;
    std::vector<std::string> received;

private:
    std::string name_;
    // Refers to the fixture's log, which must outlive the view.
    std::vector<std::string>& log_;
};

class DraggingSessionTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<Window>(Rect(0, 0, 300, 200), Window::kTitled);
        left_ = std::make_shared<DropView>("left", Rect(0, 0, 150, 200), log_);
        right_ = std::make_shared<DropView>("right", Rect(150, 0, 150, 200), log_);
        window_->contentView()->addSubview(left_);
        window_->contentView()->addSubview(right_);
        left_->registerForDraggedTypes({Pasteboard::kFilenamesType});
        window_->makeKeyAndOrderFront();
    }

    // Declared ahead of the window and views so that it is destroyed after them, as both views
    // hold a reference to it.
    std::vector<std::string> log_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<DropView> left_;
    std::shared_ptr<DropView> right_;
};

TEST_F(DraggingSessionTest, FilesDroppedOnARegisteredViewArriveAsTheFileNameList) {
    headless().dropFiles(*window_, {40, 40}, {"/home/u/Music/a.mp3", "/home/u/Music/Live"});
    EXPECT_EQ(log_, (std::vector<std::string>{"left:entered", "left:prepare", "left:perform", "left:conclude",
                                              "left:ended"}));
    EXPECT_EQ(left_->received, (std::vector<std::string>{"/home/u/Music/a.mp3", "/home/u/Music/Live"}));
}

TEST_F(DraggingSessionTest, ARefusedDropEndsWithExitAndUnregisteredViewsKeepTheOldPath) {
    left_->refuse = true;
    headless().dropFiles(*window_, {40, 40}, {"/tmp/x.txt"});
    EXPECT_EQ(log_, (std::vector<std::string>{"left:entered", "left:exited", "left:ended"}));
    EXPECT_TRUE(left_->received.empty());
    // Cleared so that the next comparison sees the second drop alone.
    log_.clear();
    headless().dropFiles(*window_, {200, 40}, {"/tmp/x.txt"}); // right is not registered
    EXPECT_EQ(log_, std::vector<std::string>{"right:legacy"});
}

TEST_F(DraggingSessionTest, ADragMovingBetweenDestinationsEntersAndExitsEach) {
    right_->registerForDraggedTypes({Pasteboard::kFilenamesType});
    auto pasteboard = Pasteboard::pasteboardWithName(Pasteboard::kDragName);
    pasteboard->clearContents();
    pasteboard->setFilenames({"/a.wav"});
    DraggingSession session(*window_, nullptr, pasteboard, kDragOperationCopy | kDragOperationMove);
    session.moveTo({20, 20});
    // Adds nothing to the log, because DropView records no call for a move within the same view.
    session.moveTo({30, 20}); // updated: the entered answer again
    EXPECT_EQ(session.currentOperation(), kDragOperationCopy);
    // The views meet at x = 150, so going from 30 to 200 must exit the left one before entering
    // the right.
    session.moveTo({200, 20});
    EXPECT_EQ(session.currentDestination(), right_.get());
    // Let go where the pointer already was, so the right view is not entered a second time.
    EXPECT_EQ(session.endAt({200, 20}), kDragOperationCopy);
    // The left view gets no "ended" here: it goes to the view that the drag finished on.
    EXPECT_EQ(log_, (std::vector<std::string>{"left:entered", "left:exited", "right:entered", "right:prepare",
                                              "right:perform", "right:conclude", "right:ended"}));
    // The source's mask limits what a destination may do.
    DraggingSession moveOnly(*window_, nullptr, pasteboard, kDragOperationMove);
    // The left view still answers copy, which a move-only mask does not include, so none remains.
    // Its new log entry comes after the comparison above.
    moveOnly.moveTo({20, 20});
    EXPECT_EQ(moveOnly.currentOperation(), kDragOperationNone);
}

} // namespace
} // namespace ui
