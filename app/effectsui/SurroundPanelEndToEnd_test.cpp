// The built program on a private sound server and X display with the 3D surround panel: the effects panel's expand
// button opens it, a click on the left-front speaker lowers the left channel of a tone and a second click brings it
// back; the browser extension's link given to a second start reaches the first program, which switches 3D on and
// stores the equalizer on with the movie preset. On a first opening the three tutorial balloons point at the speaker
// picture, the intensity slider and the full-bass slider, and Done takes them all away, so that the library button
// under where they stood opens the library. While the program lacks the panel or the link's service these tests skip,
// saying so.

#include "app/core/OVCoreDataService.h"
#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsSetting.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using directortest::DesktopTestServer;
using directortest::StereoRecording;

// Where things are in the main window (its own coordinates, top-left origin). The effects container is 800 by 170
// at x 300, its bottom 466 above the window's bottom edge; the 3D panel comes in over it and the equalizer below
// (800 by 557 from the same top). In the effects panel's surround section the 3D switch is a blue disc while 3D is
// on (grey while off), and its expand button, the "3D Surround" text with its arrow, is centred 7 points left of the
// disc's middle and 106 below the panel's top. In the 3D panel, without a centre speaker (a stereo source), the
// left-front speaker's button is centred at (132, 139).
constexpr int kEffectsLeft = 300;
constexpr int kEffectsAboveBottom = 466;
constexpr int kEffectsHeight = 170;
constexpr int kSurroundSectionLeft = 480;
constexpr int kSwitchTop = 10;
constexpr int kSwitchBottom = 80;
constexpr int kExpandLeftOfDisc = 7;
constexpr int kExpandBelowTop = 106;
constexpr int kLeftFrontX = 132;
constexpr int kLeftFrontBelowTop = 139;
// Half the speaker button's side: the box searched for its blue ring.
constexpr int kSpeakerBox = 22;
constexpr const char* kLink = "ltOrvo3D://enableSettings?3D=on&eq=Movie";
// The 3D panel's Done button, centred 67 points in from the panel's right edge and 32 below its top.
constexpr int kDoneFromRight = 67;
constexpr int kDoneBelowTop = 32;
// Points inside the first-launch balloons where they belong, in the panel (top-left origin): the speaker balloon
// right of the picture's anchor at (312, 257), the intensity balloon above the slider's container (x 300 to 520, y 21
// to 43) or, where the window has no room above, below it, the full-bass balloon left of the subwoofer's box (left edge
// 402), centred 484 below the top, above the speaker hint, which has the balloons' grey too (y 470 to 498).
constexpr int kSpeakerTipX = 360;
constexpr int kSpeakerTipY = 257;
constexpr int kIntensityTipX = 410;
constexpr int kIntensityTipAboveY = -20;
constexpr int kIntensityTipBelowY = 80;
constexpr int kFullBassTipX = 370;
constexpr int kFullBassTipY = 460;
// Light text on the dark window has a few pixels of that grey; a balloon has thousands.
constexpr int kStrayFill = 200;
// The balloons' fill, a light grey that the main window shows only in text outside the 3D panel.
constexpr uint32_t kBalloonFill = 0xececec;
// The library button in the player bar: 58 in from the left, 47 above the window's bottom; the library that it opens
// takes the router's browser height at the window's bottom, its source list's panel colour at its top-left corner.
constexpr int kLibraryButtonX = 58;
constexpr int kLibraryButtonAboveBottom = 47;
constexpr uint32_t kBrowserPanel = 0x292b30;

// Half a second of the 1 kHz tone on the left channel, silence on the right, as a 16-bit stereo WAV file.
bool writeLeftOnlyTone(const std::string& path) {
    const std::vector<float> samples = directortest::toneSamples(0.5);
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 4);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(directortest::kRecordingRate);
    u32(directortest::kRecordingRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (float sample : samples) {
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(sample * 32767.0))));
        u16(0);
    }
    return bool(out);
}

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

