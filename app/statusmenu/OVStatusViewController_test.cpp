/*
 * Builds the status view's controller in a StatusMenuWorld and checks what it lays out, what it
 * tells its host and how it answers notifications. A test usually sets conditions such as tap
 * capture, clients or the effects' state first, then makes the menu or the pop-over, acts on it,
 * and reads back row identifiers, row heights and the host's record of sizes and closes. Where a
 * host height matters, the record is cleared just before the step under test, so what it holds
 * came from that step. The table-driven tests run the menu and the pop-over through the same
 * checks where the two must differ.
 */
#include "app/statusmenu/OVStatusViewController.h"

#include "app/alerts/OVNoticeWindowController.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVShowOrvoWindowTableCellView.h"
#include "app/statusmenu/OVStatusEqualizerSection.h"
#include "app/statusmenu/OVStatusMenuStartup.h"
#include "app/statusmenu/OVStatusmenuOverlay.h"
#include "app/statusmenu/testsupport/StatusMenuWorld.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using C = OVStatusViewController;
using Mode = OVStatusMenuMode;
using statusmenutest::StatusMenuWorld;

// Effect identifiers used in the notification cases. What one handler must accept another must
// refuse: the profile handler reacts to the second of these and ignores the first.
constexpr const char* kSurround = "com.lumentide.orvo3d.surroundSound";
constexpr const char* kAutoEQ = "com.lumentide.orvo3d.autoeq";

// Gives each TEST_F a world of its own. The tests that need a new world per case are plain TESTs
// under the suite name StatusViewControllerRows, because GoogleTest does not allow TEST and TEST_F
// to share one suite name.
class StatusViewControllerTest : public ::testing::Test {
protected:
    StatusMenuWorld world;
};

