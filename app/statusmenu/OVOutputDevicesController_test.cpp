// The status menu's output-device list over simulated devices: the rows' names and active mark, the two looks,
// clicks (active or not), the double click that closes it and a device unplugged under it.
#include "app/statusmenu/OVOutputDevicesController.h"

#include "app/controls/OVCustomTableCellView.h"
#include "app/controls/OVThemeColor.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/statusmenu/OVClickThroughTableView.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/FourCC.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The uid comes from the name ("Dock Audio" gives "Dock Audio-uid"), so devices added to one
// backend need distinct names. A dataSource of 0 leaves the device without a list of sources.
hal::DeviceDescription output(std::string name, uint32_t transport, uint32_t dataSource = 0) {
    hal::DeviceDescription device;
    device.name = std::move(name);
    device.uid = device.name + "-uid";
    device.transportType = transport;
    device.outputDataSource = dataSource;
    if (dataSource != 0) {
        device.availableDataSources = {au::fourcc("ispk"), au::fourcc("hdpn")};
    }
    // Keeps the simulated devices out of the running for default input; the tests deal with
    // outputs alone.
    device.canBeDefaultInput = false;
    return device;
}

// Counts the list's requests to close, so a test can tell one request from two or none.
class CollapseRecorder : public OVOutputDevicesControllerDelegate {
public:
    void collapseDevicesView() override { ++collapses; }
    int collapses = 0;
};

// Three outputs (the computer's own on its internal speaker, a USB headset, a dock on its headphone jack), the
// headset active; the list in a window of its own, as tall as the status menu gives it.
class OutputDevicesListTest : public ::testing::Test {
protected:
    // The backend has to be installed before devices can be added to it. The order of the
    // addDevice calls is the row order the tests rely on: speakers 0, headset 1, dock 2.
    void SetUp() override {
        backend = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
        speakers = backend->addDevice(output("MacBook Speakers", hal::kAudioDeviceTransportTypeBuiltIn,
                                             au::fourcc("ispk")));
        headset = backend->addDevice(output("USB Headset", hal::kAudioDeviceTransportTypeUSB));
        dock = backend->addDevice(output("Dock Audio", hal::kAudioDeviceTransportTypeUSB, au::fourcc("hdpn")));
        makeActive(headset);
    }
    // The window lets go of the list's view before the list itself goes. The shared device manager
    // outlives the fixture, so its active id is cleared here rather than carried into the next
    // test.
    void TearDown() override {
        if (window) {
            window->orderOut();
            window->setContentView(nullptr);
        }
        list.reset();
        OrvoDeviceManager::shared()->setActiveDeviceId(0);
        OrvoDeviceManager::shared()->reloadDevicesExcludingVirtual();
        backend->uninstall();
    }

