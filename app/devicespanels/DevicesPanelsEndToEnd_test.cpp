// The built program as a new user meets it without the virtual device, on a private X display with a window manager,
// a private sound server and a temporary home: the install screen comes up; "Install" puts the device in place
// without asking for authorisation (the program runs from a tree the user owns, as from a build or ~/.local) and the
// "OrvoAudio" sink comes up; the restart screen's "Continue" closes the install window, the capture question follows,
// and after its "Allow" a tone played into the default output comes out processed on the user's sink. Screenshots of
// each step are left in the test output folder.

#include "app/devicespanels/OVInstallViewController.h"
#include "app/devicespanels/OVRestartViewController.h"
#include "app/director/testsupport/ProgramWindow.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/system/PrivilegedLocations.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib names a constant None; the window-manager choice has one too.
#undef None

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using directortest::DesktopTestServer;
using ui::test::XvfbDisplay;
using Clock = std::chrono::steady_clock;

// The whole of the test's waits on a loaded machine, short of CTest's limit so that a failure still shows the logs;
// each check ends as soon as it holds.
constexpr auto kTestBudget = std::chrono::seconds(250);
// A click's target must hold still this long before it is clicked: the window manager may still be placing it.
constexpr auto kSettleTime = std::chrono::milliseconds(300);
// The booster's gain in every profile, so that processed sound is told from the tone itself by its level.
constexpr double kBoost = 2.0;
// The virtual device's bundle, as the build ships it and the install puts it in the driver folder.
constexpr const char* kDriverBundle = "OrvoAudio.driver";
// The capture question's buttons stand from its right edge, 38 points in, 16 above the bottom, 24 high, each at
// least 98 wide, "Allow" first: 49 in from its right edge is inside it whatever its title's width.
constexpr int kQuestionAllowFromRight = 38 + 49;
constexpr int kQuestionButtonFromBottom = 16 + 12;
// The install flow's buttons are outlined in blue (12, 92, 225 in 256ths), filled only under the pointer. The outline
// is half a pixel wide, so the display shows it blended with the dark window behind: what counts as that blue is a
// strong blue that is not the licence link's cyan.
constexpr int kBlueAtLeast = 100;
constexpr int kBlueOverRed = 70;
constexpr double kGreenShareOfBlue = 0.7;
// Blue pixels this close (in both directions) belong to one outline, whatever the antialiasing left out at corners.
constexpr int kOutlineGap = 3;
// What a button's outline spans, in pixels.
constexpr int kButtonMinWidth = 60;
constexpr int kButtonMaxWidth = 400;
constexpr int kButtonMinHeight = 20;
constexpr int kButtonMaxHeight = 80;
// How far a window's size may stray from its screen's own: the window manager may round it.
constexpr int kSizeSlack = 8;

double secondsLeft(Clock::time_point deadline) {
    return std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count());
}

// The values xdotool prints with --shell ("X=3" ...), by name.
std::optional<int> shellValue(const std::string& printed, const std::string& name) {
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + "=", 0) == 0) {
            return std::atoi(line.c_str() + name.size() + 1);
        }
    }
    return std::nullopt;
}

struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowFrame&) const = default;
};

std::optional<WindowFrame> frameOf(const XvfbDisplay& display, const std::string& window) {
    const std::string printed = display.run({"xdotool", "getwindowgeometry", "--shell", window});
    const auto x = shellValue(printed, "X");
    const auto y = shellValue(printed, "Y");
    const auto width = shellValue(printed, "WIDTH");
    const auto height = shellValue(printed, "HEIGHT");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) {
        return std::nullopt;
    }
    return WindowFrame{*x, *y, *width, *height};
}

