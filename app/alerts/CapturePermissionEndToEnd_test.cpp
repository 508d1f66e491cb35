// The built program started as a new user starts it, on a private sound server and a private X display with a
// window manager: nothing is captured before the user answers the capture question. "Allow" and the effects-off
// cover's "Switch On" bring the desktop's sound out processed, and the answer holds over a restart, which asks
// nothing. "Not Now" leaves the user's output alone and stores no grant; the audio-access window's button grants later.
// The settings store holds every profile reduced to the booster at a known gain, so processed sound is told from
// unprocessed sound by its level.

#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using directortest::boostOnlyProfiles;
using directortest::builtProgram;
using directortest::DesktopTestServer;
using directortest::kVirtualSink;
using directortest::launchProgram;
using directortest::median;
using directortest::whyNotRunnable;
using directortest::writeSettingsStore;
using ui::test::XvfbDisplay;

constexpr const char* kStatusKey = "CapturePermissionStatus";
constexpr double kToneAmplitude = 0.25;
constexpr double kBoost = 2.0;
// The whole of one test's waits for the program, the server and the display on a loaded machine (a pass takes under
// 40 s there); each check ends as soon as it holds. A check still failing when it runs out ends the test with the logs,
// before CTest's own timeout (see CMakeLists.txt) would kill it without them.
constexpr auto kTestBudget = std::chrono::seconds(160);
// A click's target must hold still this long before it is clicked: the window manager may still be placing it.
constexpr auto kSettleTime = std::chrono::milliseconds(300);

// Where the program's windows put their buttons (X coordinates: from the top left of the window's client area).
// The question's buttons stand from the right edge, 38 points in, 16 above the bottom, 24 high, each at least 98
// wide with 12 between them, "Allow" first; a point 49 in from a button's right edge is inside it whatever its
// title's width, as long as "Allow" keeps the narrowest width.
constexpr int kQuestionRightMargin = 38;
constexpr int kQuestionButtonBottom = 16 + 12;
constexpr int kQuestionButtonHalf = 49;
constexpr int kQuestionSecondButtonOffset = 98 + 12;
// The audio-access window's button: 40 points in from the left and 40 up from the bottom, 160 x 28.
constexpr int kAccessButtonX = 40 + 80;
constexpr int kAccessButtonBottom = 40 + 14;
// The effects-off cover's "Switch On" in the main window.
constexpr int kSwitchOnX = 700;
constexpr int kSwitchOnY = 341;

std::filesystem::path defaultsFile(const DesktopTestServer& server) {
    return std::filesystem::path(server.homeDirectory()) / "config" / ORVO_APPLICATION_NAME /
           (std::string(ORVO_BUNDLE_IDENTIFIER) + ".plist");
}

// A new user's defaults, but for the one choice the test server needs: its only sink is a null sink, a virtual
// output the program leaves alone unless switching away from it is allowed.
void writeDefaults(const DesktopTestServer& server) {
    std::filesystem::create_directories(defaultsFile(server).parent_path());
    std::ofstream out(defaultsFile(server));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict><key>DriverSwitchAllowed</key><true/></dict></plist>\n";
}

// The capture answer the program saved, as its next start reads it.
std::optional<int64_t> storedAnswer(const DesktopTestServer& server) {
    auto plist = fnd::PropertyList::readFile(defaultsFile(server).string());
    const fnd::Value* value = plist && plist->isDictionary() ? plist->find(kStatusKey) : nullptr;
    return value && value->isInteger() ? std::optional<int64_t>(value->intValue()) : std::nullopt;
}

using Clock = std::chrono::steady_clock;

double secondsLeft(Clock::time_point deadline) {
    return std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count());
}

// Tries `done` until it holds or the test's deadline passes; at least once, so a check made late still counts.
bool eventually(Clock::time_point deadline, const std::function<bool()>& done) {
    return fnd::test::eventually(done, secondsLeft(deadline));
}

// Of the 10 ms blocks of a raw 16-bit stereo 48 kHz recording that carry sound, the median amplitude of each
// channel and the median share of the left channel's power at the tone's frequency (1 for the tone itself).
struct Heard {
    double toneShare = 0;
    double leftLevel = 0;
    double rightLevel = 0;
};

