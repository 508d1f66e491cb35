// The built program on a private sound server and X display, with the equalizer on at "Flat": the preset button
// opens the preset list and a click on the factory preset "Acoustic" moves a 1 kHz tone by that preset's 1 kHz gain,
// and so does another profile chosen in the title bar's profile list when that profile holds "Acoustic".
// Where the button and the row are is taken from the panel itself, laid out in the tests' world, so the test follows
// the panel's layout. While the program still shows the stand-in, or the button opens no list, these tests skip,
// saying so.

#include "app/core/OVDataStore.h"
#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVPreampGainFactor.h"
#include "app/eqpanels/OVEqPresetViewController.h"
#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/OVOutlineViewController.h"
#include "app/eqpanels/OVPresetButton.h"
#include "app/eqpanels/OVProfileListCell.h"
#include "app/eqpanels/OVProfileListWindowController.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using directortest::StereoRecording;

// The equalizer container in the main window (its own coordinates, top-left origin): 800 wide at x 300, its top
// 466 above the window's bottom edge, as the equalizer panel's end-to-end tests find it.
constexpr int kEqualizerLeft = 300;
constexpr int kEqualizerAboveBottom = 466;
constexpr int kEqualizerWidth = 800;
constexpr int kEqualizerHeight = 387;
// The stand-in's flat background, components /256.
constexpr uint32_t kStandInColour = (35u << 16) | (37u << 8) | 41u;
// The factory group lists the computer's own preset and the game preset first, then the built-in ones, each part
// in the order of the presets' names.
constexpr int kPresetsBeforeTheBuiltInList = 2;
constexpr const char* kChosenPreset = "Acoustic";

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// Every profile the program brings with every effect off but the pre-amplifier at 0 dB and the equalizer on at
// "Flat": what comes out is the tone times the pre-amplifier's factor until a preset changes it.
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

// The profiles the program brings as flatEqualizerProfiles() has them, but for the equalizer's preset: "Flat" in
// the profile the program starts with, `preset` in every other. Choosing another profile then moves the tone by that
// preset.
fnd::Value profilesWithAnotherPresetBeyondTheFirst(const std::string& preset) {
    fnd::Value profiles = flatEqualizerProfiles();
    fnd::Array* list = profiles.asArray();
    if (!list) {
        return {};
    }
    for (fnd::Value& profile : *list) {
        if (profile["ProfileIdentifier"].stringValue() == OVSettingsStore::kDefaultProfileIdentifier) {
            continue;
        }
        fnd::Dictionary* dictionary = profile.asDictionary();
        fnd::Array* settings = dictionary ? (*dictionary)["Settings"].asArray() : nullptr;
        if (!settings) {
            continue;
        }
        for (fnd::Value& setting : *settings) {
            if (setting["SettingIdentifier"].stringValue() == oveffects::kEqualizerIdentifier) {
                setting.set("SettingValues", fnd::Value{{"0", preset}});
            }
        }
    }
    return profiles;
}

// A built-in preset's place among the built bundle's presets by name and its 1 kHz gain; none when the bundle lacks
// it.
struct BuiltInPreset {
    int index = -1;
    double oneKilohertzGain = 0;
    std::string identifier;
};
std::optional<BuiltInPreset> builtInPreset(const std::filesystem::path& program, const std::string& name) {
    const auto bundle = program.parent_path().parent_path() / "share/orvo3d";
    const fnd::Value presets = OVDataStore(fnd::Bundle::withPath(bundle.string())).defaultPresets();
    std::optional<BuiltInPreset> found;
    std::vector<std::string> names;
    if (const fnd::Array* list = presets.asArray()) {
        for (const fnd::Value& preset : *list) {
            names.push_back(preset["PresetName"].stringValue());
            if (names.back() == name) {
                // Band 17 is 1 kHz in the 31-band list the gains are stored in.
                found = BuiltInPreset{0, preset["PresetGainList"]["CommonPresetValues"]["17"].doubleValue(),
                                      preset["PresetIdentifier"].stringValue()};
            }
        }
    }
    if (found) {
        std::sort(names.begin(), names.end());
        found->index = int(std::find(names.begin(), names.end(), name) - names.begin());
    }
    return found;
}

