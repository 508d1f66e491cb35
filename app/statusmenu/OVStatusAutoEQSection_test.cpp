/*
 * Checks the Auto-EQ row inside a whole status menu: its look, its switch and its reloads.
 * makeMenu prepares the Auto-EQ object, builds the menu and then starts to record the Auto-EQ
 * notices, so what the preparation posts is not counted. Tests click the switch in the rendered
 * cell and then compare the Auto-EQ object, the notices, the panel refreshes and a freshly fetched
 * cell.
 */
#include "app/statusmenu/OVStatusAutoEQSection.h"

#include "app/statusmenu/testsupport/EqualizerRowsFixture.h"

#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVThemeColor.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/eqpanels/OVAutoEQTableCellView.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <vector>

namespace statusmenutest {
namespace {

constexpr const char* kAutoEQNotice = "OVAutoEQPropertyDidUpdateNotification";

class OVStatusAutoEQSectionTest : public EqualizerRowsFixture {
protected:
    // The menu with the Auto-EQ row, the Auto-EQ object holding `model` for this output, on or off.
    void makeMenu(const std::string& model, bool on) {
        autoEQ = std::make_shared<OVAutoEqualizer>();
        // A failed assertion here leaves makeMenu alone; the calling test goes on without a menu.
        ASSERT_TRUE(autoEQ->effectSetting()) << "the test profile has no Auto-EQ setting";
        autoEQ->setActiveHeadphone(model);
        // Follows the choice of the model, so the state is set with that headphone already in
        // place.
        autoEQ->setIsAutoEqActiveWithState(on);
        // The row stands in the menu whenever a model is named; a test of the empty model still wants the row.
        world.autoEQModel = model.empty() ? "none chosen" : model;
        world.makeStatusMenu();
        noticeObjects.clear();
        // Listens to notices from any sender; notices() sorts out those that carry the Auto-EQ
        // object.
        observation = fnd::NotificationCenter::defaultCenter().addObserver(
            kAutoEQNotice, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification& note) { noticeObjects.push_back(note.object); });
    }

    // Renders first, so the cell belongs to the latest build. A reload may replace it, so tests
    // fetch it again after a click.
    OVAutoEQTableCellView& cell() {
        world.render();
        auto* made = dynamic_cast<OVAutoEQTableCellView*>(world.cell(world.view->autoEQRowIndex()));
        EXPECT_NE(made, nullptr);
        return *made;
    }
    OVButtonBackgroundView& switchOf(OVAutoEQTableCellView& row) {
        // The cast is to a reference, so a switch of another type throws instead of giving null.
        return dynamic_cast<OVButtonBackgroundView&>(*row.autoEqState());
    }
    // The Auto-EQ notices posted with the Auto-EQ object since the menu was made.
    size_t notices() {
        return static_cast<size_t>(std::count(noticeObjects.begin(), noticeObjects.end(), autoEQ.get()));
    }
    // Reads the colour at the first character, which stands for the whole text as the row sets one
    // set of attributes; text without a colour counts as black.
    static ui::Color colorOf(const ui::TextField& field) {
        return field.attributedStringValue().attributesAtIndex(0).foregroundColor.value_or(ui::Color::black());
    }

    // Kept as bare addresses for comparing identity; they are not dereferenced.
    std::vector<const void*> noticeObjects;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation;
};

TEST_F(OVStatusAutoEQSectionTest, LookFollowsTheSwitchAndTheChosenHeadphone) {
    struct Case {
        const char* model;
        bool on;
        const char* shown;
    };
    // The placeholder must come out in the row's own wording, while a real model's name stays the
    // same whether the switch is on or off.
    const Case cases[] = {
        {"Search for Headphones", true, "Select Headphone"},
        {"Sennheiser HD 600", false, "Sennheiser HD 600"},
        {"Sennheiser HD 600", true, "Sennheiser HD 600"},
    };
    for (const Case& c : cases) {
        makeMenu(c.model, c.on);
        // Makes sure the index points at the Auto-EQ row before its cell is looked at.
        ASSERT_EQ(world.identifiers()[static_cast<size_t>(world.view->autoEQRowIndex())], "AutoEQ");
        OVAutoEQTableCellView& row = cell();

        EXPECT_EQ(switchOf(row).isSelected(), c.on) << c.model;
        EXPECT_EQ(switchOf(row).state(), c.on ? ui::kControlStateValueOn : ui::kControlStateValueOff);
        EXPECT_EQ(switchOf(row).cornerRadius(), switchOf(row).frame().width() / 2);
        EXPECT_EQ(row.searchContainer()->isHidden(), !c.on) << c.model;
        EXPECT_EQ(row.selectedHeadphone()->stringValue(), c.shown);
        const ui::Color name = OVThemeColor::presetButtonText();
        // The 0.5 repeats the section's off alpha, which is private to its source file.
        EXPECT_EQ(colorOf(*row.selectedHeadphone()), c.on ? name : name.withAlphaComponent(0.5)) << c.model;
        EXPECT_EQ(colorOf(*row.autoEqLabel()), c.on ? OVThemeColor::effectTitleOn() : OVThemeColor::effectTitleOff());
        // Takes this pass's menu down before makeMenu builds the next one.
        world.view->tearDown();
    }
}

TEST_F(OVStatusAutoEQSectionTest, WithoutAHeadphoneModelTheSwitchStaysOff) {
    makeMenu("", false);
    OVAutoEQTableCellView& row = cell();

    world.click(switchOf(row));

    EXPECT_FALSE(switchOf(row).isSelected());
    EXPECT_FALSE(autoEQ->isAutoEQActive());
    // autoEQState returns before the announcement and the panel refresh when the model is empty,
    // so both counts stay at zero.
    EXPECT_EQ(notices(), 0u);
    EXPECT_EQ(panelRefreshes, 0);
}

TEST_F(OVStatusAutoEQSectionTest, SwitchingOnAnnouncesOnceAndRefreshesThePanelAndTheRow) {
    makeMenu("Sennheiser HD 600", false);
    ASSERT_TRUE(cell().searchContainer()->isHidden());

    world.click(switchOf(cell()));

    EXPECT_TRUE(autoEQ->isAutoEQActive());
    // Counts from after the menu was built, so this one notice comes from the click.
    EXPECT_EQ(notices(), 1u);
    EXPECT_EQ(panelRefreshes, 1);
    // cell() renders and fetches the row again, so this sees the build that followed the click.
    EXPECT_FALSE(cell().searchContainer()->isHidden());
    EXPECT_TRUE(switchOf(cell()).isSelected());
}

TEST_F(OVStatusAutoEQSectionTest, OneProfileNoticeRunsTheHandlerOnceHoweverOftenTheRowWasBuilt) {
    makeMenu("Sennheiser HD 600", true);
    // If building the row registered an observer, these three rounds would add three more and the
    // notice below would run the handler several times.
    for (int build = 0; build < 3; ++build) {
        world.view->autoEQSection().reloadAutoEQRow();
        world.render();
    }
    // Forgets the heights told during the builds, so the count below belongs to the notice.
    world.host->clear();

    world.post(
        OVStatusViewController::kDeviceProfileUpdatedNotification,
        fnd::Value{{OVStatusViewController::kEffectIdentifierKey, OVStatusViewController::kAutoEQEffectIdentifier}});

    // The handler ends in one refreshLayout, which tells the host one height.
    EXPECT_EQ(world.host->heights.size(), 1u);
}

} // namespace
} // namespace statusmenutest
