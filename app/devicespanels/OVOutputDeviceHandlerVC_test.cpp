// The output-device list of the headphone pop-over over simulated devices: its rows, clicks, the director's switch
// notification, the virtual-device answer for the carousel and the rows' hover and selection looks.
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVHeadphoneProfileController.h"
#include "app/devicespanels/OVOutputDeviceHandlerVC.h"
#include "app/devicespanels/OVOutputDeviceRowView.h"
#include "app/devicespanels/OVOutputDeviceTableCellView.h"
#include "app/devicespanels/OVOutputDeviceTableView.h"
#include "app/devicespanels/testsupport/HeadphonePopOverWorld.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using devicespanelstest::HeadphonePopOverWorld;

// The colours a view's drawing fills with, in order.
std::vector<ui::Color> fills(ui::View& view) {
    // Records the drawing operations instead of making pixels. The scope makes the context current
    // while drawRect runs, because views draw through the current context and are not handed one.
    ui::RecordingCanvas canvas;
    ui::GraphicsContext context(canvas, view.isFlipped());
    ui::GraphicsContext::Scope scope(context);
    view.drawRect(view.bounds());
    std::vector<ui::Color> colours;
    for (const auto& operation : canvas.operations()) {
        // Other kinds of operation are left out, so an empty result means no fills, not that
        // nothing was drawn.
        if (operation.kind == ui::RecordingCanvas::Operation::Kind::Fill) {
            colours.push_back(operation.paint.color);
        }
    }
    return colours;
}

class OutputDeviceListTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the tests may use list and its
    // table without checking them.
    void SetUp() override {
        panel = world.showPanel();
        list = panel->outputDeviceVC();
        ASSERT_TRUE(list);
        ASSERT_TRUE(list->tableView);
    }

    // Renders first so that the rows are laid out and changes made since the last pass show. The
    // result is a plain pointer into the table, null for a row without a cell, so the tests fetch
    // it anew instead of keeping it.
    OVOutputDeviceTableCellView* cell(int row) {
        world.render();
        return dynamic_cast<OVOutputDeviceTableCellView*>(list->tableView->viewAtColumn(0, row, false));
    }
    ui::Point rowCentre(int row) {
        // Converting to a null view gives window coordinates, which the simulated mouse expects.
        const ui::Rect rect = list->tableView->convertRectToView(list->tableView->rectOfRow(row), nullptr);
        return {rect.midX(), rect.midY()};
    }
    void clickRow(int row) { world.headless().click(world.window(), rowCentre(row)); }
    // Marked: the arrow shows and the name takes the selected colour.
    bool isMarked(int row) {
        // Needs all three signs at once, so a false answer only says that one is absent. To show
        // that a row is fully plain, a test has to check the arrow and the colour separately, as
        // the first test does for row 0.
        OVOutputDeviceTableCellView* shown = cell(row);
        return shown && shown->isSelected && !shown->arrowIcon->isHidden() &&
               shown->textField()->textColor() == list->textColorSelected();
    }

    // Declared first and so destroyed last: the panel and the list let go of their references
    // before the simulated world goes away.
    HeadphonePopOverWorld world;
    std::shared_ptr<OVHeadphoneProfileController> panel;
    std::shared_ptr<OVOutputDeviceHandlerVC> list;
};

TEST_F(OutputDeviceListTest, ListsTheRealOutputsByTheirShownNamesWithTheActiveOneMarked) {
    ASSERT_EQ(list->tableView->numberOfRows(), 3);
    // In row order, so the index is the row. The headset at row 1 is the active device when the
    // panel opens.
    const std::vector<std::string> names = {"Internal Speakers", "USB Headset", "Loopback"};
    for (int row = 0; row < 3; ++row) {
        ASSERT_TRUE(cell(row)) << row;
        EXPECT_EQ(cell(row)->textField()->stringValue(), names[static_cast<size_t>(row)])
            << "the internal speaker's data source names it, whatever the device is called";
    }
    EXPECT_EQ(list->currentSelectedRow(), 1);
    EXPECT_EQ(list->tableView->selectedRow(), 1);
    EXPECT_TRUE(isMarked(1));
    EXPECT_FALSE(isMarked(0));
    EXPECT_TRUE(cell(0)->arrowIcon->isHidden());
    EXPECT_EQ(cell(0)->textField()->textColor(), list->textColorNormal());
}

