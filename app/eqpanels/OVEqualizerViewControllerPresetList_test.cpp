/*
 * Exercises the opening and closing of the preset list on a panel shown in a headless window. Most
 * steps are real clicks sent through the window server, so they pass the panel's event monitor
 * before they reach a button, as a user's would. Each test starts with its own world and panel,
 * but the rows of a table share them, so the loops put back flags, files, tips and the list
 * themselves. The checks look at the list, the monitor's id and the tips on show.
 */
#include "app/eqpanels/OVEqualizerViewController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVOrvo3DPresetGenerator.h"
#include "app/eqpanels/OVEqPresetViewController.h"
#include "app/eqpanels/OVPresetBackgroundView.h"
#include "app/eqpanels/OVPresetButton.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using eqpanelstest::EqualizerPanelWorld;

class PresetListOpeningTest : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can use the panel
    // without checking it.
    void SetUp() override {
        panel = world.showPanel();
        ASSERT_TRUE(panel);
    }

    ui::HeadlessWindowServer& server() { return world.effects().headless(); }
    ui::Window& window() { return *world.window(); }
    void click(const ui::View& view) { server().click(window(), EqualizerPanelWorld::centreInWindow(view)); }
    // A place of the panel below the list: the frequency labels under the curve.
    void clickOutside() { click(*panel->eqFrequecyView); }
    // A place inside the list that is no row: the band behind the filter tabs, beside the tabs.
    void clickInside() {
        const auto band = panel->presetListVC()->presetFilterContainerView.lock();
        ASSERT_TRUE(band);
        // Six points in from the band's left edge and halfway up; the null view asks for window
        // coordinates, which is what the click needs.
        const ui::Point corner = band->convertPointToView({6, band->bounds().height() / 2}, nullptr);
        server().click(window(), corner);
    }
    // A balloon on show in the router's tutorial, as another panel would leave it.
    std::shared_ptr<OVTutorialBalloonView> showSomeTip() {
        return world.router().replaceOnScreenTutor().showBalloon(*panel->presetView, "Some tip", "", 3);
    }

    // Builds the nesting the generator reads: one profile whose EqualizerUnit holds the given
    // presets, archived at the earlier edition's path. The folder has to exist before the file is
    // written. A failed assertion leaves this helper only, not the test that called it.
    void writeEarlierEditionPresets(fnd::Array presets) {
        ASSERT_TRUE(fnd::FileSystem::createDirectories(fnd::Paths::home() + "/Music/Orvo 2"));
        const fnd::Value root{
            {"ProfilesInfo",
             fnd::Value{{"LiveStreamProfiles", fnd::Array{fnd::Value{{"EqualizerUnit", std::move(presets)}}}}}}};
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(OVOrvo3DPresetGenerator::earlierEditionPresetPath(),
                                                     *fnd::KeyedArchive::archivedData(root)));
    }

    // Declared before the panel, so the panel's pointer is released first and the world outlives
    // it.
    EqualizerPanelWorld world;
    std::shared_ptr<OVEqualizerViewController> panel;
};

// Follows one list from opening to closing by the expand button, then checks what that close
// leaves behind and that the next opening builds another list.
TEST_F(PresetListOpeningTest, ThePresetButtonOpensAFreshListOverTheHeaderAndTheExpandButtonClosesItUntidied) {
    click(*panel->presetButton);
    const std::shared_ptr<OVEqPresetViewController> first = panel->presetListVC();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->view()->superview(), panel->view().get());
    EXPECT_EQ(first->delegate().get(), static_cast<OVEqPresetViewDelegate*>(panel.get()));
    EXPECT_NE(panel->localMonitor(), 0u);

    world.render();
    const ui::Rect list = first->view()->frame();
    const ui::Rect header = panel->presetView->frame();
    EXPECT_DOUBLE_EQ(list.height(), 269);
    // The views are not flipped, so equal maxY means equal top edges. At the scene's own size the
    // header spans 293 to 337 and the list 68 to 337, with its visible body starting at 293.
    EXPECT_DOUBLE_EQ(list.maxY(), header.maxY());
    EXPECT_DOUBLE_EQ(list.minX(), header.minX());
    EXPECT_DOUBLE_EQ(list.width(), header.width());
    // The list's body hangs under the header; the header's own buttons stay reachable through the top strip.
    const auto body = first->customView;
    EXPECT_DOUBLE_EQ(body->convertRectToView(body->bounds(), panel->view().get()).maxY(), header.minY());

    // A tip left by someone else survives the untidied close.
    const auto tip = showSomeTip();
    // The expand button lies inside the list's frame, so the monitor ignores this click and the
    // button alone closes the list. That is why the tip stays.
    click(*panel->presetExpandButton);
    EXPECT_FALSE(panel->presetListVC());
    EXPECT_NE(tip->superview(), nullptr) << "the expand button closes without tidying";
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_FALSE(first->delegate());
    EXPECT_NE(panel->localMonitor(), 0u) << "the monitor goes at the next event";
    // With no list open, this click does nothing but make the monitor remove itself.
    clickOutside();
    EXPECT_EQ(panel->localMonitor(), 0u);

    click(*panel->presetExpandButton);
    ASSERT_TRUE(panel->presetListVC());
    EXPECT_NE(panel->presetListVC(), first) << "every opening makes a fresh list";
    // Called directly, not clicked; the handler ignores its sender, so null will do. It stands for
    // the system preset button's action.
    panel->changePresetClick(nullptr);
    EXPECT_FALSE(panel->presetListVC());
}