// Where the panel puts things, from its top-left corner, as the tests' world lays it out: the preset button's
// middle, and the list's first row (the factory group's title) with the rows' pitch once the button opened it.
struct PresetListPlaces {
    std::pair<int, int> presetButton;
    double firstRowMiddle = 0;
    double rowPitch = 0;
    int rowX = 0;
};

std::optional<PresetListPlaces> presetListPlaces(std::string* why) {
    eqpanelstest::EqualizerPanelWorld world;
    const std::shared_ptr<OVEqualizerViewController> panel = world.showPanel();
    if (!panel || !panel->presetButton) {
        *why = "the tests' world laid no equalizer panel with a preset button in";
        return std::nullopt;
    }
    world.render();
    const ui::View& panelView = *panel->view();
    const bool flipped = panelView.window() && panelView.window()->contentView()->isFlipped();
    const ui::Rect panelRect = panelView.convertRectToView(panelView.bounds(), nullptr);
    const auto fromTopLeft = [&](ui::Point point) {
        const double down = flipped ? point.y - panelRect.minY() : panelRect.maxY() - point.y;
        return std::pair<double, double>{point.x - panelRect.minX(), down};
    };
    PresetListPlaces places;
    const auto button = fromTopLeft(eqpanelstest::EqualizerPanelWorld::centreInWindow(*panel->presetButton));
    places.presetButton = {int(std::lround(button.first)), int(std::lround(button.second))};
    panel->openPresetList();
    world.render();
    const auto& list = panel->presetListVC();
    const auto outline = list && list->presetOutlineVC() ? list->presetOutlineVC()->ovOutlineView() : nullptr;
    if (!outline || outline->numberOfRows() < 2) {
        *why = "the preset list opened in the tests' world shows no rows";
        return std::nullopt;
    }
    const auto first = fromTopLeft(outline->convertRectToView(outline->rectOfRow(0), nullptr).center());
    const auto second = fromTopLeft(outline->convertRectToView(outline->rectOfRow(1), nullptr).center());
    places.firstRowMiddle = first.second;
    places.rowPitch = second.second - first.second;
    places.rowX = int(std::lround(first.first));
    panel->collapsePresetList();
    return places;
}

class PresetBrowserEndToEnd : public directortest::ProgramOnDesktopTest {
protected:
    // The program with those profiles stored, and where its equalizer container stands in the window.
    void launch(const fnd::Value& profiles) {
        ProgramOnDesktopTest::launch(profiles);
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        const int height = windowSize().second;
        ASSERT_GT(height, kEqualizerAboveBottom) << "the main window's height is unknown";
        equalizerTop_ = height - kEqualizerAboveBottom;
    }

    // Whether the equalizer container shows the stand-in: its flat background over nearly every point of a grid.
    bool equalizerShowsTheStandIn() {
        locateWindow();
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

    // The colours down a column of the panel across the list's rows: they change when the list drops down.
    std::string columnAt(int x, int fromTop, int toTop) {
        locateWindow();
        std::string colours;
        for (int y = fromTop; y < toTop; y += 4) {
            colours += std::to_string(pixel(kEqualizerLeft + x, equalizerTop_ + y)) + ",";
        }
        return colours;
    }

    void clickInPanel(std::pair<int, int> place) const {
        directortest::clickInWindow(*display_, window_, kEqualizerLeft + place.first, equalizerTop_ + place.second);
    }

    // The equalizer container's top in the window.
    int equalizerTop_ = 0;
};

TEST_F(PresetBrowserEndToEnd, AFactoryPresetClickedInTheListMovesTheToneByItsOneKilohertzGain) {
    std::string why;
    const std::optional<PresetListPlaces> places = presetListPlaces(&why);
    ASSERT_TRUE(places) << why;
    launch(flatEqualizerProfiles());
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    if (equalizerShowsTheStandIn()) {
        FAIL() << "the equalizer container shows the stand-in where the program installs the real panel "
                  "(OVEqPanelsStartup::install())";
    }
    const std::optional<BuiltInPreset> chosen = builtInPreset(program_, kChosenPreset);
    ASSERT_TRUE(chosen) << "the built bundle has no preset " << kChosenPreset;
    const double flat = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);
    ASSERT_TRUE(directortest::probesSettleAt(*server_, flat, directortest::halfDecibelOf(flat)))
        << "the tone never came out at \"Flat\"\n"
        << logs();