// Pixels of the screen, 0xRRGGBB, row by row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads rectangles of the display's screen in one request each; Xlib is opened at run time, as the display's own
// helpers open it, so the tests link nothing more.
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

    // The whole screen when no rectangle is given; nothing when it cannot be read.
    std::optional<Pixels> read(std::optional<WindowFrame> area = std::nullopt) const {
        auto getImage =
            symbol<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>("XGetImage");
        if (!display_ || !getImage) {
            return std::nullopt;
        }
        const WindowFrame whole{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                                DisplayHeight(display_, DefaultScreen(display_))};
        WindowFrame rect = area.value_or(whole);
        rect.width = std::min(rect.width, whole.width - rect.x);
        rect.height = std::min(rect.height, whole.height - rect.y);
        if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0) {
            return std::nullopt;
        }
        XImage* image = getImage(display_, DefaultRootWindow(display_), rect.x, rect.y, unsigned(rect.width),
                                 unsigned(rect.height), AllPlanes, ZPixmap);
        if (!image) {
            return std::nullopt;
        }
        Pixels pixels{rect.width, rect.height, std::vector<uint32_t>(size_t(rect.width) * size_t(rect.height))};
        for (int y = 0; y < rect.height; ++y) {
            for (int x = 0; x < rect.width; ++x) {
                pixels.rgb[size_t(y) * size_t(rect.width) + size_t(x)] =
                    uint32_t(image->f.get_pixel(image, x, y)) & 0xffffff;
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

// Where a button's outline is in a window's pixels.
struct Area {
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
    int midX() const { return (minX + maxX) / 2; }
    int midY() const { return (minY + maxY) / 2; }
};

bool isButtonBlue(uint32_t rgb) {
    const int red = int(rgb >> 16 & 0xff);
    const int green = int(rgb >> 8 & 0xff);
    const int blue = int(rgb & 0xff);
    return blue >= kBlueAtLeast && blue - red >= kBlueOverRed && green <= kGreenShareOfBlue * blue;
}

// The blue-outlined buttons of a window, left to right.
std::vector<Area> blueButtons(const Pixels& window) {
    std::vector<bool> seen(window.rgb.size(), false);
    const auto blueAt = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < window.width && y < window.height && isButtonBlue(window.at(x, y));
    };
    std::vector<Area> buttons;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            if (seen[size_t(y) * size_t(window.width) + size_t(x)] || !blueAt(x, y)) {
                continue;
            }
            Area area{x, y, x, y};
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[size_t(y) * size_t(window.width) + size_t(x)] = true;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                area.minX = std::min(area.minX, px);
                area.maxX = std::max(area.maxX, px);
                area.minY = std::min(area.minY, py);
                area.maxY = std::max(area.maxY, py);
                for (int ny = py - kOutlineGap; ny <= py + kOutlineGap; ++ny) {
                    for (int nx = px - kOutlineGap; nx <= px + kOutlineGap; ++nx) {
                        if (blueAt(nx, ny) && !seen[size_t(ny) * size_t(window.width) + size_t(nx)]) {
                            seen[size_t(ny) * size_t(window.width) + size_t(nx)] = true;
                            stack.emplace_back(nx, ny);
                        }
                    }
                }
            }
            const int width = area.maxX - area.minX + 1;
            const int height = area.maxY - area.minY + 1;
            if (width >= kButtonMinWidth && width <= kButtonMaxWidth && height >= kButtonMinHeight &&
                height <= kButtonMaxHeight) {
                buttons.push_back(area);
            }
        }
    }
    std::sort(buttons.begin(), buttons.end(), [](const Area& a, const Area& b) { return a.minX < b.minX; });
    return buttons;
}

// A prefix of the test account's own holding the built program: installing from a tree the user owns runs in the
// program (as from a build folder or ~/.local) without asking for authorisation. The program is a copy, so that its
// prefix is this one; the shipped bundles the install takes are a copy the user owns; the rest points into the
// build.
std::optional<fs::path> makeUserTree(const fs::path& program, const fs::path& at, std::string* why) {
    const fs::path build = program.parent_path().parent_path();
    std::error_code error;
    fs::create_directories(at / "bin", error);
    fs::create_directories(at / "lib/orvo3d", error);
    fs::create_directories(at / "share/orvo3d", error);
    if (error || !fs::copy_file(program, at / "bin/orvo3d", error)) {
        *why = "the program could not be copied into " + at.string() + ": " + error.message();
        return std::nullopt;
    }
    for (const auto& entry : fs::directory_iterator(build / "lib/orvo3d")) {
        if (entry.path().filename() != kDriverBundle) {
            fs::create_symlink(entry.path(), at / "lib/orvo3d" / entry.path().filename(), error);
        }
    }
    for (const auto& entry : fs::directory_iterator(build / "share/orvo3d")) {
        const fs::path target = at / "share/orvo3d" / entry.path().filename();
        if (entry.path().filename() == "Install") {
            fs::copy(entry.path(), target, fs::copy_options::recursive, error);
        } else {
            fs::create_symlink(entry.path(), target, error);
        }
    }
    if (error) {
        *why = "the user's tree could not be laid out: " + error.message();
        return std::nullopt;
    }
    if (!fs::exists(at / "share/orvo3d/Install" / kDriverBundle)) {
        *why = "the build ships no driver bundle for \"Install\" to put in place (share/orvo3d/Install/" +
               std::string(kDriverBundle) + ")";
        return std::nullopt;
    }
    return at;
}