    // Sets the simulated system's default and the manager's active id together but posts no
    // notice, so an open list is not told; followDefault adds the notice.
    void makeActive(hal::ObjectID device) {
        backend->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, device);
        OrvoDeviceManager::shared()->setActiveDeviceId(device);
    }
    // What the director does once it has followed a change of the system's default output.
    void followDefault() {
        // The id is read back from the system rather than passed in, so after a click that
        // switched nothing the former device stays active.
        makeActive(defaultOutputDevice());
        fnd::NotificationCenter::defaultCenter().post(OVOutputDevicesController::kOutputDeviceSwitchNotification);
    }

    // Builds a new list and window, replacing those of an earlier call, so a test may loop over
    // cases. The look and the delegate are set before view() is asked for, because that call loads
    // the views.
    OVOutputDevicesController& show(bool statusMenu) {
        list = std::make_shared<OVOutputDevicesController>();
        list->setIsStatusMenu(statusMenu);
        list->setDelegate(&recorder);
        window = std::make_shared<ui::Window>(ui::Rect{100, 100, 352, 180}, ui::Window::kBorderless);
        window->setContentView(list->view());
        window->makeKeyAndOrderFront();
        render();
        return *list;
    }
    // Constraints are solved first, since the table's size decides which rows are visible and get
    // cells; drawing comes last.
    void render() {
        window->contentView()->layoutSubtreeIfNeeded();
        list->tableView->layoutVisibleRows();
        window->display();
    }
    // The false argument asks for an existing cell without making one, hence the render
    // beforehand. The result is null when the row has no cell or its cell has another type.
    OVCustomTableCellView* cell(int row) {
        render();
        return dynamic_cast<OVCustomTableCellView*>(list->tableView->viewAtColumn(0, row, false));
    }
    // The placeholder turns a missing cell into a readable mismatch instead of a null dereference.
    std::string shownName(int row) {
        OVCustomTableCellView* shown = cell(row);
        return shown && shown->textField() ? shown->textField()->stringValue() : "<no cell>";
    }
    // Reads the marks off the cells on screen instead of asking activeRow(), so it checks what the
    // user sees. A row without a cell counts as unmarked.
    std::vector<int> activeRows() {
        std::vector<int> rows;
        for (int row = 0; row < list->tableView->numberOfRows(); ++row) {
            if (OVCustomTableCellView* shown = cell(row);
                shown && shown->state() == OVRowViewState::ovRowViewStateActive) {
                rows.push_back(row);
            }
        }
        return rows;
    }
    void click(int row, int clicks = 1) {
        render();
        // Converting to a null view gives window coordinates, which the simulated click expects.
        // The point is worked out once, so the second click of a pair lands on the same spot even
        // if the first one changes the table.
        const ui::Rect rect = list->tableView->convertRectToView(list->tableView->rectOfRow(row), nullptr);
        for (int i = 0; i < clicks; ++i) {
            headless().click(*window, {rect.midX(), rect.midY()});
        }
    }
    ui::HeadlessWindowServer& headless() {
        // A cast to a reference throws std::bad_cast if the tests run on another window server, so
        // a wrong setup fails at once.
        return dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
    }

    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    std::shared_ptr<hal::SimulatedBackend> backend;
    hal::ObjectID speakers = 0;
    hal::ObjectID headset = 0;
    hal::ObjectID dock = 0;
    // Declared before the list, so it is destroyed after it: the list holds the delegate as a
    // plain pointer.
    CollapseRecorder recorder;
    std::shared_ptr<OVOutputDevicesController> list;
    std::shared_ptr<ui::Window> window;
};

TEST_F(OutputDevicesListTest, ListsEveryOutputByItsShownNameInEitherLook) {
    const struct {
        bool statusMenu;
        double rowHeight;
        std::string header;
    } looks[] = {{true, 28, "Select O/P device"}, {false, 40, ""}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.statusMenu ? "status menu" : "pop-over");
        auto& shown = show(look.statusMenu);
        ASSERT_EQ(shown.tableView->numberOfRows(), 3);
        // The data source names the built-in speaker and the headphone jack, whatever the devices are called.
        EXPECT_EQ(shownName(0), "Internal Speakers");
        EXPECT_EQ(shownName(1), "USB Headset");
        EXPECT_EQ(shownName(2), "Headphones");
        EXPECT_EQ(activeRows(), std::vector<int>{1});
        EXPECT_DOUBLE_EQ(shown.tableView->rectOfRow(2).height(), look.rowHeight);
        EXPECT_EQ(shown.headerTextField->stringValue(), look.header);
        // The names are light on the dark section, never the text's default black.
        const auto name = cell(0)->textField()->attributedStringValue().attributesAtIndex(0).foregroundColor;
        // An assertion rather than an expectation, because the next line dereferences the
        // optional.
        ASSERT_TRUE(name.has_value());
        // The components add up to 0 for black and 3 for white, so a sum above 1.5 means lighter
        // than middle grey on average.
        EXPECT_GT(name->redComponent() + name->greenComponent() + name->blueComponent(), 1.5);
        if (look.statusMenu) {
            EXPECT_EQ(cell(0)->highlightStateColor, ui::Color::rgb(21 / 256.0, 119 / 256.0, 193 / 256.0));
            EXPECT_DOUBLE_EQ(cell(0)->textFieldLeadingConstraint->constant(), 8);
        }
    }
}

