/*
 * Drives the boost row, the effects-off overlay and the per-application list through a simulated
 * menu, and checks the cells, the stored defaults, the tool tips and what the host was told. The
 * fixture installs shared services whose closures read its fields at call time, so a test sets the
 * fields, builds the menu and then looks at the row. Effects switches are recorded and passed on
 * to the real action unless the test refuses them. Services and router are shared by the whole
 * process, so teardown resets both.
 */
#include "app/statusmenu/OVStatusBoostSection.h"

#include "app/statusmenu/testsupport/StatusMenuWorld.h"

#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVToolTip.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/statusmenu/OVStatusBoostServices.h"
#include "app/statusmenu/OVOtherAppsTableHeaderView.h"
#include "app/statusmenu/OVStatusmenuOverlay.h"
#include "app/volumeviews/OVGainLiftTableCellView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace statusmenutest {
namespace {

using C = OVStatusViewController;

// The boost row's services answered by the fixture's fields; the switch runs the real action unless refused.
class BoostSectionTest : public testing::Test {
protected:
    // Replaces the shared services before a menu is built, because building the row already asks
    // for access, output state and hotkeys. Each test then starts with the effects on.
    void SetUp() override {
        OVStatusBoostServices services;
        services.accessState = [this] { return accessState; };
        services.outputDeviceState = [this] { return outputState; };
        services.defaultHotKeysList = [this] { return hotKeys; };
        services.switchOrvoState = [this](bool on) {
            // Recorded before the refusal is looked at, so a refused attempt counts as well.
            switches.push_back(on);
            if (refuseSwitch) {
                return false;
            }
            // Uses a fresh services object with its default behaviour. Going through the shared
            // one would come straight back into this closure and never end.
            return OVStatusBoostServices{}.changeOrvoState(on);
        };
        OVStatusBoostServices::setShared(services);
        world.setOrvoState(true);
    }
    void TearDown() override {
        // The closures hold the fixture's address, so they have to be gone before the fixture is
        // destroyed. The router is reset too, since one test installs one.
        OVStatusBoostServices::setShared({});
        OVRouterBase::setShared(nullptr);
    }

    OVStatusBoostSection& section() { return world.view->boostSection(); }
    // Fetches row 0 anew at each call. Actions on the row reload it, so a reference taken earlier
    // may belong to a cell that is no longer on show.
    OVGainLiftTableCellView& boostCell() {
        auto* cell = dynamic_cast<OVGainLiftTableCellView*>(world.cell(0));
        EXPECT_NE(cell, nullptr);
        return *cell;
    }
    // Reads the platform's own defaults rather than the program's wrapper, so it checks what was
    // really stored.
    static bool orvoState() {
        return fnd::UserDefaults::standardUserDefaults()->boolForKey(C::kOrvoStateKey);
    }
    // The overlay's own layers: the grey picture and the dimming cover, each counted.
    size_t countIn(const ui::View& parent, bool dimming) {
        // Looks at direct subviews only and tells them apart by class. The menu's own overlay has
        // the same class as the dimming cover, but it is the parent here and so is not counted.
        return static_cast<size_t>(
            std::count_if(parent.subviews().begin(), parent.subviews().end(), [dimming](const auto& subview) {
                return dimming ? dynamic_cast<OVStatusmenuOverlay*>(subview.get()) != nullptr
                               : dynamic_cast<ui::ImageView*>(subview.get()) != nullptr;
            }));
    }
    // Requires the menu's content view itself as the parent, so an overlay attached anywhere else
    // does not count as shown.
    bool overlayShown() { return world.view->overlayView && world.view->overlayView->superview() == world.view->view().get(); }

