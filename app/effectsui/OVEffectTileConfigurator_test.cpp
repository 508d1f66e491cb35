/*
 * Checks that configuring a tile of the effects row gives it the knob, range, value, pictures,
 * title and tags that its effect's current state calls for, and that a reused tile loses what an
 * earlier state left on it. The fixture stores one setting per effect, builds a real audio system
 * and puts up a headless application. A test then changes a setting or an effect, configures a
 * tile and reads its controls, so the change has to come before the configuration. Positions 0 to
 * 4 are Ambience, Fidelity, Night Mode, Spatial Stereo and Pitch; the first test proves that order
 * and the others rely on it as bare numbers.
 */
#include "app/effectsui/OVEffectTileConfigurator.h"

#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVVerticalSlider.h"
#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVPitchEffect.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/testsupport/EffectsPanelsTest.h"
#include "app/effectsui/OVEffectsButtonActionDelegate.h"
#include "app/effectsui/OVEffectsCollectionViewItem.h"
#include "app/effectsui/OVPitchCollectionViewItem.h"

#include "platform/foundation/ManualClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The build can name the folder through the macro. Without it the folder is found next to this
// source file, from the path the compiler was given.
std::filesystem::path snapshotFolder() {
#ifdef ORVO_EFFECTSUI_SNAPSHOTS
    return ORVO_EFFECTSUI_SNAPSHOTS;
#else
    std::filesystem::path source(__FILE__);
    // A relative __FILE__ depends on the directory the compiler ran in, so it is joined to the
    // folder two levels above the running executable's file name: an executable at /w/build/tests
    // gives /w. This holds only while the executable sits in a folder directly below the source
    // root.
    if (source.is_relative()) {
        source = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / source;
    }
    return source.parent_path() / "testdata" / "snapshots";
#endif
}

// Accepts every report and does nothing. The tests need a live delegate only to see that the tile
// was given this very one, since the tile keeps just a weak pointer.
class NullPanel : public OVEffectsButtonActionDelegate {
public:
    void effectButtonClicked(int) override {}
    void effectSliderChanged(int, float) override {}
    void effectSliderScrolled(int, double) override {}
    void pitchPrecisionChanged(float) override {}
};

// Tiles that remember the picture each state change asked for (the pictures themselves may be absent).
template <typename Tile> class RecordingTile : public Tile {
public:
    // The configurator knows the tile only as its base class, so the virtual call lands here. The
    // name is noted before the real update runs, and each call adds one entry, which lets a test
    // count the calls as well as compare the names.
    void updateEffectState(bool isSelected, const std::string& imageName) override {
        images.push_back(imageName);
        Tile::updateEffectState(isSelected, imageName);
    }
    std::vector<std::string> images;
};
using GenericTile = RecordingTile<OVEffectsCollectionViewItem>;
using PitchTile = RecordingTile<OVPitchCollectionViewItem>;

// The five tile effects in a real audio system, each with a stored setting, on a headless window server.
class OVEffectTileConfiguratorTest : public effectspanels::test::EffectsPanelsTest {
protected:
    // The settings are stored while no audio system exists, and the system is built after them, so
    // that it starts with all five present. The view model comes last, once the system, the
    // environment and the application are in place.
    void SetUp() override {
        EffectsPanelsTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so this check is
        // what stops the set-up here.
        ASSERT_FALSE(HasFatalFailure());
        auto profile = store->profileStore()->fetchProfile("Profile_01");
        ASSERT_TRUE(profile);
        system.reset();
        for (const char* identifier :
             {oveffects::kAmbienceIdentifier, oveffects::kFidelityIdentifier, oveffects::kDrcIdentifier,
              oveffects::kSpatialIdentifier, oveffects::kPitchIdentifier}) {
            // Each effect starts switched off with 0.0 under the key "0", the same key that
            // setPitch() writes later. A test that wants an effect on has to say so.
            store->profileStore()->insertSetting(fnd::Value{{"SettingIdentifier", identifier},
                                                            {"SettingValues", fnd::Value{{"0", 0.0}}},
                                                            {"SettingState", false}},
                                                 profile);
        }
        system = std::make_unique<OrvoAudioSystem>();
        // Stops early if the stored pitch setting did not lead to a pitch effect, because
        // setPitch() and several tests dereference it without a check.
        ASSERT_TRUE(system->activeList().pitchEffect());
        installEffectsEnvironment();
        auto server = std::make_unique<ui::HeadlessWindowServer>();
        app_ = std::make_shared<ui::Application>(std::move(server));
        ui::Application::setShared(app_);
        OVEffectTileConfigurator::registerTileNibs();
        effectsVM_ = std::make_unique<OVEffectsVM>(services());
    }
    // Undoes the set-up from the end: the window and the view model go while the application is
    // still there, the shared application is cleared so that the next test does not find this one,
    // and the base fixture goes last.
    void TearDown() override {
        window_.reset();
        effectsVM_.reset();
        ui::Application::setShared(nullptr);
        app_.reset();
        EffectsPanelsTest::TearDown();
    }