// The capture answer the program saved, as its next start reads it.
std::optional<int64_t> storedAnswer(const DesktopTestServer& server) {
    const fs::path file = fs::path(server.homeDirectory()) / "config" / ORVO_APPLICATION_NAME /
                          (std::string(ORVO_BUNDLE_IDENTIFIER) + ".plist");
    auto plist = fnd::PropertyList::readFile(file.string());
    const fnd::Value* value = plist && plist->isDictionary() ? plist->find("CapturePermissionStatus") : nullptr;
    return value && value->isInteger() ? std::optional<int64_t>(value->intValue()) : std::nullopt;
}

// A new user's choices but for those the test server needs: the product on, switching away from the server's null
// sink allowed, today's pitch units; nothing about capture, so that the question is asked.
void writeNewUsersDefaults(const DesktopTestServer& server) {
    const fs::path folder = fs::path(server.homeDirectory()) / "config" / ORVO_APPLICATION_NAME;
    fs::create_directories(folder);
    std::ofstream out(folder / (std::string(ORVO_BUNDLE_IDENTIFIER) + ".plist"));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict>"
           "<key>kOrvoState</key><true/>"
           "<key>DriverSwitchAllowed</key><true/>"
           "<key>PitchCorrectionAppliedState</key><true/>"
           "</dict></plist>\n";
}

class DevicesPanelsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        deadline_ = Clock::now() + kTestBudget;
        program_ = directortest::builtProgram();
        if (const std::string why = directortest::whyNotRunnable(program_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::Openbox);
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
        if (!display_) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        screen_ = std::make_unique<ScreenReader>(display_->name());
        server_ = std::make_unique<DesktopTestServer>();
        ORVO_REQUIRE_DESKTOP_SERVER(*server_);
        writeNewUsersDefaults(*server_);
        ASSERT_TRUE(directortest::writeSettingsStore(*server_, directortest::boostOnlyProfiles(kBoost)));
        const fs::path home = server_->homeDirectory();
        const auto tree = makeUserTree(program_, home / "prefix", &why);
        ASSERT_TRUE(tree) << why;
        userProgram_ = *tree / "bin/orvo3d";
        drivers_ = home / "drivers";
        ASSERT_TRUE(fs::create_directories(drivers_));
    }

    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            server_->wait(pid_, std::max(5.0, secondsLeft(deadline_)));
        }
    }

    bool eventually(const std::function<bool()>& done) const {
        return fnd::test::eventually(done, secondsLeft(deadline_));
    }

    std::string logs() const { return server_ ? directortest::logsOf(*server_, log_) : std::string(); }

    std::vector<std::string> programWindows() const {
        std::istringstream in(display_->run({"xdotool", "search", "--onlyvisible", "--classname", "orvo3d"}));
        std::vector<std::string> windows;
        for (std::string id; in >> id;) {
            windows.push_back(id);
        }
        return windows;
    }

    // A visible window of the program's of about that size; empty when none is now.
    std::string windowSized(double width, double height) const {
        for (const std::string& id : programWindows()) {
            const auto frame = frameOf(*display_, id);
            if (frame && std::abs(frame->width - width) <= kSizeSlack &&
                std::abs(frame->height - height) <= kSizeSlack) {
                return id;
            }
        }
        return {};
    }

    // Waits for the window `find` answers: empty when it did not come within `seconds` (the test's budget when 0).
    std::string waitFor(const std::function<std::string()>& find, double seconds = 0) const {
        std::string window;
        fnd::test::eventually([&] { return !(window = find()).empty(); },
                              seconds > 0 ? std::min(seconds, secondsLeft(deadline_)) : secondsLeft(deadline_));
        return window;
    }

    bool gone(const std::string& window) const {
        return eventually([&] {
            const auto all = programWindows();
            return std::find(all.begin(), all.end(), window) == all.end();
        });
    }

    // Leaves the whole screen as a PNG in the test output folder; where the test account may not write into the
    // build folder, in a folder of the temporary files' instead (the message says where).
    void screenshot(const std::string& name) const {
        const std::string file = "devicespanels-end-to-end-" + name + ".png";
        std::string path;
        try {
            path = ui::test::UiTest::outputPath(file);
        } catch (const fs::filesystem_error&) {
            const fs::path folder = fs::temp_directory_path() / "orvo-ui-test-output";
            std::error_code error;
            fs::create_directories(folder, error);
            path = (folder / file).string();
        }
        const auto pixels = screen_->read();
        EXPECT_TRUE(pixels && writePNG(*pixels, path)) << "the screenshot " << path << " could not be written";
        std::cout << "screenshot: " << path << "\n";
    }

    // The window's blue buttons once it shows at least `count` of them, in the window's coordinates.
    std::vector<Area> buttonsOf(const std::string& window, size_t count) const {
        std::vector<Area> buttons;
        eventually([&] {
            const auto frame = frameOf(*display_, window);
            const auto pixels = frame ? screen_->read(*frame) : std::nullopt;
            buttons = pixels ? blueButtons(*pixels) : std::vector<Area>{};
            return buttons.size() >= count;
        });
        return buttons;
    }

    // A window is clicked only once it holds still and stands on top at that point: found visible, it may still be
    // placed by the window manager or stand under another window for a moment, and a click then is lost.
    void click(const std::string& window, const std::function<std::pair<int, int>(const WindowFrame&)>& point) const {
        std::string last = "no geometry";
        // The frame seen at earlier looks and since when it has stood there: the window holds still once the same
        // frame has been seen over the settle time, with no wait of its own between the looks.
        std::optional<WindowFrame> seen;
        Clock::time_point seenSince;
        const bool clicked = eventually([&] {
            const auto frame = frameOf(*display_, window);
            if (!frame) {
                seen.reset();
                return false;
            }
            if (!seen || !(*seen == *frame)) {
                seen = frame;
                seenSince = Clock::now();
            }
            if (Clock::now() - seenSince < kSettleTime) {
                last = "the window was still moving or sizing";
                return false;
            }
            const auto [x, y] = point(*frame);
            const std::string top = topWindowAt(frame->x + x, frame->y + y);
            if (top != window) {
                last = "window " + (top.empty() ? std::string("none") : top) + " stood on top at " + std::to_string(x) +
                       "," + std::to_string(y);
                return false;
            }
            display_->run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y),
                           "click", "1"});
            return true;
        });
        ASSERT_TRUE(clicked) << "window " << window << " could not be clicked: " << last << "\n" << logs();
    }

    // The topmost managed window with this point of the screen inside it, from the window manager's stacking list.
    std::string topWindowAt(int x, int y) const {
        const std::string listed = display_->run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
        std::vector<std::string> stacking;
        for (size_t at = listed.find("0x"); at != std::string::npos; at = listed.find("0x", at + 2)) {
            stacking.push_back(std::to_string(std::stoul(listed.substr(at), nullptr, 16)));
        }
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
            const auto frame = frameOf(*display_, *it);
            if (frame && x >= frame->x && x < frame->x + frame->width && y >= frame->y &&
                y < frame->y + frame->height) {
                return *it;
            }
        }
        return {};
    }

    void clickButton(const std::string& window, const Area& button) const {
        click(window, [&](const WindowFrame&) { return std::pair{button.midX(), button.midY()}; });
    }

    // The driver bundle's channel count as the install wrote it; 0 when it is missing.
    int64_t installedChannels() const {
        auto plist = fnd::PropertyList::readFile((drivers_ / kDriverBundle / "Resources/Channels.plist").string());
        const fnd::Value* count = plist && plist->isDictionary() ? plist->find("channelCount") : nullptr;
        return count && count->isInteger() ? count->intValue() : 0;
    }

    Clock::time_point deadline_;
    fs::path program_;
    fs::path userProgram_;
    fs::path drivers_;
    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<ScreenReader> screen_;
    std::unique_ptr<DesktopTestServer> server_;
    std::string log_;
    pid_t pid_ = -1;
};