// Rows outside AppVolume mode: which stand, in which order, how tall, and the height the host is told. One world per
// case.
TEST(StatusViewControllerRows, RowsAndHostHeightFollowTheConditionsAndTheMode) {
    // The first fields are conditions put into the world before the menu is made, the mode is set
    // afterwards, and the last two are the expected rows and the expected height.
    struct Case {
        const char* name;
        bool tapCapture;
        bool contentSource;
        bool autoEQ;
        bool mediaItem;
        Mode mode;
        // The built-in device counts too, so 2 gives a list of three. The list's height does not
        // grow in proportion: three devices take 180, one still takes 120.
        int devicesBesideBuiltIn;
        std::vector<std::string> rows;
        // Without the preset list's own height, which the equalizer section decides.
        double hostHeight;
    };
    // Host heights are the sum of the rows plus 12. In the first case four rows of 56 and one of
    // 49 make 273, so 285; with everything shown, seven of 56, one of 78 and one of 49 make 519,
    // so 531. The open-section cases start from 285, take off the 56 of the closed row and add
    // what replaces it, such as 285 - 56 + 180 = 409 for three devices.
    const std::vector<Case> cases = {
        {"nothing extra, tap capture", true, false, false, false, Mode::eStatusMenuModeNormal, 0,
         {"GainLift", "Surrounding", "Equalizer", "OutputDevices", "OrvoWindow"}, 285},
        {"everything shown", false, true, true, true, Mode::eStatusMenuModeNormal, 0,
         {"GainLift", "SystemContentSourceCell", "Surrounding", "Surrounding", "AutoEQ", "Equalizer", "OutputDevices",
          "miniPlayerCell", "OrvoWindow"},
         531},
        {"preset list with the content source", true, true, false, false, Mode::eStatusMenuModeEQPreset, 0,
         {"GainLift", "SystemContentSourceCell", "Surrounding", "Preset", "OutputDevices", "OrvoWindow"}, 285 + 78 - 56},
        {"device list, three devices", true, false, false, false, Mode::eStatusMenuModeOutputDevices, 2,
         {"GainLift", "Surrounding", "Equalizer", "OutputDevices", "OrvoWindow"}, 285 - 56 + 180},
        {"device list, one device", true, false, false, false, Mode::eStatusMenuModeOutputDevices, 0,
         {"GainLift", "Surrounding", "Equalizer", "OutputDevices", "OrvoWindow"}, 285 - 56 + 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenuWorld fresh;
        fresh.setTapCapture(c.tapCapture);
        fresh.contentSourceShown = c.contentSource;
        fresh.autoEQModel = c.autoEQ ? "hd-600" : "";
        fresh.setMediaItem(c.mediaItem);
        fresh.addOutputDevices(c.devicesBesideBuiltIn);
        auto view = fresh.makeStatusMenu();
        view->setStatusMenuMode(c.mode);
        // Drops whatever the making and the mode change told the host, so that the single-element
        // lists expected below describe refreshLayout alone.
        fresh.host->clear();
        view->refreshLayout();
        fresh.render();

        // These have to stop the test on a mismatch, since the loop below uses table rows as
        // indexes into c.rows.
        ASSERT_EQ(fresh.identifiers(), c.rows);
        ASSERT_EQ(fresh.rows(), static_cast<int>(c.rows.size()));
        // The section is asked for this height instead of fixing a number here. It is used twice,
        // in the host's total and as the height of the Preset row, so the two must agree.
        const double presetList = view->equalizerSection().presetListHeight();
        const double expected = c.hostHeight + (c.mode == Mode::eStatusMenuModeEQPreset ? presetList : 0);
        EXPECT_EQ(fresh.host->heights, std::vector<double>{expected});
        EXPECT_EQ(fresh.host->widths, std::vector<double>{352});

        // Each row at its height, the section rows where the index helpers say they stand.
        for (int row = 0; row < fresh.rows(); ++row) {
            const std::string& id = c.rows[static_cast<size_t>(row)];
            // The height of a row not singled out below, which includes OutputDevices while its
            // list is closed.
            double height = 56;
            if (id == "SystemContentSourceCell") {
                height = 78;
            } else if (id == "OrvoWindow") {
                height = 49;
            } else if (id == "Preset") {
                height = presetList;
            } else if (id == "OutputDevices" && c.mode == Mode::eStatusMenuModeOutputDevices) {
                height = c.devicesBesideBuiltIn == 2 ? 180 : 120;
            }
            EXPECT_EQ(fresh.rowHeight(row), height) << "row " << row << " " << id;
        }
        // An open preset list takes the equalizer row's place, so the same helper must then lead
        // to the Preset row.
        EXPECT_EQ(c.rows[static_cast<size_t>(view->equalizerRowIndex())],
                  c.mode == Mode::eStatusMenuModeEQPreset ? "Preset" : "Equalizer");
        EXPECT_EQ(c.rows[static_cast<size_t>(view->outputDeviceRowIndex())], "OutputDevices");
        // The Auto-EQ and mini player helpers are consulted just in the cases that show those
        // rows.
        if (c.autoEQ) {
            EXPECT_EQ(c.rows[static_cast<size_t>(view->autoEQRowIndex())], "AutoEQ");
        }
        if (c.mediaItem) {
            EXPECT_EQ(c.rows[static_cast<size_t>(view->miniPlayerRowIndex())], "miniPlayerCell");
        }
    }
}

// Opens the preset list first, so that resizeToNormalMode has a section to close. It must tell the
// host one height, 363: 285 for the normal rows and 78 for the content source, with nothing left
// over from the preset list.
TEST_F(StatusViewControllerTest, NormalModeHeightCountsTheContentSourceAndLeavesAnOpenSection) {
    world.setTapCapture(true);
    world.contentSourceShown = true;
    auto view = world.makeStatusMenu();
    view->setStatusMenuMode(Mode::eStatusMenuModeEQPreset);
    world.host->clear();
    view->resizeToNormalMode();
    EXPECT_EQ(view->statusMenuMode(), Mode::eStatusMenuModeNormal);
    EXPECT_EQ(world.host->heights, std::vector<double>{285 + 78});
}

// AppVolume mode: the list rows, the list's height, and the second height the host is told. One world per case.
TEST(StatusViewControllerRows, AppVolumeRowsAndHeightsInTheMenuAndThePopOver) {
    struct Case {
        const char* name;
        bool statusMenu;
        bool tapCapture;
        // Applications and groups add up to the number of clients: 3 and 1 make the four of the
        // first case.
        int applications;
        int groups;
        std::vector<std::string> rows;
        double listRow;
        double secondHeight;
    };
    // The second height is not the plain sum of the rows, so it has to be worked out separately
    // when a row changes. With four clients the menu's rows make 48 + 331 + 49 = 428 and the host
    // is told 444; with two clients the pop-over's make 48 + 152 + 49 + 49 = 298 and it is told
    // 225.
    const std::vector<Case> cases = {
        {"menu, four clients, one a group", true, false, 3, 1, {"OtherAppsHeader", "AppListCell", "OrvoWindow"}, 331,
         444},
        {"menu, no clients", true, false, 0, 0, {"OtherAppsHeader", "AppListCell", "OrvoWindow"}, 1, 113},
        {"menu, many clients", true, false, 8, 0, {"OtherAppsHeader", "AppListCell", "OrvoWindow"}, 460, 570},
        {"menu, tap capture", true, true, 0, 0, {"OtherAppsHeader", "AppListCell"}, 517, 570},
        {"pop-over, tap capture", false, true, 0, 0, {"OtherAppsHeader", "AppListCell", ""}, 517, 521},
        {"pop-over, two clients", false, false, 2, 0, {"OtherAppsHeader", "AppListCell", "", ""}, 152, 225},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenuWorld fresh;
        fresh.setTapCapture(c.tapCapture);
        fresh.setAppClients(c.applications, c.groups);
        std::shared_ptr<C> view = c.statusMenu ? fresh.makeStatusMenu() : fresh.makePopOverView();
        view->setStatusMenuMode(Mode::eStatusMenuModeAppVolume);
        fresh.host->clear();
        view->refreshLayout();
        fresh.render();

        ASSERT_EQ(fresh.identifiers(), c.rows);
        ASSERT_EQ(fresh.rows(), static_cast<int>(c.rows.size()));
        EXPECT_EQ(fresh.rowHeight(0), 48);
        EXPECT_EQ(fresh.rowHeight(1), c.listRow);
        // Whatever follows the header and the list is 49 tall. The menu with tap capture has just
        // those two rows, so the loop body does not run for it.
        for (int row = 2; row < fresh.rows(); ++row) {
            EXPECT_EQ(fresh.rowHeight(row), 49);
        }
        // One refresh in this mode tells the host two heights, unlike the single one in the other
        // modes. The first is checked for its presence alone, the last for its value.
        ASSERT_EQ(fresh.host->heights.size(), 2u);
        EXPECT_EQ(fresh.host->heights.back(), c.secondHeight);
    }
}

// The pop-over is made first, while no status menu exists, to show that it does not raise the
// flag. It is still alive at the end, so the flag's fall there also shows that it depends on the
// menu's tearDown and not on the pop-over.
TEST_F(StatusViewControllerTest, TheStatusMenuStandsAboveTheNoticesFromItsMakingToItsTearDown) {
    auto popover = world.makePopOverView();
    EXPECT_FALSE(OVNoticeWindowController::isStatusMenuOpen()) << "the volume column's pop-over is no status menu";
    auto menu = world.makeStatusMenu();
    EXPECT_TRUE(OVNoticeWindowController::isStatusMenuOpen());
    menu->tearDown();
    EXPECT_FALSE(OVNoticeWindowController::isStatusMenuOpen());
}

// Tests selection in two ways: by asking the controller about every row, and by sending a real
// press and release through the application.
TEST_F(StatusViewControllerTest, RowsAreNeverSelected) {
    world.setTapCapture(false);
    world.setAppClients(0, 0);
    auto view = world.makePopOverView();
    // The click below depends on this order: index 2 must be the first row after the header and
    // the list.
    ASSERT_EQ(world.identifiers(), (std::vector<std::string>{"OtherAppsHeader", "AppListCell", "", ""}));
    for (int row = 0; row < world.rows(); ++row) {
        EXPECT_FALSE(view->tableViewShouldSelectRow(world.table(), row));
    }
    // A click on the first empty row, where no control takes it, selects nothing either.
    const ui::Rect row = world.table().rectOfRow(2);
    // A null view stands for the window, whose coordinates mouse events carry. Ten points from the
    // row's edge is well inside a row 49 points tall.
    const ui::Point point = world.table().convertPointToView({row.midX(), row.minY() + 10}, nullptr);
    // Guards the click itself. If the point missed row 2, the final check would pass without
    // having tried anything.
    ASSERT_EQ(world.table().rowAtPoint(world.table().convertPointFromView(point, nullptr)), 2);
    auto& app = ui::Application::shared();
    app.sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseDown, point, world.window()->windowNumber()));
    app.sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseUp, point, world.window()->windowNumber()));
    EXPECT_EQ(world.table().selectedRow(), ui::TableView::kNoRow);
}