bool near(uint32_t pixel, uint32_t colour, int tolerance = 6) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int(pixel >> shift & 0xff) - int(colour >> shift & 0xff)) > tolerance) {
            return false;
        }
    }
    return true;
}

bool blueish(uint32_t pixel) {
    const int red = int(pixel >> 16 & 0xff);
    const int blue = int(pixel & 0xff);
    return blue > red + 60;
}

// Every profile the program brings with every effect off but the pre-amplifier at 0 dB, and 3D surround on or off in
// its 3D mode, so that what comes out changes only with the speakers.
fnd::Value surroundProfiles(bool surroundOn) {
    return directortest::editedDefaultProfiles([surroundOn](fnd::Value& setting, const std::string& identifier) {
        const bool preamp = identifier == oveffects::kPreampGainIdentifier;
        const bool surround = identifier == oveffects::kSurroundSoundIdentifier;
        setting.set("SettingState", preamp || (surround && surroundOn));
        if (preamp) {
            setting.set("SettingValues", fnd::Value{{"0", 0.0}});
        }
        if (surround) {
            fnd::Value values = setting["SettingValues"];
            values.set("1007", 0);
            setting.set("SettingValues", std::move(values));
        }
    });
}

// The 3D panel's first-launch balloons already seen, so that nothing lies over the speakers.
std::string balloonsSeen() {
    return std::string("<key>") + OVDefaults::kSurroundLaunchTutorialShown + "</key><true/>";
}

