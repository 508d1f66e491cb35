/*
 * Drives the indicator inside a test world and moves a test clock by hand, so the one-second
 * removal is checked without waiting. The tests watch the router's controller, the window's
 * visibility and a count of volume sounds. They cover the timer's restart, the display modes
 * combined with the user's setting, and which action types make a sound.
 */
#include "app/remote/OVActionFeedbackIndicator.h"

#include "app/mainwindow/OVRouter.h"
#include "app/remote/OVHotKeyFeedback.h"
#include "app/remote/testsupport/FeedbackTestWorld.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class OVActionFeedbackIndicatorTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        world = std::make_unique<remotetest::FeedbackTestWorld>();
    }
    void TearDown() override {
        // The world was made after the base set-up, so it goes before the base is torn down.
        world.reset();
        UiTest::TearDown();
    }

    std::shared_ptr<OVHotKeyFeedback> controller() {
        // Gives null both when the router holds no controller and when it holds one of another
        // type, so windowShown can test it directly.
        return std::dynamic_pointer_cast<OVHotKeyFeedback>(world->router().actionFeedbackController());
    }
    bool windowShown() {
        const auto shown = controller();
        return shown && shown->feedbackWindow() && shown->feedbackWindow()->isVisible();
    }

    std::unique_ptr<remotetest::FeedbackTestWorld> world;
};

TEST_F(OVActionFeedbackIndicatorTest, AShowWithinTheSecondReusesTheWindowWhichGoesOneSecondAfterTheLastShow) {
    OVActionFeedbackIndicator& indicator = world->indicator();
    indicator.showFeedbackWithActionType(4, 0);
    const std::shared_ptr<OVHotKeyFeedback> first = controller();
    ASSERT_TRUE(first);
    ASSERT_TRUE(windowShown());
    const std::shared_ptr<ui::Window> window = first->feedbackWindow();
    EXPECT_EQ(window->level(), ui::Window::kScreenSaverLevel);
    EXPECT_FALSE(window->isOpaque());
    const ui::Rect frame = window->frame();

    // The first show is due to end at 1.0, so at 0.6 the window is still up and the second show
    // moves the end to 1.6.
    clock_->advance(0.6);
    ASSERT_TRUE(windowShown());
    indicator.showFeedbackWithActionType(7, 0);
    EXPECT_EQ(controller(), first);
    EXPECT_EQ(first->actionType(), 7);
    EXPECT_EQ(window->frame(), frame);

    // Now at 1.5, past the first show's end but before the second's. A timer that had not been
    // restarted would fail here.
    clock_->advance(0.9);
    EXPECT_TRUE(windowShown());
    // At 1.65 the second show's second is over, and the window, the controller and the timer are
    // all gone.
    clock_->advance(0.15);
    EXPECT_FALSE(controller());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(indicator.timer());

    // The next show builds the window anew.
    indicator.showFeedbackWithActionType(6, 0);
    EXPECT_TRUE(windowShown());
    // The test still holds the first controller, so a new one cannot reuse its address and the
    // comparison is reliable.
    EXPECT_NE(controller(), first);
}

TEST_F(OVActionFeedbackIndicatorTest, TheUsersSettingSilencesOnlyTheCommonMode) {
    struct Case {
        std::optional<bool> enabled;
        int64_t mode;
        bool shown;
    };
    // An empty setting means the key is absent. Modes 2 and -1 show nothing even with the setting
    // on.
    const Case cases[] = {
        {std::nullopt, 0, true}, {true, 0, true},  {false, 0, false}, {false, 1, true},
        {true, 1, true},         {true, 2, false}, {true, -1, false},
    };
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << (c.enabled ? int(*c.enabled) : -1) << " mode " << c.mode);
        if (c.enabled) {
            defaults->setBool(OVActionFeedbackIndicator::kEnableVisualFeedbackKey, *c.enabled);
        } else {
            defaults->removeObject(OVActionFeedbackIndicator::kEnableVisualFeedbackKey);
        }
        // Action type 3 is one that sounds, so the difference in the count also proves that a
        // suppressed show stays silent.
        const int soundsBefore = world->volumeSounds();
        world->indicator().showFeedbackWithActionType(3, c.mode);
        EXPECT_EQ(windowShown(), c.shown);
        EXPECT_EQ(world->volumeSounds() - soundsBefore, c.shown ? 1 : 0);
        if (!c.enabled && c.mode == 0) {
            // A missing choice is stored as on.
            EXPECT_TRUE(defaults->object(OVActionFeedbackIndicator::kEnableVisualFeedbackKey).boolValue());
        }
        // Takes the window away before the next case; one left over would make a suppressed show
        // look as if it had appeared.
        world->indicator().removeFeedback();
        EXPECT_FALSE(windowShown());
    }
}

TEST_F(OVActionFeedbackIndicatorTest, OnlyTheBoostActionsPlayTheVolumeSound) {
    // Mode 1 leaves the user's setting out of it. The range includes 0 and 4, the silent
    // neighbours of the sounding types 1 to 3.
    for (int64_t type = -1; type <= 20; ++type) {
        const int before = world->volumeSounds();
        world->indicator().showFeedbackWithActionType(type, 1);
        EXPECT_EQ(world->volumeSounds() - before, type >= 1 && type <= 3 ? 1 : 0) << type;
    }
}

} // namespace