    // The lookup's result is dereferenced unchecked, so the identifier must be one of the five
    // stored in SetUp().
    OVAudioFilter& effect(const char* identifier) { return *system->activeList().effectForIdentifier(identifier); }
    // Writes the state straight into the effect's setting, without a click or a panel. Call it
    // before configuring the tile that should show it.
    void setOn(const char* identifier, bool on) {
        auto& setting = *static_cast<OVEffect&>(effect(identifier)).effectSetting();
        setting.setting()->setValue("state", fnd::Value(on));
    }
    void setPitch(float pitch) {
        system->activeList().pitchEffect()->effectSetting()->setSettingValue(fnd::Value(static_cast<double>(pitch)),
                                                                             "0");
    }
    // Makes a new tile on each call, so nothing carries over from an earlier configuration; tests
    // of reuse call the configurator again themselves. The caller picks the class, and it must fit
    // the position: the pitch tile at 4, the generic one elsewhere.
    template <typename Tile> std::shared_ptr<Tile> configured(int64_t index) {
        auto tile = std::make_shared<Tile>();
        OVEffectTileConfigurator::configureEffectTile(*tile, index, *effectsVM_, panel_, services());
        return tile;
    }
    // The tile alone on the row's background.
    ui::Window& show(OVEffectsCollectionViewItem& tile) {
        // The fixture owns the window, so the returned reference is good until the next show() or
        // the tear-down. The window has exactly the tile's size, 130 by 111.
        window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, 130, 111}, ui::Window::kBorderless);
        window_->setBackgroundColor(ui::Color::rgb(36.0 / 256, 37.0 / 256, 38.0 / 256));
        window_->contentView()->addSubview(tile.view());
        window_->orderFront();
        // The title is placed by constraints, so layout has to run before a picture is taken.
        window_->contentView()->layoutSubtreeIfNeeded();
        return *window_;
    }
    static std::string reference(const std::string& name) { return (snapshotFolder() / (name + ".png")).string(); }

    fnd::ScopedManualClock clock_;
    std::shared_ptr<ui::Application> app_;
    std::unique_ptr<OVEffectsVM> effectsVM_;
    std::shared_ptr<NullPanel> panel_ = std::make_shared<NullPanel>();
    std::shared_ptr<ui::Window> window_;
};

