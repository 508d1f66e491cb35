/*
 * Drives a fake browser through the calls its columns and view model make, and checks which
 * columns remain and where the progress, error and placeholder views go. The fixture loads a root
 * column first; open() then adds one list column per item, so columns()[0] is the root and
 * columns()[1] shows the first item opened. Loading calls name their column by its parent item,
 * and a null item stands for the root list.
 */
#include "app/browser/OVMusicBrowser.h"
#include "app/browser/OVMusicLibraryColumn.h"
#include "app/browser/OVMusicLibraryStatusViewHandler.h"
#include "app/browser/testsupport/FakeBrowser.h"

#include "platform/net/UrlError.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using browser::test::FakeBrowser;
using browser::test::FakeListColumn;
using browser::test::NamedItem;
using Type = OVMusicDataStoreType;

// The controller's side: a browser view and a root container in a window 1000 wide.
class FakeClient : public OVMusicBrowserClient {
public:
    // The two views split the content width, 216 + 784 = 1000. The error test relies on these
    // numbers for the width it expects.
    FakeClient() {
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1000, 577), ui::Window::kTitled);
        root = std::make_shared<ui::View>(ui::Rect(0, 0, 216, 577));
        browser = std::make_shared<ui::View>(ui::Rect(216, 0, 784, 577));
        window->contentView()->addSubview(root);
        window->contentView()->addSubview(browser);
    }
    void rootDataDidLoad(OVMusicBrowser& /*browser*/) override { ++rootReports; }
    std::shared_ptr<ui::View> browserView() override { return browser; }
    std::shared_ptr<ui::View> rootContainerView() override { return root; }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::View> browser;
    int rootReports = 0;
};

// Starts each test with the root column loaded and no list column open.
class OVMusicBrowserTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        OVMusicLibraryStatusViewHandler::registerNib();
        client = std::make_shared<FakeClient>();
        browser = OVMusicBrowser::make<FakeBrowser>(Type::OVMusicDataStoreTypeLocal, std::vector<int>{0});
        // The client is set before the root loads, so its views are already there to be asked for.
        browser->setClient(client);
        browser->loadRoot(nullptr);
    }
    void TearDown() override {
        // The browser is torn down while the client and its window still exist.
        browser->tearDown();
        browser.reset();
        client.reset();
        UiTest::TearDown();
    }
    // Opens a column for each item in turn, as selecting them one after the other does.
    void open(const std::vector<std::string>& identifiers) {
        for (const auto& identifier : identifiers) {
            browser->showChildren(NamedItem::make(identifier));
        }
    }
    std::vector<std::string> parents() {
        std::vector<std::string> names;
        for (const auto& column : browser->columns()) {
            // The root column has no parent item, so it appears under the fixed name "root" at the
            // head of the expected lists.
            names.push_back(column->parent ? column->parent->identifier() : "root");
        }
        return names;
    }
    // Joins the text of the text fields in the view tree, a view before its subviews, and gives an
    // empty string for a null view. Comparing the result with one message therefore also shows
    // that no other field carries text.
    static std::string messageOf(const std::shared_ptr<ui::View>& view) {
        std::string text;
        // A lambda declared with auto can't call itself by name, so the recursion goes through a
        // std::function captured by reference.
        std::function<void(const ui::View&)> walk = [&](const ui::View& each) {
            if (auto* field = dynamic_cast<const ui::TextField*>(&each)) {
                text += field->stringValue();
            }
            for (const auto& sub : each.subviews()) {
                walk(*sub);
            }
        };
        if (view) {
            walk(*view);
        }
        return text;
    }

    std::shared_ptr<FakeClient> client;
    std::shared_ptr<FakeBrowser> browser;
};

// showItems ends in the base clear(), which asks for focusView() and gets null here, so the test
// also covers clearing a column that has no view.
TEST(OVMusicLibraryColumnTest, AColumnThatOverridesNothingIgnoresEveryCall) {
    OVMusicLibraryColumn column;
    column.showItems({NamedItem::make("a")});
    column.selectItem({}, NamedItem::make("a"));
    column.refreshHeader(nullptr);
    column.clear();
    column.shiftSelectionDown(2);
    column.unload();
    EXPECT_EQ(column.containerView(), nullptr);
    EXPECT_EQ(column.focusView(), nullptr);
    EXPECT_EQ(column.columnWidth, 0.0f);
    EXPECT_EQ(column.maxColumnWidth, 0.0f);
    EXPECT_EQ(column.columnNumber, 0);
    EXPECT_EQ(column.parent, nullptr);
    EXPECT_EQ(column.sourceType, std::nullopt);
}

