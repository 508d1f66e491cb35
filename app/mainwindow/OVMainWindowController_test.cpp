/*
 * Exercises the main window controller, the Touch Bar cells and the placeholder window controller
 * through their public calls. Each test builds its own objects, and the tests that depend on the
 * system version set an override before the code under test runs. Tags, button positions, sheet
 * offsets and Touch Bar identifiers are written out as literal values, so a change to any of them
 * in the controller has to be repeated here.
 */
#include "app/mainwindow/OVMainWindowController.h"

#include "app/controls/OVThemeColor.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/mainwindow/OVCustomTouchBarButton.h"
#include "app/mainwindow/OVPlaceHolderWC.h"
#include "app/mainwindow/OVShortCutKeyFieldEditor.h"
#include "app/mainwindow/OVTouchBarCollectionViewItem.h"
#include "app/mainwindow/OVTouchBarIdentifiers.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class MainWindowControllerTest : public ::testing::Test {
protected:
    // The version override outlives a single test, so it is cleared here; otherwise a later test
    // would run under the last version set, such as 10.14 or 26.
    void TearDown() override { sys::PlatformVersion::setOverride(std::nullopt); }

    // Being a fixture member, it is constructed before the test body runs and destroyed after
    // TearDown.
    core::test::CoreTestHome home;
};

TEST_F(MainWindowControllerTest, HotkeyFieldsShareOneEditorAndOtherFieldsGetTheWindowsOwn) {
    auto controller = std::make_shared<OVMainWindowController>();
    struct Case {
        int tag;
        bool hotkey;
    };
    // Both ends of the range 1000 to 1007 are tested together with their outer neighbours 999 and
    // 1008, so an off-by-one in either bound fails. The -1 covers a tag far below the range.
    const Case cases[] = {{999, false}, {1000, true}, {1003, true}, {1007, true}, {1008, false}, {-1, false}};
    std::shared_ptr<ui::TextView> shared;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.tag);
        auto field = std::make_shared<ui::TextField>(ui::Rect{0, 0, 100, 20});
        field->setTag(test.tag);
        const auto editor = controller->fieldEditorForObject(field.get());
        // A null answer is the expected result for tags outside the range, and the checks below
        // apply to real editors only.
        EXPECT_EQ(editor != nullptr, test.hotkey);
        if (!editor) {
            continue;
        }
        EXPECT_TRUE(editor->isFieldEditor());
        EXPECT_TRUE(std::dynamic_pointer_cast<OVShortCutKeyFieldEditor>(editor));
        // Empty until tag 1000 has been answered; from then on tags 1003 and 1007 are compared
        // with the editor before them.
        if (shared) {
            EXPECT_EQ(editor, shared) << "one editor for every hotkey field";
        }
        shared = editor;
    }
    EXPECT_EQ(controller->fieldEditorForObject(nullptr), nullptr);
    // The window asks the controller first.
    auto field = std::make_shared<ui::TextField>(ui::Rect{0, 0, 100, 20});
    field->setTag(1001);
    // Tag 1001 was not among the cases, yet the window must hand out the very editor the loop
    // collected, which shows that it takes the controller's answer over its own editor.
    EXPECT_EQ(controller->window()->fieldEditor(true, field.get()), shared);
}

TEST_F(MainWindowControllerTest, TheWindowIsTransparentWithItsButtonsPlacedFromVersion26) {
    // One major version on each side of the threshold: the transparency and style checks hold for
    // both, the button positions only for 26.
    for (const int64_t major : {15, 26}) {
        SCOPED_TRACE(major);
        // Set before the controller exists, so that loading its window already sees this version.
        sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{major, 0, 0});
        auto controller = std::make_shared<OVMainWindowController>();
        const auto& window = controller->window();
        EXPECT_FALSE(window->isOpaque());
        EXPECT_TRUE(window->titlebarAppearsTransparent());
        EXPECT_EQ(window->titleVisibility(), ui::Window::TitleVisibility::Hidden);
        // Masking first leaves the window's other style bits out of the comparison; both added
        // bits must be present for the values to match.
        EXPECT_EQ(window->styleMask() & OVMainWindowController::kAddedStyleMask,
                  OVMainWindowController::kAddedStyleMask);
        ui::View* close = window->standardWindowButton(ui::Window::ButtonKind::Close);
        ui::View* minimize = window->standardWindowButton(ui::Window::ButtonKind::Miniaturize);
        ASSERT_TRUE(close && minimize);
        // The window may have no zoom button at all; if it has one, it must be hidden.
        if (ui::View* zoom = window->standardWindowButton(ui::Window::ButtonKind::Zoom)) {
            EXPECT_TRUE(zoom->isHidden());
        }
        if (major < 26) {
            continue;
        }
        EXPECT_EQ(close->frame().origin, (ui::Point{20, 0}));
        EXPECT_EQ(minimize->frame().origin, (ui::Point{40, 0}));
        // Stands in for the window system moving the button. The notification is posted with the
        // button as its sender, and the controller's observer must have restored (20, 0), height
        // included, by the time post returns.
        close->setFrameOrigin({7, 3});
        fnd::NotificationCenter::defaultCenter().post(ui::View::kDidUpdateTrackingAreasNotification, close);
        EXPECT_EQ(close->frame().origin, (ui::Point{20, 0})) << "put back after a tracking-area update";
    }
}

TEST_F(MainWindowControllerTest, SheetsSitLowerOnlyBeforeVersion10_14) {
    const ui::Rect rect{10, 100, 50, 20};
    sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{10, 13, 0});
    // The rectangle starts at y 100, and 36 points lower gives 64.
    EXPECT_EQ(OVMainWindowController::sheetRect(rect).origin.y, 64);
    sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{10, 14, 0});
    // 10.14 is the first version without the shift, so y stays at 100.
    EXPECT_EQ(OVMainWindowController::sheetRect(rect).origin.y, 100);
}

