// The status menu's output-device section: the collapsed row's name, title and tool tips, opening and closing the
// list with the heights the host is told, a device chosen in the open list, and devices unplugged under it.
#include "app/statusmenu/OVStatusDeviceSection.h"

#include "app/controls/OVCustomView.h"
#include "app/controls/OVOutputDeviceCellView.h"
#include "app/controls/OVToolTip.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/statusmenu/OVClickThroughTableView.h"
#include "app/statusmenu/OVOutputDevicesController.h"
#include "app/statusmenu/testsupport/StatusMenuWorld.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Mode = OVStatusMenuMode;

// Fixture with simulated devices and a status menu built on them. Tests change the devices or the
// mode through world and then read the device row back from the rendered table.
class StatusDeviceSectionTest : public ::testing::Test {
protected:
    // The device manager is shared by the whole process, so its active device and list are reset
    // here, or they would leak into the next test. The world member still exists at this point,
    // since googletest destroys the fixture after TearDown.
    void TearDown() override {
        OrvoDeviceManager::shared()->setActiveDeviceId(0);
        OrvoDeviceManager::shared()->reloadDevicesExcludingVirtual();
    }

    // The reload comes first, so that devices added since the last call are listed before one
    // becomes active.
    static void makeActive(hal::ObjectID device) {
        auto manager = OrvoDeviceManager::shared();
        manager->reloadDevicesExcludingVirtual();
        manager->setActiveDeviceId(device);
    }

    OVStatusViewController& menu() {
        // The active device is chosen before the menu is made, so its first build already has a
        // device to name.
        makeActive(world.builtIn);
        world.makeStatusMenu();
        return *world.view;
    }
    int deviceRow() { return world.view->outputDeviceRowIndex(); }
    // Renders before fetching the cell, so each call sees the row as the last change left it.
    OVOutputDeviceCellView& deviceCell() {
        world.render();
        auto* cell = dynamic_cast<OVOutputDeviceCellView*>(world.cell(deviceRow()));
        EXPECT_TRUE(cell) << "the output-device row is an OVOutputDeviceCellView";
        return *cell;
    }
    std::string shownDeviceName() { return deviceCell().activeDeviceButton->attributedTitle().string(); }

    statusmenutest::StatusMenuWorld world;
};