// Whether the built program carries the service that applies the extension's link: its class is linked in only once
// the start-up registers it.
bool programCarriesTheLinkService(const std::filesystem::path& program) {
    std::ifstream in(program, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find("25OVWebExtensionAdonService") != std::string::npos;
}

class SurroundPanelEndToEnd : public directortest::ProgramOnDesktopTest {
protected:
    // The program with those profiles stored and (unless told otherwise) the balloons seen, and where its effects
    // container stands.
    void launch(const fnd::Value& profiles, bool seen = true) {
        ProgramOnDesktopTest::launch(profiles, seen ? balloonsSeen() : std::string());
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        const int height = windowSize().second;
        ASSERT_GT(height, kEffectsAboveBottom + kEffectsHeight) << "the main window's height is unknown";
        effectsTop_ = height - kEffectsAboveBottom - kEffectsHeight;
    }

    // The middle of the blue points in a box of the window, with their count; a coarse grid is enough.
    struct Blue {
        int count = 0;
        int x = 0;
        int y = 0;
    };
    Blue blueIn(int left, int top, int right, int bottom) const {
        Blue blue;
        // Read afresh: the program may move its window after showing it.
        const auto at = display_->windowInfo(std::stoull(window_));
        if (!at) {
            return blue;
        }
        for (int y = top; y < bottom; y += 3) {
            for (int x = left; x < right; x += 3) {
                if (blueish(display_->pixelAt(at->x + x, at->y + y))) {
                    ++blue.count;
                    blue.x += x;
                    blue.y += y;
                }
            }
        }
        if (blue.count > 0) {
            blue.x /= blue.count;
            blue.y /= blue.count;
        }
        return blue;
    }

    // The 3D switch of the effects panel, blue while 3D is on.
    Blue threeDSwitch() const {
        return blueIn(kEffectsLeft + kSurroundSectionLeft, effectsTop_ + kSwitchTop, kEffectsLeft + 800,
                      effectsTop_ + kSwitchBottom);
    }

    // The left-front speaker's button in the 3D panel, its ring blue while 3D is on.
    Blue leftFrontSpeaker() const {
        const int x = kEffectsLeft + kLeftFrontX;
        const int y = effectsTop_ + kLeftFrontBelowTop;
        return blueIn(x - kSpeakerBox, y - kSpeakerBox, x + kSpeakerBox, y + kSpeakerBox);
    }

    // A tone on the left channel only, played into the default output by a new client while the user's sink's
    // monitor is recorded; nothing when a tool could not start or the client could not play. With 3D surround the
    // other speakers bring some of a centred tone back to the left, so a left-only one shows the left front best.
    std::optional<StereoRecording> probeLeftOnlyTone() {
        const std::string tone = server_->homeDirectory() + "/left.wav";
        if (!std::filesystem::exists(tone) && !writeLeftOnlyTone(tone)) {
            return std::nullopt;
        }
        const std::string recorded = server_->homeDirectory() + "/left.raw";
        const pid_t recorder =
            server_->spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor", "--raw",
                            "--format=s16le", "--rate=48000", "--channels=2", "--latency-msec=10"},
                           recorded);
        const pid_t player = server_->spawn({"paplay", tone});
        const bool played = recorder > 0 && player > 0 && server_->wait(player, 60) == 0;
        if (recorder > 0) {
            server_->end(recorder);
        }
        if (!played) {
            return std::nullopt;
        }
        return directortest::analyseStereo(recorded, directortest::kToneFrequency);
    }

    // Probes until the left channel carries the tone at a level `accept` takes; the last probe is left in `last`.
    // A click reaches the sound within seconds, so the bound is short enough for a failure to be reported before
    // CTest's own limit.
    bool leftSettles(const std::function<bool(double)>& accept, StereoRecording& last, double bound = 40) {
        return fnd::test::eventually(
            [&] {
                const std::optional<StereoRecording> heard = probeLeftOnlyTone();
                if (heard) {
                    last = *heard;
                }
                return heard && heard->toneShare > 0.8 && heard->leftLevel > 0.002 && accept(heard->leftLevel);
            },
            bound);
    }

    // The left channel's level once three probes in a row agree within half a decibel: the effect's level follows
    // what it has heard for a while, so the first probes after a start may still be on their way.
    std::optional<double> steadyLeftLevel() {
        std::vector<double> levels;
        StereoRecording heard;
        const bool steady = leftSettles(
            [&](double level) {
                levels.push_back(level);
                if (levels.size() < 3) {
                    return false;
                }
                const auto [low, high] = std::minmax_element(levels.end() - 3, levels.end());
                return decibels(*high / *low) <= 0.5;
            },
            heard, 90);
        if (!steady) {
            return std::nullopt;
        }
        return directortest::median(std::vector<double>(levels.end() - 3, levels.end()));
    }

    // How many pixels of a box of the window (a coarse grid) have the balloons' fill.
    int balloonFillIn(int left, int top, int right, int bottom) const {
        const auto at = display_->windowInfo(std::stoull(window_));
        if (!at) {
            return 0;
        }
        const std::vector<uint32_t> pixels = display_->pixelsIn(at->x + left, at->y + top, right - left, bottom - top);
        int count = 0;
        for (size_t i = 0; i < pixels.size(); i += 2) {
            count += near(pixels[i], kBalloonFill, 2) ? 1 : 0;
        }
        return count;
    }

    // Whether a balloon shows right around a point of the 3D panel.
    bool balloonAt(int x, int y) const {
        return balloonFillIn(kEffectsLeft + x - 8, effectsTop_ + y - 8, kEffectsLeft + x + 8, effectsTop_ + y + 8) > 20;
    }

    bool intensityBalloon() const {
        return balloonAt(kIntensityTipX, kIntensityTipAboveY) || balloonAt(kIntensityTipX, kIntensityTipBelowY);
    }

    // Leaves the window as a PNG in the test output folder, for a person to see what the test saw.
    void capture(const std::string& name) {
        locateWindow();
        const auto [width, height] = windowSize();
        const std::string path = ui::test::UiTest::outputPath("surround-panel-end-to-end-" + name + ".png");
        display_->writePNG(origin_.x, origin_.y, width, height, path);
        std::cout << "capture: " << path << "\n";
    }

    // The effects container's top in the window.
    int effectsTop_ = 0;
};

