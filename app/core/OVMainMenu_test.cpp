/*
 * Drives the delegate's two menus as a user would and checks what reaches the router. The fixture
 * installs a recording router, loads the interface for its own AppDelegate and leaves both menus
 * ready; each test then looks items up by action name. A chosen item travels from menu to delegate
 * to router, where its call lands in the calls list for comparison. Enabled states and titles go
 * the other way: the router's visibility flags are set first and show up in the items once their
 * menu is updated.
 */
#include "app/core/OVMainMenu.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/core/testsupport/FakeRouter.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Nib.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Strings = std::vector<std::string>;

// Records the commands that reach the router and answers the menu states it is given.
class CommandRouter : public core::test::FakeRouter {
public:
    // Each override appends its own name, so a test can compare the whole list and catch a
    // missing, extra or repeated call.
    void openAboutPage() override { calls.push_back("openAboutPage"); }
    void openSettingsPage() override { calls.push_back("openSettingsPage"); }
    void checkForUpdates() override { calls.push_back("checkForUpdates"); }
    void toggleBrowser() override { calls.push_back("toggleBrowser"); }
    void showThreeDSurroundPanel() override { calls.push_back("showThreeDSurroundPanel"); }
    void addNewPlaylist() override { calls.push_back("addNewPlaylist"); }
    void showLocalSection() override { calls.push_back("showLocalSection"); }
    void closeAuxiliaryWindows() override { calls.push_back("closeAuxiliaryWindows"); }
    // These answers come from plain fields, so a test sets the window state directly instead of
    // showing windows.
    bool isMainWindowVisible() const override { return mainWindowVisible; }
    bool isBrowserVisible() const override { return browserVisible; }

    bool mainWindowVisible = false;
    bool browserVisible = false;
};

class OVMainMenuTest : public testing::Test {
protected:
    // The router goes in before the interface is loaded, so a delegate woken by the load already
    // finds it. The assertion stops a test whose menus were never built before it dereferences
    // them.
    void SetUp() override {
        OVRouterBase::setShared(router);
        ui::Application::shared().setDelegate(&delegate);
        OVMainMenu::registerNib();
        ASSERT_TRUE(ui::Nib::loadNibNamed(OVMainMenu::kNibName, delegate));
    }
    // The application was given the address of a fixture member, which is about to be destroyed,
    // so both links are cut here.
    void TearDown() override {
        ui::Application::shared().setMainMenu(nullptr);
        ui::Application::shared().setDelegate(nullptr);
    }

    // The item with this action anywhere in the menu, with the menu that holds it.
    static std::pair<ui::Menu*, ui::MenuItem*> find(ui::Menu& menu, std::string_view action) {
        // Depth-first search that returns the first match. An item with a submenu is only
        // descended into, so its own action is never compared.
        for (const auto& item : menu.items()) {
            if (item->hasSubmenu()) {
                // A branch without a match yields a null item, and the loop goes on to the next
                // sibling.
                if (auto found = find(*item->submenu(), action); found.second) {
                    return found;
                }
            } else if (item->action().name() == action) {
                return {&menu, item.get()};
            }
        }
        // Two nulls mean not found; callers test the item before using the menu.
        return {nullptr, nullptr};
    }
    // Flattens the tree into its leaves in menu order, leaving out separators and the items that
    // only open a submenu.
    static void collectActions(const ui::Menu& menu, std::vector<const ui::MenuItem*>& items) {
        for (const auto& item : menu.items()) {
            if (item->hasSubmenu()) {
                collectActions(*item->submenu(), items);
            } else if (!item->isSeparatorItem()) {
                items.push_back(item.get());
            }
        }
    }
    // The index is counted within the menu that holds the item, not within the bar, which is why
    // find() returns both. A failed assertion leaves only this helper; the calling test goes on
    // and its own comparison fails too.
    void choose(ui::Menu& bar, std::string_view action) {
        auto [menu, item] = find(bar, action);
        ASSERT_NE(item, nullptr) << action;
        menu->performActionForItemAtIndex(menu->indexOfItem(item));
    }

    // Declared first, so the test home is in place before the router and the delegate are made and
    // is destroyed after them.
    core::test::CoreTestHome home;
    std::shared_ptr<CommandRouter> router = std::make_shared<CommandRouter>();
    AppDelegate delegate;
};

