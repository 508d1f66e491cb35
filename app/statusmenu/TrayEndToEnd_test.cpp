// The built program under a desktop's real tray: xfce4-panel (its systray plugin hosts the status item) on a private
// X display with a window manager and a private session bus, at scale 1 and 2. The item's icon stands out from the
// light panel as a user sees it, a left click on those pixels opens the status menu below the panel, and a second
// click closes it.

#include "app/controls/testsupport/TextContrast.h"
#include "app/director/testsupport/ProgramOnDesktopTest.h"

#include "platform/foundation/Process.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/ui/Color.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ui::test::XvfbDisplay;

constexpr const char* kConfigurationDaemon = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd";
// WCAG's least contrast for a graphical object a user must make out.
constexpr double kIconContrast = 3.0;
// Fewer pixels than this at that contrast are a speck, not an icon.
constexpr int kLeastIconPixels = 12;

// A top panel of the panel's own default size holding only the tray, right-aligned behind an expanding separator,
// in the light look a fresh panel has.
constexpr const char* kPanelConfiguration = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="false"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)";

bool panelInstalled() {
    if (!std::filesystem::exists(kConfigurationDaemon)) {
        return false;
    }
    const char* path = getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/xfce4-panel").c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

ui::Color colorOf(uint32_t rgb) {
    return ui::Color::rgb(((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// The pixels of the panel that stand out from its background (taken in its empty middle) at an icon's contrast, and
// the box round them.
struct Standout {
    int count = 0;
    Box box;
};
Standout standoutIn(const XvfbDisplay& display, const Box& panel) {
    const std::vector<uint32_t> pixels = display.pixelsIn(panel.x, panel.y, panel.width, panel.height);
    Standout found;
    if (pixels.size() != size_t(panel.width) * size_t(panel.height)) {
        return found;
    }
    const ui::Color background =
        colorOf(pixels[size_t(panel.height / 2) * size_t(panel.width) + size_t(panel.width / 2)]);
    int left = panel.width, right = -1, top = panel.height, bottom = -1;
    for (int y = 0; y < panel.height; ++y) {
        for (int x = 0; x < panel.width; ++x) {
            if (controls::test::contrastRatio(colorOf(pixels[size_t(y) * size_t(panel.width) + size_t(x)]),
                                              background) >= kIconContrast) {
                ++found.count;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (found.count > 0) {
        found.box = {panel.x + left, panel.y + top, right - left + 1, bottom - top + 1};
    }
    return found;
}

class TrayEndToEnd : public directortest::ProgramOnDesktopTest, public testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        ProgramOnDesktopTest::TearDown();
        for (auto* process : {&panel_, &configuration_}) {
            if (*process) {
                (*process)->terminate();
                (*process)->waitUntilExit();
            }
        }
        if (!panelHome_.empty()) {
            std::filesystem::remove_all(panelHome_);
        }
    }

    // The panel and its settings daemon on the display and the bus, with a home of their own; the panel's window
    // once it shows.
    void startPanel() {
        char folder[] = "/tmp/orvo-panel-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        panelHome_ = folder;
        const std::filesystem::path channel = panelHome_ / ".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml";
        std::filesystem::create_directories(channel.parent_path());
        std::ofstream(channel) << kPanelConfiguration;
        const std::map<std::string, std::string> environment{
            {"DISPLAY", display_->name()},
            {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
            {"HOME", panelHome_.string()},
            {"XDG_CONFIG_HOME", (panelHome_ / ".config").string()},
            {"XDG_CACHE_HOME", (panelHome_ / ".cache").string()},
            {"XDG_DATA_HOME", (panelHome_ / ".local/share").string()},
            // No accessibility bus on the private bus: the panel would wait for one.
            {"NO_AT_BRIDGE", "1"},
        };
        // The private bus starts no service on demand, so the panel's settings daemon is started first.
        fnd::Process::Options options;
        options.environment = environment;
        options.arguments = {kConfigurationDaemon};
        auto daemon = fnd::Process::launch(options, {});
        ASSERT_TRUE(daemon) << "xfconfd could not be started";
        configuration_ = *daemon;
        options.arguments = {"xfce4-panel"};
        auto panel = fnd::Process::launch(options, {});
        ASSERT_TRUE(panel) << "xfce4-panel could not be started";
        panel_ = *panel;
        std::optional<Box> box;
        ASSERT_TRUE(directortest::eventually([&] {
            std::istringstream in(display_->run({"xdotool", "search", "--onlyvisible", "--class", "xfce4-panel"}));
            for (std::string id; in >> id;) {
                // The panel's bar spans the screen; its other windows are small.
                if (auto b = boxOf(id); b && b->height < 100 && (!box || b->width > box->width)) {
                    box = b;
                }
            }
            return box && box->width > 640;
        })) << "the panel never showed";
        panelBox_ = *box;
    }

    // As ProgramOnDesktopTest::launch, with a window manager, the panel and the program's session bus the panel's.
    void launchUnderPanel(int scale) {
        program_ = directortest::builtProgram();
        // A missing program, panel or display is a failure: the tray is never judged by what could not run.
        if (const std::string why = directortest::whyNotRunnable(program_); !why.empty()) {
            FAIL() << why;
        }
        if (!panelInstalled()) {
            FAIL() << "xfce4-panel is not installed (scripts/install-deps installs it)";
        }
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
        if (!display_) {
            FAIL() << why;
        }
        if (scale == 2) {
            ASSERT_TRUE(display_->setResources("Xft.dpi:\t192\n"));
        }
        ASSERT_TRUE(bus_.start()) << "no private session bus (dbus-daemon) for the tray";
        startPanel();
        if (HasFatalFailure()) {
            return;
        }
        server_ = std::make_unique<directortest::DesktopTestServer>();
        directortest::DesktopTestServer& server = *server_;
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        directortest::writeDefaults(server);
        ASSERT_TRUE(directortest::writeSettingsStore(server, directortest::boostOnlyProfiles(1.0)));
        log_ = server.homeDirectory() + "/orvo3d.log";
        orvo_ = directortest::launchProgram(server, program_, log_, display_->name(),
                                            {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address()});
        ASSERT_GT(orvo_, 0);
        ASSERT_TRUE(XvfbDisplay::waitFor([&] {
            return !(window_ = directortest::visibleMainWindow(*display_)).empty();
        })) << "the main window never appeared\n"
            << logs();
    }

    // Where a window stands on the screen and its size; nullopt when it cannot be read.
    std::optional<Box> boxOf(const std::string& window) const {
        const auto info = display_->windowInfo(std::stoull(window));
        const auto [width, height] = windowSize(window);
        if (!info || width <= 0 || height <= 0) {
            return std::nullopt;
        }
        return Box{info->x, info->y, width, height};
    }

    void capture(const Box& area, const std::string& name) const {
        const std::string path = ui::test::UiTest::outputPath("tray-end-to-end-" + name + ".png");
        display_->writePNG(area.x, area.y, area.width, area.height, path);
        std::cout << "capture: " << path << "\n";
    }

    fnd::test::PrivateSessionBus bus_;
    std::filesystem::path panelHome_;
    std::shared_ptr<fnd::Process> configuration_;
    std::shared_ptr<fnd::Process> panel_;
    Box panelBox_;
};

TEST_P(TrayEndToEnd, TheItemsIconStandsOutAndItsClickOpensTheStatusMenu) {
    const int scale = GetParam();
    launchUnderPanel(scale);
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    const std::string suffix = "scale" + std::to_string(scale);
    // The pointer away from the panel: a hovered item wears the panel's highlight.
    display_->run({"xdotool", "mousemove", "--sync", "640", "700"});

    Standout icon;
    const bool shown = directortest::eventually([&] {
        icon = standoutIn(*display_, panelBox_);
        return icon.count >= kLeastIconPixels;
    });
    capture(panelBox_, "panel-" + suffix);
    ASSERT_TRUE(shown) << "the tray shows no icon that stands out from the panel (" << icon.count << " pixels at 3:1)\n"
                       << logs();
    EXPECT_LE(icon.box.width, panelBox_.height) << "what stands out is wider than one tray icon";

    const std::set<std::string> before = programWindows();
    const int x = icon.box.x + icon.box.width / 2;
    const int y = icon.box.y + icon.box.height / 2;
    display_->run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    const std::string menu = windowOpenedSince(before);
    ASSERT_FALSE(menu.empty()) << "a click on the tray's icon opened no window\n" << logs();
    std::optional<Box> menuBox;
    ASSERT_TRUE(directortest::eventually([&] {
        menuBox = boxOf(menu);
        return menuBox && menuBox->height > 100;
    })) << "the menu's place is unknown";
    capture(*menuBox, "menu-" + suffix);
    EXPECT_GE(menuBox->y, panelBox_.y + panelBox_.height) << "the menu covers the panel";
    EXPECT_LE(menuBox->y, panelBox_.y + panelBox_.height + 60) << "the menu is not just below the panel";
    EXPECT_LE(menuBox->x, x);
    EXPECT_GE(menuBox->x + menuBox->width, x) << "the menu is not below the icon clicked";

    // A second click on the icon closes the menu.
    display_->run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    EXPECT_TRUE(directortest::eventually([&] { return !programWindows().contains(menu); }))
        << "a second click on the tray's icon left the menu open\n"
        << logs();
}

INSTANTIATE_TEST_SUITE_P(Scales, TrayEndToEnd, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

} // namespace
