/*
 * Checks how the alert windows look, in two ways. Gallery programs run as separate processes, draw
 * into a folder under the test's temporary home and leave a contrast report there, which must be
 * empty. The snapshot test builds windows in this process and compares them with reference
 * pictures.
 */
#include "app/alerts/OVAlertWindowController.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/OVExperienceMoreAlertWindowController.h"
#include "app/alerts/testsupport/AlertSession.h"

#include "platform/foundation/Process.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The report a gallery writes of its texts under 4.5:1 against their background.
std::string unreadableTexts(const std::filesystem::path& folder) {
    // A missing file gives a text, not an empty string, so a gallery that wrote no report fails
    // the comparison with "" in the tests.
    std::ifstream report(folder / "contrast.txt");
    if (!report) {
        return "no contrast report";
    }
    std::stringstream lines;
    lines << report.rdbuf();
    return lines.str();
}

class AlertsGalleryTest : public alerts::test::AlertSession {};

TEST_F(AlertsGalleryTest, TheGalleryDrawsEveryWindowAndVariant) {
    const std::filesystem::path folder = std::filesystem::path(home_.path()) / "gallery";
    fnd::Process::Options options;
    options.arguments = {ORVO_ALERTS_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    // Each name is a picture the gallery must leave as a PNG file; a window or variant added to
    // the gallery is checked only once its name is added here.
    for (const char* name :
         {"custom-two-buttons", "custom-with-box", "custom-without-title", "custom-three-buttons", "custom-with-icon",
          "experience-more", "experience-more-title-hidden", "upgrade", "upgrade-earlier-edition", "capture-question",
          "rate", "generic", "generic-two-rows"}) {
        const std::filesystem::path png = folder / (std::string(name) + ".png");
        // Stops here when the picture is missing, since file_size would throw on it.
        ASSERT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_GT(std::filesystem::file_size(png), 1000u) << png;
    }
    EXPECT_EQ(unreadableTexts(folder), "");
}

#ifdef ORVO_NOTICES_GALLERY_PROGRAM
// Looks at no pictures: a successful exit and an empty report are enough here.
TEST_F(AlertsGalleryTest, TheNoticesReadClearly) {
    const std::filesystem::path folder = std::filesystem::path(home_.path()) / "notices";
    fnd::Process::Options options;
    options.arguments = {ORVO_NOTICES_GALLERY_PROGRAM, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    EXPECT_EQ(unreadableTexts(folder), "");
}
#endif

// Text-free renderings, so they hold wherever fonts differ: the window's frame, bar, line and button shapes.
TEST_F(AlertsGalleryTest, WindowsMatchTheirSnapshots) {
    const std::string references = ORVO_ALERTS_SNAPSHOTS;
    const ui::test::SnapshotTolerance tolerance{8, 40};

    auto custom = std::make_shared<OVCustomAlertWindowController>();
    // Two empty titles still ask for two buttons, so their shapes are drawn with no glyphs that
    // depend on a font.
    custom->setAlertButtonTitles({"", ""});
    EXPECT_TRUE(ui::test::matchesSnapshot(*custom->window(), references + "/custom.png", tolerance));

    auto boxed = std::make_shared<OVCustomAlertWindowController>();
    boxed->showSuppressButtonWithTitle("", 1);
    EXPECT_TRUE(ui::test::matchesSnapshot(*boxed->window(), references + "/custom-box.png", tolerance));

    auto more = std::make_shared<OVExperienceMoreAlertWindowController>();
    EXPECT_TRUE(ui::test::matchesSnapshot(*more->window(), references + "/experience-more.png", tolerance));
}

} // namespace