    // The row under the factory group's title: the presets before the built-in list, then the built-in ones.
    const int row = 1 + kPresetsBeforeTheBuiltInList + chosen->index;
    const int rowMiddle = int(std::lround(places->firstRowMiddle + row * places->rowPitch));
    const int firstRow = int(std::lround(places->firstRowMiddle));
    const std::string closed = columnAt(places->rowX, firstRow, rowMiddle + 8);
    clickInPanel(places->presetButton);
    if (!XvfbDisplay::waitFor([&] { return columnAt(places->rowX, firstRow, rowMiddle + 8) != closed; })) {
        FAIL() << "the preset button opened no list under the header";
    }
    clickInPanel({places->rowX, rowMiddle});

    StereoRecording last;
    const bool moved = directortest::probesSettle(
        *server_,
        [&](const StereoRecording& heard) {
            return std::abs(decibels(heard.leftLevel / flat) - chosen->oneKilohertzGain) <= 0.5;
        },
        directortest::kToneFrequency, &last, 40);
    EXPECT_TRUE(moved) << "choosing " << kChosenPreset << " did not move the tone by " << chosen->oneKilohertzGain
                       << " dB; last heard at " << decibels(last.leftLevel / flat) << " dB\n"
                       << logs();
}

TEST_F(PresetBrowserEndToEnd, AProfileChosenInTheTitleBarsListPlaysItsPreset) {
    const std::optional<BuiltInPreset> chosen = builtInPreset(directortest::builtProgram(), kChosenPreset);
    ASSERT_TRUE(chosen) << "the built bundle has no preset " << kChosenPreset;
    const fnd::Value profiles = profilesWithAnotherPresetBeyondTheFirst(chosen->identifier);
    const fnd::Array* list = profiles.asArray();
    ASSERT_TRUE(list && list->size() >= 2) << "the program brings fewer than two profiles";
    launch(profiles);
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    const double flat = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);
    ASSERT_TRUE(directortest::probesSettleAt(*server_, flat, directortest::halfDecibelOf(flat)))
        << "the tone never came out at \"Flat\"\n"
        << logs();

    // The profile picker: 212 points wide, 276 from the window's right edge, across the bar's middle.
    const std::set<std::string> before = programWindows();
    click(windowSize().first - 276 + 106, 25);
    const std::string dropDown = windowOpenedSince(before);
    ASSERT_FALSE(dropDown.empty()) << "the profile picker opened no list\n" << logs();
    // The list's rows end 8 points above its bottom edge, as many as fit; the profile the program started with is
    // the first row, so the second is another.
    const auto [width, height] = windowSize(dropDown);
    const int rowHeight = int(OVProfileListCell::kRowHeight);
    const int rows = std::min<int>(int(list->size()), OVProfileListWindowController::kMaximumVisibleRows);
    const int secondRow = height - 8 - rows * rowHeight + rowHeight + rowHeight / 2;
    ASSERT_GT(secondRow, 0) << "the list is " << height << " high";
    // The list fades in and takes clicks once it is whole.
    StereoRecording last;
    const double moved = flat * std::pow(10.0, chosen->oneKilohertzGain / 20);
    bool heard = false;
    for (int attempt = 0; attempt < 3 && !heard; ++attempt) {
        directortest::clickInWindow(*display_, dropDown, width / 2, secondRow);
        heard = directortest::probesSettle(
            *server_,
            [&](const StereoRecording& recorded) { return std::abs(decibels(recorded.leftLevel / moved)) <= 0.5; },
            directortest::kToneFrequency, &last, 10);
        if (!programWindows().contains(dropDown)) {
            break;
        }
    }
    EXPECT_TRUE(heard) << "choosing another profile did not move the tone by " << kChosenPreset << "'s "
                       << chosen->oneKilohertzGain << " dB; last heard at " << decibels(last.leftLevel / flat)
                       << " dB\n"
                       << logs();
}

} // namespace
