/*
 * Drives the surround rows of a real status menu through clicks and checks what they show, switch
 * and announce. A test first puts the effect, device profile or computer model in place, then
 * builds the menu, then presses a row's button or moves its slider. That order matters, because
 * building the menu also wipes the records kept so far. Observers on the notification center write
 * down state switches, value actions and posted selections in the order they arrive, and the tests
 * compare these lists whole, so an extra event fails as surely as a missing one. After a change
 * the menu is rendered again before its rows are read.
 */
#include "app/statusmenu/OVStatusSurroundSection.h"

#include "app/statusmenu/testsupport/StatusMenuWorld.h"

#include "app/controls/OVAdaptiveGradientCenteredSlider.h"
#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVCustomImageView.h"
#include "app/controls/OVThemeColor.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectsui/OVSurroundingEffectTableCellView.h"
#include "app/statusmenu/OVStatusSurroundServices.h"

#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace statusmenutest {
namespace {

using C = OVStatusViewController;
constexpr const char* kSurround = OVStatusSurroundSection::kSurroundIdentifier;

// Shared ground for the tests: fakes for the interruption services, a menu world, and records of
// what the section posts and executes.
class SurroundSectionTest : public testing::Test {
protected:
    void SetUp() override {
        OVStatusSurroundServices services;
        // The fakes read the fixture's members when called, not when installed, so a test may set
        // interrupted at any time before the press.
        services.isEffectsInterrupted = [this] { return interrupted; };
        services.showInterruptNotice = [this] { ++interruptNotices; };
        OVStatusSurroundServices::setShared(services);
        auto& center = fnd::NotificationCenter::defaultCenter();
        // The callbacks capture this, so the observations are kept in a member and dropped in
        // TearDown while the fixture still exists.
        observations_.push_back(center.addObserver(
            OVActionEvents::kActionExecutedNotification, nullptr, nullptr, [this](const auto& notification) {
                const auto event = OVActionEvents::actionEventEnum(notification.userInfo);
                // setSurround executes an action before the first menu is made, so the view and
                // its view model are checked before they are read.
                if (event == OVActionEvent::effectsState && world.view && world.view->effectVM) {
                    // Records the state as it stands when the notification arrives. One press that
                    // switches off and then on leaves {false, true} here, which the final state
                    // alone would not show.
                    stateSwitches.push_back(world.view->effectVM->effectSurroundState());
                }
                if (event == OVActionEvent::effectsValue) {
                    ++valueActions;
                }
            }));
        for (const char* name : {OVStatusSurroundSection::kFXSelectionNotification,
                                 OVStatusSurroundSection::kUnsupportedFXClickNotification}) {
            observations_.push_back(center.addObserver(name, nullptr, nullptr, [this](const auto& notification) {
                // Both notifications land in one list, so their relative order can be checked as
                // well as their presence.
                posted.push_back(notification.name);
                if (notification.name == OVStatusSurroundSection::kFXSelectionNotification) {
                    // A selection without an identifier list is recorded as an empty entry, just
                    // like one with an empty list. The number of entries is therefore the number
                    // of selection notifications.
                    std::vector<std::string> identifiers;
                    if (const fnd::Array* list =
                            notification.userInfo[OVStatusSurroundSection::kEffectIdentifiersKey].asArray()) {
                        for (const fnd::Value& identifier : *list) {
                            identifiers.push_back(identifier.stringValue());
                        }
                    }
                    selections.push_back(identifiers);
                }
            }));
        }
    }
    void TearDown() override {
        // The observers go first, then the fakes: both hold lambdas that point into this fixture
        // and must not outlive it. The empty services bring back the fallbacks.
        observations_.clear();
        OVStatusSurroundServices::setShared({});
    }