// Presses both buttons of the last row in turn. Opening must ask for the main window while the
// menu is still up and close the menu afterwards; quitting must ask for termination once.
TEST_F(StatusViewControllerTest, TheLastRowOpensTheMainWindowThenClosesTheMenuAndQuits) {
    world.setTapCapture(true);
    world.setOrvoState(true);
    auto view = world.makeStatusMenu();
    const int last = world.rows() - 1;
    ASSERT_EQ(world.identifiers().back(), "OrvoWindow");
    auto* cell = dynamic_cast<OVShowOrvoWindowTableCellView*>(world.cell(last));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->showOrvoWindow && cell->quitOrvoWindow);
    EXPECT_EQ(cell->showOrvoWindow->title(), "Open Orvo...");
    EXPECT_EQ(cell->quitOrvoWindow->title(), "Quit");

    // No count of closes can be -1, so that value would show that the hook did not run. A 0 means
    // the menu had not yet closed when the window was asked for.
    int closesWhenShown = -1;
    world.host->resized = nullptr;
    // Works on a copy of the services in force and replaces one hook, so the others keep working
    // as the world set them. The new hook has to count the shows itself, because it takes the
    // place of the one that was there.
    OVStatusMenuServices services = OVStatusMenuServices::shared();
    services.showMainWindow = [&] {
        ++world.mainWindowShows;
        closesWhenShown = world.host->closes;
    };
    OVStatusMenuServices::setShared(services);

    cell->showOrvoWindow->performClick(nullptr);
    EXPECT_EQ(world.mainWindowShows, 1);
    EXPECT_EQ(closesWhenShown, 0) << "the menu closed before the main window was asked for";
    EXPECT_EQ(world.host->closes, 1);
    EXPECT_EQ(world.terminations, 0);

    cell->quitOrvoWindow->performClick(nullptr);
    EXPECT_EQ(world.terminations, 1);
    // This is still the one close from the open button; quitting adds none.
    EXPECT_EQ(world.host->closes, 1);
}

