#include "app/controls/OVDragAndDropView.h"

#include "platform/ui/DraggingSession.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PasteboardItem.h"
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

} // namespace
