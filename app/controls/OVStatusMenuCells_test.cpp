/*
 * Checks the rows of the status menu and the opt-in cell by building them through their factories
 * and looking at their view trees, frames, drawing and reactions to the pointer. Layout checks
 * convert an outlet's rectangle into the cell's coordinates, colour checks go through
 * recordDrawing(), and the hover tests put a row into a window driven by the headless pointer. The
 * class registry is shared by the whole process: one test registers a preset button class and
 * nothing here removes it, so cells built later in the same run can get that class.
 */
#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomView.h"
#include "app/controls/OVEqualizerTableCellView.h"
#include "app/controls/OVHoverImageButton.h"
#include "app/controls/OVOptInOutCell.h"
#include "app/controls/OVOutputDeviceCellView.h"
#include "app/controls/OVSharedColors.h"
#include "app/controls/OVShowOrvoWindowTableCellView.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using Op = ui::RecordingCanvas::Operation;
using controls::test::recordDrawing;

// Reduces a recording to its kinds in drawing order, so a test can compare the whole sequence at
// once and look at paths and colours separately.
std::vector<Kind> kinds(const std::vector<Op>& ops) {
    std::vector<Kind> out;
    for (const Op& op : ops) {
        out.push_back(op.kind);
    }
    return out;
}

// An outlet is usable when the cell's own tree holds its view, inside the cell's bounds.
void expectInsideCell(const ui::View& cell, const std::shared_ptr<ui::View>& outlet, const std::string& name) {
    // In a helper an ASSERT returns only from the helper: a missing outlet is reported and not
    // dereferenced below, and the caller's loop goes on to the next outlet.
    ASSERT_NE(outlet, nullptr) << name;
    EXPECT_TRUE(outlet->isDescendantOf(&cell)) << name;
    // Outlets may sit several views deep, so the rectangle is converted to the cell's coordinates
    // before it is compared with the cell's bounds.
    const ui::Rect inCell = outlet->convertRectToView(outlet->bounds(), &cell);
    // The far edges get a slack of 1e-9 because conversion can leave a rounding error. An outlet
    // that ends exactly at 352 in a cell 352 wide passes, one that ends at 353 does not.
    EXPECT_TRUE(cell.bounds().contains(inCell.origin) && inCell.maxX() <= cell.bounds().maxX() + 1e-9 &&
                inCell.maxY() <= cell.bounds().maxY() + 1e-9)
        << name << " lies outside the cell";
}

// One kind of row: how to build it, the size it must have and how to reach its outlets. The
// outlets come from a function because they exist only once `make` has run, and it takes the base
// class so that rows of different classes fit in one table.
struct CellCase {
    const char* name;
    std::function<std::shared_ptr<ui::TableCellView>()> make;
    ui::Size size;
    // Outlets by name.
    std::function<std::vector<std::pair<std::string, std::shared_ptr<ui::View>>>(ui::TableCellView&)> outlets;
};