// The open-and-quit row lets the menu's own background show through its buttons: a clear fill that erased the
// pixels beneath made see-through holes in the menu window. Its texts show in their styled form from the start.
TEST_F(StatusViewControllerTest, TheLastRowsButtonsKeepTheMenusBackground) {
    world.setTapCapture(true);
    world.setOrvoState(true);
    auto view = world.makeStatusMenu();
    // Has the controller make the row directly, so that the cell can be placed in a backdrop of
    // the test's own instead of the table.
    auto cell = std::dynamic_pointer_cast<OVShowOrvoWindowTableCellView>(view->makeOrvoWindowRow(*view->mTableView));
    ASSERT_TRUE(cell && cell->showOrvoWindow && cell->quitOrvoWindow);
    // Nothing has been clicked or hovered yet, so the styled title must have been set while the
    // row was being made.
    EXPECT_EQ(cell->showOrvoWindow->attributedTitle(), *cell->showOrvoWindow->normalText());
    EXPECT_EQ(cell->quitOrvoWindow->attributedTitle(), *cell->quitOrvoWindow->normalText());

    // Fills itself with one opaque colour. A pixel whose alpha is below 1 in the snapshot must
    // therefore have been changed by something drawn on top.
    class Backdrop : public ui::View {
    public:
        using ui::View::View;
        void drawRect(const ui::Rect&) override {
            ui::Color::rgb(0.2, 0.3, 0.4).setFill();
            ui::GraphicsContext::rectFill(bounds());
        }
    };
    auto backdrop = std::make_shared<Backdrop>(cell->frame());
    // With the cell at the origin its buttons' frames can be read as backdrop coordinates, and the
    // snapshot covers the cell's area exactly.
    cell->setFrameOrigin({0, 0});
    backdrop->addSubview(cell);
    const auto picture = backdrop->snapshot(backdrop->bounds());
    ASSERT_TRUE(picture);
    // Pixels per point, so that the probes land in the right place when the snapshot is finer than
    // one pixel per point.
    const double scale = picture->pixelsWide() / backdrop->bounds().size.width;
    for (const auto& button : {cell->showOrvoWindow, cell->quitOrvoWindow}) {
        const ui::Rect frame = button->frame();
        // A point near the button's right edge, clear of its picture and title.
        const int x = static_cast<int>((frame.origin.x + frame.size.width - 3) * scale);
        // Picture rows count from the top while the view's y grows upward, so y is turned over. In
        // a backdrop 49 points tall, a button centred at y 20 is probed 29 points down, times the
        // scale.
        const int y = static_cast<int>((backdrop->bounds().size.height - (frame.origin.y + frame.size.height / 2)) * scale);
        EXPECT_GT(picture->colorAtPixel(x, y).alphaComponent(), 0.99) << button->title();
    }
}