// Follows the main menu through the launch: pre-launch after loading, post-launch after the
// router's launch step, and back again on request. The first two assertions make sure that the
// menus exist and differ, without which the later comparisons would prove nothing.
TEST_F(OVMainMenuTest, PreLaunchMenuUntilTheRouterLaunchStepThenPostLaunch) {
    ASSERT_NE(delegate.ov_preLaunchMenu(), nullptr);
    ASSERT_NE(delegate.ov_postLaunchMenu(), delegate.ov_preLaunchMenu());
    EXPECT_EQ(ui::Application::shared().mainMenu(), delegate.ov_preLaunchMenu());

    router->launchApp();
    EXPECT_EQ(ui::Application::shared().mainMenu(), delegate.ov_postLaunchMenu());

    // The installation screens take the pre-launch menu back while they run.
    delegate.showPreLaunchMenu();
    EXPECT_EQ(ui::Application::shared().mainMenu(), delegate.ov_preLaunchMenu());

    // Loaded once the launch is done, the interface starts with the post-launch menu.
    OVAppStateRegistry::appStateRegistry().setLaunchState(OVServiceStage::eLaunchApp);
    // A second delegate is needed because the first was loaded before the launch state changed;
    // the load itself must pick the menu, with no launchApp() call.
    AppDelegate late;
    ASSERT_TRUE(ui::Nib::loadNibNamed(OVMainMenu::kNibName, late));
    EXPECT_EQ(ui::Application::shared().mainMenu(), late.ov_postLaunchMenu());
}

// SetUp() has already loaded the same name successfully, so the refusal here comes from the owner
// and not from a missing registration.
TEST_F(OVMainMenuTest, InterfaceIsBuiltOnlyForTheApplicationDelegate) {
    ui::Menu notADelegate;
    EXPECT_FALSE(ui::Nib::loadNibNamed(OVMainMenu::kNibName, notADelegate));
}

TEST_F(OVMainMenuTest, UpdateItemHiddenUnlessTheEditionUpdates) {
    ui::MenuItem* item = delegate.checkForUpdatesItem();
    ASSERT_NE(item, nullptr);
    // The outlet must be the very item in the menu; hiding a separate copy would change nothing
    // the user sees.
    EXPECT_EQ(find(*delegate.ov_postLaunchMenu(), "checkForUpdates:").second, item);
    // Both directions are checked, so an item once hidden must be able to come back.
    delegate.setUpMenus(false);
    EXPECT_TRUE(item->isHidden());
    delegate.setUpMenus(true);
    EXPECT_FALSE(item->isHidden());
}

// Checks the items against the list from both sides: an item with an unlisted command fails the
// count, and a listed command without an item leaves the set of seen names too small.
TEST_F(OVMainMenuTest, EveryCommandIsAnItemAimedAtTheDelegate) {
    const std::set<std::string> commands = {
        "aboutApp:",  "openPreference:", "checkForUpdates:", "toggleLibrary:", "threeDSetup:", "newPlayList:",
        "addTracks:", "closeWindow:",    "orvoHelp:",        "helpManual:",    "supportMail:", "openOrvo:"};
    const struct {
        const std::shared_ptr<ui::Menu>& menu;
        // Distinct commands expected in each menu, quitting not counted: all 12 of the list after
        // launch, 3 before it.
        size_t commandCount;
    } menus[] = {{delegate.ov_postLaunchMenu(), 12}, {delegate.ov_preLaunchMenu(), 3}};
    for (const auto& m : menus) {
        std::vector<const ui::MenuItem*> items;
        collectActions(*m.menu, items);
        std::set<std::string> seen;
        for (const ui::MenuItem* item : items) {
            // Quitting is the one command not aimed at the delegate; its target stays null, and it
            // is skipped before the list is consulted.
            if (item->action().name() == "terminate:") {
                EXPECT_EQ(item->target(), nullptr);
                continue;
            }
            EXPECT_EQ(commands.count(item->action().name()), 1u) << item->action().name();
            // The cast gives the address of the delegate's ActionTarget base, the type that
            // target() is compared as.
            EXPECT_EQ(item->target(), static_cast<ui::ActionTarget*>(&delegate)) << item->action().name();
            seen.insert(item->action().name());
        }
        // A set keeps one entry per name, so two items with the same command count once and cannot
        // hide a missing one.
        EXPECT_EQ(seen.size(), m.commandCount);
    }
}