Heard analyse(const std::string& path, double frequency) {
    constexpr double kSampleRate = 48000;
    constexpr size_t kBlockFrames = 480;
    constexpr double kSoundFloor = 0.001;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frames = bytes.size() / 4;
    std::vector<double> shares;
    std::vector<double> leftLevels;
    std::vector<double> rightLevels;
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / kSampleRate);
    for (size_t start = 0; start + kBlockFrames <= frames; start += kBlockFrames) {
        double left = 0;
        double right = 0;
        double previous = 0;
        double beforePrevious = 0;
        for (size_t i = start; i < start + kBlockFrames; ++i) {
            int16_t l = 0;
            int16_t r = 0;
            std::memcpy(&l, &bytes[i * 4], 2);
            std::memcpy(&r, &bytes[i * 4 + 2], 2);
            const double sample = l / 32768.0;
            left += sample * sample;
            right += (r / 32768.0) * (r / 32768.0);
            const double current = sample + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        const double leftRms = std::sqrt(left / kBlockFrames);
        const double rightRms = std::sqrt(right / kBlockFrames);
        if (leftRms > kSoundFloor) {
            const double bin =
                previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
            shares.push_back(bin * 2 / (static_cast<double>(kBlockFrames) * left));
        }
        if (leftRms > kSoundFloor || rightRms > kSoundFloor) {
            leftLevels.push_back(leftRms * std::sqrt(2.0));
            rightLevels.push_back(rightRms * std::sqrt(2.0));
        }
    }
    return {median(std::move(shares)), median(std::move(leftLevels)), median(std::move(rightLevels))};
}

// Whether the server lists a recording stream of that process.
bool isRecording(DesktopTestServer& server, pid_t process) {
    const std::string listed = server.pactl({"list", "source-outputs"});
    return listed.find("application.process.id = \"" + std::to_string(process) + "\"") != std::string::npos;
}

// A client plays half a second of the tone into the default output; what reaches the user's sink is recorded. Nothing
// when the recorder never started recording or the client could not play before the deadline.
std::optional<Heard> playAndRecordTone(DesktopTestServer& server, Clock::time_point deadline, std::string* why) {
    const std::string tone = server.homeDirectory() + "/probe.wav";
    if (!std::filesystem::exists(tone) && !DesktopTestServer::writeSineWav(tone, 1000, kToneAmplitude, 0.5)) {
        *why = "the tone could not be written\n";
        return std::nullopt;
    }
    // The recording goes to a file of this probe's own: the recorder appends, and a sink nothing plays into gives it
    // no frames at all, so a reused file would answer with an earlier probe's sound.
    static int probes = 0;
    const std::string recorded = server.homeDirectory() + "/probe-" + std::to_string(++probes) + ".raw";
    const pid_t recorder =
        server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor", "--raw",
                      "--format=s16le", "--rate=48000", "--channels=2", "--latency-msec=20"},
                     recorded);
    if (recorder <= 0) {
        *why = "parec could not be started\n";
        return std::nullopt;
    }
    // The tone straight into the user's sink is over before a slow recorder would hear it: play once it records.
    if (!eventually(deadline, [&] { return isRecording(server, recorder); })) {
        server.end(recorder);
        *why = "the recorder never started recording\n";
        return std::nullopt;
    }
    const pid_t player = server.spawn({"paplay", tone});
    const int played = player > 0 ? server.wait(player, std::max(1.0, secondsLeft(deadline))) : -1;
    if (player > 0 && played < 0) {
        server.end(player);
    }
    server.end(recorder);
    std::error_code ignored;
    if (played != 0) {
        std::filesystem::remove(recorded, ignored);
        *why = "the tone could not be played (paplay: " + std::to_string(played) + ")\n";
        return std::nullopt;
    }
    const Heard heard = analyse(recorded, 1000);
    std::filesystem::remove(recorded, ignored);
    return heard;
}

// Probes until one comes out on the user's sink as the tone at `level` on both channels, within half a decibel.
// `last` tells, on failure, what came out instead.
bool toneSettlesAt(DesktopTestServer& server, Clock::time_point deadline, double level, std::string* last) {
    const double tolerance = level * (std::pow(10.0, 0.5 / 20) - 1);
    *last = "no probe ran\n";
    return eventually(deadline, [&] {
        const std::optional<Heard> heard = playAndRecordTone(server, deadline, last);
        if (heard) {
            *last = "last heard: left " + std::to_string(heard->leftLevel) + ", right " +
                    std::to_string(heard->rightLevel) + ", tone share " + std::to_string(heard->toneShare) +
                    "; wanted " + std::to_string(level) + "\n";
        }
        return heard && heard->toneShare > 0.8 && std::abs(heard->leftLevel - level) <= tolerance &&
               std::abs(heard->rightLevel - level) <= tolerance;
    });
}