// A song's end returns the status menu to Normal; the volume column's pop-over has only the list and stays. One
// world per instance.
TEST(StatusViewControllerRows, SongEndReturnsTheMenuToNormalButLeavesThePopOverInAppVolume) {
    // The two notifications must have the same effect, so both halves run for each name.
    for (const char* name : {C::kMusicQueuePlaybackCompletedNotification, C::kShouldUpdatePlayerUINotification}) {
        SCOPED_TRACE(name);
        {
            StatusMenuWorld fresh;
            fresh.setTapCapture(true);
            auto menu = fresh.makeStatusMenu();
            // Starts from an open preset list, so that the return to Normal is visible in the mode
            // as well as in the single height of 285.
            menu->setStatusMenuMode(Mode::eStatusMenuModeEQPreset);
            fresh.host->clear();
            fresh.post(name);
            EXPECT_EQ(menu->statusMenuMode(), Mode::eStatusMenuModeNormal);
            EXPECT_EQ(fresh.host->heights, std::vector<double>{285});
        }
        {
            StatusMenuWorld fresh;
            fresh.setTapCapture(true);
            // No mode is set here, because the pop-over must be in AppVolume from its making. The
            // empty height list below shows that the notification did not make it resize.
            auto popOver = fresh.makePopOverView();
            fresh.host->clear();
            fresh.post(name);
            EXPECT_EQ(popOver->statusMenuMode(), Mode::eStatusMenuModeAppVolume);
            EXPECT_TRUE(fresh.host->heights.empty());
            EXPECT_EQ(fresh.identifiers(), (std::vector<std::string>{"OtherAppsHeader", "AppListCell", ""}));
        }
    }
}