// Runs the same click outside in three situations. A tip is put up each time because it tells the
// tidy close, which takes it away, from no close at all.
TEST_F(PresetListOpeningTest, AClickOutsideClosesAndTidiesUnlessAModalWindowOrTheImportNoticeIsUp) {
    enum class Up { nothing, importNotice, modalWindow };
    struct Case {
        const char* what;
        Up up;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"nothing up", Up::nothing, true},
        {"the import notice", Up::importNotice, false},
        {"a modal window", Up::modalWindow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click(*panel->presetButton);
        ASSERT_TRUE(panel->presetListVC());
        clickInside();
        ASSERT_TRUE(panel->presetListVC()) << "a click inside keeps the list";
        const auto tip = showSomeTip();

        world.router().setIsShowingImportAlert(c.up == Up::importNotice);
        if (c.up == Up::modalWindow) {
            auto modal = std::make_shared<ui::Window>(ui::Rect{200, 200, 200, 100}, ui::Window::kTitled);
            // runModalForWindow blocks until the modal session ends, so the click has to be queued
            // beforehand for the modal run loop mode. The queued block then stops the session
            // itself, and the references it captures are still alive when it runs.
            fnd::RunLoop::main().perform(
                [&] {
                    clickOutside();
                    ui::Application::shared().stopModal();
                },
                {fnd::kModalPanelRunLoopMode});
            ui::Application::shared().runModalForWindow(*modal);
            modal->orderOut();
        } else {
            clickOutside();
        }
        // Put back before the checks so the notice does not carry over into the next row.
        world.router().setIsShowingImportAlert(false);

        EXPECT_EQ(!panel->presetListVC(), c.closes);
        EXPECT_EQ(tip->superview() == nullptr, c.closes) << "closing by a click takes the tips away";
        // A list that rightly stayed open is closed by hand; otherwise the next row's click on the
        // preset button would close it instead of opening one.
        if (panel->presetListVC()) {
            panel->togglePresetList();
        }
    }
}

TEST_F(PresetListOpeningTest, TheImportTipShowsOnceAndOnlyWhenTheEarlierEditionHasPresetsOfTheUser) {
    // The cases use type 0 for a factory preset and 1 for one of the user's; only the latter is
    // worth a tip.
    auto preset = [](const char* name, int64_t type) {
        return fnd::Value{{"PresetName", name}, {"PresetType", type}, {"PresetDetails", fnd::Value{{"2", 1.0}}}};
    };
    struct Case {
        const char* what;
        std::optional<fnd::Array> file;
        bool tip;
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, false},
        {"only factory presets", fnd::Array{preset("Factory", 0)}, false},
        {"a preset of the user", fnd::Array{preset("Factory", 0), preset("Mine", 1)}, true},
    };
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with the tip unseen, no file and no tutorial, so one row's result cannot
        // decide the next.
        defaults->removeObject(OVDefaults::kImportTutorialShown);
        (void)fnd::FileSystem::remove(OVOrvo3DPresetGenerator::earlierEditionPresetPath());
        if (c.file) {
            writeEarlierEditionPresets(*c.file);
        }
        world.router().setOnScreenTutor(nullptr);
        panel->togglePresetList();
        const auto& tutor = world.router().onScreenTutor();
        EXPECT_EQ(tutor && !tutor->shownBalloons().empty(), c.tip);
        // The flag is set along with the tip and not before, so a user whose presets turn up later
        // still gets it.
        EXPECT_EQ(defaults->boolForKey(OVDefaults::kImportTutorialShown), c.tip);
        const auto settings = OVEffectsEnvironment::currentSettingsStore();
        EXPECT_TRUE(settings->presetStore()->importedPresets().empty()) << "opening only asks, it imports nothing";

        // Closing takes the tip away; the next opening does not bring it back.
        clickOutside();
        ASSERT_FALSE(panel->presetListVC());
        EXPECT_TRUE(!world.router().onScreenTutor() || world.router().onScreenTutor()->shownBalloons().empty());
        // In the row that showed the tip, the stored flag now holds it back; in the others there
        // is still nothing to import. The last toggle closes the list again for the next row.
        panel->togglePresetList();
        EXPECT_TRUE(!world.router().onScreenTutor() || world.router().onScreenTutor()->shownBalloons().empty());
        panel->togglePresetList();
    }
    (void)fnd::FileSystem::remove(OVOrvo3DPresetGenerator::earlierEditionPresetPath());
}

// Closing the window must also remove the monitor at once, since no later event in the panel can
// be counted on to do it. The local pointer keeps the list alive so that its view can still be
// examined.
TEST_F(PresetListOpeningTest, ClosingTheWindowDropsTheOpenList) {
    click(*panel->presetButton);
    const auto list = panel->presetListVC();
    ASSERT_TRUE(list);
    world.closeWindow();
    EXPECT_FALSE(panel->presetListVC());
    EXPECT_EQ(panel->localMonitor(), 0u);
    EXPECT_EQ(list->view()->superview(), nullptr);
}

} // namespace