// The root column lives in its own container, so offsets in the browser view count the list
// columns alone: b starts at 300 because a, 300 wide, lies before it.
TEST_F(OVMusicBrowserTest, ColumnsArePinnedOneAfterAnotherAndFiledByTheirItem) {
    open({"a", "b"});
    ASSERT_EQ(browser->columns().size(), 3u);
    EXPECT_EQ(parents(), (std::vector<std::string>{"root", "a", "b"}));
    EXPECT_EQ(browser->columns()[2]->columnNumber, 2);
    EXPECT_EQ(browser->parentColumnMapping().count("b"), 1u);
    // The pinned positions reach the frames when layout runs, so it is forced before they are
    // read.
    client->browser->layoutSubtreeIfNeeded();
    auto* second = static_cast<FakeListColumn*>(browser->columns()[2].get());
    EXPECT_EQ(second->view->frame().origin.x, 300.0); // after the first list column's width
    EXPECT_EQ(second->view->frame().size.width, 300.0);
    EXPECT_EQ(second->view->frame().size.height, 577.0);
    // The whole list is compared, so loading the root in SetUp must not have recorded a call.
    EXPECT_EQ(browser->vm().calls, (std::vector<std::string>{"loadChildren a", "loadChildren b"}));
}

// With root, a, b and c open, selecting x in column a drops c. The next column, b, is filed again
// under x when reuse is allowed and dropped otherwise, which leaves root, a, x or just root, a.
TEST_F(OVMusicBrowserTest, SelectingInAColumnDropsTheColumnsRightOfTheNextAndReusesTheNextWhenAllowed) {
    for (bool reuse : {true, false}) {
        SCOPED_TRACE(reuse ? "reused" : "not reused");
        // Brings the second pass back to the root alone; on the first pass there is no list column
        // to close.
        browser->closeColumnsAfterRoot();
        browser->reuse = reuse;
        open({"a", "b", "c"});
        // Keeps the dropped column alive, so that its container can still be asked for a
        // superview.
        auto third = browser->columns()[3];
        browser->didSelectItem(NamedItem::make("x"), *browser->columns()[1]);
        const std::vector<std::string> expected =
            reuse ? std::vector<std::string>{"root", "a", "x"} : std::vector<std::string>{"root", "a"};
        EXPECT_EQ(parents(), expected);
        EXPECT_EQ(third->containerView()->superview(), nullptr);
        EXPECT_EQ(browser->parentColumnMapping().count("c"), 0u);
        // Without reuse nothing is filed under x: didSelectItem by itself opens no new column
        // here.
        EXPECT_EQ(browser->parentColumnMapping().count("x"), reuse ? 1u : 0u);
    }
}

// The first close finds no list column to remove and still resets the view model, so the first
// recorded call is a reset. The last one comes from the second close, after the loads of a and b.
TEST_F(OVMusicBrowserTest, ClosingAfterTheRootResetsTheViewModelAndKeepsTheRoot) {
    browser->closeColumnsAfterRoot();
    EXPECT_EQ(parents(), std::vector<std::string>{"root"});
    open({"a", "b"});
    browser->closeColumnsAfterRoot();
    EXPECT_EQ(parents(), std::vector<std::string>{"root"});
    EXPECT_TRUE(browser->parentColumnMapping().empty());
    EXPECT_EQ(browser->vm().calls.front(), "reset");
    EXPECT_EQ(browser->vm().calls.back(), "reset");
}

// The first load that contains the item uses it up: the second load shows the list again but
// reveals nothing, and selectedItem() is null by then.
TEST_F(OVMusicBrowserTest, TheItemToRevealIsSelectedOnceWhenItsListLoads) {
    auto reveal = NamedItem::make("song");
    browser->setSelectedItem(reveal);
    open({"a"});
    auto* list = static_cast<FakeListColumn*>(browser->columns()[1].get());
    // This "song" comes from its own make call, so the match has to rest on the identifier and not
    // on the object.
    const OVLibraryItems items{NamedItem::make("song"), NamedItem::make("other")};
    browser->didLoadItems(items, browser->columns()[1]->parent);
    browser->didLoadItems(items, browser->columns()[1]->parent);
    // Two loads of two items leave two shown, so a load replaces the list instead of adding to it.
    EXPECT_EQ(list->shown.size(), 2u);
    ASSERT_EQ(list->revealed.size(), 1u);
    EXPECT_EQ(list->revealed[0], reveal);
    EXPECT_EQ(browser->selectedItem(), nullptr);
}

