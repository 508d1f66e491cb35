// The per-application volume list over the real driver: rows from the controller's list, the actions that go to the
// controller, the looks each row takes and what a single action redraws.

#include "app/volumeviews/OVAppListViewController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomImageView.h"
#include "app/controls/OVCustomSliderCell.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/volumeviews/OVOtherAppsTableCellView.h"
#include "app/volumeviews/testsupport/VolumeViewsWorld.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using volumeviewstest::VolumeViewsWorld;

// Counts the row views it hands out, by row.
class CountingList : public OVAppListViewController {
public:
    using OVAppListViewController::OVAppListViewController;
    // Counts each request before passing it to the real list, so a row is counted even if no view
    // comes back for it. The key is the row the outline gives for the item, not the node's tag.
    std::shared_ptr<ui::View> outlineViewViewForTableColumn(ui::OutlineView& outline, ui::TableColumn* column,
                                                            const Item& item) override {
        ++made[outline.rowForItem(item)];
        return OVAppListViewController::outlineViewViewForTableColumn(outline, column, item);
    }
    // A row that was never asked for has no entry at all, so comparing the whole map also proves
    // that no other row was drawn.
    std::map<int, int> made;
};

// Runs each test against a world with two applications, Player and Radio, next to whatever groups
// the list brings. Both are added before per-application volume starts, so the first list a test
// builds already has their rows.
class AppListTest : public VolumeViewsWorld {
protected:
    void SetUp() override {
        VolumeViewsWorld::SetUp();
        addApplication(1100, "org.example.Player", "Player");
        addApplication(1200, "org.example.Radio", "Radio");
        startPerApplicationVolume();
    }
    // Finds a row by its name, because the groups in front of the applications shift their
    // positions. The result is the node's tag, which is also the outline's row; -1 means no node
    // has that name. It reads the nodes without a check, so the list must have been built once.
    int rowOf(OVAppListViewController& list, const std::string& name) {
        for (const auto& node : *list.appNodes()) {
            if (node->nodeName == name) {
                return static_cast<int>(node->tag);
            }
        }
        return -1;
    }
    // A button without an image gives an empty string, so a comparison with an image name fails as
    // a plain mismatch instead of reading through a null pointer.
    static std::string imageOf(const ui::Button& button) {
        return button.image() ? button.image()->name() : std::string();
    }
};

// Checks the three things that must agree for a row: the node's place in the vector, its tag, and
// the client at that index. The row actions find their node through the tag, so a shift between
// them would change another client's volume.
TEST_F(AppListTest, RowsFollowTheViewModelsListInItsOrder) {
    auto list = makeList();
    ASSERT_TRUE(list->view);
    ASSERT_TRUE(list->appNodes());
    const auto& clients = list->applistVM()->audioClientList();
    ASSERT_EQ(list->appNodes()->size(), static_cast<size_t>(clients->audioClientListCount()));
    ASSERT_EQ(list->applistOutlineView->numberOfRows(), clients->audioClientListCount());
    for (size_t i = 0; i < list->appNodes()->size(); ++i) {
        const auto& node = *(*list->appNodes())[i];
        EXPECT_EQ(node.tag, static_cast<int64_t>(i));
        EXPECT_EQ(node.nodeName, clients->audioClientAtIndex(static_cast<int64_t>(i))->clientName());
        // Group rows are taller because they carry a description line between the name and the
        // controls. The heights are written out as numbers so that a changed constant shows up
        // here.
        const double height = node.isGroupNode ? 103 : 76;
        EXPECT_EQ(list->applistOutlineView->rectOfRow(static_cast<int>(i)).height(), height) << i;
    }
    EXPECT_GE(rowOf(*list, "Player"), 0);
    EXPECT_GE(rowOf(*list, "Radio"), 0);
    // Asks the delegate directly, with the first node as the item; refusing it keeps a click from
    // selecting the row.
    EXPECT_FALSE(list->outlineViewShouldSelectItem(*list->applistOutlineView, (*list->appNodes())[0]));
}

TEST_F(AppListTest, TheFirstAwakeningAloneBuildsTheRows) {
    auto list = makeList();
    // Holds the node itself and not just its address: while this pointer lives, a rebuilt node
    // cannot be given the same address, so the comparison below really tells old from new.
    const auto before = (*list->appNodes())[0];
    // Each row view made from the nib wakes its owner again.
    for (int row = 0; row < list->applistOutlineView->numberOfRows(); ++row) {
        ASSERT_NE(cell(*list, row), nullptr);
    }
    // One more awakening by hand, after those the row views caused, must leave the same node
    // object in place.
    list->awakeFromNib();
    EXPECT_EQ((*list->appNodes())[0], before) << "a later awakening rebuilt the rows";
}

