#include "app/settingspanels/OVSettingsTableViewController.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVTextButton.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settingspanels/OVAudioSettingsViewController.h"
#include "app/settingspanels/OVSettingsTabController.h"
#include "app/settingspanels/OVSettingsTabDelegate.h"
#include "app/settingspanels/OVSettingsTabItem.h"
#include "app/settingspanels/testsupport/SettingsPanelsWorld.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using settingspanelstest::SettingsPanelsWorld;

class SettingsTableTest : public SettingsPanelsWorld {
protected:
    // Clicks the label of tab i as the user does, then lays the window out again.
    void clickTab(OVSettingsTableViewController& page, int tab) {
        auto* item = dynamic_cast<OVSettingsTabItem*>(page.settingsTabVC()->tabsView()->itemAtIndex(tab));
        ASSERT_NE(item, nullptr) << "tab " << tab << " is not in view";
        ASSERT_TRUE(item->tabLabel());
        click(*item->tabLabel());
        render(*mainWindow());
    }

    static double shownRowHeight(OVSettingsTableViewController& page) { return page.tableView->rectOfRow(0).height(); }

    // The alpha each tab's title is drawn with now.
    static std::vector<double> titleAlphas(OVSettingsTableViewController& page) {
        std::vector<double> alphas;
        for (int tab = 0; tab < OVSettingsTabController::kTabCount; ++tab) {
            auto* item = dynamic_cast<OVSettingsTabItem*>(page.settingsTabVC()->tabsView()->itemAtIndex(tab));
            const ui::AttributedString title = item->tabLabel()->attributedTitle();
            alphas.push_back(title.runs().empty() ? -1
                                                  : title.runs().front().attributes.foregroundColor->alphaComponent());
        }
        return alphas;
    }
};

// The router lays a new page into the main window over the real settings store: General, 740 points high, its
// title alone at full opacity; each click on a tab label resizes the row to that tab's panel.
TEST_F(SettingsTableTest, TabsResizeTheRowAndRecolourTheTitles) {
    const auto page = openSettings();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->view()->window()) << "the page is not in the main window";
    EXPECT_EQ(page->view()->window(), mainWindow().get());
    EXPECT_EQ(page->activeTab(), 0);
    EXPECT_EQ(shownRowHeight(*page), 740);
    EXPECT_EQ(titleAlphas(*page), (std::vector<double>{1.0, 0.3, 0.3, 0.3}));

    const struct {
        int tab;
        double height;
        const char* panel;
    } steps[] = {{1, 210, "OVRemoteSettingsView"}, {2, 450, "OVHotkeyView"}, {3, 500, "OVAudioSettingsView"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.panel);
        clickTab(*page, step.tab);
        EXPECT_EQ(page->activeTab(), step.tab);
        EXPECT_EQ(shownRowHeight(*page), step.height);
        std::vector<double> expected(4, 0.3);
        expected[static_cast<size_t>(step.tab)] = 1.0;
        EXPECT_EQ(titleAlphas(*page), expected);
        ASSERT_TRUE(page->shownPanel());
        EXPECT_TRUE(page->shownPanel()->view()->window()) << "the panel is not in the row";
    }
}

// A panel is made once per page: going back to a tab shows the same controller, the one other tab's view left the
// row, and an item is as wide as its title at 24 points plus 25.
TEST_F(SettingsTableTest, ReturningToATabShowsTheSamePanel) {
    const auto page = openSettings();
    ASSERT_TRUE(page);
    const auto general = page->preferencesVC();
    ASSERT_TRUE(general);
    clickTab(*page, 3);
    const auto audio = page->audioSettingsVC();
    ASSERT_TRUE(audio);
    EXPECT_FALSE(general->view()->superview()) << "General stayed in the row beside Audio";
    clickTab(*page, 0);
    EXPECT_EQ(page->preferencesVC(), general);
    EXPECT_EQ(page->shownPanel(), general);
    EXPECT_FALSE(audio->view()->superview());
    clickTab(*page, 3);
    EXPECT_EQ(page->audioSettingsVC(), audio);

    const ui::Rect item = page->settingsTabVC()->tabsView()->frameForItemAtIndex(1);
    ui::TextAttributes measure;
    measure.font = OVFont::SFUITextLightFontWithSize(24);
    EXPECT_DOUBLE_EQ(item.width(),
                     ui::AttributedString(OVSettingsTabController::tabTitles()[1], measure).size().width + 25);
    EXPECT_EQ(item.height(), 40);
}

// Every opening starts afresh on General, whatever tab the last one ended on.
TEST_F(SettingsTableTest, EveryOpeningStartsOnGeneral) {
    auto first = openSettings();
    ASSERT_TRUE(first);
    clickTab(*first, 3);
    ASSERT_EQ(first->activeTab(), 3);
    openAbout();
    const auto second = openSettings();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->activeTab(), 0);
    EXPECT_EQ(shownRowHeight(*second), 740);
    EXPECT_FALSE(second->audioSettingsVC());
}