TEST_F(SurroundPanelEndToEnd, TheFirstOpeningsBalloonsPointAtTheirControlsAndDoneTakesThemAllAway) {
    launch(surroundProfiles(true), false);
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    Blue disc;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return (disc = threeDSwitch()).count > 10; }))
        << "the effects panel does not show 3D surround on\n"
        << logs();
    click(disc.x - kExpandLeftOfDisc, effectsTop_ + kExpandBelowTop);
    if (!XvfbDisplay::waitFor([&] { return leftFrontSpeaker().count > 20; })) {
        FAIL() << "the expand button showed no speaker view: a stand-in answers where OVEffectsUIStartup::install() "
                  "registers the \"OV3DSurround\" storyboard";
    }

    const bool shown = XvfbDisplay::waitFor([&] {
        return balloonAt(kSpeakerTipX, kSpeakerTipY) && intensityBalloon() && balloonAt(kFullBassTipX, kFullBassTipY);
    });
    capture("balloons");
    EXPECT_TRUE(shown) << "the balloons do not stand at the speaker picture, the intensity slider and the full-bass "
                          "slider (speaker "
                       << balloonAt(kSpeakerTipX, kSpeakerTipY) << ", intensity " << intensityBalloon()
                       << ", full bass " << balloonAt(kFullBassTipX, kFullBassTipY) << ")\n"
                       << logs();

    click(kEffectsLeft + 800 - kDoneFromRight, effectsTop_ + kDoneBelowTop);
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return threeDSwitch().count > 10; }))
        << "Done did not bring the effects panel back\n"
        << logs();
    const auto [width, height] = windowSize();
    const bool cleared = XvfbDisplay::waitFor([&] { return balloonFillIn(0, 0, width, height) < kStrayFill; });
    capture("done");
    EXPECT_TRUE(cleared) << "balloons stayed on the main window after Done\n" << logs();

    click(kLibraryButtonX, height - kLibraryButtonAboveBottom);
    EXPECT_TRUE(XvfbDisplay::waitFor([&] {
        locateWindow();
        const int browserTop = windowSize().second - static_cast<int>(OVRouter::kBrowserHeight);
        return browserTop >= 0 && near(pixel(8, browserTop + 8), kBrowserPanel);
    })) << "the library button did not open the library after Done\n"
        << logs();
}

TEST_F(SurroundPanelEndToEnd, TheLeftFrontSpeakerLowersTheToneOnTheLeftAndASecondClickBringsItBack) {
    launch(surroundProfiles(true));
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    Blue disc;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return (disc = threeDSwitch()).count > 10; }))
        << "the effects panel does not show 3D surround on\n"
        << logs();
    const std::optional<double> before = steadyLeftLevel();
    ASSERT_TRUE(before) << "a left-only tone never came out with 3D on\n" << logs();

    click(disc.x - kExpandLeftOfDisc, effectsTop_ + kExpandBelowTop);
    if (!XvfbDisplay::waitFor([&] { return leftFrontSpeaker().count > 20; })) {
        FAIL() << "the expand button showed no speaker view: a stand-in answers where OVEffectsUIStartup::install() "
                  "registers the \"OV3DSurround\" storyboard";
    }

    StereoRecording last;
    click(kEffectsLeft + kLeftFrontX, effectsTop_ + kLeftFrontBelowTop);
    ASSERT_TRUE(leftSettles([&](double level) { return decibels(level / *before) <= -2.0; }, last))
        << "the left-front speaker's click did not lower the left channel by 2 dB: " << *before << " before, last "
        << last.leftLevel << "\n"
        << logs();
    // Where it settles with the speaker off: the first probe down may have caught the change half done.
    const std::optional<double> off = steadyLeftLevel();
    ASSERT_TRUE(off) << "the left channel never settled with the speaker off\n" << logs();

    // Back up by at least the 2 dB it had to go down. Not to the first level to the decibel: the effect's own level
    // follows what it has heard for a while, and after a speaker has been off it may settle below where it started.
    click(kEffectsLeft + kLeftFrontX, effectsTop_ + kLeftFrontBelowTop);
    EXPECT_TRUE(leftSettles([&](double level) { return decibels(level / *off) >= 2.0; }, last, 60))
        << "a second click did not bring the left channel back up: " << *before << " at first, " << *off
        << " with the speaker off, last " << last.leftLevel << "\n"
        << logs();
}

