// The preset browser's changes heard: the real system-wide player on simulated devices plays a 1 kHz tone fed into
// the virtual device, and what the built-in output plays is measured at "Flat" and after a change made the way the
// browser makes it (a preset chosen, through its action and by a click in the outline, the active preset deleted, an
// edited factory preset reset, another profile chosen in the title bar's list). The built bundle's factory presets are
// stored, with the computer's own "device01".

#include "app/core/OVDataStore.h"
#include "app/director/testsupport/SoundRig.h"
#include "app/effects/OVEQDeleteAction.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEqualizerResetAction.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/eqpanels/OVOutlineViewController.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using directortest::SoundRig;

// Long enough for a change to pass the chain's ramps and the equalizer's own preset ramp before anything is measured.
constexpr double kSettle = 1.0;
constexpr double kOneKilohertz = 1000;
constexpr float kToneAmplitude = 0.05f;
// Factory presets whose curve is level around 1 kHz, so the tone moves by the 1 kHz band's gain alone.
constexpr const char* kLateNight = "Late Night";       // +2 dB
constexpr const char* kClassical = "Classical";        // -1 dB
constexpr const char* kVocalBooster = "Vocal Booster"; // +3.5 dB

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

std::filesystem::path builtBundle() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "share/orvo3d";
}

// Whether the rig can play the effects as the program does: the units and tables of the bundle built beside the
// test program. Empty when it can.
std::string whyNoBuiltBundle() {
    const auto root = builtBundle().parent_path().parent_path();
    for (const auto& part : {root / "share/orvo3d/Generated/Pitch.plist", root / "lib/orvo3d/GainLift.so"}) {
        if (!std::filesystem::exists(part)) {
            return "the program's bundle is not built beside the tests: " + part.string() + " is missing";
        }
    }
    return {};
}

#define ORVO_REQUIRE_BUILT_BUNDLE()                                                                                    \
    if (const std::string why = whyNoBuiltBundle(); !why.empty()) {                                                    \
        FAIL() << why;                                                                                                 \
    }

// The key of the band the panel titles "1kHz" in the band mode stored; empty when none has that title.
std::string oneKilohertzBand() {
    const std::vector<std::string> titles = OVEqualizerLineVM::bandTitles();
    const std::vector<std::string> keys = OVEqualizerLineVM::bandKeys();
    for (size_t i = 0; i < titles.size() && i < keys.size(); ++i) {
        if (titles[i] == "1kHz") {
            return keys[i];
        }
    }
    return {};
}

// What a preset's gains say for the 1 kHz band.
double oneKilohertzGain(const OVEQPreset& preset) {
    return preset.gainlist()[oneKilohertzBand()].doubleValue();
}

// The rig with the equalizer on at "Flat" and a 1 kHz tone on both sides, its level at "Flat" measured.
class PresetBrowserHeard : public testing::Test {
protected:
    void SetUp() override {
        if (!whyNoBuiltBundle().empty()) {
            return;
        }
        rig_ = std::make_unique<SoundRig>(
            std::vector<directortest::RigSetting>{{oveffects::kEqualizerIdentifier, true}},
            hal::Signal::sine(kOneKilohertz, kToneAmplitude), hal::Signal::sine(kOneKilohertz, kToneAmplitude));
        ASSERT_TRUE(rig_->waitUntilPlaying()) << "the system-wide player never came to play";
        const OVDataStore bundle(fnd::Bundle::withPath(builtBundle().string()));
        OVPresetStore& presets = *rig_->store().presetStore();
        const fnd::Value factory = bundle.defaultPresets();
        if (const fnd::Array* list = factory.asArray()) {
            for (const fnd::Value& preset : *list) {
                presets.installPreset(preset, OVEQPresetType::factory);
            }
        }
        // Every computer's own preset is "device01"; any one of them stands for this one.
        const fnd::Value custom = bundle.customPresets();
        if (const fnd::Dictionary* computers = custom.asDictionary()) {
            for (const auto& [model, preset] : *computers) {
                if (preset["PresetIdentifier"].stringValue() == OVPresetsConstants::kFallbackPresetIdentifier) {
                    presets.installPreset(preset, OVEQPresetType::systemSpecific);
                    break;
                }
            }
        }
        ASSERT_TRUE(presets.presetWithIdentifier(OVPresetsConstants::kFallbackPresetIdentifier))
            << "the built bundle has no \"device01\" preset";
        ASSERT_FALSE(oneKilohertzBand().empty()) << "no band is titled 1kHz";
        choose("Flat");
        // An edit left in the process's defaults by an earlier test would be resumed.
        equalizer_.clearTempPreset();
        rig_->play(kSettle);
        flat_ = heardLevel();
        ASSERT_GT(flat_, kToneAmplitude / 4) << "the tone is heard at \"Flat\"";
    }

