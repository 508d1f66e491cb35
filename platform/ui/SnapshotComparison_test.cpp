/*
 * Draws small canvases and a window, compares them with reference PNG images through
 * matchesSnapshot, and checks both the verdicts and the files the comparison writes. Each test
 * keeps its references in a folder named after it, which SetUp empties first. The switch that
 * rewrites references is an environment variable shared by the whole process, so it is cleared
 * before and after each test.
 */
#include "platform/ui/testsupport/SnapshotComparison.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

ui::Paint paint(ui::Color color, ui::CompositingOperation operation = ui::CompositingOperation::SourceOver) {
    ui::Paint p;
    p.color = color;
    p.operation = operation;
    return p;
}

// A 40 × 30 canvas: a blue field with a red square, and one pixel of another shade where asked.
std::unique_ptr<ui::CairoCanvas> scene(double scale = 1.0, std::optional<ui::Color> oddPixel = std::nullopt) {
    auto canvas = std::make_unique<ui::CairoCanvas>(ui::Size(40, 30), scale);
    canvas->clear(ui::Color::rgb(0, 0, 1));
    canvas->fillPath(ui::BezierPath::oval({10, 5, 20, 20}), paint(ui::Color::red()));
    if (oddPixel) {
        // A side of 1 / scale covers one device pixel. Copy replaces the blue instead of blending
        // with it, and the pixel lies clear of the disc, which begins at x = 10.
        canvas->fillPath(ui::BezierPath::rect({1, 1, 1 / scale, 1 / scale}),
                         paint(*oddPixel, ui::CompositingOperation::Copy));
    }
    return canvas;
}

class SnapshotComparisonTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A value inherited from the shell would turn comparisons into rewrites that succeed, and
        // the checks that expect a mismatch would fail.
        unsetenv("ORVO_UPDATE_SNAPSHOTS");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(outputPath("")) / (std::string("snapshot-") + info->name());
        // References left by an earlier run must not stand in for ones this run has yet to write.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body before its own unsetenv, so the switch is cleared
        // here too.
        unsetenv("ORVO_UPDATE_SNAPSHOTS");
        UiTest::TearDown();
    }
    std::string reference(const std::string& name) const { return (dir_ / (name + ".png")).string(); }

    std::filesystem::path dir_;
};

TEST_F(SnapshotComparisonTest, ToleranceDecidesPerChannelAndByPixelCount) {
    ASSERT_TRUE(scene()->writePNG(reference("shape")));
    struct Case {
        const char* name;
        std::optional<ui::Color> oddPixel;
        ui::test::SnapshotTolerance tolerance;
        bool matches;
    };
    // Each tolerance gives the allowed channel difference, then the number of pixels that may
    // exceed it. Blue at 253 against 255 is 2 levels off and passes under 3; green in place of
    // blue is 255 off in two channels, so it passes only with one pixel allowed.
    const Case cases[] = {
        {"identical", std::nullopt, {0, 0}, true},
        {"two levels off, within the channel tolerance", ui::Color::rgb(0, 0, 253.0 / 255), {3, 0}, true},
        {"one pixel far off", ui::Color::rgb(0, 1, 0), {3, 0}, false},
        {"one pixel far off, one allowed", ui::Color::rgb(0, 1, 0), {3, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bool(ui::test::matchesSnapshot(*scene(1.0, c.oddPixel), reference("shape"), c.tolerance)), c.matches);
    }
    // Scale 2 makes 80 × 60 pixels of the same drawing, against 40 × 30 in the reference.
    EXPECT_FALSE(ui::test::matchesSnapshot(*scene(2.0), reference("shape"))) << "another size";
    EXPECT_FALSE(ui::test::matchesSnapshot(*scene(), reference("missing")));
}

TEST_F(SnapshotComparisonTest, FailureLeavesActualAndDiffImages) {
    ASSERT_TRUE(scene()->writePNG(reference("leaves")));
    auto result = ui::test::matchesSnapshot(*scene(1.0, ui::Color::rgb(0, 1, 0)), reference("leaves"));
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("1 pixels differ"), std::string::npos) << result.message();
    // Both images are named after the reference but land in the output folder itself, not beside
    // the reference.
    auto actual = ui::test::loadSnapshot(outputPath("leaves.actual.png"));
    auto diff = ui::test::loadSnapshot(outputPath("leaves.diff.png"));
    ASSERT_TRUE(actual && diff);
    EXPECT_EQ(actual->pixelAt(1, 1), ui::Color::deviceRGB(0, 1, 0, 1));
    EXPECT_EQ(diff->pixelAt(1, 1), ui::Color::deviceRGB(1, 0, 0, 1));
    // This pixel is plain blue in both images, so red here would mean that the diff marks equal
    // pixels too.
    EXPECT_NE(diff->pixelAt(5, 5), ui::Color::deviceRGB(1, 0, 0, 1));
}

TEST_F(SnapshotComparisonTest, TheSwitchRewritesReferencesAndWindowsCompareTheirBackingStore) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 60, 40), ui::Window::kBorderless);
    window->setBackgroundColor(ui::Color::rgb(0.2, 0.6, 0.2));
    window->orderFront();
    // With the switch on, the call writes the absent reference and reports success. With it off
    // again, the same window has to match what was just stored.
    setenv("ORVO_UPDATE_SNAPSHOTS", "1", 1);
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("window")));
    ASSERT_TRUE(std::filesystem::exists(reference("window")));
    unsetenv("ORVO_UPDATE_SNAPSHOTS");
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("window")));
    window->setBackgroundColor(ui::Color::rgb(0.6, 0.2, 0.2));
    // The comparison reads the backing store, so the new colour has to be drawn first. Red and
    // green then differ by 0.4, or 102 levels.
    window->display();
    EXPECT_FALSE(ui::test::matchesSnapshot(*window, reference("window")));
}

} // namespace