// The booster's gain after the pre-amplifier's headroom at 0 dB; unprocessed sound comes out at kToneAmplitude.
double boostedLevel() {
    return kToneAmplitude * kBoost * oveffects::preampGainPart(0.0f);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The values xdotool prints with --shell ("WINDOW=12", "X=3" ...), by name.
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

// One run of the program on a new user's folders: the private display with a window manager, the sound server, the
// booster-only settings store.
class CapturePermissionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        deadline_ = Clock::now() + kTestBudget;
        program_ = builtProgram();
        if (const std::string why = whyNotRunnable(program_); !why.empty()) {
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
        server_ = std::make_unique<DesktopTestServer>();
        ORVO_REQUIRE_DESKTOP_SERVER(*server_);
        writeDefaults(*server_);
        ASSERT_TRUE(writeSettingsStore(*server_, boostOnlyProfiles(kBoost)));
        ASSERT_EQ(server_->defaultSink(), DesktopTestServer::kOutputSink);
    }

    void TearDown() override {
        if (program_pid_ > 0) {
            quit();
        }
    }

    void launch() {
        log_ = server_->homeDirectory() + "/orvo3d-" + std::to_string(++runs_) + ".log";
        program_pid_ = launchProgram(*server_, program_, log_, display_->name());
        ASSERT_GT(program_pid_, 0);
    }

    // Ends the program as the desktop does at log-out; it must end cleanly. Past the deadline it gets a moment only:
    // the test has failed by then and the server ends what is left.
    void quit() {
        ::kill(program_pid_, SIGTERM);
        EXPECT_EQ(server_->wait(program_pid_, std::max(5.0, secondsLeft(deadline_))), 0)
            << "the program did not end cleanly on SIGTERM\n"
            << logs();
        program_pid_ = -1;
    }

    bool eventually(const std::function<bool()>& done) const { return ::eventually(deadline_, done); }

    bool toneSettlesAt(double level, std::string* last) const {
        return ::toneSettlesAt(*server_, deadline_, level, last);
    }

    // What the program and the sound server said, for a failure's message.
    std::string logs() const {
        return "program:\n" + readFile(log_) + "sound server:\n" + readFile(server_->homeDirectory() + "/server.log");
    }

    // A visible window of the program's with this title, found within the bound; empty when none appeared.
    std::string waitForWindow(const std::string& title) const {
        std::string window;
        eventually([&] { return !(window = display_->visibleWindow("orvo3d", title)).empty(); });
        return window;
    }

    // Whether no visible window of the program's has this title any more, within the bound.
    bool gone(const std::string& title) const {
        return eventually([&] { return display_->visibleWindow("orvo3d", title).empty(); });
    }

    // Clicks a point of a window given from its bottom-right corner, as the alert windows lay out their buttons.
    void clickFromBottomRight(const std::string& window, int fromRight, int fromBottom) const {
        click(window, [=](const WindowFrame& frame) {
            return std::pair{frame.width - fromRight, frame.height - fromBottom};
        });
    }

    void clickFromBottomLeft(const std::string& window, int x, int fromBottom) const {
        click(window, [=](const WindowFrame& frame) { return std::pair{x, frame.height - fromBottom}; });
    }

    void click(const std::string& window, int x, int y) const {
        click(window, [=](const WindowFrame&) { return std::pair{x, y}; });
    }

    // A window is clicked only once it holds still and stands on top at that point: found visible, it may still be
    // placed or sized by the window manager, or stand under another of the program's windows for a moment, and a
    // click sent then lands on something else and is lost.
    void click(const std::string& window, const std::function<std::pair<int, int>(const WindowFrame&)>& point) const {
        std::string last = "no geometry";
        const bool clicked = eventually([&] {
            const auto before = frameOf(*display_, window);
            std::this_thread::sleep_for(kSettleTime);
            const auto frame = frameOf(*display_, window);
            if (!before || !frame || !(*before == *frame)) {
                last = "the window was still moving or sizing";
                return false;
            }
            const auto [x, y] = point(*frame);
            const std::string top = topWindowAt(frame->x + x, frame->y + y);
            if (top != window) {
                last = "window " + (top.empty() ? std::string("none") : top) + " stood on top at " +
                       std::to_string(x) + "," + std::to_string(y);
                return false;
            }
            display_->run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y),
                           "click", "1"});
            return true;
        });
        ASSERT_TRUE(clicked) << "window " << window << " could not be clicked: " << last << "\n" << logs();
    }

    // The topmost managed window with this point of the screen inside it, from the window manager's stacking list
    // (bottom first); empty when none.
    std::string topWindowAt(int x, int y) const {
        std::string listed = display_->run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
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

    std::string questionTitle() const {
        return fnd::Bundle::main()->localizedString("Capture Permission Question Title");
    }

    // The main window's effects-off cover: "Switch On".
    void switchOn() const {
        const std::string main = waitForWindow("Orvo 3D");
        ASSERT_FALSE(main.empty()) << "the main window never appeared\n" << logs();
        click(main, kSwitchOnX, kSwitchOnY);
    }

    std::filesystem::path program_;
    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<DesktopTestServer> server_;
    pid_t program_pid_ = -1;
    int runs_ = 0;
    Clock::time_point deadline_;
    std::string log_;
};

