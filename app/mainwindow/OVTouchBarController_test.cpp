/*
 * Drives the Touch Bar controller through its real buttons and checks what comes out: looks, view
 * model state, surround switches and selection notices. The fixture puts test homes, a recording
 * player switch and a notice observer in place first; a test then makes the controller, and a
 * small delegate routes the pop-over bars' item requests back to it. State changes come from two
 * sides, actions run directly as other panels would and clicks on the bar, and both must end in
 * the same looks. One last test needs no controller: it draws a button onto a recording canvas and
 * measures the plate, picture and title.
 */
#include "app/mainwindow/OVTouchBarController.h"

#include "app/controls/OVCustomisedScrollView.h"
#include "app/controls/OVOrvoSlider.h"
#include "app/controls/OVThemeColor.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/mainwindow/OVCustomTouchBarButton.h"
#include "app/mainwindow/OVTouchBarCollectionViewItem.h"
#include "app/mainwindow/OVTouchBarIdentifiers.h"
#include "app/presets/OVEQPreset.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/PopoverTouchBarItem.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"
#include "platform/ui/TouchBarDelegate.h"
#include "platform/ui/TouchBarItem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ids = OVTouchBarIdentifiers;
using Kind = ui::RecordingCanvas::Operation::Kind;

// Reads the colour of the title's first run only, which is enough for titles drawn in one colour.
// A title without runs gives an empty result, which equals no colour, so a comparison fails
// cleanly instead of reading the front of an empty list.
std::optional<ui::Color> titleColor(const ui::Button& button) {
    const ui::AttributedString title = button.attributedTitle();
    if (title.runs().empty()) {
        return std::nullopt;
    }
    return title.runs().front().attributes.foregroundColor;
}

// Stands in for the main window controller: it hands item requests of the pop-over bars back to the controller.
class BarHost : public ui::TouchBarDelegate {
public:
    std::shared_ptr<ui::TouchBarItem> touchBarMakeItemForIdentifier(ui::TouchBar&,
                                                                    const std::string& identifier) override {
        // Before a controller is attached the request is answered with no item. Afterwards the
        // pop-over bars get their labels and strip from the same makeItem that builds the main
        // bar.
        return controller ? controller->makeItem(identifier) : nullptr;
    }
    OVTouchBarController* controller = nullptr;
};

// The product on over the headphones with every effect set up, a recording phone, and the system player's surround
// switch recorded.
class OVTouchBarControllerTest : public testing::Test {
protected:
    // The fixture's members, the test homes among them, are already constructed when this runs, so
    // the bundle directory set here replaces theirs.
    void SetUp() override {
        // The program's pictures and texts, after the settings' home pointed the bundle at an empty one.
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            // The directory sits beside the one holding the executable: for /a/bin/tests, removing
            // two components leaves /a and the result is /a/share/orvo3d. The final 1 makes setenv
            // overwrite a value that is already there. Without such a directory the environment
            // stays as it was.
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        OVTouchBarController::Services services;
        services.switchSystemPlayerSurroundMode = [this](int64_t mode) { playerModes.push_back(mode); };
        // Installed before a controller exists, so it holds whenever the controller reads the
        // services. The function captures this fixture, which is why TearDown must replace it.
        OVTouchBarController::Services::setShared(services);
        selections = fnd::NotificationCenter::defaultCenter().addObserver(
            OVTouchBarController::kFXSelectionNotification, nullptr, nullptr, [this](const auto& note) {
                // A notice without an identifier list is ignored. Identifiers from successive
                // notices are appended to one flat list, so a test can check both their order and
                // how many were sent.
                if (const fnd::Array* list = note.userInfo[OVTouchBarController::kEffectIdentifiersKey].asArray()) {
                    for (const fnd::Value& identifier : *list) {
                        selected.push_back(identifier.stringValue());
                    }
                }
            });
    }
    void TearDown() override {
        // The callback writes into this fixture, so it is let go while the fixture still stands
        // and before the controller is dropped.
        selections.reset();
        controller.reset();
        // Empty services take the place of the function that points at this fixture; left
        // installed, it would be called on a destroyed object by a later test.
        OVTouchBarController::Services::setShared({});
    }

