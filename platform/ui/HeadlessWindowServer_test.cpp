/*
 * Checks where a headless window server writes its window pictures, what it calls them and when.
 * The fixture offers a folder path inside a temporary home and lists what has landed there, so a
 * test can compare folder contents before and after ordering a window front or terminating the
 * application. The first two tests need no written files: they look at the server's folder setting
 * and at the name function alone. The last two go through the fixture's server and application.
 */
#include "platform/ui/HeadlessWindowServer.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace ui {
namespace {

using test::UiTest;

class SnapshotDirectoryTest : public UiTest {
protected:
    // A folder that is not there yet counts as empty; directory_iterator would throw on a missing
    // path.
    std::set<std::string> written() const {
        std::set<std::string> names;
        if (std::filesystem::exists(directory())) {
            for (const auto& entry : std::filesystem::directory_iterator(directory())) {
                names.insert(entry.path().filename().string());
            }
        }
        return names;
    }
    std::string directory() const { return home_.file("snapshots"); }

    fnd::test::TemporaryHome home_{"orvo-ui-snapshots"};
};

TEST_F(SnapshotDirectoryTest, TheFolderComesFromTheEnvironment) {
    ::setenv(HeadlessWindowServer::kSnapshotDirectoryEnvironmentKey, "/tmp/orvo-shots", 1);
    HeadlessWindowServer fromEnvironment;
    ::unsetenv(HeadlessWindowServer::kSnapshotDirectoryEnvironmentKey);
    // Built after the variable is gone, while the first server is checked only later: each must
    // have read the environment in its constructor and kept the result.
    HeadlessWindowServer without;
    EXPECT_EQ(fromEnvironment.snapshotDirectory(), "/tmp/orvo-shots");
    EXPECT_EQ(without.snapshotDirectory(), "");
}

TEST_F(SnapshotDirectoryTest, FileNamesComeFromTitleAndNumberWithNothingThatLeavesTheFolder) {
    struct Case {
        std::string title;
        std::string prefix;
    };
    // Slashes become '_' but dots stay, so "../../etc/passwd" turns into one plain file name.
    // Replacement goes byte by byte: each "é" is two bytes in UTF-8, hence two underscores.
    const Case cases[] = {
        {"Orvo 3D", "Orvo_3D-"},           {"", "window-"},         {"../../etc/passwd", ".._.._etc_passwd-"},
        {"Préférences", "Pr__f__rences-"}, {"a-b_c.d", "a-b_c.d-"},
    };
    for (const auto& c : cases) {
        Window window(Rect(0, 0, 10, 10), Window::kTitled);
        window.setTitle(c.title);
        EXPECT_EQ(HeadlessWindowServer::snapshotFileName(window),
                  c.prefix + std::to_string(window.windowNumber()) + ".png")
            << c.title;
    }
}

TEST_F(SnapshotDirectoryTest, WindowsAreWrittenWhenOrderedFrontAndAgainAtQuit) {
    headless().setSnapshotDirectory(directory());
    auto window = std::make_shared<Window>(Rect(0, 0, 40, 30), Window::kBorderless);
    window->setTitle("Main");
    window->setBackgroundColor(Color::rgb(0, 0, 1));
    auto hidden = std::make_shared<Window>(Rect(0, 0, 20, 20), Window::kBorderless);
    EXPECT_TRUE(written().empty()); // nothing before a window comes on screen

    // The name depends on the title, so it is taken after setTitle.
    std::string main = HeadlessWindowServer::snapshotFileName(*window);
    std::string other = HeadlessWindowServer::snapshotFileName(*hidden);
    window->orderFront();
    EXPECT_EQ(written(), std::set<std::string>{main});
    auto first = Image::fromFile(directory() + "/" + main);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ((*first)->pixelsWide(), 40);
    EXPECT_EQ((*first)->pixelsHigh(), 30);
    // (20, 15) is the middle of the 40 × 30 picture, well away from its edges.
    EXPECT_NEAR((*first)->colorAtPixel(20, 15).blueComponent(), 1.0, 0.01);

    // What the window shows at quit replaces its first picture; a window off screen is not written.
    window->setBackgroundColor(Color::rgb(0, 1, 0));
    // With the first picture deleted, a file found after terminate can only come from the write at
    // quit.
    std::filesystem::remove(directory() + "/" + main);
    app().terminate();
    EXPECT_TRUE(app().hasTerminated());
    EXPECT_EQ(written(), std::set<std::string>{main});
    auto last = Image::fromFile(directory() + "/" + main);
    ASSERT_TRUE(last.ok());
    EXPECT_NEAR((*last)->colorAtPixel(20, 15).greenComponent(), 1.0, 0.01);
    // The second window is still alive at quit but was not ordered front, so being alive is not
    // enough to be written.
    EXPECT_EQ(written().count(other), 0u);
}

TEST_F(SnapshotDirectoryTest, WithoutAFolderNothingIsWritten) {
    auto window = std::make_shared<Window>(Rect(0, 0, 40, 30), Window::kBorderless);
    window->orderFront();
    app().terminate();
    EXPECT_TRUE(written().empty());
    // The folder itself must not be made either, not just left empty.
    EXPECT_FALSE(std::filesystem::exists(directory()));
}

} // namespace
} // namespace ui