    StatusMenuWorld world;
    OVDeviceAccessState accessState = OVDeviceAccessState::enabled;
    // 0 is a usable output, and nullopt stands for having no system-wide player at all.
    std::optional<int64_t> outputState = 0;
    fnd::Array hotKeys;
    bool refuseSwitch = false;
    std::vector<bool> switches;
};

// An entry as the hotkey list holds it. The row's tips read just the shortcut, so the same tag for
// each entry is enough.
fnd::Value hotKeyEntry(const char* shortcut) {
    return fnd::Value{{"ShortCutString", fnd::Value(shortcut)}, {"Tag", fnd::Value(int64_t{0})}};
}

// ---- The row.

TEST_F(BoostSectionTest, TheSliderWidthAndTheIndicatorFollowTapCaptureAccessAndTheOutput) {
    struct Case {
        const char* what;
        bool tap;
        OVDeviceAccessState access;
        std::optional<int64_t> output;
        double width;
        bool appsShown;
        bool separatorShown;
        const char* indicator; // nullptr: hidden
    };
    // Tap capture gives two widths: 211 when the output is usable and 214 when the indicator is
    // needed. Denied access hides the button and the indicator but keeps the separator, and a
    // missing output state behaves like state 0.
    const Case cases[] = {
        {"usable output", false, OVDeviceAccessState::enabled, 0, 176, true, true, nullptr},
        {"tap capture, usable output", true, OVDeviceAccessState::enabled, 0, 211, false, false, nullptr},
        {"tap capture, FaceTime call", true, OVDeviceAccessState::enabled, 2, 214, false, false, "Facetime_statusmenu"},
        {"access not granted", false, OVDeviceAccessState::microphoneDenied, 0, 176, false, true, nullptr},
        {"AirPlay output", false, OVDeviceAccessState::enabled, 1, 176, false, true, "Airplay_statusmenu"},
        {"a switch the user did not allow", false, OVDeviceAccessState::enabled, 3, 176, false, true,
         "driverON_statusmenu"},
        {"no system-wide player", false, OVDeviceAccessState::enabled, std::nullopt, 176, true, true, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The three inputs have to be in place before the menu is made, since the row reads them
        // while it is being built.
        world.setTapCapture(test.tap);
        accessState = test.access;
        outputState = test.output;
        world.makeStatusMenu();
        world.render();
        OVGainLiftTableCellView& cell = boostCell();
        auto slider = cell.intensitySlider.lock();
        ASSERT_TRUE(slider);
        EXPECT_EQ(cell.intensitySliderWidth.lock()->constant(), test.width);
        // The constraint's constant alone would not prove that the slider moved; the frame shows
        // that a layout pass has applied it.
        EXPECT_EQ(slider->frame().width(), test.width) << "the layout follows the constraint";
        EXPECT_EQ(!cell.systemWideVolume.lock()->isHidden(), test.appsShown);
        EXPECT_EQ(!cell.verticalSeparator2.lock()->isHidden(), test.separatorShown);
        auto indicator = cell.facetimeAirplay.lock();
        EXPECT_EQ(!indicator->isHidden(), test.indicator != nullptr);
        if (test.indicator) {
            EXPECT_EQ(indicator->backgroundColor(), OVThemeColor::accentRed());
            EXPECT_EQ(indicator->cornerRadius(), indicator->frame().width() / 2) << "a circle";
            EXPECT_EQ(cell.systemWideVolume.lock()->toolTip(), "");
            ASSERT_TRUE(indicator->normalImage());
            EXPECT_EQ(indicator->normalImage()->name(), test.indicator);
        }
    }
}

// The indicator is a toggle: on, it explains through a new tutor in the router's place; off, every tip goes.
TEST_F(BoostSectionTest, TheIndicatorExplainsThroughTheRoutersTutorUntilPressedAgain) {
    // Without an installed router the indicator's action returns at once and there would be no
    // tutor to look at.
    const std::shared_ptr<OVRouter> router = OVRouter::install();
    outputState = 2;
    world.makeStatusMenu();
    world.render();
    auto indicator = boostCell().facetimeAirplay.lock();
    ASSERT_FALSE(indicator->isHidden());

    // The first click turns the toggle on, which makes the action put a new tutor in place and
    // show the tip with reason 0.
    world.click(*indicator);
    // Held as a shared pointer, so the first tutor survives its replacement and can still be asked
    // below whether its tip has gone.
    const auto explaining = router->onScreenTutor();
    ASSERT_TRUE(explaining);
    EXPECT_EQ(explaining->shownUnavailableReason(), std::optional<int>(0));

    // The second click turns the toggle off. That replaces the tutor once more and dismisses the
    // tips, so neither the old tutor nor the new one may still show a reason.
    world.click(*indicator);
    ASSERT_TRUE(router->onScreenTutor());
    EXPECT_NE(router->onScreenTutor(), explaining) << "a new tutor stands in the router's place";
    EXPECT_FALSE(explaining->shownUnavailableReason()) << "the tip went";
    EXPECT_FALSE(router->onScreenTutor()->shownUnavailableReason());
}

TEST_F(BoostSectionTest, AbsentDefaultsAreStoredAsTheRowReadsThem) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // The fixture has stored the effects state as on, so both keys are removed to see the row's
    // own fallbacks: off for the effects, on for the per-application volume.
    defaults->removeObject(C::kOrvoStateKey);
    defaults->removeObject(OVStatusBoostSection::kApplicationWideVolumeState);
    world.makeStatusMenu();
    OVGainLiftTableCellView& cell = boostCell();
    EXPECT_TRUE(cell.orvoStateLabel.lock()->isHidden()) << "the effects read as off";
    // Reading is expected to write as well: after the row is built both keys exist, holding the
    // values the row fell back to.
    EXPECT_EQ(defaults->object(C::kOrvoStateKey), fnd::Value(false));
    EXPECT_EQ(defaults->object(OVStatusBoostSection::kApplicationWideVolumeState), fnd::Value(true));
    const auto image = cell.systemWideVolume.lock()->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), "other-app-icon_ON");
}