    void makeController() {
        controller = std::make_shared<OVTouchBarController>();
        // The host needs its controller, and the controller its delegate, before the first
        // makeItem: the pop-over items take the delegate for their own bars, and those bars ask
        // the host for content.
        host.controller = controller.get();
        controller->setDelegate(&host);
        for (const std::string& identifier : OVTouchBarController::mainItemIdentifiers()) {
            // Results are kept in the order of the identifiers, nulls included, so items[0] is the
            // icon and items[1] the volume slider.
            items.push_back(controller->makeItem(identifier));
        }
    }
    // Null when no surround effect is active under that identifier or the object is of another
    // class, so callers have to check.
    OVSurroundEffect* surround() {
        return dynamic_cast<OVSurroundEffect*>(OVAction::activeEffect(oveffects::kSurroundSoundIdentifier));
    }
    // 3D surround on or off in a mode, as the other panels leave it.
    void setSurround(bool on, int64_t mode) {
        // The mode is set on the effect before the action switches it, so the switch already finds
        // the wanted mode. Neither step goes through the controller's buttons: playerModes and
        // selected stay untouched, and tests can count presses from zero.
        if (OVSurroundEffect* effect = surround()) {
            effect->setEnableSpatialSurround(true);
            effect->applySurroundMode(mode);
        }
        OVEffectsStateAction action(on, std::string(oveffects::kSurroundSoundIdentifier));
        action.execute();
    }
    bool threeDOn() { return controller->effectsVM()->effect3DState(); }
    // A missing mode becomes -1, which matches none of the modes the tests expect (0, 1 or 2).
    int64_t mode() { return controller->effectsVM()->surroundModel()->spatialSurroundMode().value_or(-1); }
    // The outlets are read anew on each call. The pointers own nothing and are good only while the
    // controller keeps those buttons.
    std::vector<OVCustomTouchBarButton*> fourButtons() {
        return {controller->surronding3DButton.get(), controller->surroundingSpatialButton.get(),
                controller->equalizerButton.get(), controller->effectsButton.get()};
    }
    // The strip's item, scrolled into view first: only the items in view are made.
    OVTouchBarCollectionViewItem* stripItem(int index) {
        // The order matters: scroll to the item's frame, lay out so that the item gets made, then
        // ask for it. The result is null if no item was made or it is of another class. Since this
        // moves the strip, a check of the scroll position has to come before it.
        controller->scrollView->contentView().scrollRectToVisible(
            controller->collectionView->frameForItemAtIndex(index));
        controller->collectionView->layoutVisibleItems();
        return dynamic_cast<OVTouchBarCollectionViewItem*>(controller->collectionView->itemAtIndex(index));
    }

    core::test::CoreTestHome core;
    effectstest::ActionsTestHome world;
    // Declared before the controller and the items so that it is destroyed after them; they refer
    // to it through plain delegate pointers.
    BarHost host;
    std::shared_ptr<OVTouchBarController> controller;
    std::vector<std::shared_ptr<ui::TouchBarItem>> items;
    std::vector<int64_t> playerModes;
    std::vector<std::string> selected;
    std::shared_ptr<fnd::NotificationCenter::Observation> selections;
};

