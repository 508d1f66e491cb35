#include "app/mainwindow/OVMainViewControllerGalleryScene.h"

#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/Process.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Where the reference pictures live: the build's definition, else beside this source, found from the test program's
// place in the build folder (<build>/bin), since the source path is recorded relative to the build folder.
std::filesystem::path snapshotFolder() {
#ifdef ORVO_MAINWINDOW_SNAPSHOTS
    return ORVO_MAINWINDOW_SNAPSHOTS;
#else
    std::filesystem::path source(__FILE__);
    if (source.is_relative()) {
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
        fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kOrvoOffTutorialShownKey, true);
    }
    void TearDown() override {
        home_.reset();
        UiTest::TearDown();
    }
    static std::string reference(const std::string& name) { return (snapshotFolder() / (name + ".png")).string(); }
    static constexpr ui::test::SnapshotTolerance kTolerance{24, 6000};

    std::unique_ptr<settings::test::TemporaryHome> home_;
};

TEST_F(OVMainViewControllerGalleryTest, EffectsOnAndOff) {
    {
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
    fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kPlayerOnboardViewKey, false);
    mainwindow::gallery::Scene scene(true);
    clock_->advance(0.5);
    EXPECT_TRUE(ui::test::matchesSnapshot(scene.render(), reference("notice-player"), kTolerance));
}

TEST(OVMainWindowGalleryProgramTest, TheGalleryWritesEveryState) {
#ifndef ORVO_MAINWINDOW_GALLERY
    GTEST_SKIP() << "the gallery program is not part of this build";
#else
    std::filesystem::path folder = ui::test::UiTest::outputPath("mainwindow-gallery");
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_MAINWINDOW_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    for (const char* state :
         {"effects-on.png", "effects-off.png", "effects-off-experience-more.png", "enable-effects-hint.png",
          "hint-controlled-boost.png", "hint-distortion.png", "notice-player.png", "notice-system-wide.png",
          "player-effects-warning.png", "page-settings.png", "page-about.png", "tips.png", "tips-indicator.png",
          "library.png", "preamp-popover.png"}) {
        std::filesystem::path png = folder / state;
        ASSERT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_GT(std::filesystem::file_size(png), 1000u) << png;
    }
#endif
}

} // namespace