TEST_F(BoostSectionTest, TheSliderShowsTheBoostsRangeLevelAndRamp) {
    // This is the same active effect that the row looks up, so changing its flag here is what the
    // next build sees.
    auto* boost = dynamic_cast<OVGainLift*>(OVAction::activeEffect(OVStatusBoostSection::kGainLiftIdentifier));
    ASSERT_TRUE(boost);
    for (bool controlled : {false, true}) {
        SCOPED_TRACE(controlled ? "controlled boost on" : "controlled boost off");
        boost->setControlledBoost(controlled);
        // The menu is made again on each pass, because the flag is read when the row is built.
        world.makeStatusMenu();
        auto slider = boostCell().intensitySlider.lock();
        EXPECT_EQ(slider->minValue(), 1.0);
        EXPECT_EQ(slider->maxValue(), world.view->volumeVM->maximumVolumeLevel());
        EXPECT_EQ(slider->slider()->doubleValue(), world.view->volumeVM->volumeLevel());
        EXPECT_EQ(slider->sliderModel().useAlternateGradient(), controlled);
    }
}

TEST_F(BoostSectionTest, MovingTheSliderToOneSwitchesTheBoostOffAndGreysTheSlider) {
    world.makeStatusMenu();
    const double maximum = world.view->volumeVM->maximumVolumeLevel();
    // With a maximum of 1.0 the two passes below would test the same level, and the switch from on
    // to off would go unseen.
    ASSERT_GT(maximum, 1.0);
    // The maximum comes first, so the boost is on before the second pass takes it down to 1.0 and
    // is expected to switch it off.
    for (double level : {maximum, 1.0}) {
        SCOPED_TRACE(level);
        auto slider = boostCell().intensitySlider.lock();
        slider->slider()->setDoubleValue(level);
        // Setting the value does not report a move by itself; this call stands in for the user's
        // drag and leads to orvoVolumeChanged.
        slider->appKitSliderChanged(slider->slider().get());
        EXPECT_DOUBLE_EQ(world.view->volumeVM->volumeLevel(), level);
        EXPECT_EQ(world.view->volumeVM->volumeBoostState(), level > 1.0);
        // The slider is fetched again because the action reloads the row. It is inactive at
        // exactly 1.0, the lower end of the range.
        EXPECT_EQ(boostCell().intensitySlider.lock()->sliderModel().deactiveState(), level == 1.0);
    }
}

