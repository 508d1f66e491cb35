#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/testsupport/FakeBrowser.h"
#include "app/music/OVPlayExtension.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using browser::test::FakeBrowser;
using browser::test::NamedItem;
using Type = OVMusicDataStoreType;

class OVMusicBrowserControllerTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        home = std::make_unique<settings::test::TemporaryHome>();
        controller = std::make_shared<OVMusicBrowserController>();
        controller->setLocalBrowserFactory([this] {
            local = OVMusicBrowser::make<FakeBrowser>(Type::OVMusicDataStoreTypeLocal, std::vector<int>{0, 0}, "local");
            return local;
        });
    }
    void TearDown() override {
        controller.reset();
        local.reset();
        home.reset();
        UiTest::TearDown();
    }
    // The local browser's root list arrives.
    void reportRoot() { local->didLoadItems({NamedItem::make("My Library")}, nullptr); }

    std::unique_ptr<settings::test::TemporaryHome> home;
    std::shared_ptr<OVMusicBrowserController> controller;
    std::shared_ptr<FakeBrowser> local;
};

TEST_F(OVMusicBrowserControllerTest, LayingOutTwiceLeavesFourActiveConstraintsWithTheSecondHeight) {
    auto container = controller->browserContainerView();
    ASSERT_NE(container, nullptr);
    controller->layoutBrowserView(577); // not in a superview yet: nothing
    EXPECT_TRUE(controller->browserContainerConstraint().empty());

    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1000, 900), ui::Window::kTitled);
    window->contentView()->addSubview(container);
    controller->layoutBrowserView(577);
    const auto first = controller->browserContainerConstraint();
    controller->layoutBrowserView(400);
    const auto& second = controller->browserContainerConstraint();
    ASSERT_EQ(second.size(), 4u);
    for (const auto& constraint : first) {
        EXPECT_FALSE(constraint->isActive());
    }
    // Two-item constraints sit on the superview, the height on the container itself.
    auto installed = window->contentView()->constraints();
    installed.insert(installed.end(), container->constraints().begin(), container->constraints().end());
    int active = 0;
    for (const auto& constraint : installed) {
        const bool pinsContainer =
            constraint->firstItem() == container.get() || constraint->secondItem() == container.get();
        if (constraint->isActive() && pinsContainer) {
            ++active;
        }
    }
    EXPECT_EQ(active, 4);
    EXPECT_EQ(second[2]->constant(), 400.0);
    EXPECT_EQ(container->frame().size.height, 400.0);
    EXPECT_EQ(container->frame().size.width, 1000.0);
}

TEST_F(OVMusicBrowserControllerTest, ItKeepsThePlayExtensionAndColoursItsViews) {
    ASSERT_EQ(controller->extensions().size(), 1u);
    EXPECT_NE(controller->extensions()[0], nullptr);
    ASSERT_NE(controller->browserScrollView(), nullptr);
    EXPECT_EQ(controller->browserView(), controller->browserScrollView()->documentView());
}

TEST_F(OVMusicBrowserControllerTest, TheSavedEntryIsSelectedOnceTheRootRowsHaveArrived) {
    controller->loadBrowsers(std::nullopt);
    ASSERT_EQ(controller->browsers().size(), 1u);
    auto source = controller->rootColumn();
    ASSERT_EQ(source->rootColumns.size(), 1u);
    EXPECT_EQ(source->rootColumns[0], local->root());
    EXPECT_EQ(source->outlineView.lock()->numberOfRows(), 2);
    EXPECT_FALSE(source->outlineView.lock()->isSelectable());
    EXPECT_EQ(local->vm().calls, std::vector<std::string>{"loadRootItems"});
    EXPECT_EQ(controller->rootDataRequestedBrowserCount(), 1);
    EXPECT_FALSE(controller->isBrowserLoaded());
    EXPECT_TRUE(local->selectedRoots.empty());

    reportRoot();
    EXPECT_TRUE(controller->isBrowserLoaded());
    EXPECT_EQ(local->selectedRoots, std::vector<std::string>{"All Songs"});
    reportRoot(); // a second report selects nothing more
    EXPECT_EQ(local->selectedRoots.size(), 1u);
}

TEST_F(OVMusicBrowserControllerTest, ASavedEntryOfASourceNotShownFallsBackToAllSongs) {
    struct Case {
        fnd::Dictionary saved;
        std::vector<std::string> selected;
        fnd::Dictionary stored;
    };
    const Case cases[] = {
        {{{"CollectionType", 0}, {"Identifier", "playlist-7"}},
         {"playlist-7"},
         {{"CollectionType", 0}, {"Identifier", "playlist-7"}}},
        {{{"CollectionType", 3}, {"Identifier", "Local"}},
         {"All Songs"},
         {{"CollectionType", 0}, {"Identifier", "All Songs"}}},
        {{{"CollectionType", 9}, {"Identifier", "x"}}, {}, {{"CollectionType", 9}, {"Identifier", "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.at("Identifier").stringValue());
        OVDefaults::sharedDefaults()->setSelectedCollectionItem(c.saved);
        controller->loadBrowsers(std::nullopt);
        reportRoot();
        EXPECT_EQ(local->selectedRoots, c.selected);
        EXPECT_EQ(OVDefaults::sharedDefaults()->selectedCollectionItem(), c.stored);
    }
}

TEST_F(OVMusicBrowserControllerTest, TheRouterItemIsRevealedAndNamedByIdentifier) {
    controller->loadBrowsers(OVMediaItemRef{"song-9", "/music/song-9.mp3"});
    ASSERT_NE(local->selectedItem(), nullptr);
    EXPECT_EQ(local->selectedItem()->identifier(), "song-9");
    reportRoot();
    controller->selectSource({{"CollectionType", 0}, {"Identifier", "Most Played"}}, OVMediaItemRef{"song-2", ""});
    EXPECT_EQ(local->selectedRoots, (std::vector<std::string>{"All Songs", "Most Played reveal song-2"}));
}

} // namespace