// The conditioned notifications refresh only for a well-typed value that names their effect; anything else changes
// nothing: no height told, no mode change.
TEST_F(StatusViewControllerTest, ConditionedNotificationsIgnoreMissingAndIllTypedUserInfo) {
    using V = fnd::Value;
    using Handler = void (C::*)(const fnd::NotificationCenter::Notification&);
    struct Case {
        const char* name;
        // A pointer to member lets one table drive three handlers that look under different keys.
        Handler handler;
        V userInfo;
        bool refreshes;
    };
    const V surroundList = V(fnd::Array{V(kSurround)});
    // The shape of the value counts as much as the identifier. The surround and action handlers
    // want a list and refuse a bare string, while the profile handler wants the bare string and
    // refuses a list. One number beside the right identifier spoils the whole list, and the event
    // type must be the integer 3, not its text.
    const std::vector<Case> cases = {
        {"surround support: the surround in a list", &C::didUpdateSurroundTypeFXState,
         V{{"ovEffectIdentifiers", surroundList}}, true},
        {"surround support: no user info", &C::didUpdateSurroundTypeFXState, V(), false},
        {"surround support: a bare string", &C::didUpdateSurroundTypeFXState, V{{"ovEffectIdentifiers", kSurround}},
         false},
        {"surround support: another effect", &C::didUpdateSurroundTypeFXState,
         V{{"ovEffectIdentifiers", V(fnd::Array{V("com.lumentide.orvo3d.pitch")})}}, false},
        {"surround support: a list with a number", &C::didUpdateSurroundTypeFXState,
         V{{"ovEffectIdentifiers", V(fnd::Array{V(kSurround), V(int64_t{3})})}}, false},
        {"action: event 3 on the surround", &C::actionEventWithNotification,
         V{{"OVActionEventType", int64_t{3}}, {"EffectIdentifier", surroundList}}, true},
        {"action: no event type", &C::actionEventWithNotification, V{{"EffectIdentifier", surroundList}}, false},
        {"action: event type as text", &C::actionEventWithNotification,
         V{{"OVActionEventType", "3"}, {"EffectIdentifier", surroundList}}, false},
        {"action: another event", &C::actionEventWithNotification,
         V{{"OVActionEventType", int64_t{4}}, {"EffectIdentifier", surroundList}}, false},
        {"action: identifier not a list", &C::actionEventWithNotification,
         V{{"OVActionEventType", int64_t{3}}, {"EffectIdentifier", kSurround}}, false},
        {"profile: the Auto-EQ", &C::deviceProfileChangedWithNotification, V{{"EffectIdentifier", kAutoEQ}}, true},
        {"profile: the Auto-EQ in a list", &C::deviceProfileChangedWithNotification,
         V{{"EffectIdentifier", V(fnd::Array{V(kAutoEQ)})}}, false},
        {"profile: a number", &C::deviceProfileChangedWithNotification, V{{"EffectIdentifier", int64_t{7}}}, false},
        {"profile: another effect", &C::deviceProfileChangedWithNotification, V{{"EffectIdentifier", kSurround}},
         false},
    };
    world.setTapCapture(true);
    auto view = world.makeStatusMenu();
    // A mode other than Normal, so that an unwanted fall back to Normal would be noticed. Accepted
    // calls must keep it as well as refused ones.
    view->setStatusMenuMode(Mode::eStatusMenuModeOutputDevices);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One view serves all the cases, so without this an earlier refresh would be counted for a
        // later case.
        world.host->clear();
        ((*view).*(c.handler))(fnd::NotificationCenter::Notification{"", nullptr, c.userInfo});
        EXPECT_EQ(!world.host->heights.empty(), c.refreshes);
        EXPECT_EQ(view->statusMenuMode(), Mode::eStatusMenuModeOutputDevices);
    }
}