    std::shared_ptr<OVEQPreset> preset(const std::string& name) {
        for (const auto& preset : rig_->store().presetStore()->allPresets()) {
            if (preset->presetName() == name) {
                return preset;
            }
        }
        ADD_FAILURE() << "no stored preset is named " << name;
        return nullptr;
    }

    // As a click on the preset's row does: the row's preset applied through the preset-change action.
    void choose(const std::string& name) {
        if (auto chosen = preset(name)) {
            OVEQPresetChangeAction(chosen).execute();
        }
    }

    // The tone's level from its power: a pure tone needs no finer analysis, and the level stays exact should the
    // chain nudge the tone's pitch by a fraction of a hertz.
    double heardLevel() { return rig_->record(1.0).level(0); }

    // How far the tone moved from "Flat" once the change had time to be heard, in dB. A profile switch reloads the
    // effects on the chain's own threads, which a loaded machine may leave silent for a few simulated seconds: the
    // tone is awaited until two seconds in a row agree, within a bound.
    double heardChange() {
        double previous = 0;
        double level = 0;
        for (int attempt = 0; attempt < 20; ++attempt) {
            rig_->waitUntilPlaying();
            rig_->play(kSettle);
            previous = level;
            level = heardLevel();
            if (level > flat_ / 100 && std::abs(decibels(level / previous)) < 0.05) {
                break;
            }
        }
        return decibels(level / flat_);
    }

    std::string activePresetIdentifier() { return rig_->store().activePresetIdentifier(); }

    std::unique_ptr<SoundRig> rig_;
    OVEqualizerVM equalizer_;
    double flat_ = 0;
};

TEST_F(PresetBrowserHeard, EachChosenPresetMovesTheToneByItsOneKilohertzGain) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    // One after another, as a user runs down the list, and back to "Flat".
    for (const char* name : {kLateNight, kClassical, kVocalBooster, "Flat"}) {
        auto chosen = preset(name);
        ASSERT_TRUE(chosen);
        OVEQPresetChangeAction(chosen).execute();
        EXPECT_EQ(activePresetIdentifier(), chosen->presetIdentifier());
        EXPECT_NEAR(heardChange(), oneKilohertzGain(*chosen), 0.5) << name;
    }
}

TEST_F(PresetBrowserHeard, APresetClickedInTheOutlineIsHeard) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    // The outline in a window of the list's size on the headless window server, over the rig's store.
    auto app = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
    ui::Application::setShared(app);
    auto outlineVC = std::make_shared<OVOutlineViewController>();
    outlineVC->equalizerVM = std::make_shared<OVEqualizerVM>();
    outlineVC->hasEarlierEditionPresets = [] { return false; };
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 300, 269}, ui::Window::kBorderless);
    window->contentView()->addSubview(outlineVC->view());
    window->makeKeyAndOrderFront();
    window->contentView()->layoutSubtreeIfNeeded();
    window->display();
    ui::OutlineView& outline = *outlineVC->ovOutlineView();
    int row = -1;
    for (int candidate = 0; candidate < outline.numberOfRows() && row < 0; ++candidate) {
        const auto node = outlineVC->nodeAtRow(candidate);
        const auto preset = node && !node->hasChildren() ? outlineVC->presetForNode(*node) : nullptr;
        row = preset && preset->presetName() == kLateNight ? candidate : -1;
    }
    ASSERT_GE(row, 0) << "the outline lists no \"Late Night\"";
    // Scrolled into view and clicked on its left part, clear of the row's buttons.
    outline.scrollRowToVisible(row);
    window->display();
    const ui::Rect rect = outline.rectOfRow(row);
    dynamic_cast<ui::HeadlessWindowServer&>(app->windowServer())
        .click(*window, outline.convertPointToView({rect.minX() + 40, rect.midY()}, nullptr));

    EXPECT_EQ(activePresetIdentifier(), preset(kLateNight)->presetIdentifier());
    EXPECT_NEAR(heardChange(), oneKilohertzGain(*preset(kLateNight)), 0.5);
    window->orderOut();
    outlineVC.reset();
    window.reset();
    ui::Application::setShared(nullptr);
}

