// The built program in a fresh home: it opens its main window (written as PNG by the headless window server, or a
// real window on a private X display), closing the window leaves it running, and SIGTERM ends it cleanly.

#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/testsupport/BuiltProgram.h"

#include "platform/foundation/Process.h"
#include "platform/foundation/testsupport/BuiltProgramsOfHome.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ui::test::XvfbDisplay;

constexpr int kContentWidth = 1100;
constexpr int kContentHeight = 686;
// Bound for the program to end after SIGTERM on a loaded machine.
constexpr double kProgramTimeout = 120.0;
// Bound for Ctrl+W to reach the main window on a loaded machine.
constexpr int kCloseAttempts = 10;

using mainwindowtest::builtProgram;

// The program in a home of its own; its outputs are kept until it has ended.
class MainWindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(builtProgram())) {
            GTEST_SKIP() << "orvo3d is not built beside the tests: " << builtProgram();
        }
        snapshots_ = home_.file("snapshots");
        std::filesystem::create_directories(snapshots_);
    }

    void TearDown() override {
        if (program_ && program_->isRunning()) {
            program_->terminate();
            program_->waitUntilExit();
        }
        // The program's helper outlives it by design; the test's copy ends with the test.
        fnd::test::endBuiltProgramsOfHome(builtProgram().parent_path(), home_.path());
    }

    // Starts the program with the given window server; nothing outside the home is reached (no sound server).
    void launch(const std::string& windowServer, std::map<std::string, std::string> extra = {}) {
        fnd::Process::Options options = mainwindowtest::programOptions(home_, windowServer);
        options.environment["ORVO_UI_SNAPSHOT_DIR"] = snapshots_;
        for (auto& [key, value] : extra) {
            options.environment[key] = value;
        }
        options.timeout = kProgramTimeout;
        mainwindowtest::writeDockQuestionAnswered(home_);
        auto launched = fnd::Process::launch(options, {});
        ASSERT_TRUE(launched) << "orvo3d could not be started";
        program_ = *launched;
    }

    // The main window's picture once the program has written it whole.
    std::unique_ptr<ui::CairoCanvas> mainWindowSnapshot() const {
        std::unique_ptr<ui::CairoCanvas> picture;
        XvfbDisplay::waitFor([&] {
            for (const auto& entry : std::filesystem::directory_iterator(snapshots_)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("Orvo_3D-", 0) == 0 && entry.path().extension() == ".png") {
                    picture = ui::test::loadSnapshot(entry.path().string());
                    return picture != nullptr;
                }
            }
            return !program_ || !program_->isRunning();
        });
        return picture;
    }

    fnd::Process::Result terminateProgram() {
        program_->terminate();
        auto result = program_->waitUntilExit();
        program_.reset();
        return result;
    }

    fnd::test::TemporaryHome home_;
    std::string snapshots_;
    std::shared_ptr<fnd::Process> program_;
};

// Colour channels of a point, 0–255.
struct Rgb {
    int r, g, b;
};

Rgb rgbAt(const ui::CairoCanvas& canvas, int x, int y) {
    const ui::Color c = canvas.pixelAt(x, y);
    return {static_cast<int>(std::lround(c.redComponent() * 255)),
            static_cast<int>(std::lround(c.greenComponent() * 255)),
            static_cast<int>(std::lround(c.blueComponent() * 255))};
}