TEST_F(OVTouchBarControllerTest, TheBarsItemsAndPopOversAreMadeByIdentifier) {
    makeController();
    ASSERT_EQ(items.size(), 6u);
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_NE(items[i], nullptr) << OVTouchBarController::mainItemIdentifiers()[i];
        EXPECT_EQ(items[i]->identifier(), OVTouchBarController::mainItemIdentifiers()[i]);
    }
    EXPECT_EQ(items[0], controller->orvoIconTouchBarItem);
    EXPECT_EQ(items[0]->view(), controller->orvoIconButton);
    EXPECT_EQ(items[1]->view(), controller->volumeContainer);
    EXPECT_EQ(items[1]->visibilityPriority(), 1000.0f);
    // An identifier the bar does not know yields no item, not an empty placeholder.
    EXPECT_EQ(controller->makeItem("com.OrvoTouchBar.unknown"), nullptr);

    struct Case {
        std::shared_ptr<ui::PopoverTouchBarItem> item;
        // The customisation label and the text inside the pop-over are separate strings:
        // "Equalizer" against "Equalizers" for one, the same word twice for the other.
        const char* label;
        std::shared_ptr<ui::View> collapsed;
        std::vector<std::string> bar;
        const char* text;
    };
    const Case cases[] = {
        {controller->eqPopoverItem,
         "Equalizer",
         controller->equalizerView,
         {ids::kEqualizerLabel, ids::kEqualizerScrollView},
         "Equalizers"},
        {controller->effectPopoverItem,
         "Effects",
         controller->effectsView,
         {ids::kEffectsLabel, ids::kEffectsScrollView},
         "Effects"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        ASSERT_NE(test.item, nullptr);
        EXPECT_EQ(test.item->customizationLabel(), test.label);
        EXPECT_TRUE(test.item->showsCloseButton());
        EXPECT_EQ(test.item->collapsedRepresentation(), test.collapsed);
        ASSERT_NE(test.item->popoverTouchBar(), nullptr);
        EXPECT_EQ(test.item->popoverTouchBar()->delegate(), &host);
        EXPECT_EQ(test.item->popoverTouchBar()->defaultItemIdentifiers(), test.bar);
        // The pop-over's own bar: a grey label, then the strip.
        const auto shown = test.item->popoverTouchBar()->items();
        ASSERT_EQ(shown.size(), 2u);
        auto* label = dynamic_cast<ui::TextField*>(shown[0]->view().get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->stringValue(), test.text);
        EXPECT_EQ(label->textColor(), OVTouchBarController::kLabelColor);
        EXPECT_FALSE(label->isEditable());
        // Both pop-overs show the one scroll view the controller owns. What it lists therefore
        // depends on which pop-over was opened last, the state isEqualizerView reports.
        EXPECT_EQ(shown[1]->view(), controller->scrollView);
    }
}

// Switched off elsewhere, the bar follows: the slider and the four buttons are disabled with the disabled look and
// the icon shows the off picture; switched on again, everything comes back. The icon switches the product too.
TEST_F(OVTouchBarControllerTest, EffectsOffDisableTheControlsAndChangeTheIcon) {
    makeController();
    ASSERT_TRUE(OVDefaults::sharedDefaults()->orvoState());
    // The action runs without touching the bar, so the looks below can only come from the
    // controller following the change.
    OVOrvoStateChangeAction off(false);
    off.execute();
    ASSERT_FALSE(OVDefaults::sharedDefaults()->orvoState());

    ASSERT_NE(controller->orvoIconButton->image(), nullptr);
    EXPECT_EQ(controller->orvoIconButton->image()->name(), "Statusbar_OrvoeffectsOFF");
    EXPECT_FALSE(controller->volumeSlider->isEnabled());
    EXPECT_TRUE(controller->volumeSlider->orvoCell()->deactiveState());
    for (OVCustomTouchBarButton* button : fourButtons()) {
        SCOPED_TRACE(button->title());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->bezelColor(), OVThemeColor::touchBarEqualizerBezel());
        EXPECT_EQ(titleColor(*button), OVThemeColor::touchBarEqualizerTitle());
    }
    // Items made while the product is off start with the disabled look.
    controller->makeItem(ids::kThreeD);
    EXPECT_EQ(controller->surronding3DButton->bezelColor(), OVThemeColor::touchBarEqualizerBezel());

    controller->orvoIconButton->performClick(nullptr);
    EXPECT_TRUE(OVDefaults::sharedDefaults()->orvoState());
    // The press first shows a picture of its own, then the switch's notice redraws the icon. The
    // name expected here is the redrawn one, so the notice must have been handled before
    // performClick returns.
    EXPECT_EQ(controller->orvoIconButton->image()->name(), "Status_bar_Orvoeffects");
    EXPECT_TRUE(controller->volumeSlider->isEnabled());
    for (OVCustomTouchBarButton* button : fourButtons()) {
        SCOPED_TRACE(button->title());
        EXPECT_TRUE(button->isEnabled());
        // Once enabled, the buttons may differ from each other, lit or plain, according to their
        // own state. The check therefore only rules out the disabled bezel.
        EXPECT_NE(button->bezelColor(), OVThemeColor::touchBarEqualizerBezel());
    }
    controller->orvoIconButton->performClick(nullptr);
    EXPECT_FALSE(OVDefaults::sharedDefaults()->orvoState());
    EXPECT_FALSE(controller->surroundingSpatialButton->isEnabled());
}