TEST_F(PresetBrowserHeard, DeletingTheActivePresetPutsTheComputersPresetInPlace) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    choose(kLateNight);
    ASSERT_NEAR(heardChange(), 2.0, 0.5) << "\"Late Night\" is heard before the delete";
    const std::string leaving = preset(kLateNight)->presetIdentifier();

    // What Yes in the "Delete preset" question does.
    OVEQDeleteAction(leaving).execute();
    EXPECT_EQ(activePresetIdentifier(), OVPresetsConstants::kFallbackPresetIdentifier);
    EXPECT_FALSE(rig_->store().presetStore()->presetWithIdentifier(leaving));
    auto device = rig_->store().presetStore()->presetWithIdentifier(OVPresetsConstants::kFallbackPresetIdentifier);
    ASSERT_TRUE(device);
    EXPECT_NEAR(heardChange(), oneKilohertzGain(*device), 0.5);
}

TEST_F(PresetBrowserHeard, ResettingAnEditedFactoryPresetGivesItsFactoryGainsBack) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    choose(kLateNight);
    const double factory = oneKilohertzGain(*preset(kLateNight));
    ASSERT_NEAR(heardChange(), factory, 0.5);

    // The panel's edit kept in the preset itself: the 1 kHz band raised to +10 dB and "Late Night" overwritten.
    auto line = equalizer_.getLineModel();
    ASSERT_TRUE(line);
    line->beginEditing();
    line->changeBandGain(oneKilohertzBand(), 10.0f);
    line->replaceEditingPreset(kLateNight);
    ASSERT_NEAR(oneKilohertzGain(*preset(kLateNight)), 10.0, 0.01) << "the edit was not stored in the preset";
    ASSERT_NEAR(heardChange(), 10.0, 0.5) << "the edited preset is heard before the reset";

    // The edit row's reset, which asks nothing.
    OVEqualizerResetAction(preset(kLateNight)->presetIdentifier()).execute();
    EXPECT_NEAR(oneKilohertzGain(*preset(kLateNight)), factory, 0.01);
    EXPECT_NEAR(heardChange(), factory, 0.5);
}

TEST_F(PresetBrowserHeard, SwitchingToAProfileWithAnotherPresetPlaysThatPreset) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    // A second profile as the save options store it: the first one's settings with "Vocal Booster" in the equalizer.
    auto vocal = preset(kVocalBooster);
    ASSERT_TRUE(vocal);
    fnd::Value settings = OVDataStore(fnd::Bundle::withPath(builtBundle().string())).defaultProfiles()[0]["Settings"];
    if (fnd::Array* entries = settings.asArray()) {
        for (fnd::Value& entry : *entries) {
            const std::string identifier = entry["SettingIdentifier"].stringValue();
            const bool equalizer = identifier == oveffects::kEqualizerIdentifier;
            entry.set("SettingState", equalizer || identifier == oveffects::kPreampGainIdentifier);
            fnd::Value values = entry["SettingValues"];
            if (equalizer) {
                values.set("0", vocal->presetIdentifier());
            } else if (identifier == oveffects::kPreampGainIdentifier) {
                values.set("0", 0.0);
            }
            entry.set("SettingValues", std::move(values));
        }
    }
    rig_->store().profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", "Profile_02"},
                                                           {"ProfileName", "Vocals"},
                                                           {"ProfileVersion", "9.0"},
                                                           {"Settings", std::move(settings)}});
    // The rig installs the director's effect entries but not the profile step, which the program's start-up
    // connects to the director the same way.
    OrvoDirector* director = &rig_->director();
    OVPresetsEnvironment::setApplyProfileChange([director] { director->applyProfileChange(); });

    // What a click on a profile's row in the title bar's list does: the profile activated, then its preset applied
    // without a snapshot (the equalizer keeps playing the preset it applied last until told).
    const auto switchTo = [&](const std::string& profile) {
        OVProfileStore::activateProfile(rig_->store(), profile);
        OVEQPresetChangeAction(rig_->store().presetStore()->presetWithIdentifier(activePresetIdentifier()))
            .executeForProfileChange();
    };
    switchTo("Profile_02");
    EXPECT_EQ(activePresetIdentifier(), vocal->presetIdentifier());
    EXPECT_NEAR(heardChange(), oneKilohertzGain(*vocal), 0.5);

    // And back to the first profile, whose preset is level at 1 kHz.
    switchTo("Profile_01");
    EXPECT_NE(activePresetIdentifier(), vocal->presetIdentifier());
    EXPECT_NEAR(heardChange(), 0.0, 0.5);
}

} // namespace