TEST_F(DevicesPanelsEndToEnd, InstallContinueAndAllowBringTheDesktopsSoundThroughTheNewDevice) {
    log_ = server_->homeDirectory() + "/orvo3d.log";
    pid_ = directortest::launchProgram(
        *server_, userProgram_, log_, display_->name(),
        {std::string(sys::PrivilegedLocations::kDriverFolderVariable) + "=" + drivers_.string()});
    ASSERT_GT(pid_, 0);

    const std::string install = waitFor([&] {
        const std::string found = windowSized(OVInstallViewController::kWidth, OVInstallViewController::kHeight);
        // A program that goes straight to its main window never shows the install screen.
        const std::string main = found.empty() ? directortest::visibleMainWindow(*display_) : std::string();
        const auto frame = main.empty() ? std::nullopt : frameOf(*display_, main);
        return frame && frame->width > OVInstallViewController::kWidth + 100 ? std::string("main") : found;
    });
    if (install == "main") {
        screenshot("main-window-instead");
        FAIL() << "with an empty driver folder the program went straight to its main window, without the install "
                  "screen\n"
               << logs();
    }
    ASSERT_FALSE(install.empty()) << "the install screen never appeared\n" << logs();
    EXPECT_TRUE(server_->defaultSink() == DesktopTestServer::kOutputSink) << "nothing may change before \"Install\"";
    const std::vector<Area> installButtons = buttonsOf(install, 1);
    screenshot("1-install");
    ASSERT_EQ(installButtons.size(), 1u) << "the install screen shows one button, \"Install\"";
    ASSERT_NO_FATAL_FAILURE(clickButton(install, installButtons.front()));

    ASSERT_TRUE(eventually([&] { return directortest::hasSink(*server_, directortest::kVirtualSink); }))
        << "\"Install\" did not bring the OrvoAudio sink up\n"
        << logs();
    EXPECT_EQ(installedChannels(), 6) << "a new user gets the multi-channel variant";

    const std::string restart =
        waitFor([&] { return windowSized(OVRestartViewController::kWidth, OVRestartViewController::kHeight); });
    ASSERT_FALSE(restart.empty()) << "the restart screen never appeared after the install\n" << logs();
    const std::vector<Area> restartButtons = buttonsOf(restart, 1);
    screenshot("2-restart");
    ASSERT_FALSE(restartButtons.empty()) << "the restart screen shows no \"Continue\"";
    // "Continue" is the rightmost button of either form.
    ASSERT_NO_FATAL_FAILURE(clickButton(restart, restartButtons.back()));
    ASSERT_TRUE(gone(restart)) << "\"Continue\" did not close the restart screen\n" << logs();
    EXPECT_TRUE(gone(install)) << "\"Continue\" did not close the install window\n" << logs();

    const std::string title = fnd::Bundle::main()->localizedString("Capture Permission Question Title");
    const std::string question = waitFor([&] { return display_->visibleWindow("orvo3d", title); });
    ASSERT_FALSE(question.empty()) << "the capture question never followed the install\n" << logs();
    screenshot("3-capture-question");
    ASSERT_NO_FATAL_FAILURE(click(question, [](const WindowFrame& frame) {
        return std::pair{frame.width - kQuestionAllowFromRight, frame.height - kQuestionButtonFromBottom};
    }));
    ASSERT_TRUE(gone(question)) << "the question stayed after \"Allow\"\n" << logs();
    ASSERT_TRUE(eventually([&] { return server_->defaultSink() == directortest::kVirtualSink; }))
        << "\"Allow\" did not make the new device the default output\n"
        << logs();
    EXPECT_EQ(storedAnswer(*server_), 3);

    const double processed = directortest::kToneAmplitude * kBoost * oveffects::preampGainPart(0.0f);
    directortest::StereoRecording last;
    const bool heard = directortest::probesSettle(
        *server_,
        [&](const directortest::StereoRecording& recording) {
            return std::abs(recording.leftLevel - processed) <= directortest::halfDecibelOf(processed) &&
                   std::abs(recording.rightLevel - processed) <= directortest::halfDecibelOf(processed);
        },
        directortest::kToneFrequency, &last, std::max(1.0, secondsLeft(deadline_)));
    screenshot("4-after-allow");
    EXPECT_TRUE(heard) << "the tone never came out processed on " << DesktopTestServer::kOutputSink
                       << "; last heard at " << last.leftLevel << " / " << last.rightLevel << ", wanted " << processed
                       << "\n"
                       << logs();
}

} // namespace
