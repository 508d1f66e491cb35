// The built program on a private sound server and X display, with the equalizer panel in the main window and the
// equalizer on at "Flat": the "1kHz" knob dragged to the top of the curve lifts a 1 kHz tone by at least 10 dB and
// Escape, which discards the edit, brings it back; a headphone model chosen in the Auto-EQ search changes the tone
// by what that model's correction does at 1 kHz. While the program still shows the stand-in in the equalizer
// container these tests skip, saying so.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ProgramWindow.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVPreampGainFactor.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using directortest::DesktopTestServer;
using directortest::StereoRecording;
using ui::test::XvfbDisplay;

// Where things are in the main window (its own coordinates, top-left origin). The equalizer container is 800 by 387
// at x 300, its top 466 above the window's bottom edge (the window's height decides how far down that is). In the
// panel the curve is 711 by 260 at (64, 97); its band lines stand (711 - 15) / (N - 1) apart from its left edge,
// each 12 wide with its knob at the middle, and a knob's height in the curve runs from 24 (-12 dB) over 130 (0 dB)
// to 236 (+12 dB) up from the curve's bottom. The panel opens with ten bands, "1kHz" the sixth.
constexpr int kEqualizerLeft = 300;
constexpr int kEqualizerAboveBottom = 466;
constexpr int kEqualizerWidth = 800;
constexpr int kEqualizerHeight = 387;
constexpr double kCurveLeft = 64;
constexpr double kCurveTop = 97;
constexpr double kCurveWidth = 711;
constexpr double kCurveHeight = 260;
constexpr double kKnobOffset = 6;
constexpr int kTenBands = 10;
constexpr int kOneKilohertzIndex = 5;
constexpr double kZeroDecibelHeight = 130;
constexpr double kDecibelsPerPoint = 12.0 / 106;
// The Auto-EQ row: its search field's button spans from x 534 to 744 of the panel, 8 to 42 from its top, and the list
// opens under it with the best match first, one row of about 24 points per model.
constexpr int kSearchX = 600;
constexpr int kSearchBelowTop = 25;
constexpr int kFirstMatchBelowTop = 56;
// The stand-in's flat background, components /256.
constexpr uint32_t kStandInColour = (35u << 16) | (37u << 8) | 41u;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// Every profile the program brings with every effect off but the pre-amplifier at 0 dB and the equalizer on at
// "Flat": what comes out is the tone times the pre-amplifier's factor until a band moves.
fnd::Value flatEqualizerProfiles() {
    return directortest::editedDefaultProfiles([](fnd::Value& setting, const std::string& identifier) {
        const bool preamp = identifier == oveffects::kPreampGainIdentifier;
        const bool equalizer = identifier == oveffects::kEqualizerIdentifier;
        setting.set("SettingState", preamp || equalizer);
        if (preamp) {
            setting.set("SettingValues", fnd::Value{{"0", 0.0}});
        }
        if (equalizer) {
            setting.set("SettingValues", fnd::Value{{"0", "Preset_01"}});
        }
    });
}

// The built bundle's correction table of a headphone model; empty when it has none.
std::vector<float> correctionOf(const std::filesystem::path& program, const std::string& model) {
    const auto path = program.parent_path().parent_path() / "share/orvo3d/Resources/headphoneeq/models" /
                      (model + ".tsv");
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return OVAutoEqualizer::parseCorrectionTable(text).value_or(std::vector<float>{});
}

class EqualizerPanelEndToEnd : public testing::Test {
protected:
    void TearDown() override {
        if (server_ && orvo_ > 0) {
            ::kill(orvo_, SIGTERM);
            server_->wait(orvo_, 120);
        }
    }