TEST_F(CapturePermissionEndToEnd, AllowAndSwitchOnProcessTheDesktopsSoundAndTheAnswerHoldsOverARestart) {
    std::string heard;
    launch();
    const std::string question = waitForWindow(questionTitle());
    ASSERT_FALSE(question.empty()) << "the capture question never appeared\n" << logs();
    // Nothing is captured while the question waits.
    EXPECT_EQ(server_->defaultSink(), DesktopTestServer::kOutputSink);

    ASSERT_NO_FATAL_FAILURE(clickFromBottomRight(question, kQuestionRightMargin + kQuestionButtonHalf,
                                                 kQuestionButtonBottom));
    // The question fades out over the middle of the screen, where the next clicks go.
    ASSERT_TRUE(gone(questionTitle())) << "the question stayed after \"Allow\"\n" << logs();
    ASSERT_TRUE(eventually([&] { return server_->defaultSink() == kVirtualSink; }))
        << "\"Allow\" did not make the virtual device the default output\n"
        << logs();
    EXPECT_EQ(storedAnswer(*server_), 3);
    ASSERT_NO_FATAL_FAILURE(switchOn());
    ASSERT_TRUE(toneSettlesAt(boostedLevel(), &heard)) << heard << "the tone never came out processed\n"
                                                                 << logs();

    quit();
    ASSERT_EQ(server_->defaultSink(), DesktopTestServer::kOutputSink) << "quitting did not hand the sink back";
    launch();
    // Processing resumes by itself: the program can only have started it once it asked nothing.
    EXPECT_TRUE(eventually([&] { return server_->defaultSink() == kVirtualSink; }))
        << "processing did not resume after the restart\n"
        << logs();
    EXPECT_TRUE(toneSettlesAt(boostedLevel(), &heard))
        << heard << "the tone did not come out processed after the restart\n"
        << logs();
    EXPECT_TRUE(display_->visibleWindow("orvo3d", questionTitle()).empty()) << "the answer was asked for again";
}

TEST_F(CapturePermissionEndToEnd, NotNowLeavesTheOutputAloneAndTheAudioAccessWindowGrantsLater) {
    std::string heard;
    launch();
    const std::string question = waitForWindow(questionTitle());
    ASSERT_FALSE(question.empty()) << "the capture question never appeared\n" << logs();

    ASSERT_NO_FATAL_FAILURE(clickFromBottomRight(
        question, kQuestionRightMargin + kQuestionSecondButtonOffset + kQuestionButtonHalf, kQuestionButtonBottom));
    ASSERT_TRUE(gone(questionTitle())) << "the question stayed after \"Not Now\"\n" << logs();
    // The refusal brings up the audio-access window, which has no title; by then the program has made up its mind
    // about the output.
    const std::string access = waitForWindow("");
    ASSERT_FALSE(access.empty()) << "the audio-access window never appeared after \"Not Now\"\n" << logs();
    EXPECT_EQ(server_->defaultSink(), DesktopTestServer::kOutputSink);
    EXPECT_EQ(storedAnswer(*server_), 2);
    EXPECT_TRUE(toneSettlesAt(kToneAmplitude, &heard)) << heard << "the tone did not come out untouched\n"
                                                                 << logs();

    ASSERT_NO_FATAL_FAILURE(clickFromBottomLeft(access, kAccessButtonX, kAccessButtonBottom));
    ASSERT_TRUE(eventually([&] { return server_->defaultSink() == kVirtualSink; }))
        << "the audio-access window's button did not let processing start\n"
        << logs();
    EXPECT_EQ(storedAnswer(*server_), 3);
    ASSERT_TRUE(gone("")) << "the audio-access window stayed open after granting\n" << logs();
    ASSERT_NO_FATAL_FAILURE(switchOn());
    EXPECT_TRUE(toneSettlesAt(boostedLevel(), &heard)) << heard << "the tone never came out processed\n"
                                                                 << logs();
}

} // namespace