// The observers are registered with the centre: the menu's own ones only in the status menu, and none after
// tear-down.
TEST_F(StatusViewControllerTest, ObserversFollowTheInstanceAndStopAtTearDown) {
    world.setTapCapture(true);
    auto menu = world.makeStatusMenu();
    world.host->clear();
    world.post(C::kSliderMouseUpNotification);
    EXPECT_EQ(world.volumeSounds, 1);
    world.post(C::kPlaythroughIOPlaybackNotification);
    // The menu is in Normal mode, so the notice brings one height of 285. The record is not
    // cleared afterwards, which is why the client list notice takes its size to 2.
    EXPECT_EQ(world.host->heights, std::vector<double>{285});
    world.post(C::kAudioClientListUpdateNotification);
    EXPECT_EQ(world.host->heights.size(), 2u);

    menu->tearDown();
    // The pointers are joined with or, so a single view model still held after tearDown fails the
    // check.
    EXPECT_FALSE(menu->volumeVM || menu->effectVM || menu->surroundVM || menu->equalizerVM || menu->applistVM);
    world.host->clear();
    // An observer left behind would show up as a second slider sound or as a height in the cleared
    // record.
    for (const char* name : {C::kSliderMouseUpNotification, C::kPlaythroughIOPlaybackNotification,
                             C::kAudioClientListUpdateNotification, C::kMusicQueuePlaybackCompletedNotification}) {
        world.post(name);
    }
    EXPECT_EQ(world.volumeSounds, 1);
    EXPECT_TRUE(world.host->heights.empty());

    // The pop-over's instance plays no slider sound.
    auto popOver = world.makePopOverView();
    world.post(C::kSliderMouseUpNotification);
    // Still the one sound the menu played before its tear-down.
    EXPECT_EQ(world.volumeSounds, 1);
    // The playthrough notices leave AppVolume mode's heights alone.
    world.host->clear();
    world.post(C::kPlaythroughSilenceNotification);
    EXPECT_TRUE(world.host->heights.empty());
}

// Coming on screen with the effects off covers the status menu's rows, once however often it appears; the volume
// column's pop-over is never covered.
TEST_F(StatusViewControllerTest, AppearingWithTheEffectsOffCoversOnlyTheStatusMenu) {
    world.setTapCapture(true);
    world.setOrvoState(false);
    auto menu = world.makeStatusMenu();
    // The effects were switched off before the menu was made, so the overlay is already in place
    // before the first viewWillAppear.
    ASSERT_EQ(menu->overlayView->superview(), menu->view().get());
    // Taken before the repeated appearances, so that views added to the overlay a second time
    // would show as a larger count.
    const size_t covers = menu->overlayView->subviews().size();
    menu->viewWillAppear();
    menu->viewWillAppear();
    EXPECT_EQ(menu->overlayView->superview(), menu->view().get());
    EXPECT_EQ(menu->overlayView->subviews().size(), covers);

    auto popOver = world.makePopOverView();
    popOver->viewWillAppear();
    // The pop-over does own an overlay, but under the same effects state it must stay out of the
    // view tree.
    EXPECT_EQ(popOver->overlayView->superview(), nullptr);
}

TEST_F(StatusViewControllerTest, StartUpPutsTheRealClassAndNibsInPlace) {
    OVStatusMenuStartup::install();
    // The registry is asked by name for the general panel type. The cast then proves that the name
    // leads to the real controller and not to some other panel.
    EXPECT_TRUE(std::dynamic_pointer_cast<C>(ui::ClassRegistry::make<OVStatusMenuPanel>("OVStatusViewController")));
    for (const char* nib : {"OVStatusViewController", "OVPopOverWindow", "OVOutputDeviceView"}) {
        EXPECT_TRUE(ui::Nib::isRegistered(nib)) << nib;
    }

    world.setTapCapture(true);
    world.setOrvoState(true);
    auto view = world.makeStatusMenu();
    // The checks below dereference these outlets, so a missing one has to end the test here.
    ASSERT_TRUE(view->popOverView && view->mTableView && view->overlayView && view->orvoOnButton && view->orvoOffText);
    EXPECT_EQ(view->orvoOffText->stringValue(), "Orvo is OFF!");
    EXPECT_EQ(view->mTableView->style(), ui::TableView::Style::Plain);
    // The button belongs to the overlay even while the overlay itself has no superview, so the two
    // come on screen together.
    EXPECT_EQ(view->orvoOnButton->superview(), static_cast<ui::View*>(view->overlayView.get()));
    EXPECT_EQ(view->overlayView->superview(), nullptr) << "the overlay is out of the view while effects are on";
}

} // namespace