// A null parent marks the root list. The count of one also shows that loadRoot in SetUp did not
// report by itself.
TEST_F(OVMusicBrowserTest, TheRootListGoesToTheRootColumnAndIsReported) {
    browser->didLoadItems({NamedItem::make("All Songs")}, nullptr);
    EXPECT_EQ(browser->root()->shown.size(), 1u);
    EXPECT_EQ(client->rootReports, 1);
}

TEST_F(OVMusicBrowserTest, ProgressShowsOnceAndGoesAtTheEnd) {
    open({"a"});
    const auto item = browser->columns()[1]->parent;
    browser->didBeginLoading(item);
    // Held here so that its superview can still be read after the browser has let go of it.
    auto first = browser->progressView();
    ASSERT_NE(first, nullptr);
    // A second begin for the same item must keep the view that is already up, not stack another on
    // top.
    browser->didBeginLoading(item);
    EXPECT_EQ(browser->progressView(), first);
    EXPECT_EQ(first->superview(), browser->columns()[1]->containerView().get());
    EXPECT_EQ(first->frame().size.width, 26.0);
    browser->didEndLoading(item);
    EXPECT_EQ(browser->progressView(), nullptr);
    EXPECT_EQ(first->superview(), nullptr);
    browser->didBeginLoading(nullptr); // the root list: over the source column's container
    EXPECT_EQ(browser->progressView()->superview(), client->root.get());
}

// In each case a second, different error must leave the first view and its text in place.
// hideError then takes the view away, so the next case starts with none.
TEST_F(OVMusicBrowserTest, OneErrorViewAtATimeWithTheNetworkTextForNetworkFailures) {
    struct Case {
        fnd::Error error;
        std::string message;
    };
    // The first two errors come from different domains and share the network text; the third
    // spells out its own domain and code.
    const Case cases[] = {
        {fnd::Error("OVNetworkFailure", 259), OVMusicBrowser::kNetworkErrorMessageKey},
        {fnd::Error(net::kUrlErrorDomain, net::kUrlErrorNotConnectedToInternet), OVMusicBrowser::kNetworkErrorMessageKey},
        {fnd::Error("OVStoreErrorDomain", 7), "Error: OVStoreErrorDomain(7)"},
    };
    open({"a"});
    const auto item = browser->columns()[1]->parent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        browser->didFailLoading(c.error, item);
        auto shown = browser->errorInfoView();
        ASSERT_NE(shown, nullptr);
        browser->didFailLoading(fnd::Error("Other", 1), item);
        EXPECT_EQ(browser->errorInfoView(), shown);
        EXPECT_EQ(shown->superview(), browser->columns()[1]->containerView().get());
        EXPECT_EQ(messageOf(shown), c.message);
        browser->hideError(item);
        EXPECT_EQ(browser->errorInfoView(), nullptr);
        EXPECT_EQ(shown->superview(), nullptr);
    }
    // The failing column takes the room right of the source column and the columns before it.
    EXPECT_EQ(browser->columns()[1]->columnWidth, 1000.0f - 216.0f);
}

// The view model's flag decides: while it is off the call shows nothing, and once it is on a
// repeated call keeps the view already shown.
TEST_F(OVMusicBrowserTest, ThePlaceholderShowsOnlyForViewModelsThatAskForIt) {
    open({"a"});
    const auto item = browser->columns()[1]->parent;
    browser->showEmptyPlaceholder(item);
    EXPECT_EQ(browser->dataPlaceholderView(), nullptr);
    browser->vm().placeholder = true;
    browser->showEmptyPlaceholder(item);
    auto shown = browser->dataPlaceholderView();
    ASSERT_NE(shown, nullptr);
    browser->showEmptyPlaceholder(item);
    EXPECT_EQ(browser->dataPlaceholderView(), shown);
    browser->hideEmptyPlaceholder(item);
    EXPECT_EQ(shown->superview(), nullptr);
}

// The selected row moves with the rows changed above it: 1 + 2 = 3 after the insertion, then 3 - 2
// = 1 after the removal.
TEST_F(OVMusicBrowserTest, InsertedAndRemovedRowsShiftTheColumnsOfAHostlessBrowser) {
    auto root = browser->root();
    root->selectedIndices = ui::IndexSet{1};
    OVMusicBrowser& self = *browser;
    self.didInsertRows(2, *root);
    EXPECT_EQ(root->selectedIndices, ui::IndexSet{3});
    self.didRemoveRows(2, *root);
    EXPECT_EQ(root->selectedIndices, ui::IndexSet{1});
}

} // namespace
