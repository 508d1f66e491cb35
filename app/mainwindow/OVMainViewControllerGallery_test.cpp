/*
 * Checks how the main window looks by rendering its content in a few states and comparing each
 * picture with a stored reference. The snapshot tests share one path: store the defaults a state
 * needs, build a gallery scene, advance the manual clock by half a second, render, and compare
 * under one tolerance. One more test compares the positions of the close and minimise buttons with
 * the controls of the title bar in a real window. The last test works without the fixture: it runs
 * the gallery as a separate program and inspects the files it leaves behind.
 */
#include "app/mainwindow/OVMainViewControllerGalleryScene.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVTitleBarMenuButton.h"

#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/Process.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Where the reference pictures live: the build's definition, else beside this source, found from the test program's
// place in the build folder (<build>/bin), since the source path is recorded relative to the build folder.
std::filesystem::path snapshotFolder() {
#ifdef ORVO_MAINWINDOW_SNAPSHOTS
    // With the folder defined by the build, the lookup through the running program is not compiled
    // at all.
    return ORVO_MAINWINDOW_SNAPSHOTS;
#else
    std::filesystem::path source(__FILE__);
    if (source.is_relative()) {
        // For a program at /b/bin/tests and a recorded source ../src/x.cpp, the two parent_path()
        // steps give /b and the result is /b/../src/x.cpp. The link exists only on Linux;
        // read_symlink throws if it cannot be read.
        source = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / source;
    }
    return source.parent_path() / "testdata" / "snapshots";
#endif
}

// The main window in a few of its states against references. The window carries text, whose rendering differs a
// little between font versions: the tolerance allows a few thousand pixels of a 1100 × 686 window to differ.
class OVMainViewControllerGalleryTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        home_ = std::make_unique<settings::test::TemporaryHome>();
        // Written before any test builds its scene, so each content in this fixture finds the flag
        // already set.
        fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kOrvoOffTutorialShownKey, true);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the home goes before the base fixture ends.
        home_.reset();
        UiTest::TearDown();
    }
    static std::string reference(const std::string& name) { return (snapshotFolder() / (name + ".png")).string(); }
    // The second number is the count of pixels that may differ: 6000 of 1100 × 686 = 754600, or
    // about 0.8 %.
    static constexpr ui::test::SnapshotTolerance kTolerance{24, 6000};

    std::unique_ptr<settings::test::TemporaryHome> home_;
};

TEST_F(OVMainViewControllerGalleryTest, EffectsOnAndOff) {
    {
        // Each scene has a block of its own, so the first is destroyed before the second is built
        // and the two never exist together.
        mainwindow::gallery::Scene scene(true);
        clock_->advance(0.5);
        EXPECT_TRUE(ui::test::matchesSnapshot(scene.render(), reference("effects-on"), kTolerance));
    }
    {
        mainwindow::gallery::Scene scene(false);
        clock_->advance(0.5);
        EXPECT_TRUE(ui::test::matchesSnapshot(scene.render(), reference("effects-off"), kTolerance));
    }
}

TEST_F(OVMainViewControllerGalleryTest, HintAndPageTitle) {
    mainwindow::gallery::Scene scene(true);
    scene.content->showControlBoostTutorial();
    scene.titleBar->showPageMode(true, 2, false);
    clock_->advance(0.5);
    EXPECT_TRUE(ui::test::matchesSnapshot(scene.render(), reference("hint-and-settings-page"), kTolerance));
}

TEST_F(OVMainViewControllerGalleryTest, PlayerNotice) {
    // False means the notice is not acknowledged yet. It has to be stored before the scene is
    // built, because the content decides on the notice as it comes up.
    fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kPlayerOnboardViewKey, false);
    mainwindow::gallery::Scene scene(true);
    clock_->advance(0.5);
    EXPECT_TRUE(ui::test::matchesSnapshot(scene.render(), reference("notice-player"), kTolerance));
}

// The main window as the program makes it, with the content and its bar: the close and minimise buttons, placed
// for version 26, never cover the logo or the back button that takes its place, and every title-bar control is
// clear of them.
TEST_F(OVMainViewControllerGalleryTest, TheWindowButtonsStayClearOfTheBarsContent) {
    // Must be in force before the window loads: windowDidLoad reads the version once and leaves
    // the buttons alone below its threshold.
    sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{26, 0, 0});
    mainwindow::gallery::Scene scene(true);
    auto controller = std::make_shared<OVMainWindowController>();
    ui::Window& window = *controller->window();
    window.setContentViewController(scene.content);
    window.orderFront();
    // Frames are only meaningful after layout, and the comparisons below read them directly.
    scene.content->view()->layoutSubtreeIfNeeded();
    scene.titleBar->backButtonView->setHidden(false);

    // The buttons and the bar's views have different superviews, so their rectangles can only be
    // compared once converted to the window's coordinates.
    auto inWindow = [](const ui::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
    std::vector<ui::Rect> buttons;
    for (auto kind : {ui::Window::ButtonKind::Close, ui::Window::ButtonKind::Miniaturize}) {
        ui::View* button = window.standardWindowButton(kind);
        ASSERT_TRUE(button);
        buttons.push_back(inWindow(*button));
    }
    EXPECT_FALSE(buttons[0].intersects(buttons[1]));
    std::vector<const ui::View*> bar{scene.titleBar->titleImageView.get(), scene.titleBar->backButtonView.get(),
                                     scene.titleBar->popUpButton.get(), scene.titleBar->preAmpButton.get(),
                                     scene.titleBar->profilesContainerView.get()};
    for (const ui::View* view : bar) {
        for (const ui::Rect& button : buttons) {
            // Five bar views against two buttons make ten comparisons; a failure names both x
            // positions, so the offending pair can be told apart.
            EXPECT_FALSE(inWindow(*view).intersects(button))
                << "a window button at x " << button.minX() << " overlaps a bar view at x " << inWindow(*view).minX();
        }
    }
    window.orderOut();
    // The override is static state; clearing it keeps later tests in the same process from running
    // as version 26.
    sys::PlatformVersion::setOverride(std::nullopt);
}

TEST(OVMainWindowGalleryProgramTest, TheGalleryWritesEveryState) {
#ifndef ORVO_MAINWINDOW_GALLERY
    GTEST_SKIP() << "the gallery program is not part of this build";
#else
    std::filesystem::path folder = ui::test::UiTest::outputPath("mainwindow-gallery");
    // Pictures of an earlier run are removed first, so a file found below must have been written
    // by this run.
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_MAINWINDOW_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    // A failed exit does not end the test, so the first missing picture is reported as well.
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    for (const char* state :
         {"effects-on.png", "effects-off.png", "effects-off-experience-more.png", "enable-effects-hint.png",
          "hint-controlled-boost.png", "hint-distortion.png", "notice-player.png", "notice-system-wide.png",
          "player-effects-warning.png", "page-settings.png", "page-about.png", "tips.png", "tips-indicator.png",
          "library.png", "preamp-popover.png", "menu.png"}) {
        std::filesystem::path png = folder / state;
        // Ends the test at the first missing file, since file_size would throw on it.
        ASSERT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_GT(std::filesystem::file_size(png), 1000u) << png;
    }
    std::ifstream report(folder / "contrast.txt");
    ASSERT_TRUE(report) << "the gallery reports the contrast of its texts";
    std::stringstream unreadable;
    // For the expected empty report this inserts nothing, which sets the stream's failbit; str()
    // still returns the empty string that is compared.
    unreadable << report.rdbuf();
    EXPECT_EQ(unreadable.str(), "") << "texts under 4.5:1 against their background";
#endif
}

} // namespace