// The two surround buttons are two faces of one effect: each lights only in its own mode, the spatial title in any
// mode while 3D plays.
TEST_F(OVTouchBarControllerTest, SurroundButtonsLightByMode) {
    struct Case {
        bool on;
        int64_t mode;
        bool threeDLit, spatialLit, spatialTitleOn;
    };
    // Row by row: mode 0 lights 3D, mode 1 lights spatial, mode 2 lights neither but keeps the
    // spatial title on, and with the effect off mode 1 lights nothing. The rows run on one
    // controller, so each also checks that the previous row's look is cleared.
    const Case cases[] = {{true, 0, true, false, true},
                          {true, 1, false, true, true},
                          {true, 2, false, false, true},
                          {false, 1, false, false, false}};
    makeController();
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "on " << test.on << " mode " << test.mode);
        setSurround(test.on, test.mode);
        // Run directly, so the result rests on the looks this handler computes and not on a notice
        // having arrived.
        controller->surroundTypeFXSupportStateChanged();
        const auto lit = [](const OVCustomTouchBarButton& b) {
            return b.bezelColor() == OVThemeColor::touchBarSelected();
        };
        EXPECT_EQ(lit(*controller->surronding3DButton), test.threeDLit);
        EXPECT_EQ(lit(*controller->surroundingSpatialButton), test.spatialLit);
        EXPECT_EQ(titleColor(*controller->surroundingSpatialButton),
                  test.spatialTitleOn ? OVThemeColor::touchBarTitle() : OVThemeColor::touchBarTitleOff());
    }
}

// 3D in spatial mode: the 3D button moves surround to mode 0 (and the system player to stereo) instead of switching
// it off; pressed again it switches 3D off. Each press tells the panels that surround was touched.
TEST_F(OVTouchBarControllerTest, The3DButtonSwitchesModeBeforeSwitchingOff) {
    makeController();
    setSurround(true, 1);
    ASSERT_TRUE(threeDOn());

    controller->surronding3DButton->performClick(nullptr);
    EXPECT_TRUE(threeDOn());
    EXPECT_EQ(mode(), 0);
    // Exactly one entry: the set-up to mode 1 went past the controller, and only the press moved
    // the player.
    EXPECT_EQ(playerModes, (std::vector<int64_t>{0}));
    EXPECT_EQ(controller->surronding3DButton->bezelColor(), OVThemeColor::touchBarSelected());
    EXPECT_EQ(controller->surroundingSpatialButton->bezelColor(), OVThemeColor::touchBarButtonBezel());

    controller->surronding3DButton->performClick(nullptr);
    EXPECT_FALSE(threeDOn());
    EXPECT_EQ(playerModes.size(), 1u) << "switching off leaves the player's mode alone";
    EXPECT_EQ(controller->surronding3DButton->bezelColor(), OVThemeColor::touchBarButtonBezel());

    // Starting from 3D off in mode 0, a single press both switches surround on and moves it to
    // mode 1, hence the second entry for the player.
    controller->surroundingSpatialButton->performClick(nullptr);
    EXPECT_TRUE(threeDOn());
    EXPECT_EQ(mode(), 1);
    EXPECT_EQ(playerModes, (std::vector<int64_t>{0, 1}));
    // Three presses, three notices. The round brackets build a list of three equal identifiers.
    EXPECT_EQ(selected, (std::vector<std::string>(3, oveffects::kSurroundSoundIdentifier)));
}