    // The program on the server and display with those profiles stored, its main window shown and a tone played
    // into the default output coming out; skips or fails the test otherwise.
    void launch(const fnd::Value& profiles) {
        program_ = directortest::builtProgram();
        if (const std::string why = directortest::whyNotRunnable(program_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::None);
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::None, &why);
        if (!display_) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        server_ = std::make_unique<DesktopTestServer>();
        DesktopTestServer& server = *server_;
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        directortest::writeDefaults(server);
        ASSERT_TRUE(directortest::writeSettingsStore(server, profiles));
        log_ = server.homeDirectory() + "/orvo3d.log";
        orvo_ = directortest::launchProgram(server, program_, log_, display_->name());
        ASSERT_GT(orvo_, 0);
        ASSERT_TRUE(directortest::eventually([&] { return server.defaultSink() == directortest::kVirtualSink; }))
            << "the virtual device never became the default output\n"
            << logs();
        ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !(window_ = directortest::visibleMainWindow(*display_)).empty(); }))
            << "the main window never appeared\n"
            << logs();
        const auto info = display_->windowInfo(std::stoull(window_));
        ASSERT_TRUE(info);
        origin_ = *info;
        const int height = windowSize(window_).second;
        ASSERT_GT(height, kEqualizerAboveBottom) << "the main window's height is unknown";
        equalizerTop_ = height - kEqualizerAboveBottom;
        ASSERT_TRUE(directortest::probesSettleAt(*server_)) << "nothing played into the default output came out\n"
                                                            << logs();
    }

    std::string logs() const { return server_ ? directortest::logsOf(*server_, log_) : std::string(); }

    uint32_t pixel(int x, int y) const { return display_->pixelAt(origin_.x + x, origin_.y + y); }

    // Whether the equalizer container shows the stand-in: its flat background over nearly every point of a grid.
    bool equalizerShowsTheStandIn() const {
        int flat = 0;
        int points = 0;
        for (int y = equalizerTop_ + 30; y < equalizerTop_ + kEqualizerHeight - 10; y += 20) {
            for (int x = kEqualizerLeft + 20; x < kEqualizerLeft + kEqualizerWidth; x += 40) {
                ++points;
                flat += pixel(x, y) == kStandInColour ? 1 : 0;
            }
        }
        return flat * 10 >= points * 9;
    }

    // A ten-band knob's centre in the window at a gain.
    std::pair<int, int> knobAt(int index, double gain) const {
        const double spacing = (kCurveWidth - 15) / (kTenBands - 1);
        const double x = kEqualizerLeft + kCurveLeft + index * spacing + kKnobOffset;
        const double heightInCurve = kZeroDecibelHeight + gain / kDecibelsPerPoint;
        const double y = equalizerTop_ + kCurveTop + (kCurveHeight - heightInCurve);
        return {int(std::lround(x)), int(std::lround(y))};
    }

    // Presses on a point of the window, moves in small steps to another and lets go, as a hand drags.
    void drag(std::pair<int, int> from, std::pair<int, int> to) const {
        std::vector<std::string> command{"xdotool", "mousemove", "--window", window_, std::to_string(from.first),
                                         std::to_string(from.second), "mousedown", "1"};
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step) {
            const int x = from.first + (to.first - from.first) * step / kSteps;
            const int y = from.second + (to.second - from.second) * step / kSteps;
            command.insert(command.end(), {"sleep", "0.05", "mousemove", "--window", window_, std::to_string(x),
                                           std::to_string(y)});
        }
        command.insert(command.end(), {"sleep", "0.1", "mouseup", "1"});
        display_->run(command);
    }

    // Probes until the tone comes out at a level `settled` accepts; the last probe is left in `last`. A gesture
    // reaches the sound within seconds, so the bound is short enough for a wrong level to be reported before CTest's
    // own limit.
    bool settles(const std::function<bool(double level)>& settled, StereoRecording& last) {
        constexpr double kBound = 40;
        return directortest::probesSettle(
            *server_, [&](const StereoRecording& heard) { return settled(heard.leftLevel); },
            directortest::kToneFrequency, &last, kBound);
    }

    // A window's width and height as xdotool reports them; zeros when it cannot.
    std::pair<int, int> windowSize(const std::string& window) const {
        std::istringstream in(display_->run({"xdotool", "getwindowgeometry", window}));
        for (std::string word; in >> word;) {
            if (word == "Geometry:" && in >> word) {
                const size_t cross = word.find('x');
                if (cross != std::string::npos) {
                    return {std::stoi(word.substr(0, cross)), std::stoi(word.substr(cross + 1))};
                }
            }
        }
        return {0, 0};
    }

    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<DesktopTestServer> server_;
    std::filesystem::path program_;
    std::string log_;
    pid_t orvo_ = -1;
    std::string window_;
    XvfbDisplay::WindowInfo origin_;
    // The equalizer container's top in the window.
    int equalizerTop_ = 0;
};