TEST_F(OVMainMenuTest, ChoosingAnItemSendsItsCommandToTheDelegate) {
    // Validation disables the library item while the main window is hidden, so the window counts
    // as visible for the commands below.
    router->mainWindowVisible = true;
    const struct {
        const char* action;
        Strings calls;
    } cases[] = {
        {"aboutApp:", {"openAboutPage"}},
        {"openPreference:", {"openSettingsPage"}},
        {"checkForUpdates:", {"checkForUpdates"}},
        {"toggleLibrary:", {"toggleBrowser"}},
        {"threeDSetup:", {"showThreeDSurroundPanel"}},
        {"newPlayList:", {"addNewPlaylist"}},
        {"addTracks:", {"showLocalSection"}},
        {"closeWindow:", {"closeAuxiliaryWindows"}},
        {"openOrvo:", {"showMainWindow"}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the comparison sees only the calls of the item just chosen.
        // The showMainWindow entry is recorded by FakeRouter, since CommandRouter does not
        // override it.
        router->calls.clear();
        choose(*delegate.ov_postLaunchMenu(), c.action);
        EXPECT_EQ(router->calls, c.calls) << c.action;
    }

    Strings opened;
    // The opener only notes the address and reports success, so the help command can be counted
    // without a browser.
    ui::Application::shared().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    choose(*delegate.ov_preLaunchMenu(), "helpManual:");
    EXPECT_EQ(opened.size(), 1u);

    // Key equivalents reach the same commands without opening a menu.
    router->calls.clear();
    // Command and comma, sent to the bar itself; the match must be found in one of its submenus.
    const auto comma = ui::Event::keyEvent(ui::Event::Type::KeyDown, 43, ",", ",", 0,
                                           ui::Event::kCommandFlag | ui::Event::kRawEventFlag);
    EXPECT_TRUE(delegate.ov_postLaunchMenu()->performKeyEquivalent(comma));
    EXPECT_EQ(router->calls, Strings{"openSettingsPage"});
}

TEST_F(OVMainMenuTest, ValidationEnablesAndRetitlesItems) {
    ui::Menu& bar = *delegate.ov_postLaunchMenu();
    ui::MenuItem* library = find(bar, "toggleLibrary:").second;
    ui::MenuItem* open = find(bar, "openOrvo:").second;
    ui::MenuItem* close = find(bar, "closeWindow:").second;
    // The items are dereferenced from here on, so a failed lookup has to end the test.
    ASSERT_TRUE(library && open && close);
    // Items change only when their menu is updated, so this runs after each change of the flags
    // and before the expectations. It relies on every item of the bar having a submenu.
    auto update = [&] {
        for (const auto& item : bar.items()) {
            item->submenu()->update();
        }
    };

    // The two flags flip together, so the test covers both visible and both hidden, not the mixed
    // states.
    router->mainWindowVisible = true;
    router->browserVisible = true;
    update();
    EXPECT_TRUE(library->isEnabled());
    EXPECT_EQ(library->title(), "Hide Library");
    EXPECT_FALSE(open->isEnabled());
    EXPECT_EQ(open->title(), "Open Orvo...");
    EXPECT_TRUE(close->isEnabled());

    router->mainWindowVisible = false;
    router->browserVisible = false;
    update();
    // A disabled item is still retitled: with the browser hidden it offers to show the library.
    EXPECT_FALSE(library->isEnabled());
    EXPECT_EQ(library->title(), "Show Library");
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(close->isEnabled());

    // A disabled item's key equivalent is not performed.
    router->calls.clear();
    // Command and W belongs to the close item, which the last update disabled; both the false
    // result and the empty call list are needed to show that nothing ran.
    const auto w = ui::Event::keyEvent(ui::Event::Type::KeyDown, 13, "w", "w", 0,
                                       ui::Event::kCommandFlag | ui::Event::kRawEventFlag);
    EXPECT_FALSE(bar.performKeyEquivalent(w));
    EXPECT_TRUE(router->calls.empty());
}

} // namespace