TEST(OVStatusMenuCellsTest, EveryRowIsLaidOutForTheMenuWithAllItsOutletsInside) {
    const std::vector<CellCase> cases = {
        {"Equalizer",
         [] { return OVEqualizerTableCellView::makeCell(); },
         {352, 56},
         [](ui::TableCellView& view) {
             // A cast to a reference throws std::bad_cast when the factory built another class, so
             // a wrong type fails the test here instead of giving a null pointer.
             auto& cell = dynamic_cast<OVEqualizerTableCellView&>(view);
             return std::vector<std::pair<std::string, std::shared_ptr<ui::View>>>{
                 {"equalizerState", cell.equalizerState},
                 {"equalizerTextField", cell.equalizerTextField},
                 {"presetView", cell.presetView},
                 {"expandButton", cell.expandButton},
                 {"presetButton", cell.presetButton}};
         }},
        {"Preset",
         [] { return OVEqualizerTableCellView::makePresetListCell(); },
         {352, 260},
         [](ui::TableCellView& view) {
             // This is the same class as in the case above, built by its other factory. The list
             // differs too: it has the background view and leaves out the text field, the state
             // and the preset button.
             auto& cell = dynamic_cast<OVEqualizerTableCellView&>(view);
             return std::vector<std::pair<std::string, std::shared_ptr<ui::View>>>{
                 {"backgroundView", cell.backgroundView},
                 {"presetView", cell.presetView},
                 {"expandButton", cell.expandButton}};
         }},
        {"OutputDevices",
         [] { return OVOutputDeviceCellView::makeCell(); },
         {352, 56},
         [](ui::TableCellView& view) {
             auto& cell = dynamic_cast<OVOutputDeviceCellView&>(view);
             return std::vector<std::pair<std::string, std::shared_ptr<ui::View>>>{
                 {"customView", cell.customView},         {"deviceView", cell.deviceView},
                 {"outDeviceImage", cell.outDeviceImage}, {"activeDeviceButton", cell.activeDeviceButton},
                 {"expandButton", cell.expandButton},     {"opDevicesTextField", cell.opDevicesTextField}};
         }},
        {"OrvoWindow",
         [] { return OVShowOrvoWindowTableCellView::makeCell(); },
         {352, 49},
         [](ui::TableCellView& view) {
             auto& cell = dynamic_cast<OVShowOrvoWindowTableCellView&>(view);
             return std::vector<std::pair<std::string, std::shared_ptr<ui::View>>>{
                 {"showOrvoWindow", cell.showOrvoWindow},
                 {"quitOrvoWindow", cell.quitOrvoWindow},
                 {"verticalline", cell.verticalline},
                 {"hoverButton", cell.hoverButton},
                 {"textField", cell.textField()}};
         }},
    };
    // The trace adds the row's name to each failure. The size is checked with EXPECT, so a wrong
    // size does not keep the outlets from being checked as well.
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = c.make();
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->frame().size, c.size);
        for (const auto& [name, outlet] : c.outlets(*cell)) {
            expectInsideCell(*cell, outlet, name);
        }
    }
}

TEST(OVStatusMenuCellsTest, ThePresetListKeepsItsFilterTabWhereTheOwnerLooksAndItsHeaderOnTop) {
    auto cell = OVEqualizerTableCellView::makePresetListCell();
    ASSERT_FALSE(cell->subviews().empty());
    EXPECT_EQ(cell->subviews()[0], cell->backgroundView);
    // The path runs from the cell to its background view, then the header, then the tab. The first
    // step is covered by the ASSERT above; the later ones use at(), which throws on a view without
    // children instead of reading past the end.
    const auto& header = cell->subviews()[0]->subviews().at(0);
    auto tab = std::dynamic_pointer_cast<OVColorBorderView>(header->subviews().at(0));
    ASSERT_NE(tab, nullptr) << "the first subview of the first subview holds the filter tab";
    // This is an ASSERT because the title check below indexes the first button. The cast in the
    // loop gives null for a subview that is not a button.
    ASSERT_EQ(tab->subviews().size(), 3u);
    for (const auto& filter : tab->subviews()) {
        EXPECT_NE(std::dynamic_pointer_cast<ui::Button>(filter), nullptr);
    }
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Button>(tab->subviews()[0])->title(), "All");
    EXPECT_TRUE(cell->expandButton->isDescendantOf(header.get())) << "the list closes from its header";

    // A shorter list: the header stays at the top edge and the list's box takes what is left beneath it.
    cell->setFrameSize({352, 118});
    const ui::Rect headerInCell = header->convertRectToView(header->bounds(), cell.get());
    const ui::Rect listInCell = cell->presetView->convertRectToView(cell->presetView->bounds(), cell.get());
    // The y axis points up, so maxY is the upper edge. Of the 118 points, 4 stay free at the top
    // and 4 at the bottom, and the header and the list share the 110 between them without a gap or
    // an overlap.
    EXPECT_DOUBLE_EQ(headerInCell.maxY(), 118 - 4);
    EXPECT_DOUBLE_EQ(listInCell.maxY(), headerInCell.minY());
    EXPECT_DOUBLE_EQ(listInCell.minY(), 4);
    // The edges could also meet with a list of no height, so this makes sure that the short row
    // still leaves it some room.
    EXPECT_GT(listInCell.height(), 0);
}