    // Null when no effect is active under the identifier or when it has another type. setSurround
    // tolerates that, while the tests that use the result directly need the effect to exist.
    OVSurroundEffect* surroundEffect() {
        return dynamic_cast<OVSurroundEffect*>(OVAction::activeEffect(kSurround));
    }
    // Surround on or off in a mode, spatial surround possible on the effect, as the actions leave it.
    void setSurround(bool on, int64_t mode) {
        if (OVSurroundEffect* surround = surroundEffect()) {
            surround->setEnableSpatialSurround(true);
            surround->applySurroundMode(mode);
        }
        // The mode is already on the effect when the state action runs, so surround starts in the
        // wanted mode instead of changing mode while it plays.
        OVEffectsStateAction action(on, std::string(kSurround));
        action.execute();
    }
    // This computer's model as the view models read it.
    void setMacModel(std::string model) {
        // Works on a copy and replaces a single entry, so the other fakes of the menu world stay
        // installed. Call it before makeMenu, since the controller hands these services to its
        // view models when it creates them.
        OVStatusMenuServices services = OVStatusMenuServices::shared();
        services.viewModels.currentMacModelName = [model] { return model; };
        OVStatusMenuServices::setShared(services);
    }
    void makeMenu(bool spatialRow) {
        // The controller asks for this when it lists its rows: true gives a 3D row and a spatial
        // row, false the 3D row alone.
        world.systemwidePossible = spatialRow;
        world.makeStatusMenu();
        world.render();
        // Comes last, so that actions run by setSurround or while the menu is built do not count
        // as results of the press under test.
        clearRecords();
    }
    // Leaves interruptNotices alone; a test that builds several menus resets that count itself.
    void clearRecords() {
        stateSwitches.clear();
        selections.clear();
        posted.clear();
        valueActions = 0;
    }
    OVStatusSurroundSection& section() { return world.view->surroundSection(); }
    // Row 1 is the 3D row, row 2 the spatial row (no content-source row in these menus).
    OVSurroundingEffectTableCellView& row(int64_t mode) {
        // The boost row is table row 0, so mode 0 is found at row 1 and mode 1 at row 2. The cell
        // is looked up anew on each call, which matters after a render.
        auto* cell = dynamic_cast<OVSurroundingEffectTableCellView*>(world.cell(1 + static_cast<int>(mode)));
        EXPECT_NE(cell, nullptr);
        return *cell;
    }
    // A click on the row's switch, through the window as a user's would come.
    void press(int64_t mode) { world.click(*row(mode).button); }
    bool on() { return world.view->effectVM->effect3DState(); }
    // A view model without a mode counts as mode 0, the 3D row.
    int64_t mode() { return world.view->surroundVM->spatialSurroundMode().value_or(0); }
    // Not the plain opposite of noticeClosed: a row that shows the notice and still shows its
    // slider fails both checks, so a half-finished change is caught.
    static bool noticeOpen(OVSurroundingEffectTableCellView& cell) {
        return !cell.headphoneDisconnText1->isHidden() && !cell.headphoneDisconnText2->isHidden() &&
               !cell.headphoneDisconnActiveButton->isHidden() && cell.surroundIntensitySlider->isHidden() &&
               cell.surroundTextField->isHidden();
    }
    static bool noticeClosed(OVSurroundingEffectTableCellView& cell) {
        return cell.headphoneDisconnText1->isHidden() && cell.headphoneDisconnText2->isHidden() &&
               cell.headphoneDisconnActiveButton->isHidden() && !cell.surroundIntensitySlider->isHidden() &&
               !cell.surroundTextField->isHidden();
    }