// The preset strip: the active preset of a switched-off equalizer is marked grey; choosing a preset there switches
// the equalizer on and applies it.
TEST_F(OVTouchBarControllerTest, APresetChosenWithTheEqualizerOffSwitchesItOn) {
    makeController();
    OVEQStateChangeAction off(false);
    off.execute();
    ASSERT_FALSE(controller->equalizerVM()->equalizerState());

    controller->equalizerButton->performClick(nullptr);
    EXPECT_TRUE(controller->isEqualizerView());
    EXPECT_TRUE(controller->eqPopoverItem->isPopoverShown());
    ASSERT_TRUE(controller->availablePresets());
    const auto& presets = *controller->availablePresets();
    ASSERT_EQ(controller->collectionView->numberOfItemsInSection(0), static_cast<int>(presets.size()));
    // -1 means not found, and the assertions after the loop stop the test before it could be used
    // as an index.
    int active = -1;
    int rock = -1;
    for (size_t i = 0; i < presets.size(); ++i) {
        if (presets[i]->presetIdentifier() == world.activePresetIdentifier()) {
            active = static_cast<int>(i);
        }
        if (presets[i]->presetName() == "Rock") {
            rock = static_cast<int>(i);
        }
    }
    ASSERT_GE(active, 0);
    ASSERT_GE(rock, 0);
    // If Rock were already active, choosing it would not show that the preset changed.
    ASSERT_NE(active, rock);
    OVTouchBarCollectionViewItem* marked = stripItem(active);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->button()->bezelColor(), OVThemeColor::touchBarBezelAlt());
    EXPECT_EQ(titleColor(*marked->button()), OVThemeColor::touchBarTitleAlt());
    EXPECT_FALSE(marked->button()->shouldCustomize());

    OVTouchBarCollectionViewItem* item = stripItem(rock);
    ASSERT_NE(item, nullptr);
    // Shared ownership keeps the button alive through its own click, even if the action rebuilds
    // the strip and drops the item.
    const std::shared_ptr<OVCustomTouchBarButton> button = item->button();
    button->performClick(nullptr);
    EXPECT_TRUE(controller->equalizerVM()->equalizerState());
    EXPECT_EQ(world.activePresetIdentifier(), presets[static_cast<size_t>(rock)]->presetIdentifier());
    EXPECT_EQ(controller->equalizerButton->bezelColor(), OVThemeColor::touchBarSelected());
    // The item is fetched again because the earlier pointer may no longer be the one on show after
    // the click.
    EXPECT_EQ(stripItem(rock)->button()->bezelColor(), OVThemeColor::touchBarSelected());
}