// The cases are picked so that rounding would fail: 75.6 would become 76% and 99.99 would become
// 100%, while cutting gives 75% and 99%. A level of 0.4 reads 0% although it is not zero.
TEST_F(AppListTest, ThePercentageIsTheLevelCutTowardZero) {
    auto list = makeList();
    const int row = rowOf(*list, "Player");
    for (const auto& [level, text] :
         std::vector<std::pair<double, std::string>>{{75.6, "75%"}, {99.99, "99%"}, {0.4, "0%"}, {100, "100%"}}) {
        controller->updateVolumeLevel(level, *client("Player"));
        // The nodes hold the level as it was at the last rebuild, so the rows have to be rebuilt
        // between the controller's change and the reading of the text.
        list->reloadAppNodes();
        EXPECT_EQ(cell(*list, row)->volumeField->stringValue(), text) << level;
    }
}

// Each row has two sliders, a full one and a dimmed one, each in its own container. Their looks
// are checked on the cells, because colours, knob shape and track height belong to the cell and
// not to the slider.
TEST_F(AppListTest, TheSlidersAreMadeOncePerRowViewWithTheirLooks) {
    auto list = makeList();
    OVOtherAppsTableCellView* row = cell(*list, rowOf(*list, "Player"));
    ASSERT_TRUE(row->activeVolumeSlider && row->deactiveVolumeSlider);
    const auto shown = row->activeVolumeSlider;
    auto* shownCell = dynamic_cast<OVCustomSliderCell*>(shown->cell().get());
    auto* dimmedCell = dynamic_cast<OVCustomSliderCell*>(row->deactiveVolumeSlider->cell().get());
    ASSERT_TRUE(shownCell && dimmedCell);
    // The colours are compared exactly, so the divisor matters: 0x15 is 21, and 21 / 256 is not
    // the same number as 21 / 255.
    EXPECT_EQ(shownCell->leftPathColor, ui::Color::rgb(0x15 / 256.0, 0x77 / 256.0, 0xC1 / 256.0, 1));
    EXPECT_EQ(shownCell->rightPathColor, ui::Color::rgb(0x35 / 256.0, 0x38 / 256.0, 0x39 / 256.0, 1));
    EXPECT_EQ(dimmedCell->leftPathColor.alphaComponent(), 0.5);
    EXPECT_EQ(dimmedCell->knobColor, ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0, 0.5));
    EXPECT_TRUE(shownCell->useEllipticalKnob && dimmedCell->useEllipticalKnob);
    EXPECT_EQ(shownCell->trackHeight, 6);
    EXPECT_EQ(shown->maxValue(), 100);

    // Configuring the row a second time must not stack another slider on the first, so each
    // container still has exactly one subview.
    list->reloadAppNodes();
    OVOtherAppsTableCellView* again = cell(*list, rowOf(*list, "Player"));
    EXPECT_EQ(again->activeVolumeSliderContainer->subviews().size(), 1u);
    EXPECT_EQ(again->deactiveVolumeSliderContainer->subviews().size(), 1u);
}

TEST_F(AppListTest, ASliderAtZeroMutesAndAboveZeroUnmutes) {
    auto list = makeList();
    const int row = rowOf(*list, "Player");
    OVOtherAppsTableCellView* view = cell(*list, row);
    // Setting the value from code stands in for the drag and the action is then called by hand.
    // The row is not passed: the action takes it from the slider's tag.
    view->activeVolumeSlider->setDoubleValue(0);
    // The group action is used on an application row here and the application action further down,
    // so both entries to the shared steps are run.
    list->groupVolumeChange(view->activeVolumeSlider.get());
    EXPECT_FALSE(client("Player")->volumeState());
    // The action reloads the row, so the cell is fetched again instead of trusting the view from
    // before.
    view = cell(*list, row);
    EXPECT_EQ(imageOf(*view->volumeButton), "Volume_Off");
    EXPECT_EQ(view->volumeField->stringValue(), "0%");
    // A muted row swaps its containers: the full slider's is hidden, the dimmed one's is shown,
    // and the dimmed slider carries the value.
    EXPECT_TRUE(view->activeVolumeSliderContainer->isHidden());
    EXPECT_FALSE(view->deactiveVolumeSliderContainer->isHidden());
    EXPECT_EQ(view->deactiveVolumeSlider->doubleValue(), 0);

    // The dimmed slider of a muted row still takes moves while per-application volume is on.
    // Moving it to 40 both unmutes the client and sets its level, which brings the full slider
    // back at 40.
    view->deactiveVolumeSlider->setDoubleValue(40);
    list->appVolumeChange(view->deactiveVolumeSlider.get());
    EXPECT_TRUE(client("Player")->volumeState());
    EXPECT_EQ(client("Player")->volumeLevel(), 40);
    view = cell(*list, row);
    EXPECT_EQ(imageOf(*view->volumeButton), "Volume_On");
    EXPECT_FALSE(view->activeVolumeSliderContainer->isHidden());
    EXPECT_EQ(view->activeVolumeSlider->doubleValue(), 40);
}