// Entries 3 (on/off) and 1, 2 (boost up and down) of the default hotkey list; a list that lacks one gives the tip no
// hot-key text at all.
TEST_F(BoostSectionTest, ToolTipsTakeTheirShortcutsFromTheHotkeyEntriesThatExist) {
    // In the expected values nullopt means that the tip has no hot-key text at all, which is not
    // the same as an empty list.
    struct Case {
        const char* what;
        fnd::Array list;
        std::optional<std::vector<std::string>> onOff;
        std::optional<std::vector<std::string>> slider;
    };
    // The slider needs entries 1 and 2 together. With two entries only k1 is there, so the
    // slider's tip shows neither. In the case where entry 1 has no shortcut, k2 is dropped with
    // it, while the on/off tip keeps k3 because it depends on entry 3 alone.
    const Case cases[] = {
        {"the whole list",
         {hotKeyEntry("k0"), hotKeyEntry("k1"), hotKeyEntry("k2"), hotKeyEntry("k3")},
         std::vector<std::string>{"k3"},
         std::vector<std::string>{"k1", "k2"}},
        {"three entries", {hotKeyEntry("k0"), hotKeyEntry("k1"), hotKeyEntry("k2")}, std::nullopt,
         std::vector<std::string>{"k1", "k2"}},
        {"two entries", {hotKeyEntry("k0"), hotKeyEntry("k1")}, std::nullopt, std::nullopt},
        {"an entry without its shortcut",
         {hotKeyEntry("k0"), fnd::Value{{"Tag", fnd::Value(int64_t{1})}}, hotKeyEntry("k2"), hotKeyEntry("k3")},
         std::vector<std::string>{"k3"},
         std::nullopt},
        {"no list", {}, std::nullopt, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        hotKeys = test.list;
        world.makeStatusMenu();
        OVGainLiftTableCellView& cell = boostCell();
        auto service = OVToolTipService::shared();
        const auto onOff = service->registeredToolTip(OVStatusBoostSection::kOrvoOnOffToolTip);
        const auto slider = service->registeredToolTip(OVStatusBoostSection::kBoostSliderToolTip);
        const auto apps = service->registeredToolTip(OVStatusBoostSection::kAppVolumeToolTip);
        ASSERT_TRUE(onOff && slider && apps);
        EXPECT_EQ(onOff->hotKeys, test.onOff);
        EXPECT_EQ(onOff->hotKeyString.has_value(), test.onOff.has_value());
        EXPECT_EQ(slider->hotKeys, test.slider);
        EXPECT_EQ(slider->hotKeyString.has_value(), test.slider.has_value());
        if (test.slider) {
            // Looks for the shortcuts inside the text instead of comparing the whole, since the
            // wording around them comes from a localized format.
            EXPECT_NE(slider->hotKeyString->find("k1"), std::string::npos);
            EXPECT_NE(slider->hotKeyString->find("k2"), std::string::npos);
        }
        EXPECT_FALSE(apps->hotKeys);
        // The tips are registered again with each menu, so they have to point at the controls of
        // the newest cell and not at those of an earlier pass.
        EXPECT_EQ(onOff->viewElement.lock(), cell.orvoVolume.lock());
        EXPECT_EQ(slider->viewElement.lock(), cell.intensitySlider.lock());
        EXPECT_EQ(apps->viewElement.lock(), cell.systemWideVolume.lock());
    }
}

// ---- The effects-off overlay.

// One press runs the switch and the effects view model's callback, and each asks for the overlay: one is shown.
TEST_F(BoostSectionTest, SwitchingTheEffectsOffFromTheRowShowsOneOverlayHoweverOftenItIsAsked) {
    world.makeStatusMenu();
    ASSERT_FALSE(overlayShown());
    // A single press, yet the overlay is asked for by the switch action and by the view model's
    // callback. The two direct calls below ask twice more.
    world.click(*boostCell().orvoVolume.lock());
    EXPECT_EQ(switches, std::vector<bool>{false});
    EXPECT_FALSE(orvoState());
    ASSERT_TRUE(overlayShown());
    section().showEffectsOffOverlay();
    section().handleOrvoStateChange(false);
    const ui::View& overlay = *world.view->overlayView;
    EXPECT_EQ(countIn(overlay, true), 1u);
    EXPECT_EQ(countIn(overlay, false), 1u);
    EXPECT_EQ(overlay.subviews().size(), 4u) << "the picture, the cover, the on button and the off text";
    // The last subview is the one drawn on top. Picture and cover are inserted below the button,
    // which would otherwise be covered and could not be pressed.
    EXPECT_EQ(overlay.subviews().back(), world.view->orvoOnButton) << "the on button stays on top";
}

// Another panel, a hotkey or the phone switches the effects: the effects view model tells the menu.
TEST_F(BoostSectionTest, SwitchingTheEffectsElsewherePutsTheOverlayOnAndTakesItOff) {
    world.makeStatusMenu();
    // Ending on off again shows that a removed overlay can come back, and the count after the loop
    // shows that the earlier cover was not left behind.
    for (bool on : {false, true, false}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        // Runs the action directly, past the section and its services, so only the view model's
        // callback can tell the menu.
        OVOrvoStateChangeAction action(on);
        ASSERT_TRUE(action.executeAction());
        EXPECT_EQ(overlayShown(), !on);
        EXPECT_EQ(boostCell().orvoStateLabel.lock()->isHidden(), !on);
    }
    EXPECT_EQ(countIn(*world.view->overlayView, true), 1u);
}

TEST_F(BoostSectionTest, TheOverlayIsShownOnlyWhileTheEffectsAreOff) {
    world.makeStatusMenu();
    section().showEffectsOffOverlay();
    EXPECT_FALSE(overlayShown()) << "the effects are on";

    // A switch that is refused leaves the effects on, and so the menu uncovered.
    refuseSwitch = true;
    world.click(*boostCell().orvoVolume.lock());
    // The press did reach the service; it is the stored state, still on, that keeps the overlay
    // away.
    EXPECT_EQ(switches, std::vector<bool>{false});
    EXPECT_TRUE(orvoState());
    EXPECT_FALSE(overlayShown());

    // Changes the state and then asks again, so the same call that did nothing at the top of the
    // test now shows the overlay.
    world.setOrvoState(false);
    section().showEffectsOffOverlay();
    EXPECT_TRUE(overlayShown());
}

TEST_F(BoostSectionTest, TheOverlaysOnButtonSwitchesTheEffectsOnOrClosesTheMenuWhenRefused) {
    // Set before the menu is made, so the overlay has to come from the menu's appearing and not
    // from a press.
    world.setOrvoState(false);
    world.makeStatusMenu();
    ASSERT_TRUE(overlayShown()) << "the menu came on screen with the effects off";

    refuseSwitch = true;
    world.click(*world.view->orvoOnButton);
    EXPECT_EQ(world.host->closes, 1);
    EXPECT_TRUE(overlayShown()) << "a refused switch leaves the overlay";

    refuseSwitch = false;
    world.click(*world.view->orvoOnButton);
    EXPECT_TRUE(orvoState());
    EXPECT_FALSE(overlayShown());
    // Still the one close from the refused attempt: a successful switch leaves the menu open.
    EXPECT_EQ(world.host->closes, 1);
    // The on button and the off text belong to the menu's own overlay and are needed the next
    // time, so the removal takes away just the picture and the cover.
    const auto& left = world.view->overlayView->subviews();
    EXPECT_EQ(left.size(), 2u) << "only the on button and the off text stay in the overlay";
    EXPECT_FALSE(boostCell().orvoStateLabel.lock()->isHidden()) << "\"Orvo ON\" shows again";
}

// The overlay covers everything but the open-and-quit row, and the mini player too when there is one; its picture is
// grey and as tall as what it covers.
TEST_F(BoostSectionTest, TheOverlayLeavesTheBottomRowsUncoveredAndShowsThemInGrey) {
    for (bool media : {false, true}) {
        SCOPED_TRACE(media ? "with a media item" : "without a media item");
        world.setMediaItem(media);
        world.setOrvoState(false);
        world.makeStatusMenu();
        // The next opening, with the menu's height known before it comes on screen as the status item orders it.
        world.view->refreshLayout();
        world.view->viewWillAppear();
        world.render();
        ASSERT_TRUE(overlayShown());
        // Written as plain numbers instead of the section's constants, so an unintended change of
        // those constants fails here.
        const double uncovered = media ? 105 : 49;
        const ui::View& content = *world.view->view();
        // Converted to the content view's coordinates, because the overlay's own bounds say
        // nothing about where it lies.
        const ui::Rect cover = world.view->overlayView->convertRectToView(world.view->overlayView->bounds(), &content);
        EXPECT_EQ(cover.width(), C::kWidth);
        EXPECT_EQ(cover.height(), content.bounds().height() - uncovered);
        // In a flipped view y grows downwards, so the gap at the bottom is the height minus the
        // cover's lower edge; otherwise it is simply the cover's smallest y.
        const double coverBottom = content.isFlipped() ? content.bounds().height() - cover.maxY() : cover.minY();
        EXPECT_EQ(coverBottom, uncovered);
        EXPECT_EQ(world.view->overlayView->cornerRadius, 10);
        EXPECT_FALSE(world.view->overlayView->isRounded);
        EXPECT_TRUE(world.view->overlayView->isTopRounded);

        const auto& subviews = world.view->overlayView->subviews();
        auto picture = std::find_if(subviews.begin(), subviews.end(), [](const auto& view) {
            return dynamic_cast<ui::ImageView*>(view.get()) != nullptr;
        });
        ASSERT_NE(picture, subviews.end());
        const auto image = static_cast<ui::ImageView&>(**picture).image();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size().height, content.bounds().height() - uncovered);
        bool grey = true;
        // Looks at one pixel in seven each way, which is enough to find colour without reading the
        // whole picture. Grey means that red, green and blue agree to within 0.02, which leaves
        // room for rounding.
        for (int y = 0; y < image->pixelsHigh(); y += 7) {
            for (int x = 0; x < image->pixelsWide(); x += 7) {
                const ui::Color pixel = image->colorAtPixel(x, y);
                grey = grey && std::abs(pixel.redComponent() - pixel.greenComponent()) < 0.02 &&
                       std::abs(pixel.greenComponent() - pixel.blueComponent()) < 0.02;
            }
        }
        EXPECT_TRUE(grey);
        auto dimming = std::find_if(subviews.begin(), subviews.end(), [](const auto& view) {
            return dynamic_cast<OVStatusmenuOverlay*>(view.get()) != nullptr;
        });
        ASSERT_NE(dimming, subviews.end());
        EXPECT_EQ(static_cast<OVStatusmenuOverlay&>(**dimming).backgroundColor, OVStatusBoostSection::kOverlayDimming);
    }
}