// The effect strip: the catalogue's five effects with their pictures; a touch switches one and lights it. With no
// effect on, opening it leaves the strip where it was.
TEST_F(OVTouchBarControllerTest, TheEffectStripSwitchesEffects) {
    makeController();
    OVEffectsStateAction allOff(false, std::nullopt);
    allOff.execute();
    ASSERT_EQ(controller->effectsVM()->getActiveEffectsCount(), 0);
    controller->effectsButton->performClick(nullptr);
    EXPECT_FALSE(controller->isEqualizerView());
    EXPECT_TRUE(controller->effectPopoverItem->isPopoverShown());
    controller->collectionView->layoutVisibleItems();
    controller->scrollView->contentView().scrollToPoint({40, 0});
    const ui::Rect before = controller->scrollView->documentVisibleRect();
    // Makes sure the scroll took effect; at offset 0 an unwanted scroll back to the start would go
    // unnoticed.
    ASSERT_EQ(before.origin.x, 40);
    controller->effectsButton->performClick(nullptr);
    EXPECT_EQ(controller->scrollView->documentVisibleRect(), before) << "no effect on: no scrolling";
    ASSERT_EQ(controller->collectionView->numberOfItemsInSection(0), 5);
    for (int i = 0; i < 5; ++i) {
        OVTouchBarCollectionViewItem* item = stripItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->button()->shouldCustomize());
        ASSERT_NE(item->button()->image(), nullptr) << i;
        EXPECT_EQ(item->button()->image()->name(), OVTouchBarController::effectImageNames()[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(stripItem(2)->button()->title(), "Night Mode");

    const std::shared_ptr<OVCustomTouchBarButton> fidelity = stripItem(1)->button();
    fidelity->performClick(nullptr);
    // The view model's index is the strip's row, so row 1 must be the effect whose identifier is
    // expected below.
    EXPECT_TRUE(controller->effectsVM()->isActiveIndexWithIndex(1));
    EXPECT_TRUE(stripItem(1)->button()->isButtonSelected());
    EXPECT_EQ(controller->effectsButton->bezelColor(), OVThemeColor::touchBarSelected());
    // One entry only: opening the pop-over twice and switching the effects off by action announced
    // no selection.
    EXPECT_EQ(selected, (std::vector<std::string>{oveffects::kFidelityIdentifier}));
}

// Each call draws the view afresh, so it reflects the button as it is at that moment. The scope
// has to stay alive during drawRect, which draws into the current context. Matching operations are
// copied out in drawing order, as the canvas ends with the call.
std::vector<ui::RecordingCanvas::Operation> record(ui::View& view, Kind kind) {
    ui::RecordingCanvas canvas;
    ui::GraphicsContext context(canvas, view.isFlipped());
    ui::GraphicsContext::Scope scope(context);
    view.drawRect(view.bounds());
    std::vector<ui::RecordingCanvas::Operation> out;
    for (const auto& op : canvas.operations()) {
        if (op.kind == kind) {
            out.push_back(op);
        }
    }
    return out;
}

// A plain button fills a rounded plate in its bezel colour with the title centred 2 points high; a customised one
// lights by selection and puts image and title side by side in the middle, 8 points apart.
TEST(OVCustomTouchBarButtonDrawing, PlateImageAndTitleGeometry) {
    const ui::Rect bounds{0, 0, 130, 28};
    OVCustomTouchBarButton button(bounds);
    button.setBezelColor(OVThemeColor::touchBarSelected());
    button.setAttributedTitle(OVTouchBarController::attributedTitle("Rock", OVThemeColor::touchBarTitle()));
    // The expected positions are worked out from the measured title, so they hold whatever font
    // metrics are in use.
    const ui::Size title = button.attributedTitle().size();

    auto clips = record(button, Kind::Clip);
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips.back().path, ui::BezierPath::roundedRect(bounds, 4, 4));
    auto fills = record(button, Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].paint.color, OVThemeColor::touchBarSelected());
    auto texts = record(button, Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    // With a title 18 points high this is (28 - 18) / 2 - 2 = 3.
    EXPECT_DOUBLE_EQ(texts[0].origin.y, (28 - title.height) / 2 - 2);

    auto picture = ui::Image::blank({18, 18});
    button.setShouldCustomize(true);
    button.setImage(picture);
    // The bezel colour is still the selected one set above. The unselected round must nevertheless
    // draw the plain plate, which shows that a customised button ignores its bezel colour.
    for (const bool selectedState : {false, true}) {
        SCOPED_TRACE(selectedState);
        button.setButtonSelected(selectedState);
        fills = record(button, Kind::Fill);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].paint.color,
                  selectedState ? OVThemeColor::touchBarSelected() : OVThemeColor::touchBarButtonBezel());
    }
    // Picture, gap and title are centred as one block. For a title 40 points wide: (130 - 18 - 40
    // - 8) / 2 = 32, so the picture spans 32 to 50 and the title can start at 58, leaving 32 on
    // the right. The picture's 5 is (28 - 18) / 2, without the title's 2-point shift.
    const double left = (130 - 18 - title.width - 8) / 2;
    auto images = record(button, Kind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].rect, (ui::Rect{left, 5, 18, 18}));
    texts = record(button, Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_DOUBLE_EQ(texts[0].origin.y, (28 - title.height) / 2 - 2);
    EXPECT_GE(texts[0].origin.x, left + 18 + 8) << "the title starts after the image";
}

} // namespace