TEST_F(MainWindowControllerTest, TheTouchBarListsTheDefaultItemsInOrder) {
    auto controller = std::make_shared<OVMainWindowController>();
    const auto bar = controller->makeTouchBar();
    const std::vector<std::string> expected = {
        "com.OrvoTouchBar.orvoIconViewIdentifier", "com.OrvoTouchBar.volumeSliderIdentifier",
        "com.OrvoTouchBar.3dViewIdentifier",       "com.OrvoTouchBar.SpatialSurroundViewIdentifier",
        "com.OrvoTouchBar.effectsViewIdentifier",  "com.OrvoTouchBar.equalizerIdentifier"};
    EXPECT_EQ(bar->defaultItemIdentifiers(), expected);
    // The bar asks its delegate for the items behind these identifiers, so the controller must
    // have set itself as that delegate.
    EXPECT_EQ(bar->delegate(), controller.get());
    // Compares addresses: two calls must return a reference to the same object.
    EXPECT_EQ(&controller->touchBarController(), &controller->touchBarController()) << "made once";
}

TEST_F(MainWindowControllerTest, TouchBarCellsLookSelectedOrNotByKind) {
    struct Case {
        bool equalizer;
        bool selected;
        ui::Color bezel;
        ui::Color title;
        ui::TextAlignment alignment;
    };
    // The four combinations of kind and state. Unselected cells share bezel and title colours
    // whatever their kind; the kind decides the selected colours and, in both states, the
    // alignment.
    const Case cases[] = {
        {true, true, OVThemeColor::touchBarSelected(), OVThemeColor::touchBarTitle(), ui::TextAlignment::Center},
        {true, false, OVThemeColor::touchBarButtonBezel(), OVThemeColor::touchBarTitleOff(), ui::TextAlignment::Center},
        {false, true, OVThemeColor::touchBarSelectedAlt(), OVThemeColor::touchBarTitleOn(), ui::TextAlignment::Left},
        {false, false, OVThemeColor::touchBarButtonBezel(), OVThemeColor::touchBarTitleOff(), ui::TextAlignment::Left},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.equalizer ? "preset" : "effect") + (test.selected ? " selected" : ""));
        OVTouchBarCollectionViewItem item;
        // A new item counts as an equalizer item until told otherwise.
        EXPECT_TRUE(item.isEqualizerItem());
        auto button = std::make_shared<OVCustomTouchBarButton>();
        button->setTitle("Rock");
        item.setButton(button);
        item.setIsEqualizerItem(test.equalizer);
        // Setting the opposite state first makes the next call a real change in every case, so the
        // look is also checked after a switch back from the other state.
        item.setSelected(!test.selected);
        item.setSelected(test.selected);
        EXPECT_EQ(button->bezelColor(), test.bezel);
        EXPECT_EQ(button->isButtonSelected(), test.selected);
        const ui::AttributedString title = button->attributedTitle();
        EXPECT_EQ(title.string(), "Rock");
        // The attributes at the first character are enough here, as the title is expected to carry
        // one style; the text must be non-empty for this index to exist.
        const ui::TextAttributes attributes = title.attributesAtIndex(0);
        EXPECT_EQ(attributes.foregroundColor, test.title);
        ASSERT_TRUE(attributes.paragraphStyle);
        EXPECT_EQ(attributes.paragraphStyle->alignment(), test.alignment);
        EXPECT_EQ(attributes.paragraphStyle->lineBreakMode(), ui::LineBreakMode::ByTruncatingTail);
        ASSERT_TRUE(attributes.font);
        EXPECT_EQ(attributes.font->pointSize(), 15);
    }
}

// Nothing sets a title before the selection restyles the button, so building the styled title must
// cope with a missing one and give an empty string.
TEST_F(MainWindowControllerTest, AButtonWithoutTitleGetsAnEmptyTitle) {
    OVTouchBarCollectionViewItem item;
    auto button = std::make_shared<OVCustomTouchBarButton>();
    item.setButton(button);
    item.setSelected(true);
    EXPECT_EQ(button->attributedTitle().string(), "");
}

// Counts the close notices and answers the close question from a flag the test flips, so that
// refusal and consent can be tried on one window.
class RecordingWindowDelegate : public OVWindowDelegate {
public:
    void windowWillClose() override { ++willClose; }
    bool windowShouldClose(ui::Window&) override { return allow; }
    int willClose = 0;
    bool allow = true;
};

TEST_F(MainWindowControllerTest, ThePlaceholderWindowHandsItsCloseToItsDelegate) {
    auto controller = std::make_shared<OVPlaceHolderWC>();
    EXPECT_EQ(controller->windowNibName(), "OVPlaceholderWindow");
    const auto window = controller->window();
    EXPECT_FALSE(window->isOpaque());
    controller->showWindow(nullptr);
    window->performClose();
    // No delegate has been set yet, and the close request is refused in that case.
    EXPECT_TRUE(window->isVisible()) << "with nobody to ask the window stays";
    auto delegate = std::make_shared<RecordingWindowDelegate>();
    // The test keeps its own reference to the delegate for the rest of the body, so it stays alive
    // whether or not the controller owns it.
    controller->setDelegate(delegate);
    delegate->allow = false;
    window->performClose();
    EXPECT_TRUE(window->isVisible());
    delegate->allow = true;
    window->performClose();
    EXPECT_FALSE(window->isVisible());
    // Of the three close requests, only the last one was allowed while this delegate was set; a
    // refused request must not send the will-close notice.
    EXPECT_EQ(delegate->willClose, 1);
}

} // namespace