TEST_F(StatusDeviceSectionTest, TheCollapsedRowNamesTheActiveDeviceByItsDataSource) {
    auto& view = menu();
    // The name and the data source disagree on purpose: the row must say "Headphones", not "Dock
    // Audio".
    const hal::ObjectID jack =
        world.devices().add("Dock Audio", hal::kAudioDeviceTransportTypeUSB, devicestest::kHeadphones);
    const hal::ObjectID usb = world.devices().add("USB DAC", hal::kAudioDeviceTransportTypeUSB);
    devicestest::SimulatedDevices::settle();
    // The last two cases leave the manager without a usable match, once with id 0 and once with an
    // id that was never added. Both must give an empty title, not the name left from the case
    // before.
    const struct {
        const char* name;
        hal::ObjectID active;
        std::string shown;
    } cases[] = {
        {"the built-in speaker", world.builtIn, "Internal Speakers"},
        {"the headphone jack", jack, "Headphones"},
        {"a USB output", usb, "USB DAC"},
        {"no active device", 0, ""},
        {"an active device that is not listed", 9999, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeActive(c.active);
        view.refreshLayout();
        auto& cell = deviceCell();
        EXPECT_EQ(shownDeviceName(), c.shown);
        EXPECT_EQ(cell.opDevicesTextField->attributedStringValue().string(), "O/P Device");
        EXPECT_FALSE(cell.activeDeviceButton->isHidden());
        EXPECT_TRUE(!cell.customView || cell.customView->isHidden());
    }
}

TEST_F(StatusDeviceSectionTest, TheCollapsedRowRegistersItsFiveToolTips) {
    menu();
    auto& cell = deviceCell();
    // Looked up with the key as its own fallback, just as the section does, so the comparison
    // holds with or without a translation.
    const std::string description =
        fnd::Bundle::main()->localizedString("HeadphoneProxyButtonToolTip - tipDescription",
                                             "HeadphoneProxyButtonToolTip - tipDescription");
    const std::pair<const char*, ui::View*> tips[] = {
        {"OutputDeviceExpand_StatusMenu", cell.expandButton.get()},
        {"OutputDevice_StatusMenu", cell.activeDeviceButton.get()},
        {"OutputDeviceLabel_StatusMenu", cell.opDevicesTextField.get()},
        {"OutputDeviceIcon_StatusMenu", cell.outDeviceImage.get()},
        {"OutputDeviceView_StatusMenu", cell.deviceView.get()},
    };
    for (const auto& [identifier, element] : tips) {
        SCOPED_TRACE(identifier);
        const auto tip = OVToolTipService::shared()->registeredToolTip(identifier);
        ASSERT_TRUE(tip);
        // The tip holds its view weakly. Comparing the address shows that it points at the control
        // in the rendered cell and not at one from an earlier build.
        EXPECT_EQ(tip->viewElement.lock().get(), element);
        EXPECT_EQ(tip->tipDescription, description);
    }
}

TEST_F(StatusDeviceSectionTest, OpeningAddsTheListsHeightOverTheNormalMenuAndClosingGivesItBack) {
    auto& view = menu();
    // Devices besides the built-in one before each opening, and what the list adds then.
    const struct {
        int add;
        int devices;
        double added;
    } steps[] = {{0, 1, 64}, {1, 2, 104}, {1, 3, 124}, {2, 5, 124}};
    for (const auto& step : steps) {
        world.addOutputDevices(step.add);
        // The content-source row is part of both the normal and the open height, so the difference
        // must be the same with and without it.
        for (const bool contentSource : {false, true}) {
            SCOPED_TRACE(std::to_string(step.devices) + " devices" + (contentSource ? ", content source" : ""));
            world.contentSourceShown = contentSource;
            view.refreshLayout();
            const double normal = world.host->lastHeight();
            world.click(*deviceCell().expandButton);
            EXPECT_EQ(view.statusMenuMode(), Mode::eStatusMenuModeOutputDevices);
            EXPECT_DOUBLE_EQ(world.host->lastHeight() - normal, step.added);
            EXPECT_EQ(world.host->widths.back(), 352);
            world.render();
            // The row itself has the list's full height; the 56 is subtracted only in what the
            // whole menu gains.
            EXPECT_DOUBLE_EQ(world.rowHeight(deviceRow()), std::min(180.0, (step.devices + 2) * 40.0));
            ASSERT_TRUE(view.deviceSection().outputDeviceController());
            EXPECT_FALSE(deviceCell().customView->isHidden());
            EXPECT_TRUE(deviceCell().activeDeviceButton->isHidden());

            view.deviceSection().collapseDevicesView();
            EXPECT_EQ(view.statusMenuMode(), Mode::eStatusMenuModeNormal);
            // Closing must come back to the exact height recorded before opening, or the menu
            // would creep in size over repeated use.
            EXPECT_DOUBLE_EQ(world.host->lastHeight(), normal);
            world.render();
            EXPECT_DOUBLE_EQ(world.rowHeight(deviceRow()), 56);
        }
    }
}

TEST_F(StatusDeviceSectionTest, OpeningFromThePresetListClosesThePresetListFirst) {
    auto& view = menu();
    // Sets the mode directly, so no preset outline has been opened through the section. Closing
    // has to cope with having no list to remove.
    view.setStatusMenuMode(Mode::eStatusMenuModeEQPreset);
    view.refreshLayout();
    view.deviceSection().expandOutputDevices(nullptr);
    EXPECT_EQ(view.statusMenuMode(), Mode::eStatusMenuModeOutputDevices);
    const auto identifiers = world.identifiers();
    // The preset row must have turned back into a single equalizer row, with neither form left
    // over nor doubled.
    EXPECT_EQ(std::count(identifiers.begin(), identifiers.end(), "Preset"), 0);
    EXPECT_EQ(std::count(identifiers.begin(), identifiers.end(), "Equalizer"), 1);
}

TEST_F(StatusDeviceSectionTest, AClickInTheOpenListSwitchesTheDeviceAndADoubleClickClosesIt) {
    auto& view = menu();
    world.addOutputDevices(1);
    view.deviceSection().expandOutputDevices(nullptr);
    world.render();
    const auto& list = view.deviceSection().outputDeviceController();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isStatusMenu()) << "the list takes the menu's look";
    ASSERT_EQ(list->tableView->numberOfRows(), 2);
    // Row 0 is the built-in device that menu() made active, so the click on row 1 below is a real
    // change.
    EXPECT_EQ(list->activeRow(), 0);

    world.click(*list->tableView->viewAtColumn(0, 1, true));
    EXPECT_EQ(defaultOutputDevice(), list->devices()->at(1).id());
    EXPECT_EQ(view.statusMenuMode(), Mode::eStatusMenuModeOutputDevices) << "choosing a device leaves the list open";

    // Counts the heights told so far. Closing must add to them, which shows that the host was told
    // and not just that the mode changed.
    const double normalHeights = static_cast<double>(world.host->heights.size());
    list->collapseButtonClick(nullptr);
    EXPECT_EQ(view.statusMenuMode(), Mode::eStatusMenuModeNormal);
    EXPECT_GT(static_cast<double>(world.host->heights.size()), normalHeights);
}

TEST_F(StatusDeviceSectionTest, UnpluggingTheActiveDeviceLeavesTheRowsWhole) {
    auto& view = menu();
    world.addOutputDevices(2);
    view.deviceSection().expandOutputDevices(nullptr);
    world.render();
    // Held by value, unlike the reference in the test above, so the controller stays usable after
    // tearDown drops the section's own pointer.
    const auto list = view.deviceSection().outputDeviceController();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->tableView->numberOfRows(), 3);
    const hal::ObjectID last = list->devices()->at(2).id();

    // The last device goes; the menu's height is worked out again before the list hears of it.
    world.devices().sim->removeDevice(last);
    view.refreshLayout();
    world.render();
    // The section reloads before it counts and so sees 2 devices, while the open list still
    // answers for its old third row.
    EXPECT_EQ(view.deviceSection().outputDeviceCount(), 2);
    EXPECT_EQ(list->displayNameOfRow(2), "USB Output 2");
    // A click on the row of the device that has gone must not make that device the default output.
    world.click(*list->tableView->viewAtColumn(0, 2, true));
    EXPECT_NE(defaultOutputDevice(), last);

    // Closed again with the active device gone: the row names nothing rather than another device.
    makeActive(last);
    view.deviceSection().collapseDevicesView();
    EXPECT_EQ(shownDeviceName(), "");

    // Called twice because tear-down has to be repeatable; the second call finds no list to drop.
    view.tearDown();
    view.tearDown();
    EXPECT_FALSE(view.deviceSection().outputDeviceController());
}

} // namespace