TEST_F(OVEffectTileConfiguratorTest, FiveTilesInOrderWithTheirKnobsTagsAndTitles) {
    struct Case {
        const char* title;
        const char* identifier;
        const char* tileClass;
        OVSliderType knob;
    };
    // The row number in this table is the expected position of the tile.
    const std::vector<Case> cases = {
        {"Ambience", oveffects::kAmbienceIdentifier, "OVEffectsCollectionViewItem", OVSliderType::eSemiCircularSlider},
        {"Fidelity", oveffects::kFidelityIdentifier, "OVEffectsCollectionViewItem", OVSliderType::eSemiCircularSlider},
        {"Night Mode", oveffects::kDrcIdentifier, "OVEffectsCollectionViewItem",
         OVSliderType::eSemiCircularGradientSlider},
        {"Spatial Stereo", oveffects::kSpatialIdentifier, "OVEffectsCollectionViewItem",
         OVSliderType::eSemiCircularSlider},
        {"Pitch", oveffects::kPitchIdentifier, "OVPitchCollectionViewItem", OVSliderType::eSemiCircularTickSlider},
    };
    // Fatal on a mismatch, because the loop would otherwise ask for positions that the view model
    // does not have.
    ASSERT_EQ(effectsVM_->effectsCount(), static_cast<int64_t>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int64_t index = static_cast<int64_t>(i);
        EXPECT_EQ(OVEffectTileConfigurator::tileClassNameForIndex(index, *effectsVM_), c.tileClass);
        std::shared_ptr<OVEffectsCollectionViewItem> tile;
        // The tile type is a template argument and cannot come from the class name checked above,
        // so the branch repeats the choice from the pitch's position.
        if (index == effectsVM_->pitchEffectIndex()) {
            tile = configured<OVPitchCollectionViewItem>(index);
        } else {
            tile = configured<OVEffectsCollectionViewItem>(index);
        }
        EXPECT_EQ(tile->effectIdentifier, c.identifier);
        EXPECT_EQ(tile->effectsTextButton->title(), c.title);
        EXPECT_EQ(tile->circularSlider->sliderType(), c.knob) << c.title;
        EXPECT_EQ(tile->delegate.lock(), panel_);
        // Each of these controls reports to the panel with its own tag, so one wrong tag would
        // send a gesture to another effect.
        for (const ui::View* control : {static_cast<const ui::View*>(tile->circularSlider.get()),
                                        static_cast<const ui::View*>(tile->effectsButton.get()),
                                        static_cast<const ui::View*>(tile->effectsTextButton.get())}) {
            EXPECT_EQ(control->tag(), index) << c.title;
        }
        EXPECT_EQ(tile->circularSlider->fillColor, ui::Color::rgb(0.22265625, 0.38671875, 0.6796875));
        EXPECT_EQ(tile->effectsButton->activeBackgroundColor(), ui::Color::rgb(0.19140625, 0.32421875, 0.5390625));
    }
}

TEST_F(OVEffectTileConfiguratorTest, PicturesFollowTheLowerCasedNameAndTheState) {
    // Ambience and Spatial Stereo are switched on; the others stay off as stored, so both looks
    // appear in one pass.
    setOn(oveffects::kAmbienceIdentifier, true);
    setOn(oveffects::kSpatialIdentifier, true);
    struct Case {
        int64_t index;
        std::string image;
        bool selected;
    };
    for (const Case& c : std::vector<Case>{{0, "ambience_selected", true},
                                           {1, "fidelity_normal", false},
                                           {2, "night mode_normal", false},
                                           {3, "spatial stereo_selected", true}}) {
        auto tile = configured<GenericTile>(c.index);
        // Comparing with a list of one name also proves that a configuration updates the state
        // exactly once. The space in "night mode_normal" shows that the name is lower-cased and
        // nothing more.
        EXPECT_EQ(tile->images, std::vector<std::string>{c.image});
        EXPECT_EQ(tile->effectsButton->isSelected(), c.selected) << c.image;
        EXPECT_EQ(tile->circularSlider->isHidden(), !c.selected) << c.image;
    }
    auto pitch = configured<PitchTile>(4);
    EXPECT_EQ(pitch->images, std::vector<std::string>{"pitch_normal"});
}

