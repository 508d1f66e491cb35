/*
 * Sends mouse-downs through the application's own event dispatch to a window whose target view
 * counts the clicks that arrive, while a fake owner counts the hides a cell asks for. Cells are
 * made by name through the class registry and start monitoring in cellWithNotice, so a test must
 * hold the cell for as long as its monitor should act. Time moves only when a test advances the
 * fixture's clock.
 */
#include "app/effectsui/OVSurroundingEffectTableCellView.h"

#include "app/effectsui/OVSurrounTableViewDelegate.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The cell's delegate is weak, so owner_ alone keeps this object alive and resetting it makes the
// owner vanish.
class RecordingOwner : public OVSurrounTableViewDelegate {
public:
    void hideHeadphoneAlert() override { ++hides; }
    int hides = 0;
};

// Where the clicks were going.
class ClickTarget : public ui::View {
public:
    using ui::View::View;
    void mouseDown(const ui::Event&) override { ++downs; }
    void rightMouseDown(const ui::Event&) override { ++downs; }
    int downs = 0;
};

class OVSurroundingEffectTableCellViewTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // cellWithNotice looks the class up by name, which works only once it is registered.
        OVSurroundingEffectTableCellView::registerClass();
        window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, 200, 100}, ui::Window::kBorderless);
        // Fills the window, so that the click at (50, 50) lands on it.
        target_ = std::make_shared<ClickTarget>(ui::Rect{0, 0, 200, 100});
        window_->contentView()->addSubview(target_);
        window_->orderFront();
        window_->makeKeyWindow();
    }
    void TearDown() override {
        window_.reset();
        UiTest::TearDown();
    }

    // The cell as the status menu's table makes it, its notice showing.
    std::shared_ptr<OVSurroundingEffectTableCellView> cellWithNotice() {
        auto cell = ui::ClassRegistry::make<OVSurroundingEffectTableCellView>("OVSurroundingEffectTableCellView");
        EXPECT_TRUE(cell);
        cell->delegate = owner_;
        cell->monitorEventsWhileNoticeShows();
        return cell;
    }
    void send(ui::Event::Type type) { app().sendEvent(ui::Event::mouseEvent(type, {50, 50}, window_->windowNumber())); }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ClickTarget> target_;
    std::shared_ptr<RecordingOwner> owner_ = std::make_shared<RecordingOwner>();
};

TEST_F(OVSurroundingEffectTableCellViewTest, TheRegisteredCellHasEveryOutlet) {
    auto cell = cellWithNotice();
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->button && cell->surroundTextField && cell->headphoneDisconnNormalButton &&
                cell->headphoneDisconnActiveButton && cell->headphoneDisconnText1 && cell->headphoneDisconnText2 &&
                cell->surroundIntensitySlider);
    EXPECT_EQ(cell->frame().size, OVSurroundingEffectTableCellView::kCellSize);
}

TEST_F(OVSurroundingEffectTableCellViewTest, AClickAnywhereHidesTheNoticeATenthOfASecondLaterAndStillArrives) {
    for (ui::Event::Type click : {ui::Event::Type::LeftMouseDown, ui::Event::Type::RightMouseDown}) {
        owner_->hides = 0;
        target_->downs = 0;
        // The previous pass's cell is gone by now and its monitor with it, so one click leads to
        // one hide.
        auto cell = cellWithNotice();
        send(click);
        EXPECT_EQ(target_->downs, 1);
        // 0.09 s is just short of the 0.1 s delay and 0.02 s more makes 0.11 s, so neither check
        // rests on an exact time.
        clock_->advance(0.09);
        EXPECT_EQ(owner_->hides, 0);
        clock_->advance(0.02);
        EXPECT_EQ(owner_->hides, 1);
    }
}

TEST_F(OVSurroundingEffectTableCellViewTest, AKeyPassesThroughWithoutEffect) {
    auto cell = cellWithNotice();
    const ui::Event key = ui::Event::keyEvent(ui::Event::Type::KeyDown, 0, "a", "a", window_->windowNumber());
    // Called directly to see the event it returns; the same key then goes through the application,
    // since the monitor's mask takes key-downs too.
    std::optional<ui::Event> passed = cell->hideHeadphoneAlertLater(key);
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->type(), ui::Event::Type::KeyDown);
    EXPECT_EQ(passed->characters(), "a");
    app().sendEvent(key);
    clock_->advance(1.0);
    EXPECT_EQ(owner_->hides, 0);
}

TEST_F(OVSurroundingEffectTableCellViewTest, AnOwnerGoneBeforeTheHideLeavesNothingToDo) {
    auto cell = cellWithNotice();
    send(ui::Event::Type::LeftMouseDown);
    // The hide is already scheduled here, so it fires to find an empty weak delegate; the test
    // passes by not crashing.
    owner_.reset();
    clock_->advance(0.2);
    SUCCEED();
}

// The owner's monitor goes with the cell, and with the cell gone a pending hide does nothing.
TEST_F(OVSurroundingEffectTableCellViewTest, TheMonitorGoesWithTheCell) {
    int seen = 0;
    auto cell = cellWithNotice();
    cell->removeMonitor();
    EXPECT_FALSE(cell->localMonitor);
    // Kept where an owner would keep its own monitor, so the cell must remove this one as well.
    cell->localMonitor = ui::Event::addLocalMonitorForEventsMatchingMask(
        ui::Event::maskFor(ui::Event::Type::LeftMouseDown), [&seen](const ui::Event& event) {
            ++seen;
            return std::optional<ui::Event>(event);
        });
    send(ui::Event::Type::LeftMouseDown);
    EXPECT_EQ(seen, 1);

    auto other = cellWithNotice();
    // Counted by the first cell's monitor, making seen 2, and schedules a hide for the second
    // cell. Both cells then go, so the next click leaves seen at 2 and the scheduled hide never
    // reaches the owner.
    send(ui::Event::Type::LeftMouseDown);
    cell.reset();
    other.reset();
    send(ui::Event::Type::LeftMouseDown);
    EXPECT_EQ(seen, 2);
    clock_->advance(0.2);
    EXPECT_EQ(owner_->hides, 0);
}

} // namespace