// Unlike a slider at zero, the button changes only the sounding state. The level of 60 stays with
// the client and on the dimmed slider, so the second press brings the old volume back without
// storing it elsewhere.
TEST_F(AppListTest, TheMuteButtonKeepsTheLevel) {
    auto list = makeList();
    const int row = rowOf(*list, "Player");
    controller->updateVolumeLevel(60, *client("Player"));
    list->reloadAppNodes();
    OVOtherAppsTableCellView* view = cell(*list, row);
    list->appVolumeMute(view->volumeButton.get());
    EXPECT_FALSE(client("Player")->volumeState());
    // The node has to change together with the client, because the row is redrawn from the node
    // and not from the client.
    EXPECT_FALSE((*list->appNodes())[static_cast<size_t>(row)]->volumeState);
    EXPECT_EQ(cell(*list, row)->deactiveVolumeSlider->doubleValue(), 60);
    list->groupVolumeMute(cell(*list, row)->volumeButton.get());
    EXPECT_TRUE(client("Player")->volumeState());
    EXPECT_EQ(client("Player")->volumeLevel(), 60);
}

TEST_F(AppListTest, AnActionRedrawsItsOwnRowOnly) {
    CountingList list(std::make_shared<OVOtherAppsVolumeVM>());
    const int row = rowOf(list, "Player");
    // Every row is made once up front, so that first-time requests are over before the counter is
    // cleared.
    for (int i = 0; i < list.applistOutlineView->numberOfRows(); ++i) {
        cell(list, i);
    }
    list.made.clear();
    OVOtherAppsTableCellView* view = cell(list, row);
    view->activeVolumeSlider->setDoubleValue(30);
    list.groupVolumeChange(view->activeVolumeSlider.get());
    list.appVolumeMute(view->volumeButton.get());
    // Two actions give two requests for the one row. A full reload in either action would add
    // entries for other rows and break the equality.
    EXPECT_EQ(list.made, (std::map<int, int>{{row, 2}}));
}

// The mark needs all three conditions at once; each of the last three cases switches off exactly
// one of them.
TEST_F(AppListTest, TheGreenMarkShowsOnlyForAPlayingSoundingApplicationWhileOn) {
    struct Case {
        bool active;
        bool sounding;
        bool on;
        bool marked;
    };
    for (const Case& c : std::vector<Case>{{true, true, true, true},
                                           {false, true, true, false},
                                           {true, false, true, false},
                                           {true, true, false, false}}) {
        // All three states are set before the list is made, since the rows are built from what the
        // clients report at that moment.
        setPerApplicationVolume(c.on);
        client("Player")->setIsActive(c.active);
        client("Player")->setVolumeState(c.sounding);
        auto list = makeList();
        OVOtherAppsTableCellView* view = cell(*list, rowOf(*list, "Player"));
        EXPECT_EQ(!view->activeAppIndicator->isHidden(), c.marked) << c.active << c.sounding << c.on;
        // The name takes the green colour together with the mark. Comparing the equality itself
        // with the expected value also proves that an unmarked name is not green.
        const auto colour = view->appNameField->attributedStringValue().attributesAtIndex(0).foregroundColor;
        EXPECT_EQ(colour == ui::Color::rgb(134 / 256.0, 255 / 256.0, 154 / 256.0), c.marked);
    }
    // Groups are always active and never marked.
    setPerApplicationVolume(true);
    // The last case left the switch off, so a new list is built after turning it on again; with
    // the switch off the mark would be hidden for every row and the check would prove nothing
    // about groups.
    auto list = makeList();
    for (const auto& node : *list->appNodes()) {
        if (node->isGroupNode) {
            EXPECT_TRUE(cell(*list, static_cast<int>(node->tag))->activeAppIndicator->isHidden());
        }
    }
}