TEST_F(OVEffectTileConfiguratorTest, TheKnobTakesTheEffectsRangeAndValue) {
    static_cast<OVEffect&>(effect(oveffects::kDrcIdentifier)).setGainWithValue(0.4f);
    auto tile = configured<OVEffectsCollectionViewItem>(2);
    EXPECT_FLOAT_EQ(tile->circularSlider->minimumValue, effect(oveffects::kDrcIdentifier).minimumValue());
    EXPECT_FLOAT_EQ(tile->circularSlider->maximumValue, effect(oveffects::kDrcIdentifier).maximumValue());
    // The first comparison ties the knob to the effect, the second to the number set above.
    // Without the second, a gain that was ignored or changed on its way in would go unnoticed.
    EXPECT_FLOAT_EQ(tile->circularSlider->currentValue(), effect(oveffects::kDrcIdentifier).gain());
    EXPECT_FLOAT_EQ(tile->circularSlider->currentValue(), 0.4f);
}

// An unsupported effect looks disabled and keeps its buttons' enabled state; once it is supported again, the same
// tile reused loses the picture of the disabled look.
TEST_F(OVEffectTileConfiguratorTest, UnsupportedThenSupportedOnTheSameReusedTile) {
    // The effect is on and unsupported at once, which shows that the unsupported look wins: the
    // picture is the disabled one and the button is not selected.
    setOn(oveffects::kAmbienceIdentifier, true);
    effect(oveffects::kAmbienceIdentifier).setSupportedWithState(false);
    auto tile = configured<GenericTile>(0);
    EXPECT_EQ(tile->images, std::vector<std::string>{"ambience_disabled"});
    EXPECT_FALSE(tile->circularSlider->isEnabled());
    EXPECT_FALSE(tile->disabledEffectImageView->isHidden());
    EXPECT_FALSE(tile->effectsButton->isSelected());
    EXPECT_TRUE(tile->effectsButton->isEnabled());
    EXPECT_TRUE(tile->effectsTextButton->isEnabled());

    effect(oveffects::kAmbienceIdentifier).setSupportedWithState(true);
    OVEffectTileConfigurator::configureEffectTile(*tile, 0, *effectsVM_, panel_, services());
    // The setting stayed on throughout, so the selected look returns without another setOn(). The
    // list now holds two names, hence the look at the last one.
    EXPECT_EQ(tile->images.back(), "ambience_selected");
    EXPECT_TRUE(tile->circularSlider->isEnabled());
    EXPECT_TRUE(tile->disabledEffectImageView->isHidden());

    // The pitch tile has no branch that hides the picture but the final one.
    auto pitch = std::make_shared<PitchTile>();
    system->activeList().pitchEffect()->setSupportedWithState(false);
    OVEffectTileConfigurator::configureEffectTile(*pitch, 4, *effectsVM_, panel_, services());
    EXPECT_FALSE(pitch->disabledEffectImageView->isHidden());
    system->activeList().pitchEffect()->setSupportedWithState(true);
    OVEffectTileConfigurator::configureEffectTile(*pitch, 4, *effectsVM_, panel_, services());
    EXPECT_TRUE(pitch->disabledEffectImageView->isHidden());
}

TEST_F(OVEffectTileConfiguratorTest, ThePitchTileSplitsThePitchOneWay) {
    setOn(oveffects::kPitchIdentifier, true);
    struct Case {
        float pitch;
        float whole, fraction;
        std::string text;
        bool precisionHidden;
    };
    // The whole part is cut towards zero and carries the sign, while the fraction is always
    // positive: -2.25 gives -2 and 0.25, not -3 and 0.75. At 12 and -12 the precision slider is
    // hidden, since a fraction there would leave the range. A pitch of 0 reaches the knob as plain
    // 0 here, unlike the 0.01 that showKnobValue() puts in its place.
    for (const Case& c : std::vector<Case>{{3.5f, 3, 0.5f, "3.50", false},
                                           {-2.25f, -2, 0.25f, "-2.25", false},
                                           {12.0f, 12, 0.0f, "12.00", true},
                                           {-12.0f, -12, 0.0f, "-12.00", true},
                                           {0.0f, 0, 0.0f, "0.00", false}}) {
        setPitch(c.pitch);
        auto tile = configured<OVPitchCollectionViewItem>(4);
        const OVGenericCircularSlider& knob = *tile->circularSlider;
        EXPECT_FLOAT_EQ(knob.currentValue(), c.whole) << c.pitch;
        EXPECT_FLOAT_EQ(knob.tickSliderValue(), c.whole) << c.pitch;
        EXPECT_FLOAT_EQ(knob.minimumValue, -12);
        EXPECT_FLOAT_EQ(knob.maximumValue, 12);
        // From -12 to 12 there are 24 whole steps, one for each tick.
        EXPECT_EQ(knob.numberOfTicks, 24);
        // A radius that was never set reads as 0 and fails the comparison.
        EXPECT_DOUBLE_EQ(knob.sliderRadius.value_or(0), 0.43 * knob.bounds().width());
        EXPECT_NEAR(tile->verticalSlider->floatValue(), c.fraction, 1e-6) << c.pitch;
        EXPECT_EQ(tile->verticalSlider->tag(), 4);
        EXPECT_EQ(tile->pitchText->stringValue(), c.text);
        EXPECT_EQ(tile->hidePrecisionSlider, c.precisionHidden) << c.pitch;
        EXPECT_EQ(tile->verticalSlider->isHidden(), c.precisionHidden) << c.pitch;
        EXPECT_FALSE(tile->pitchText->isHidden());
    }
}