TEST_F(OutputDevicesListTest, WithNoKnownActiveDeviceNoRowIsActive) {
    // Cleared before the list is built, so this covers the first load; the notice further down
    // covers a reload.
    OrvoDeviceManager::shared()->setActiveDeviceId(0);
    auto& shown = show(true);
    EXPECT_EQ(shown.activeRow(), -1);
    EXPECT_TRUE(activeRows().empty());

    // The director's notice of a device that is not listed (the product's own, say) marks nothing either.
    OrvoDeviceManager::shared()->setActiveDeviceId(9999);
    fnd::NotificationCenter::defaultCenter().post(OVOutputDevicesController::kOutputDeviceSwitchNotification);
    EXPECT_TRUE(activeRows().empty());
}

TEST_F(OutputDevicesListTest, AClickSwitchesToAnotherDeviceAtOnceEvenWhileTheApplicationIsInactive) {
    const struct {
        const char* name;
        int row;
        bool applicationActive;
        bool switches;
    } cases[] = {
        {"the active device", 1, true, false},
        {"the active device, inactive", 1, false, false},
        {"another device", 0, true, true},
        {"another device, inactive: the first click counts", 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have moved the output, so each case starts again from the headset in
        // row 1.
        makeActive(headset);
        show(true);
        if (c.applicationActive) {
            ui::Application::shared().activateIgnoringOtherApps(true);
        } else {
            // Taking the window out and putting it back with orderFront shows it without making it
            // key; the assertion confirms that before the click is sent.
            window->orderOut();
            ui::Application::shared().deactivate();
            window->orderFront();
            ASSERT_FALSE(window->isKeyWindow());
        }
        click(c.row);
        const hal::ObjectID expected = c.switches ? list->devices()->at(static_cast<size_t>(c.row)).id() : headset;
        // Checked before followDefault runs, so the switch must come from the click itself and not
        // from the notice.
        EXPECT_EQ(defaultOutputDevice(), expected);
        // Choosing a device leaves the list open.
        EXPECT_EQ(recorder.collapses, 0);

        // The device comes back through the director's notice, which moves the mark.
        followDefault();
        EXPECT_EQ(activeRows(), std::vector<int>{c.switches ? c.row : 1});
    }
}

TEST_F(OutputDevicesListTest, AClickOnTheFormerDeviceAfterAnOutsideSwitchSwitchesBack) {
    show(true);
    click(0);
    followDefault();
    ASSERT_EQ(defaultOutputDevice(), speakers);
    // Another program moves the output back to the headset.
    makeActive(headset);
    followDefault();
    // This is the second click on row 0. A table reports changes of selection, so the notice must
    // have moved the selection off this row for the click to count.
    click(0);
    EXPECT_EQ(defaultOutputDevice(), speakers);
}

TEST_F(OutputDevicesListTest, ADoubleClickAsksToCloseTheList) {
    show(true);
    click(0, 2);
    // The row clicked is not the active one, and the pair of clicks must still yield a single
    // request.
    EXPECT_EQ(recorder.collapses, 1);
}

TEST_F(OutputDevicesListTest, ADeviceUnpluggedUnderTheListKeepsItsRowUntilTheNoticeAndCrashesNothing) {
    show(true);
    ASSERT_EQ(shownName(2), "Headphones");
    backend->removeDevice(dock);
    // Someone else reloads the manager's list, which is now one shorter than the rows.
    OrvoDeviceManager::shared()->reloadDevicesExcludingVirtual();
    // Confirms the mismatch the test is about: the manager now has two devices while the list's
    // record still has three.
    ASSERT_EQ(OrvoDeviceManager::shared()->devices().size(), 2u);

    // Makes the table ask for its cells again without renewing the record, so row 2 is built for a
    // device that no longer exists.
    list->tableView->reloadData();
    EXPECT_EQ(shownName(1), "USB Headset");
    // With the device gone its data source no longer yields "Headphones", so the row falls back to
    // the recorded name.
    EXPECT_EQ(shownName(2), "Dock Audio") << "the row keeps the name it was listed with";
    click(2);
    EXPECT_EQ(defaultOutputDevice(), headset) << "a device that is gone cannot become the output";

    fnd::NotificationCenter::defaultCenter().post(OVOutputDevicesController::kOutputDeviceSwitchNotification);
    // The notice renews the record. The dock was last, so the headset keeps row 1 and its mark.
    EXPECT_EQ(list->tableView->numberOfRows(), 2);
    EXPECT_EQ(activeRows(), std::vector<int>{1});
}

} // namespace