TEST_F(AppListTest, PerApplicationVolumeOffLeavesEveryRowToBeLookedAt) {
    setPerApplicationVolume(false);
    // Radio is muted and Player is not, so the loop covers both sounding states: the switch being
    // off must win over either.
    client("Radio")->setVolumeState(false);
    auto list = makeList();
    // Without this guard an empty outline would pass the loop with nothing checked.
    ASSERT_GT(list->applistOutlineView->numberOfRows(), 1);
    for (int row = 0; row < list->applistOutlineView->numberOfRows(); ++row) {
        OVOtherAppsTableCellView* view = cell(*list, row);
        EXPECT_FALSE(view->volumeButton->isEnabled()) << row;
        EXPECT_TRUE(view->activeVolumeSliderContainer->isHidden()) << row;
        EXPECT_FALSE(view->deactiveVolumeSliderContainer->isHidden()) << row;
        EXPECT_FALSE(view->deactiveVolumeSlider->isEnabled()) << row;
    }
}

TEST_F(AppListTest, OnlyTheLastGroupRowShowsTheSeparatorBand) {
    auto list = makeList();
    // Groups come first, so the last one sits at row count minus one: with two groups that is row
    // 1. With no groups the number is -1, which no tag matches.
    const int64_t groups = list->applistVM()->groupClientCount();
    for (const auto& node : *list->appNodes()) {
        OVOtherAppsTableCellView* view = cell(*list, static_cast<int>(node->tag));
        const bool last = node->isGroupNode && node->tag == groups - 1;
        if (node->isGroupNode) {
            // In a group row the thick band and the thin line exclude each other: the last group
            // shows the band, the others the line.
            EXPECT_EQ(view->horizontalSeparatorView->isHidden(), !last) << node->tag;
            EXPECT_EQ(view->horizontalSeparator->isHidden(), last) << node->tag;
        } else {
            EXPECT_TRUE(view->horizontalSeparatorView->isHidden()) << node->tag;
        }
    }
}

TEST_F(AppListTest, TheListFollowsTheControllersNotices) {
    auto list = makeList();
    const size_t before = list->appNodes()->size();
    addApplication(1300, "org.example.Third", "Third");
    // The rebuild follows from a notice, so the main loop is run until the row count has grown by
    // one. The assertion stops the test if that does not happen.
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return list->appNodes()->size() == before + 1; }));
    EXPECT_GE(rowOf(*list, "Third"), 0);
    EXPECT_EQ(list->applistOutlineView->numberOfRows(), static_cast<int>(before + 1));
}

// The generator names every row it makes; a row that comes without a name shows the command of its process.
TEST_F(AppListTest, AClientWithoutANameShowsItsProcessName) {
    const auto list = makeList();
    const int row = rowOf(*list, "Player");
    // The name is taken from the client object in the view model's own list, because the rebuild
    // reads that same list. The lower-case "player" expected below differs from the name "Player",
    // so the fallback cannot be mistaken for the old name.
    list->applistVM()->audioClientList()->audioClientAtIndex(row)->setClientName(std::nullopt);
    list->reloadAppNodes();
    EXPECT_EQ((*list->appNodes())[static_cast<size_t>(row)]->nodeName, "player");
    EXPECT_EQ(cell(*list, row)->appNameField->stringValue(), "player");
}

// Runs without the fixture, so no controller has been started. The temporary home is declared
// first and is therefore destroyed last, after the list.
TEST(AppListWithoutController, IsEmptyAndActionsChangeOnlyTheirNode) {
    settings::test::TemporaryHome home;
    OVVolumeEnvironment::reset();
    OVAppListViewController list(std::make_shared<OVOtherAppsVolumeVM>());
    ASSERT_TRUE(list.appNodes());
    EXPECT_TRUE(list.appNodes()->empty());
    EXPECT_EQ(list.applistOutlineView->numberOfRows(), 0);
    ui::Slider slider;
    // Row 0 is already past the end of an empty list, so the actions find no node and have to
    // return without touching one. The button's tag is left at its default.
    slider.setTag(0);
    list.groupVolumeChange(&slider);
    ui::Button button;
    list.appVolumeMute(&button);
    EXPECT_TRUE(list.appNodes()->empty());
}

} // namespace