TEST_F(OVEffectTileConfiguratorTest, TheRowMakesAndReusesTilesByTheClassRule) {
    ui::CollectionView row(ui::Rect{0, 0, 650, 111});
    OVEffectTileConfigurator::registerTileClasses(row);
    auto pitch = OVEffectTileConfigurator::makeConfiguredTile(row, 4, *effectsVM_, panel_, services());
    auto ambience = OVEffectTileConfigurator::makeConfiguredTile(row, 0, *effectsVM_, panel_, services());
    // The row may answer with nullptr when it cannot make a tile, and the lines below dereference
    // both.
    ASSERT_TRUE(pitch && ambience);
    EXPECT_TRUE(dynamic_cast<OVPitchCollectionViewItem*>(pitch.get()));
    // The pitch tile derives from the generic one, so only a failed cast to the pitch class shows
    // that a tile is the generic kind.
    EXPECT_FALSE(dynamic_cast<OVPitchCollectionViewItem*>(ambience.get()));
    EXPECT_EQ(pitch->identifier(), "OVPitchCollectionViewItem");
    EXPECT_EQ(ambience->identifier(), "OVEffectsCollectionViewItem");
}

// Text-bearing pictures: the title's glyphs may differ a little between font versions.
TEST_F(OVEffectTileConfiguratorTest, TilesMatchTheirSnapshots) {
    const ui::test::SnapshotTolerance tolerance{24, 400};
    effect(oveffects::kAmbienceIdentifier).setSupportedWithState(false);
    auto unsupported = configured<OVEffectsCollectionViewItem>(0);
    // The picture straight from the source tree: this fixture's bundle is a temporary one, and pictures loaded by
    // name are kept for the process, so a name would draw or not by which tests ran before.
    auto picture = ui::Image::fromFile(
        (snapshotFolder() / "../../../../resources/images" /
         (std::string(OVEffectsCollectionViewItem::kDisabledEffectImageName) + ".svg"))
            .string());
    ASSERT_TRUE(picture);
    // Set after the configuration, so that it replaces the picture the nib looked up by name.
    unsupported->disabledEffectImageView->setImage(*picture);
    EXPECT_TRUE(ui::test::matchesSnapshot(show(*unsupported), reference("tile-unsupported"), tolerance));

    setOn(oveffects::kPitchIdentifier, true);
    // One pitch with the precision slider showing and one at the limit, where it is hidden.
    for (auto [pitch, name] : {std::pair{3.5f, "tile-pitch-3.50"}, std::pair{12.0f, "tile-pitch-12.00"}}) {
        setPitch(pitch);
        auto tile = configured<OVPitchCollectionViewItem>(4);
        EXPECT_TRUE(ui::test::matchesSnapshot(show(*tile), reference(name), tolerance));
    }
}

} // namespace