TEST(OVStatusMenuCellsTest, TheOutputRowKeepsItsControlsAtTheTopWhenTheListMakesItTaller) {
    auto cell = OVOutputDeviceCellView::makeCell();
    EXPECT_TRUE(cell->customView->isHidden()) << "built collapsed";
    // The gap above the device view is measured at the built height of 56 and compared again after
    // the row has grown. An unchanged gap means the view moved up with the top edge; one fixed to
    // the bottom would show a gap larger by the growth.
    const double topGap = 56 - cell->deviceView->frame().maxY();
    cell->setFrameSize({352, OVOutputDeviceCellView::kListHeight});
    EXPECT_DOUBLE_EQ(OVOutputDeviceCellView::kListHeight - cell->deviceView->frame().maxY(), topGap);
    EXPECT_DOUBLE_EQ(cell->customView->frame().height(), OVOutputDeviceCellView::kListHeight - 8)
        << "the list's box fills the taller row";
}

// A stand-in for the equalizer panel's preset button, which this folder cannot see.
class RegisteredPresetButton : public ui::Button {};

TEST(OVStatusMenuCellsTest, PresetButtonsAreTheRegisteredClassOnceItIsRegistered) {
    // The registry keeps its entry for the life of the process. When the tests are repeated in one
    // run, the class is already there on the second pass, so the plain-button part is skipped
    // rather than failing.
    if (!ui::ClassRegistry::isRegistered(OVEqualizerTableCellView::kPresetButtonClassName)) {
        auto plain = OVEqualizerTableCellView::makeCell();
        ASSERT_NE(plain->presetButton, nullptr) << "a plain button while nobody registered the class";
        EXPECT_EQ(std::dynamic_pointer_cast<RegisteredPresetButton>(plain->presetButton), nullptr);
        ui::ClassRegistry::registerClass(OVEqualizerTableCellView::kPresetButtonClassName,
                                         [] { return std::make_shared<RegisteredPresetButton>(); });
    }
    // These cells are built after the registration. The plain cell above was built before it, so
    // the two together show that the class is looked up when a cell is made.
    auto equalizer = OVEqualizerTableCellView::makeCell();
    auto device = OVOutputDeviceCellView::makeCell();
    EXPECT_NE(std::dynamic_pointer_cast<RegisteredPresetButton>(equalizer->presetButton), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<RegisteredPresetButton>(device->activeDeviceButton), nullptr);
    EXPECT_EQ(equalizer->presetButton->frame(), ui::Rect(0, 0, 156, 36)) << "the template's frame, not the class's";
}

TEST(OVStatusMenuCellsTest, RowsPaintTheirBoundsInTheirColourAndTakeANewOneAtTheNextRedraw) {
    auto equalizer = OVEqualizerTableCellView::makeCell();
    auto device = OVOutputDeviceCellView::makeCell();
    auto orvo = OVShowOrvoWindowTableCellView::makeCell();
    // The view is held by reference, so the three cells must outlive the table; the shared
    // pointers above keep them alive to the end of the test.
    struct Case {
        const char* name;
        ui::View& view;
        ui::Color expected;
    };
    for (const Case& c : {Case{"equalizer", *equalizer, themeColorClear()}, Case{"device", *device, themeColorClear()},
                          Case{"orvo window", *orvo, OVThemeColor::darkBackground()}}) {
        SCOPED_TRACE(c.name);
        auto fills = recordDrawing(c.view, Kind::Fill);
        // Exactly one fill is accepted, so a background painted twice fails just as a missing one
        // does. The ASSERT also guards the index below.
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].paint.color, c.expected);
        EXPECT_EQ(fills[0].path.bounds(), c.view.bounds());
    }

    const ui::Color tint = ui::Color::rgb(0.2, 0.3, 0.4);
    // recordDrawing() draws the rows anew, so the tint shows up only if the colour is read while
    // drawing and not fixed when the cell was made.
    equalizer->setBackgroundColor(tint);
    orvo->setBackgroundColor(tint);
    EXPECT_EQ(recordDrawing(*equalizer, Kind::Fill).at(0).paint.color, tint);
    EXPECT_EQ(recordDrawing(*orvo, Kind::Fill).at(0).paint.color, tint);
}