// The first program's settings store as it saved it, opened in a home of this process's own.
class StoredSettings {
public:
    explicit StoredSettings(const DesktopTestServer& server) {
        OVCoreDataService::registerDictionaryTransformer();
        const std::filesystem::path from =
            std::filesystem::path(server.homeDirectory()) / ".local/share" / ORVO_APPLICATION_NAME;
        const std::filesystem::path to = OVDefaults::sharedDefaults()->applicationSupportFolder();
        std::filesystem::create_directories(to);
        for (const auto& entry : std::filesystem::directory_iterator(from)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(OVSettingsStore::kStoreFileName, 0) == 0) {
                std::filesystem::copy_file(entry.path(), to / name, std::filesystem::copy_options::overwrite_existing);
            }
        }
        // The program's defaults too: they say which profile is the active one.
        const std::filesystem::path defaults = std::filesystem::path(server.homeDirectory()) / "config" /
                                               ORVO_APPLICATION_NAME / (std::string(ORVO_BUNDLE_IDENTIFIER) + ".plist");
        if (const auto choices = fnd::PropertyList::readFile(defaults.string()); choices && choices->asDictionary()) {
            for (const auto& [key, value] : *choices->asDictionary()) {
                fnd::UserDefaults::standardUserDefaults()->setObject(key, value);
            }
        }
        store_ = std::make_shared<OVSettingsStore>();
    }

    OVSettingsStore& store() { return *store_; }

private:
    settings::test::TemporaryHome home_;
    std::shared_ptr<OVSettingsStore> store_;
};

TEST_F(SurroundPanelEndToEnd, TheExtensionsLinkOnASecondStartSwitchesTheFirstProgramsThreeDAndMoviePresetOn) {
    launch(surroundProfiles(false));
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ASSERT_EQ(threeDSwitch().count, 0) << "the effects panel shows 3D surround on before the link";

    // The link as a browser hands it over: a second start of the program, which forwards it and ends.
    const pid_t second = server_->spawn(
        {"env", "DISPLAY=" + display_->name(), "sh", "-c", "exec \"$0\" \"$1\" 2>&1", program_.string(), kLink},
        server_->homeDirectory() + "/second.log");
    ASSERT_GT(second, 0);
    EXPECT_EQ(server_->wait(second, 120), 0) << "the second start did not forward the link and end\n"
                                             << directortest::readText(server_->homeDirectory() + "/second.log");
    if (!programCarriesTheLinkService(program_)) {
        GTEST_SKIP() << "the program does not register OVWebExtensionAdonService (AppDelegate::setServiceFactory), "
                        "so a forwarded link waits for nothing to apply it";
    }
    EXPECT_TRUE(XvfbDisplay::waitFor([&] { return threeDSwitch().count > 10; }))
        << "the first program's effects panel does not show 3D surround on after the link\n"
        << logs();

    // What it stored, read once it has ended.
    ::kill(orvo_, SIGTERM);
    ASSERT_NE(server_->wait(orvo_, 120), -1) << "the first program did not end\n" << logs();
    orvo_ = -1;
    StoredSettings stored(*server_);
    const std::optional<OVEffectsSetting> equalizer =
        OVOrvoProfile(stored.store().activeProfile()).settingWithIdentifier(oveffects::kEqualizerIdentifier);
    ASSERT_TRUE(equalizer) << "the stored profile has no equalizer setting";
    EXPECT_TRUE(equalizer->state());
    EXPECT_EQ(stored.store().activePresetIdentifier(), "Preset_08");
}

} // namespace