    StatusMenuWorld world;
    bool interrupted = false;
    int interruptNotices = 0;
    // One entry per effects-state action, holding the surround state right after it.
    std::vector<bool> stateSwitches;
    std::vector<std::vector<std::string>> selections;
    std::vector<std::string> posted;
    int valueActions = 0;

private:
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};

// With both rows the buttons are a radio pair that can also be both off; with the 3D row alone it is a switch.
TEST_F(SurroundSectionTest, PressesSwitchModeAndStateAsARadioPair) {
    // The first four values set the scene and name the button to press; the last three are the
    // expected result.
    struct Case {
        const char* what;
        bool spatialRow;
        bool on;
        int64_t mode;
        int64_t pressed;
        std::vector<bool> switches;
        bool onAfter;
        int64_t modeAfter;
    };
    // In the fourth case surround plays in mode 0 and the spatial button is pressed: surround goes
    // off, then on again, giving {false, true}, and ends in mode 1. With surround off, as in the
    // last two cases, a press needs just the one switch on, even when it also changes the mode.
    const Case cases[] = {
        {"3D row alone, off", false, false, 0, 0, {true}, true, 0},
        {"3D row alone, on", false, true, 0, 0, {false}, false, 0},
        {"the active 3D button", true, true, 0, 0, {false}, false, 0},
        {"the spatial button while 3D plays", true, true, 0, 1, {false, true}, true, 1},
        {"the active spatial button", true, true, 1, 1, {false}, false, 1},
        {"the 3D button while off in spatial mode", true, false, 1, 0, {true}, true, 0},
        {"the spatial button while off", true, false, 0, 1, {true}, true, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        setSurround(test.on, test.mode);
        makeMenu(test.spatialRow);
        // Makes sure the starting state took hold; otherwise a press could reach the expected end
        // state for the wrong reason.
        ASSERT_EQ(on(), test.on);
        press(test.pressed);
        EXPECT_EQ(stateSwitches, test.switches);
        EXPECT_EQ(on(), test.onAfter);
        EXPECT_EQ(mode(), test.modeAfter);
        const std::vector<std::string> selected = test.onAfter ? std::vector<std::string>{kSurround}
                                                               : std::vector<std::string>{};
        // Exactly one selection per press, even when the state switched twice. It names surround
        // if it plays afterwards and is empty if it does not.
        EXPECT_EQ(selections, std::vector<std::vector<std::string>>{selected});
        world.render();
        // The rows show the running mode: its button selected and its slider enabled.
        EXPECT_EQ(row(0).button->isSelected(), test.onAfter && !(test.spatialRow && test.modeAfter != 0));
        if (test.spatialRow) {
            EXPECT_EQ(row(1).button->isSelected(), test.onAfter && test.modeAfter == 1);
        }
    }
}

TEST_F(SurroundSectionTest, InSpatialModeOnlyTheSpatialRowIsActive) {
    setSurround(true, 1);
    makeMenu(true);
    OVSurroundingEffectTableCellView& threeD = row(0);
    EXPECT_FALSE(threeD.button->isSelected());
    // The slider of the idle row is both disabled and drawn as inactive; these are separate
    // properties, so each is checked.
    EXPECT_FALSE(threeD.surroundIntensitySlider->isEnabled());
    EXPECT_TRUE(threeD.surroundIntensitySlider->sliderModel().deactiveState());
    EXPECT_EQ(threeD.surroundTextField->attributedStringValue().attributesAtIndex(0).foregroundColor,
              OVThemeColor::effectTitleOff());
    OVSurroundingEffectTableCellView& spatial = row(1);
    EXPECT_TRUE(spatial.button->isSelected());
    EXPECT_TRUE(spatial.surroundIntensitySlider->isEnabled());
    EXPECT_FALSE(spatial.surroundIntensitySlider->sliderModel().deactiveState());
    EXPECT_EQ(spatial.surroundTextField->attributedStringValue().attributesAtIndex(0).foregroundColor,
              OVThemeColor::effectTitleOn());
    // The range is symmetric, which puts the slider's centre at 0.
    EXPECT_EQ(spatial.surroundIntensitySlider->minValue(), -1.0);
    EXPECT_EQ(spatial.surroundIntensitySlider->maxValue(), 1.0);
    EXPECT_EQ(spatial.surroundIntensitySlider->notchWidth(), 2);
    EXPECT_EQ(spatial.surroundIntensitySlider->notchHeight(), 6);
}

TEST_F(SurroundSectionTest, APressWhereSurroundCannotPlayOnlyTells) {
    struct Case {
        const char* what;
        bool supported;
        bool interrupted;
        int64_t suppressed;
        std::vector<std::string> posted;
        int notices;
    };
    // An unsupported output still announces a selection after the unsupported-click notification.
    // An interruption posts neither and shows at most the notice.
    const Case cases[] = {
        {"not supported on this output", false, false, 0,
         {OVStatusSurroundSection::kUnsupportedFXClickNotification, OVStatusSurroundSection::kFXSelectionNotification},
         0},
        {"effects interrupted", true, true, 0, {}, 1},
        {"effects interrupted, notice suppressed", true, true, 1, {}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        setSurround(false, 0);
        // Set after setSurround and before makeMenu, so the first rendering of the rows already
        // shows the disabled pictures.
        surroundEffect()->setSupportedWithState(test.supported);
        interrupted = test.interrupted;
        // The fixture lives through all the cases and makeMenu does not reset this count, so a
        // notice from the case before would be counted again.
        interruptNotices = 0;
        fnd::UserDefaults::standardUserDefaults()->setInteger(
            OVStatusSurroundSection::kSuppressEffectInterruptionAlertState, test.suppressed);
        makeMenu(true);
        if (!test.supported) {
            ASSERT_TRUE(row(0).button->image() && row(1).button->image());
            EXPECT_EQ(row(0).button->image()->name(), "3d_disabled");
            EXPECT_EQ(row(1).button->image()->name(), "spatialSurround_disabled");
        }
        press(1);
        EXPECT_EQ(posted, test.posted);
        EXPECT_EQ(interruptNotices, test.notices);
        // No state action ran at all, which is stricter than surround merely ending up off.
        EXPECT_TRUE(stateSwitches.empty());
        EXPECT_FALSE(on());
    }
}

// Every control of the row lies inside the menu's 56-point row, where a click can reach it.
TEST_F(SurroundSectionTest, TheRowsControlsLieInsideTheRow) {
    // The cell comes straight from its factory, without a menu or table, so the frames are those
    // given at creation.
    auto cell = OVStatusSurroundSection::makeSurroundingCell();
    EXPECT_EQ(cell->frame().height(), C::kSectionRowHeight);
    EXPECT_EQ(cell->frame().width(), C::kWidth);
    // Controls that start out hidden are included, because they take their place in the same row
    // when the notice opens.
    for (ui::View* control : std::initializer_list<ui::View*>{
             cell->button.get(), cell->surroundTextField.get(), cell->surroundIntensitySlider.get(),
             cell->headphoneDisconnActiveButton.get(), cell->headphoneDisconnText1.get(),
             cell->headphoneDisconnText2.get(), cell->headphoneDisconnNormalButton.get()}) {
        ASSERT_NE(control, nullptr);
        const ui::Rect frame = control->frame();
        EXPECT_TRUE(frame.minX() >= 0 && frame.minY() >= 0 && frame.maxX() <= C::kWidth &&
                    frame.maxY() <= C::kSectionRowHeight)
            << frame.minX() << ", " << frame.minY() << ", " << frame.width() << " x " << frame.height();
    }
    EXPECT_EQ(cell->button->frame().width(), cell->button->frame().height()) << "a circle needs a square";
    EXPECT_FALSE(cell->button->isBordered()) << "no bezel over the switch's fill";
    EXPECT_FALSE(cell->headphoneDisconnNormalButton->isBordered());
}

TEST_F(SurroundSectionTest, TheSliderRunsOneValueActionWithItsValue) {
    setSurround(true, 0);
    makeMenu(true);
    auto& slider = *row(0).surroundIntensitySlider;
    // Sets the value on the inner slider and then calls its change handler by hand, which stands
    // in for a drag.
    slider.slider()->setDoubleValue(0.5);
    slider.appKitSliderChanged(slider.slider().get());
    EXPECT_EQ(valueActions, 1);
    // 0.5 has an exact binary form, so the trip between double and float costs nothing here.
    EXPECT_FLOAT_EQ(surroundEffect()->intensityValue(0), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(row(0).surroundIntensitySlider->sliderModel().value()), 0.5f);
}

// On the internal speaker of a listed laptop surround never plays: a press opens the notice in the row of the stored
// mode, switches nothing, and a click anywhere closes the notice a moment later.
TEST_F(SurroundSectionTest, OnAListedLaptopAPressOpensTheHeadphoneNoticeUntilTheNextClick) {
    // The model name and the device profile are both in place before the menu is made; together
    // they lead to shouldDisable3D, which is asserted below before anything is pressed.
    setMacModel("MacBookAir4,2");
    setSurround(false, 0);
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
    makeMenu(true);
    ASSERT_TRUE(world.view->effectVM->shouldDisable3D());
    EXPECT_TRUE(noticeClosed(row(0)));

    press(0);
    EXPECT_TRUE(world.view->threeDTapped);
    EXPECT_TRUE(world.view->shouldShowHeadphoneAlert);
    EXPECT_TRUE(stateSwitches.empty()) << "nothing was switched";
    // The press still posts one selection, with an empty list because nothing plays.
    EXPECT_EQ(selections, (std::vector<std::vector<std::string>>{{}}));
    world.render();
    EXPECT_TRUE(noticeOpen(row(0)));
    EXPECT_TRUE(row(0).headphoneDisconnNormalButton->isHidden()) << "no headphone button on these speakers";
    EXPECT_TRUE(noticeClosed(row(1))) << "the notice belongs to the stored mode's row";

    // Clicks the boost row, outside the surround rows, to show that the closing click need not hit
    // the notice.
    world.click(*world.cell(0));
    // Steps to 0.05 and then to 0.15 seconds after the click, so the notice must close between
    // those two moments.
    world.advance(0.05);
    EXPECT_TRUE(world.view->shouldShowHeadphoneAlert) << "not yet";
    world.advance(0.1);
    EXPECT_FALSE(world.view->shouldShowHeadphoneAlert);
    world.render();
    EXPECT_TRUE(noticeClosed(row(0)));
}

TEST_F(SurroundSectionTest, OnOtherInternalSpeakersTheHeadphoneButtonOpensTheNotice) {
    setMacModel("Orvo1,1");
    setSurround(true, 1);
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
    makeMenu(true);
    // Unlike on the listed laptop, surround does play on these speakers, so the notice is opened
    // by a button of its own and not by a press on the switch.
    ASSERT_TRUE(on());
    OVSurroundingEffectTableCellView& spatial = row(1);
    EXPECT_FALSE(spatial.headphoneDisconnNormalButton->isHidden()) << "the running mode's row carries the button";
    EXPECT_EQ(spatial.headphoneDisconnNormalButton->activeBackgroundColor(), OVThemeColor::accentRed());
    EXPECT_TRUE(noticeClosed(spatial));
    EXPECT_TRUE(row(0).headphoneDisconnNormalButton->isHidden());

    world.click(*spatial.headphoneDisconnNormalButton);
    world.render();
    // The row is fetched again after the render instead of using the earlier reference, as the
    // table may have made a new cell.
    EXPECT_TRUE(noticeOpen(row(1)));
    // Both red circles carry the headphone glyph, small enough for the circle; the shared picture keeps its size.
    const std::pair<const char*, std::shared_ptr<ui::Image>> glyphs[] = {
        {"button", row(1).headphoneDisconnNormalButton->image()},
        {"notice", row(1).headphoneDisconnActiveButton->image()},
    };
    for (const auto& [name, glyph] : glyphs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph->size().width, OVStatusSurroundSection::kHeadphoneGlyphSide);
        EXPECT_EQ(glyph->size().height, OVStatusSurroundSection::kHeadphoneGlyphSide);
    }
    // The named picture is shared, so a glyph resized in place would change its size for other
    // users too. A width still at 26 shows that the rows resized a copy.
    const auto shared = ui::Image::named(OVStatusSurroundSection::kHeadphoneImageName);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->size().width, 26);

    // A 3D view-model event closes it too; a headphone connection on these speakers leaves it closed.
    section().handleSurroundEvent(OV3DModelEvents::OVHeadphoneConnectionState);
    world.render();
    EXPECT_FALSE(world.view->shouldShowHeadphoneAlert);
    EXPECT_TRUE(noticeClosed(row(1)));
}

} // namespace
} // namespace statusmenutest