TEST(OVStatusMenuCellsTest, TheCustomViewFillsAndClipsEverythingItDrawsToTheSameRoundedShape) {
    OVCustomView view({0, 0, 60, 30});
    const ui::BezierPath shape = ui::BezierPath::roundedRect({0, 0, 60, 30}, 4, 4);
    // Both colours go through the same view, so anything left over from the first round would show
    // in the second.
    for (const ui::Color& color : {themeColor2E3139(), ui::Color::rgb(0.5, 0.1, 0.1)}) {
        view.setBackGroundColor(color);
        auto ops = recordDrawing(view);
        EXPECT_EQ(kinds(ops), (std::vector<Kind>{Kind::Save, Kind::Clip, Kind::Fill, Kind::Restore}))
            << "the base drawing runs inside the clip, and the clip does not leak out";
        // By the sequence checked above, operation 1 is the clip and operation 2 the fill.
        EXPECT_EQ(ops[1].path, shape);
        EXPECT_EQ(ops[2].paint.color, color);
    }
}

// Shows the row in a key window whose size, 352 by 49, is the row's own, so the points given to
// the headless pointer can be read as points in the row.
class OVShowOrvoWindowRowTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 352, 49), ui::Window::kTitled);
        row_ = OVShowOrvoWindowTableCellView::makeCell();
        window_->contentView()->addSubview(row_);
        window_->makeKeyAndOrderFront();
    }

    // Both helpers look at both views, so a state in which the label and the button are both
    // visible, or both hidden, satisfies neither.
    bool labelShows() const { return !row_->textField()->isHidden() && row_->showOrvoWindow->isHidden(); }
    bool buttonShows() const { return row_->textField()->isHidden() && !row_->showOrvoWindow->isHidden(); }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVShowOrvoWindowTableCellView> row_;
};

TEST_F(OVShowOrvoWindowRowTest, ThePointerOverTheOpenAreaSwapsTheButtonForTheLabelAndLeavingPutsItBack) {
    EXPECT_TRUE(buttonShows());
    headless().moveMouse(*window_, {60, 25});
    EXPECT_TRUE(labelShows());
    headless().moveMouse(*window_, {300, 25});
    EXPECT_TRUE(buttonShows()) << "over the quit button the open button is back";

    // Whatever the label was left in, leaving restores the open button.
    headless().moveMouse(*window_, {60, 25});
    // The label is hidden by hand while the pointer is inside, which leaves neither view showing.
    // The pointer then goes to y 60, above the row's 49 points, and the button must return
    // although the label was not in its usual state.
    row_->textField()->setHidden(true);
    headless().moveMouse(*window_, {60, 60});
    EXPECT_TRUE(buttonShows());
}

// Keeps the sender of each action, so a test can check both how often the action arrived and which
// control it came from.
class OpenTarget : public ui::ActionTarget {
public:
    void open(ui::ActionTarget* sender) { senders.push_back(sender); }
    std::vector<ui::ActionTarget*> senders;
};