// ---- The per-application list.

// Records every row the table asks its data source for, passing the asks on to the status view.
class RowRecorder : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Keeps a reference, so the view has to outlive the recorder. Row numbers are noted for both
    // views and heights, before the question is passed on, and the answers are the view's own.
    explicit RowRecorder(OVStatusViewController& view) : view_(view) {}
    int numberOfRowsInTableView(ui::TableView& table) override { return view_.numberOfRowsInTableView(table); }
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override {
        asked.push_back(row);
        return view_.tableViewViewForTableColumn(table, column, row);
    }
    std::optional<double> tableViewHeightOfRow(ui::TableView& table, int row) override {
        asked.push_back(row);
        return view_.tableViewHeightOfRow(table, row);
    }
    bool tableViewShouldSelectRow(ui::TableView&, int) override { return false; }

    std::vector<int> asked;

private:
    OVStatusViewController& view_;
};

TEST_F(BoostSectionTest, TheAppsButtonAndTheListsBackButtonTellTheHostAndAskOnlyForRowsThatExist) {
    // These settings bring out the optional rows, so the normal menu has eight and the list, with
    // its three, is clearly shorter.
    world.systemwidePossible = true;
    world.autoEQModel = "Model-1";
    world.setMediaItem(true);
    world.setAppClients(3, 1);
    world.makeStatusMenu();
    world.render();
    const int before = world.rows();
    ASSERT_EQ(before, 8) << "boost, 3D, spatial, Auto-EQ, equalizer, output, mini player, open and quit";

    RowRecorder recorder(*world.view);
    world.table().setDataSource(&recorder);
    world.table().setDelegate(&recorder);
    // Lets the table settle on the recorder first; the clearing after it removes those questions,
    // so only rows asked for because of the click remain.
    world.render();
    recorder.asked.clear();
    world.host->clear();
    world.click(*boostCell().systemWideVolume.lock());
    world.render();
    EXPECT_EQ(world.view->statusMenuMode(), OVStatusMenuMode::eStatusMenuModeAppVolume);
    // One entry in the vector also proves that the host was told of the new size exactly once.
    EXPECT_EQ(world.host->heights, std::vector<double>{444}) << "min(570, 113 + 3 x 76 + 103)";
    EXPECT_EQ(world.host->widths, std::vector<double>{352});
    EXPECT_EQ(world.host->expands, 1);
    EXPECT_EQ(world.rows(), 3);
    EXPECT_EQ(world.identifiers(), (std::vector<std::string>{C::kOtherAppsHeaderIdentifier, C::kAppListIdentifier,
                                                             C::kOrvoWindowIdentifier}));
    ASSERT_FALSE(recorder.asked.empty());
    // The list has rows 0 to 2. A reload that still used the old count of 8 would ask for rows 3
    // to 7 and fail here.
    EXPECT_LT(*std::max_element(recorder.asked.begin(), recorder.asked.end()), 3);

    recorder.asked.clear();
    world.host->clear();
    // The list header's back button.
    auto* header = dynamic_cast<OVOtherAppsTableHeaderView*>(world.cell(0));
    ASSERT_TRUE(header && header->button);
    // The header's button has to lead back to collapseOtherAppsView, which restores the mode, the
    // height and the eight rows.
    world.click(*header->button);
    world.render();
    EXPECT_EQ(world.view->statusMenuMode(), OVStatusMenuMode::eStatusMenuModeNormal);
    EXPECT_EQ(world.host->heights, std::vector<double>{world.view->baseContentHeight()});
    EXPECT_EQ(world.host->collapses, 1);
    EXPECT_EQ(world.rows(), before);
    EXPECT_LT(*std::max_element(recorder.asked.begin(), recorder.asked.end()), before);
    // The recorder is a local and is destroyed at the end of the test, before the fixture's world,
    // so the table must not go on pointing at it.
    world.table().setDataSource(world.view.get());
    world.table().setDelegate(world.view.get());
}

