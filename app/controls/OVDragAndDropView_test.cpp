#include "app/controls/OVDragAndDropView.h"

#include "platform/ui/DraggingSession.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PasteboardItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kItemType = "org.test.media-item";

class DropRecorder : public OVDragAndDropViewDelegate {
public:
    void didDropItems(const std::vector<fnd::Value>& items) override { drops.push_back(items); }
    std::vector<std::vector<fnd::Value>> drops;
};

std::shared_ptr<ui::PasteboardItem> item(fnd::Value value, const std::string& type) {
    auto pasteboardItem = std::make_shared<ui::PasteboardItem>();
    pasteboardItem->setPropertyList(std::move(value), type);
    return pasteboardItem;
}

std::shared_ptr<ui::PasteboardItem> textItem(const std::string& text) {
    auto pasteboardItem = std::make_shared<ui::PasteboardItem>();
    pasteboardItem->setString(text, ui::Pasteboard::kTypeString);
    return pasteboardItem;
}

// A hint that keeps what the zone did to it, in order.
class RecordingFeedback : public ui::View, public OVDragAndDropViewFeedback {
public:
    RecordingFeedback() : ui::View({0, 0, 300, 40}) { text->setHidden(true); }
    void setShouldShowFeedback(bool show) override { shouldShow = show; }
    void setShouldDrawFeedback(bool draw) override { shouldDraw = draw; }
    std::shared_ptr<ui::TextField> feedbackTextField() const override { return text; }
    ui::View& feedbackHostView() override { return *this; }
    void updateTrackingAreas() override {
        ui::View::updateTrackingAreas();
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
        window_ = std::make_shared<ui::Window>(ui::Rect(100, 100, 300, 200), ui::Window::kTitled);
        zone_ = std::make_shared<OVDragAndDropView>(ui::Rect(0, 0, 300, 200));
        zone_->registerForDraggedTypes({kItemType});
        zone_->setDelegate(recorder_);
        window_->contentView()->addSubview(zone_);
        window_->makeKeyAndOrderFront();
    }

    // Drags the items over the zone and lets go; answers the operation performed.
    ui::DragOperation drop(const std::vector<std::shared_ptr<ui::PasteboardItem>>& items) {
        auto pasteboard = std::make_shared<ui::Pasteboard>("drop-test");
        pasteboard->writeObjects(items);
        ui::DraggingSession session(*window_, nullptr, pasteboard, ui::kDragOperationCopy);
        const ui::Point centre = zone_->convertPointToView({150, 100}, nullptr);
        session.moveTo(centre);
        return session.endAt(centre);
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVDragAndDropView> zone_;
    std::shared_ptr<DropRecorder> recorder_ = std::make_shared<DropRecorder>();
};

TEST_F(OVDragAndDropViewTest, OnlyAListOfTheRegisteredItemsReachesTheDelegate) {
    const fnd::Value first{{"identifier", "a1"}, {"path", "/music/a.flac"}};
    const fnd::Value second{{"identifier", "b2"}, {"path", "/music/b.mp3"}};

    EXPECT_EQ(drop({item(first, kItemType), item(second, kItemType)}), ui::kDragOperationCopy);
    ASSERT_EQ(recorder_->drops.size(), 1u);
    EXPECT_EQ(recorder_->drops[0], (std::vector<fnd::Value>{first, second}));

    // A mix is refused whole, and other content is not even offered to the zone.
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<ui::PasteboardItem>> items;
    };
    for (const Case& c : {Case{"mixed", {item(first, kItemType), textItem("not a song")}},
                          Case{"text only", {textItem("not a song")}}, Case{"nothing", {}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drop(c.items), ui::kDragOperationNone);
    }
    EXPECT_EQ(recorder_->drops.size(), 1u);
}

TEST_F(OVDragAndDropViewTest, DroppedFilesArriveOnePathEach) {
    zone_->registerForDraggedTypes({ui::Pasteboard::kFilenamesType});
    const ui::Point centre = zone_->convertPointToView({150, 100}, nullptr);
    ASSERT_TRUE(ui::DraggingSession::dropFiles(*window_, {"/music/a.flac", "/music/b.mp3"}, centre));
    ASSERT_EQ(recorder_->drops.size(), 1u);
    EXPECT_EQ(recorder_->drops[0], (std::vector<fnd::Value>{"/music/a.flac", "/music/b.mp3"}));

    // Without a delegate the drop is still taken, and nothing is kept alive for one.
    std::weak_ptr<DropRecorder> weak = recorder_;
    recorder_.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(ui::DraggingSession::dropFiles(*window_, {"/music/c.ogg"}, centre));
}

// The hint lights as a drag comes over the zone and goes out when it leaves, and when a drop ends it.
TEST_F(OVDragAndDropViewTest, TheFeedbackViewIsOnOnlyWhileADragIsOver) {
    auto feedback = std::make_shared<RecordingFeedback>();
    window_->contentView()->addSubview(feedback);
    zone_->setFeedbackView(feedback);
    window_->displayIfNeeded();
    feedback->updates.clear(); // the window's own update as the hint joined it

    auto pasteboard = std::make_shared<ui::Pasteboard>("feedback-test");
    pasteboard->writeObjects({item(fnd::Value{{"identifier", "a1"}}, kItemType)});
    const ui::Point inside = zone_->convertPointToView({150, 100}, nullptr);
    const ui::Point outside = zone_->convertPointToView({150, 500}, nullptr);
    {
        ui::DraggingSession session(*window_, nullptr, pasteboard, ui::kDragOperationCopy);
        session.moveTo(inside);
        EXPECT_TRUE(feedback->shouldShow);
        EXPECT_TRUE(feedback->shouldDraw);
        EXPECT_FALSE(feedback->text->isHidden());
        EXPECT_EQ(feedback->updates, std::vector<bool>{true});
        EXPECT_TRUE(feedback->needsDisplay());

        session.moveTo(outside);
        EXPECT_FALSE(feedback->shouldShow);
        EXPECT_FALSE(feedback->shouldDraw);
        EXPECT_TRUE(feedback->text->isHidden());
        EXPECT_EQ(feedback->updates, (std::vector<bool>{true, false}));
    }
    EXPECT_EQ(drop({item(fnd::Value{{"identifier", "a1"}}, kItemType)}), ui::kDragOperationCopy);
    EXPECT_FALSE(feedback->shouldShow);
    EXPECT_FALSE(feedback->shouldDraw);
    EXPECT_TRUE(feedback->text->isHidden());
    EXPECT_EQ(feedback->updates.back(), false);

    // A zone whose hint is gone drops all the same.
    std::weak_ptr<RecordingFeedback> weak = feedback;
    feedback->removeFromSuperview();
    feedback.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(drop({item(fnd::Value{{"identifier", "b2"}}, kItemType)}), ui::kDragOperationCopy);
}

} // namespace