// The upgrade screen opens the Audio tab at once and asks the audio panel for its installer once, when the queued
// block runs; any other identifier leaves the page on General and asks nothing.
TEST_F(SettingsTableTest, OnlyTheUpgradeIdentifierOpensAudioAndAsksOnce) {
    OVAudioSettingsViewController::registerNib();
    const struct {
        const char* identifier;
        int64_t tab;
        double height;
        size_t asks;
    } cases[] = {{"AudioTabUpgradeComponent", 3, 500, 1}, {"AudioTab", 0, 740, 0}, {"", 0, 740, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        router()->showSettingsScreen(std::string(c.identifier), 1, 2);
        const auto page = std::dynamic_pointer_cast<OVSettingsTableViewController>(router()->otherSettingController());
        ASSERT_TRUE(page);
        render(*mainWindow());
        EXPECT_EQ(page->activeTab(), c.tab);
        EXPECT_EQ(shownRowHeight(*page), c.height);
        drain();
        drain();
        const auto audio = page->audioSettingsVC();
        EXPECT_EQ(audio ? audio->presentedViewControllers().size() : 0u, c.asks);
        for (const auto& presented :
             audio ? audio->presentedViewControllers() : std::vector<std::shared_ptr<ui::ViewController>>{}) {
            audio->dismissViewController(presented);
        }
    }
}

// The row's height for a tab outside the four, and for no tab bar at all.
TEST(SettingsTableRows, HeightsOutsideTheFourTabs) {
    EXPECT_EQ(OVSettingsTableViewController::rowHeightForTab(std::nullopt), 740);
    EXPECT_EQ(OVSettingsTableViewController::rowHeightForTab(4), 450);
    EXPECT_EQ(OVSettingsTableViewController::rowHeightForTab(-1), 450);
}

// Before the tab bar's view loads its active tab is empty and General's title is the one drawn at full opacity.
TEST(SettingsTabTitles, AnEmptyActiveTabCountsAsGeneral) {
    EXPECT_EQ(OVSettingsTabController().activeTab(), std::nullopt);
    const auto alpha = [](int tab) {
        return OVSettingsTabController::attributedTitle(tab, std::nullopt)
            .runs()
            .front()
            .attributes.foregroundColor->alphaComponent();
    };
    EXPECT_EQ(alpha(0), 1.0);
    EXPECT_EQ(alpha(2), 0.3);
}

// The tab bar on its own: a click on the third label makes Hotkey active and has the page rebuild once.
TEST_F(SettingsTableTest, AClickOnATabRebuildsThePageOnce) {
    struct CountingPage : OVSettingsTabDelegate {
        void reloadSections() override { ++reloads; }
        int reloads = 0;
    };
    auto page = std::make_shared<CountingPage>();
    auto bar = std::make_shared<OVSettingsTabController>();
    bar->delegate = page;
    ui::Window window({0, 0, 800, 60}, ui::Window::kBorderless);
    window.setContentViewController(bar);
    window.makeKeyAndOrderFront();
    render(window);
    auto* item = dynamic_cast<OVSettingsTabItem*>(bar->tabsView()->itemAtIndex(2));
    ASSERT_NE(item, nullptr);
    click(*item->tabLabel());
    EXPECT_EQ(bar->activeTab(), 2);
    EXPECT_EQ(page->reloads, 1);
    window.orderOut();
}

// Before the Hotkey tab was opened nothing of the window takes the focus when the page comes on screen; once the
// hotkey panel exists its view takes it each time.
TEST_F(SettingsTableTest, TheHotkeyPanelTakesTheFocusOnceItExists) {
    struct FocusableView : ui::View {
        using ui::View::View;
        bool acceptsFirstResponder() const override { return true; }
    };
    struct HotkeyPanel : ui::ViewController {
        void loadView() override { setView(std::make_shared<FocusableView>(ui::Rect{0, 0, 800, 450})); }
    };
    ui::ClassRegistry::registerClass("OVHotkeyView", [] { return std::make_shared<HotkeyPanel>(); });
    const auto page = openSettings();
    ASSERT_TRUE(page);
    auto window = mainWindow();
    EXPECT_EQ(dynamic_cast<ui::View*>(window->firstResponder()), nullptr);
    clickTab(*page, 2);
    clickTab(*page, 0);
    window->orderOut();
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(page->hotkeyVC());
    EXPECT_EQ(window->firstResponder(), page->hotkeyVC()->view().get());
}

// A tab item whose tab bar is gone ignores its click.
TEST_F(SettingsTableTest, AnItemWithoutItsBarIgnoresClicks) {
    const auto page = openSettings();
    ASSERT_TRUE(page);
    auto* item = dynamic_cast<OVSettingsTabItem*>(page->settingsTabVC()->tabsView()->itemAtIndex(2));
    ASSERT_NE(item, nullptr);
    item->delegate.reset();
    item->tabSelected(item->tabLabel().get());
    EXPECT_EQ(page->activeTab(), 0);
}

} // namespace