TEST_F(BoostSectionTest, TheAppListsHeightsAsTheHostsAreTold) {
    struct Case {
        const char* what;
        bool statusMenu;
        bool tap;
        bool contentSource;
        double expanded;
        double collapsed;
    };
    // The status menu gives 113 + 331 = 444, and the content source adds 78 to the collapsed
    // height, 285 + 78 = 363. In the pop-over 73 + 331 would be 404, so the expected 521 is the
    // cap and means that the list reports at least 448 with tap capture.
    const Case cases[] = {
        // 3 x 76 + 103 = 331; collapsed without spatial, Auto-EQ or media: 285 (+ 78 for the content source).
        {"status menu", true, false, false, 444, 285},
        {"status menu with the content source", true, false, true, 444, 363},
        {"the column's pop-over with tap capture", false, true, false, 521, 285},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        world.systemwidePossible = false;
        world.setTapCapture(test.tap);
        world.contentSourceShown = test.contentSource;
        world.setAppClients(3, 1);
        world.makeStatusMenu();
        // Set after the menu is made and before the list opens, because expandOtherAppsView picks
        // the cap and the extra room at the moment it is called.
        world.view->setIsStatusMenu(test.statusMenu);
        world.host->clear();
        // The two actions ignore their sender, so null will do.
        section().expandOtherAppsView(nullptr);
        EXPECT_EQ(world.host->lastHeight(), test.expanded);
        section().collapseOtherAppsView(nullptr);
        EXPECT_EQ(world.host->lastHeight(), test.collapsed);
    }
}

TEST_F(BoostSectionTest, WithoutAHostTheListStillOpensAndCloses) {
    world.makeStatusMenu();
    // An empty delegate locks to null, so the host's part is skipped while the mode still changes
    // both ways.
    world.view->setDelegate({});
    section().expandOtherAppsView(nullptr);
    EXPECT_EQ(world.view->statusMenuMode(), OVStatusMenuMode::eStatusMenuModeAppVolume);
    section().collapseOtherAppsView(nullptr);
    EXPECT_EQ(world.view->statusMenuMode(), OVStatusMenuMode::eStatusMenuModeNormal);
    // The old host object still exists and has to have heard nothing of either change.
    EXPECT_EQ(world.host->expands + world.host->collapses, 0);
}

} // namespace
} // namespace statusmenutest