#define ORVO_SKIP_WHILE_THE_STAND_IN_SHOWS()                                                                           \
    if (equalizerShowsTheStandIn()) {                                                                                  \
        GTEST_SKIP() << "the equalizer container shows the stand-in: app/main.cpp does not yet call "                  \
                        "OVEqPanelsStartup::install()";                                                                \
    }

TEST_F(EqualizerPanelEndToEnd, TheOneKilohertzKnobAtTheTopLiftsTheToneByTenDecibelsAndEscapeBringsItBack) {
    launch(flatEqualizerProfiles());
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ORVO_SKIP_WHILE_THE_STAND_IN_SHOWS();
    // "Flat" plays the tone as the pre-amplifier alone would.
    const double flat = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);
    ASSERT_TRUE(directortest::probesSettleAt(*server_, flat, directortest::halfDecibelOf(flat)))
        << "the tone never came out at \"Flat\"\n"
        << logs();

    // From the knob at 0 dB to the curve's top edge, above the knob's highest point: the band stops at +12.
    const auto knob = knobAt(kOneKilohertzIndex, 0);
    drag(knob, {knob.first, equalizerTop_ + int(kCurveTop)});
    StereoRecording last;
    EXPECT_TRUE(settles([&](double level) { return decibels(level / flat) >= 10.0; }, last))
        << "the dragged knob did not lift the tone by 10 dB; last heard at " << decibels(last.leftLevel / flat)
        << " dB\n"
        << logs();

    // Escape closes the edit without keeping it: the pointer rests over the window, which has the keyboard.
    display_->run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(settles([&](double level) { return std::abs(decibels(level / flat)) <= 0.5; }, last))
        << "Escape did not bring the tone back; last heard at " << decibels(last.leftLevel / flat) << " dB\n"
        << logs();
}

TEST_F(EqualizerPanelEndToEnd, AHeadphoneModelChosenInTheSearchChangesTheToneByItsCorrection) {
    // Every model the program ships corrects 1 kHz by 0 dB; what this model does there is the automatic equalizer's
    // pre-amplifier part, 10^(median/20) + 1 over its median correction.
    const std::string model = "Tamsin Buds";
    launch(flatEqualizerProfiles());
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ORVO_SKIP_WHILE_THE_STAND_IN_SHOWS();
    const std::vector<float> table = correctionOf(program_, model);
    ASSERT_EQ(table.size(), OVAutoEqualizer::kBandCount) << "the built bundle carries no table for " << model;
    const double flat = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);
    ASSERT_TRUE(directortest::probesSettleAt(*server_, flat, directortest::halfDecibelOf(flat)))
        << "the tone never came out at \"Flat\"\n"
        << logs();

    // The search opened, the model's name typed and the first match chosen.
    directortest::clickInWindow(*display_, window_, kEqualizerLeft + kSearchX, equalizerTop_ + kSearchBelowTop);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    display_->run({"xdotool", "type", "--delay", "40", model});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    directortest::clickInWindow(*display_, window_, kEqualizerLeft + kSearchX, equalizerTop_ + kFirstMatchBelowTop);

    const double expected =
        double(table[17]) + decibels(oveffects::autoEQPart(true, OVAutoEqualizer::medianMagnitude(table)));
    StereoRecording last;
    EXPECT_TRUE(settles([&](double level) { return std::abs(decibels(level / flat) - expected) <= 0.5; }, last))
        << "choosing " << model << " did not move the tone by " << expected << " dB; last heard at "
        << decibels(last.leftLevel / flat) << " dB\n"
        << logs();
}

} // namespace