TEST_F(OutputDeviceListTest, AClickOnARowSwitchesOnlyWhenItIsAnotherDevice) {
    struct Case {
        const char* name;
        // -1: the empty area below the rows.
        int row;
        hal::ObjectID defaultBefore;
        hal::ObjectID defaultAfter;
        int current;
    };
    const std::vector<Case> cases = {
        {"another row", 0, world.headset(), world.internalSpeakers(), 0},
        // The system's default differs from the list's active row, so a switch would show.
        {"the current row", 1, world.loopback(), world.loopback(), 1},
        {"the empty area", -1, world.headset(), world.headset(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts every case back to the same start, row 1 current and marked, whatever the case
        // before it left behind.
        world.switchOutput(world.headset());
        // Changes only the simulated system's default; the list still has row 1 as current, which
        // the assertions below confirm before the click.
        world.backend().setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, c.defaultBefore);
        ASSERT_EQ(list->currentSelectedRow(), 1);
        ASSERT_TRUE(isMarked(1));

        if (c.row >= 0) {
            clickRow(c.row);
        } else {
            const ui::Rect below = list->tableView->convertRectToView(list->tableView->rectOfRow(2), nullptr);
            // Window y grows upwards, so minY - 20 lies 20 below the last row. Three rows of 30
            // fill 90 of the 170 high list, which leaves the point in its empty part.
            world.headless().click(world.window(), {below.midX(), below.minY() - 20});
        }
        // In the second case the default stays on the loopback, although the clicked row is the
        // headset: a click on the current row must not switch anything.
        EXPECT_EQ(defaultOutputDevice(), c.defaultAfter);
        EXPECT_EQ(list->currentSelectedRow(), c.current);
        // Row 1 was current before each click, so it is the previous row afterwards, even when the
        // click hit it again.
        EXPECT_EQ(list->previousSelectedRow(), 1);
        EXPECT_EQ(isMarked(1), c.current == 1) << "the row left behind is restyled";
        if (c.current >= 0) {
            EXPECT_TRUE(isMarked(c.current));
        }
    }
}

TEST_F(OutputDeviceListTest, TheDirectorsSwitchNotificationMarksTheNewActiveDevice) {
    world.switchOutput(world.internalSpeakers());
    EXPECT_EQ(list->currentSelectedRow(), 0);
    EXPECT_EQ(list->tableView->selectedRow(), 0);
    EXPECT_TRUE(isMarked(0));
    EXPECT_FALSE(isMarked(1));

    // An active device outside the list (the program's own virtual device, say) leaves the mark where it was.
    OrvoDeviceManager::shared()->setActiveDeviceId(9999);
    // Posted without an object or contents: the handler reads the active id from the manager,
    // finds no row for 9999 and keeps row 0.
    fnd::NotificationCenter::defaultCenter().post(OVOutputDeviceHandlerVC::kOutputDeviceSwitchNotification);
    EXPECT_EQ(list->currentSelectedRow(), 0);
    EXPECT_TRUE(isMarked(0));
}

TEST_F(OutputDeviceListTest, AnswersWhetherTheActiveOutputIsAVirtualDevice) {
    // Virtual by transport type but barred from being the default output, so only the check of the
    // output flag can turn it down.
    hal::DeviceDescription fixed;
    fixed.name = "Fixed Virtual";
    fixed.transportType = hal::kAudioDeviceTransportTypeVirtual;
    fixed.canBeDefaultOutput = false;
    const hal::ObjectID notDefaultable = world.backend().addDevice(fixed);
    struct Case {
        const char* name;
        hal::ObjectID active;
        bool isVirtual;
    };
    const std::vector<Case> cases = {
        {"the internal speaker", world.internalSpeakers(), false},
        {"a USB headset", world.headset(), false},
        {"another program's loopback", world.loopback(), true},
        {"a virtual device that cannot be the default output", notDefaultable, false},
        {"a device outside the list", 9999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch also makes the list reload, which brings in the device added after the panel
        // was shown. For 9999 no position is found, and the answer is false without any property
        // being read.
        world.switchOutput(c.active);
        EXPECT_EQ(list->isActiveOutputDeviceVirtual(), c.isVirtual);
    }
}

TEST_F(OutputDeviceListTest, HoverFillsARowThatIsNotCurrentAndLeavesTheCurrentOneClear) {
    world.headless().moveMouse(world.window(), rowCentre(0));
    ASSERT_TRUE(cell(0)->mouseHover);
    // The last fill is the one compared, since it covers whatever was filled before it. Row 0 is
    // not the current row, so its hover colour shows.
    EXPECT_EQ(fills(*cell(0)).back(), cell(0)->hoverColor);

    world.headless().moveMouse(world.window(), rowCentre(1));
    EXPECT_FALSE(cell(0)->mouseHover) << "leaving the row ends its hover";
    EXPECT_EQ(fills(*cell(0)).back(), ui::Color::clear());
    ASSERT_TRUE(cell(1)->mouseHover);
    // The mouse is over this row and mouseHover is set, yet being current wins over the hover.
    EXPECT_EQ(fills(*cell(1)).back(), ui::Color::clear()) << "the current row keeps its clear background";

    // The mouse has not moved, so it is the reuse itself that ends the hover; otherwise the cell
    // could carry it to another row.
    cell(1)->prepareForReuse();
    EXPECT_FALSE(cell(1)->mouseHover);
}

TEST(OutputDeviceRowViewTest, DrawsItsBlueSelectionWhateverTheTableAsksAndIsNeverEmphasized) {
    OVOutputDeviceRowView row(ui::Rect{0, 0, 160, 30});
    row.setSelected(true);
    row.setEmphasized(true);
    EXPECT_FALSE(row.isEmphasized());
    // This style asks for no selection drawing, yet exactly one fill in the row's own colour is
    // expected.
    row.setSelectionHighlightStyle(ui::TableViewSelectionHighlightStyle::None);
    EXPECT_EQ(fills(row), std::vector<ui::Color>{row.bgColor});
    EXPECT_EQ(row.bgColor, ui::Color::rgb(0.140625, 0.3359375, 0.63671875));

    row.setSelected(false);
    // An unselected row fills nothing at all, not even with the clear colour.
    EXPECT_TRUE(fills(row).empty());
}

} // namespace