TEST_F(OVShowOrvoWindowRowTest, AClickInTheOpenAreaStillSendsTheOpenButtonsAction) {
    OpenTarget target;
    row_->showOrvoWindow->setTarget(&target);
    row_->showOrvoWindow->setAction(ui::Action("showOrvoWindow:", &OpenTarget::open));
    // This is the point where hovering hides the open button, yet the action must arrive once and
    // name that hidden button as its sender.
    headless().click(*window_, {60, 25});
    ASSERT_EQ(target.senders.size(), 1u) << "one click, one opening, while the label stands in";
    EXPECT_EQ(target.senders[0], row_->showOrvoWindow.get());

    // With the open button gone the row neither swaps nor fails.
    row_->showOrvoWindow.reset();
    // The two hooks are called directly, so both halves of the swap run with an empty outlet
    // whatever the pointer does. The count must stay at 1 through these calls and the click that
    // follows.
    row_->didMouseEnter();
    row_->didMouseExit();
    headless().click(*window_, {60, 25});
    EXPECT_EQ(target.senders.size(), 1u);
}

// Records the boxes it is told about. The pointers own nothing and are compared while the cell
// that holds the box is still alive.
struct OptInRecorder : OVOptInOutDelegate {
    void optInOutButtonClicked(ui::Button* box) override { boxes.push_back(box); }
    std::vector<ui::Button*> boxes;
};

TEST(OVOptInOutCellTest, ACheckBoxClickReachesTheDelegateWithTheBoxAndNothingWithoutOne) {
    auto cell = OVOptInOutCell::makeCell();
    cell->checkButton->setTag(3);
    // No delegate is set yet. This click takes the box from 0 to 1, and the one after the delegate
    // is set takes it back, which is why the last check expects 0.
    cell->checkButton->performClick(nullptr);
    EXPECT_EQ(cell->checkButton->state(), 1) << "the box still toggles, nobody is told";

    // The local pointer keeps the recorder alive for the test, however the cell holds its
    // delegate.
    auto recorder = std::make_shared<OptInRecorder>();
    cell->delegate = recorder;
    cell->checkButton->performClick(nullptr);
    ASSERT_EQ(recorder->boxes.size(), 1u);
    EXPECT_EQ(recorder->boxes[0], cell->checkButton.get());
    EXPECT_EQ(recorder->boxes[0]->tag(), 3);
    EXPECT_EQ(recorder->boxes[0]->state(), 0);
}

// The pictures the status menu's rows ask for by name are in the resources and load.
TEST(OVStatusMenuCellsTest, EveryPictureTheStatusMenuRowsNameLoads) {
    // The names are looked up as written. Their spaces, underscores, capitals and unusual
    // spellings belong to them, so a tidied name would ask for another picture.
    const char* const names[] = {
        "open_orvo",
        "open_orvo_hover",
        "3d_disabled",
        "3d_selected_status",
        "3d_normal_status",
        "spatialSurround_disabled",
        "spatialSurround_selected",
        "spatialSurround_normal",
        "user_preset",
        "user_preset_selected",
        "favorite",
        "favorite_selected",
        "navigate_back",
        "pause",
        "play",
        "default_album_art",
        "default_album_art_Q",
        "Sterio_3D_on_Headphone",
        "Sterio_3D_ON_SP",
        "Sterio_3D_off_Headphone",
        "Sterio_3D_off_SP",
        "Sterio_3D_off_MultiSP",
        "Multichannel_3D_on_Headphone",
        "Multichannel_3D_on_SP",
        "Multichannel_3D_off_SP",
        "imac_normal",
        "macbook air_normal",
        "mac mini_normal",
        "mac pro_normal",
        "mac studio_normal",
        "macbook_normal",
        "macbook pro_normal",
        "gameplay_normal",
        "custom_preset_normal",
        "bass boost preset_normal",
        "Status_bar_Orvoeffects",
        "Airplay_statusmenu",
        "Facetime_statusmenu",
        "driverON_statusmenu",
        "other-app-icon_ON",
        "other-app-icon_OFF",
        "eq_power",
        "preset_expand",
        "preset_collapse",
        "status_output_device",
    };
    for (const char* name : names) {
        auto image = ui::Image::named(name);
        // The size checks need an image, so the test stops at the first name that does not load,
        // and the names after it are not tried in that run.
        ASSERT_NE(image, nullptr) << name;
        EXPECT_GT(image->size().width, 0) << name;
        EXPECT_GT(image->size().height, 0) << name;
    }
}

} // namespace