TEST_F(MainWindowProgramTest, HeadlessTheMainWindowIsWrittenAndSigtermEndsTheProgramCleanly) {
    launch("headless");
    const auto shown = mainWindowSnapshot();
    ASSERT_TRUE(shown) << "no main-window picture in " << snapshots_;
    EXPECT_EQ(shown->pixelWidth(), kContentWidth);
    EXPECT_EQ(shown->pixelHeight(), kContentHeight);

    const auto result = terminateProgram();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.terminationSignal, 0);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;

    // Written again at quit, once the window has appeared. A fresh home starts with the effects off: the cover's
    // blue "Switch On" button in the middle of the effect sections, the dark title bar above and the volume-boost
    // column at the left.
    const auto settled = mainWindowSnapshot();
    ASSERT_TRUE(settled);
    ASSERT_EQ(settled->pixelWidth(), kContentWidth);
    ASSERT_EQ(settled->pixelHeight(), kContentHeight);
    const Rgb switchOn = rgbAt(*settled, 700, 340);
    EXPECT_GT(switchOn.b, switchOn.r + 60) << "the effects-off cover's button is not there";
    const Rgb titleBar = rgbAt(*settled, 400, 25);
    EXPECT_LT(titleBar.r + titleBar.g + titleBar.b, 3 * 60) << "the title bar is not dark";
    const Rgb column = rgbAt(*settled, 150, 400);
    EXPECT_LT(column.r + column.g + column.b, 3 * 80) << "the volume-boost column is not dark";
}

// Without a private runtime folder (none named, and the fallback planted open to everybody) the program says so in
// an alert instead of running half-started; SIGTERM ends it while that alert waits for an answer.
TEST_F(MainWindowProgramTest, HeadlessWithoutARuntimeFolderItSaysWhyAndSigtermEndsTheAlert) {
    const std::string temporary = home_.file("tmp");
    std::filesystem::create_directories(temporary);
    const std::string planted = temporary + "/orvo3d-runtime-" + std::to_string(getuid());
    std::filesystem::create_directories(planted);
    std::filesystem::permissions(planted, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec |
                                              std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
    launch("headless", {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", temporary}});
    // The alert is the one window the program shows.
    bool shown = false;
    XvfbDisplay::waitFor([&] {
        for (const auto& entry : std::filesystem::directory_iterator(snapshots_)) {
            shown = shown || entry.path().extension() == ".png";
        }
        return shown || !program_->isRunning();
    });
    ASSERT_TRUE(shown) << "the program showed nothing";
    ASSERT_TRUE(program_->isRunning()) << "the program did not wait for the alert's answer";

    const auto result = terminateProgram();
    EXPECT_FALSE(result.timedOut) << "SIGTERM did not end the program while the alert was up";
    EXPECT_EQ(result.terminationSignal, 0);
    EXPECT_NE(result.standardError.find(planted), std::string::npos) << result.standardError;
    for (const auto& entry : std::filesystem::directory_iterator(snapshots_)) {
        EXPECT_EQ(entry.path().filename().string().rfind("Orvo_3D-", 0), std::string::npos)
            << "the main window opened: " << entry.path();
    }
}

// The program's visible main window; empty when there is none.
std::string visibleMainWindow(const XvfbDisplay& display) {
    return display.visibleWindow("orvo3d", "Orvo 3D");
}

TEST_F(MainWindowProgramTest, OnScreenCtrlWClosesTheWindowWhileTheProgramRunsOn) {
    ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::Openbox);
    std::string why;
    auto display = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
    ASSERT_TRUE(display) << why;
    launch("sdl", {{"DISPLAY", display->name()}});

    std::string window;
    XvfbDisplay::waitFor([&] {
        window = visibleMainWindow(*display);
        return !window.empty() || !program_->isRunning();
    });
    ASSERT_FALSE(window.empty()) << "the main window did not appear";

    // The window may not have the program's keyboard focus yet, or a later window (the audio-input notice) may take
    // it: the key goes again, to the main window brought to the front, until the window goes.
    for (int attempt = 0; attempt < kCloseAttempts && !visibleMainWindow(*display).empty(); ++attempt) {
        display->run({"xdotool", "windowactivate", "--sync", window});
        display->run({"xdotool", "key", "--clearmodifiers", "ctrl+w"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline && !visibleMainWindow(*display).empty() &&
               program_->isRunning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(visibleMainWindow(*display).empty()) << "Ctrl+W left the main window on screen";
    EXPECT_TRUE(program_->isRunning()) << "closing the main window ended the program";

    const auto result = terminateProgram();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.terminationSignal, 0);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
}

} // namespace
