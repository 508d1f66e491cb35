// The built program on a private sound server and X display: Ctrl+, opens the settings page on its General tab, the
// tab bar drawn as the settings gallery draws it (General at full strength, the other titles dimmed). A screenshot of
// the window is left in the test output folder. While start-up does not register the settings page, the test skips,
// saying so.

#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/settingspanels/OVSettingsPanelsStartup.h"
#include "app/settingspanels/OVSettingsTableViewController.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib names a constant None; the window-manager choice has one too.
#undef None

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The settings page's tab bar in the main window (its own coordinates, top-left origin): below the title bar, the
// four titles from the left edge.
constexpr int kTabBarTop = 55;
constexpr int kTabBarHeight = 50;
constexpr int kTabBarWidth = 460;
// How far the screen may stray from the reference: fonts are antialiased a little differently by the X server's
// visual than on the headless canvas.
constexpr int kChannelTolerance = 40;
constexpr double kDifferingShare = 0.03;

std::string reference(const std::string& name) {
#ifdef ORVO_SETTINGSPANELS_SNAPSHOTS
    return std::string(ORVO_SETTINGSPANELS_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Pixels of a rectangle of the screen, 0xRRGGBB, row by row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads a rectangle of the display's screen in one request; Xlib is opened at run time, as the display's own helpers
// open it, so the tests link nothing more.
class ScreenReader {
public:
    explicit ScreenReader(const std::string& displayName) {
        library_ = dlopen("libX11.so.6", RTLD_LAZY);
        auto open = symbol<Display* (*)(const char*)>("XOpenDisplay");
        display_ = open ? open(displayName.c_str()) : nullptr;
    }
    ~ScreenReader() {
        if (auto close = symbol<int (*)(Display*)>("XCloseDisplay"); close && display_) {
            close(display_);
        }
        if (library_) {
            dlclose(library_);
        }
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    std::optional<Pixels> read(int x, int y, int width, int height) const {
        auto getImage =
            symbol<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>("XGetImage");
        if (!display_ || !getImage || x < 0 || y < 0 || width <= 0 || height <= 0) {
            return std::nullopt;
        }
        width = std::min(width, DisplayWidth(display_, DefaultScreen(display_)) - x);
        height = std::min(height, DisplayHeight(display_, DefaultScreen(display_)) - y);
        if (width <= 0 || height <= 0) {
            return std::nullopt;
        }
        XImage* image = getImage(display_, DefaultRootWindow(display_), x, y, unsigned(width), unsigned(height),
                                 AllPlanes, ZPixmap);
        if (!image) {
            return std::nullopt;
        }
        Pixels pixels{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                pixels.rgb[size_t(row) * size_t(width) + size_t(column)] =
                    uint32_t(image->f.get_pixel(image, column, row)) & 0xffffff;
            }
        }
        image->f.destroy_image(image);
        return pixels;
    }

private:
    template <typename F> F symbol(const char* name) const {
        return library_ ? reinterpret_cast<F>(dlsym(library_, name)) : nullptr;
    }

    void* library_ = nullptr;
    Display* display_ = nullptr;
};

// Writes the pixels as a PNG, a row's runs of one colour drawn as one rectangle.
bool writePNG(const Pixels& pixels, const std::string& path) {
    ui::CairoCanvas canvas(ui::Size(pixels.width, pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width;) {
            const uint32_t colour = pixels.at(x, y);
            int end = x + 1;
            while (end < pixels.width && pixels.at(end, y) == colour) {
                ++end;
            }
            ui::Paint paint;
            paint.color =
                ui::Color::rgb((colour >> 16 & 0xff) / 255.0, (colour >> 8 & 0xff) / 255.0, (colour & 0xff) / 255.0);
            canvas.fillPath(ui::BezierPath::rect(ui::Rect(x, y, end - x, 1)), paint);
            x = end;
        }
    }
    return bool(canvas.writePNG(path));
}

// The share of the tab bar's pixels that differ from the reference's beyond the tolerance; 1 when either is missing.
double differingShare(const Pixels& screen, const ui::CairoCanvas& reference) {
    if (screen.width < kTabBarWidth || screen.height < kTabBarTop + kTabBarHeight ||
        reference.pixelWidth() < kTabBarWidth || reference.pixelHeight() < kTabBarTop + kTabBarHeight) {
        return 1;
    }
    int differing = 0;
    for (int y = kTabBarTop; y < kTabBarTop + kTabBarHeight; ++y) {
        for (int x = 0; x < kTabBarWidth; ++x) {
            const uint32_t shown = screen.at(x, y);
            const ui::Color wanted = reference.pixelAt(x, y);
            const int channels[3][2] = {{int(shown >> 16 & 0xff), int(wanted.redComponent() * 255 + 0.5)},
                                        {int(shown >> 8 & 0xff), int(wanted.greenComponent() * 255 + 0.5)},
                                        {int(shown & 0xff), int(wanted.blueComponent() * 255 + 0.5)}};
            for (const auto& channel : channels) {
                if (std::abs(channel[0] - channel[1]) > kChannelTolerance) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return double(differing) / double(kTabBarWidth * kTabBarHeight);
}

class SettingsEndToEnd : public directortest::ProgramOnDesktopTest {
protected:
    // The main window as the screen shows it now.
    std::optional<Pixels> mainWindowPixels() {
        locateWindow();
        const auto [width, height] = windowSize();
        return ScreenReader(display_->name()).read(origin_.x, origin_.y, width, height);
    }

    // Leaves the main window as a PNG in the test output folder; where the test account may not write into the
    // build folder, in a folder of the temporary files' instead (the message says where).
    void screenshot(const Pixels& pixels, const std::string& name) const {
        const std::string file = "settings-end-to-end-" + name + ".png";
        std::string path;
        try {
            path = ui::test::UiTest::outputPath(file);
        } catch (const fs::filesystem_error&) {
            const fs::path folder = fs::temp_directory_path() / "orvo-ui-test-output";
            std::error_code error;
            fs::create_directories(folder, error);
            path = (folder / file).string();
        }
        EXPECT_TRUE(writePNG(pixels, path)) << "the screenshot " << path << " could not be written";
        std::cout << "screenshot: " << path << "\n";
    }
};

TEST_F(SettingsEndToEnd, ControlCommaOpensTheSettingsOnGeneral) {
    // The program registers its pages through the same start-up call; without the settings page it shows the main
    // window's stand-in, which this test has nothing to say about.
    OVSettingsPanelsStartup::install();
    if (!ui::Storyboard::isRegistered(OVSettingsTableViewController::kStoryboardName)) {
        FAIL() << "OVSettingsPanelsStartup::install() registered no settings page "
                  "(OVSettingsTableViewController::registerStoryboard() and its panels): a stand-in would answer";
    }
    const auto wanted = ui::test::loadSnapshot(reference("settings-general"));
    ASSERT_TRUE(wanted) << "the settings gallery's General look is missing";
    // The remote tutorial covers the settings page the first time it opens; this test is about the page itself.
    launch(directortest::editedDefaultProfiles([](fnd::Value&, const std::string&) {}),
           "<key>ovkRemoteTutorialShouldShow</key><false/>");
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    // The main panel's tab-bar strip must not pass for the settings page, or the check below proves nothing.
    const std::optional<Pixels> before = mainWindowPixels();
    ASSERT_TRUE(before) << "the screen could not be read";
    ASSERT_GT(differingShare(*before, *wanted), kDifferingShare) << "the main window looks like the settings page";
    display_->run({"xdotool", "windowfocus", "--sync", window_, "key", "ctrl+comma"});
    std::optional<Pixels> shown;
    const bool onGeneral = directortest::eventually([&] {
        shown = mainWindowPixels();
        return shown && differingShare(*shown, *wanted) <= kDifferingShare;
    });
    if (shown) {
        screenshot(*shown, "general");
    }
    EXPECT_TRUE(onGeneral) << "the tab bar never showed General chosen; "
                           << (shown ? std::to_string(differingShare(*shown, *wanted) * 100) + "% of it differs"
                                     : std::string("the screen could not be read"))
                           << "\n"
                           << logs();
}

} // namespace
