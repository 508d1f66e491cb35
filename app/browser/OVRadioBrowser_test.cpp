/*
 * Runs the radio browser, its outline section and the columns it opens in a headless window, over
 * a store whose fetches complete before they return. A fixture test calls open(), which builds the
 * browser and puts its section into a real source column, then selects rows, clicks or calls the
 * browser directly. It compares row names, column widths, saved defaults and the list of fetches,
 * with no waiting in between. The store's flags must be set before open(), which builds the
 * section from them. Tests with case tables open a new browser for each case over the same window
 * and client.
 */
#include "app/browser/OVRadioBrowser.h"

#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVBrowserSourceColumn.h"
#include "app/browser/OVLocalMusicBrowserRootColumn.h"
#include "app/browser/OVRadioBrowserRootColumn.h"
#include "app/browser/OVRadioColumn.h"
#include "app/browser/OVRadioLibraryRootItem.h"
#include "app/browser/OVRadioStationColumn.h"
#include "app/controls/OVCustomTextFieldCell.h"
#include "app/radio/Collections.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/RadioCollection.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/RadiolineCountry.h"
#include "app/radio/Radios.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Completion = OVRadioStoreCoordinator::Completion;
using Kind = OVRadioBrowser::ColumnKind;

// Bad JSON marks the test as failed and prints the text, but the test goes on with an empty value:
// an ASSERT cannot be used in a function that returns a value.
fnd::Value parsed(const std::string& text) {
    auto value = fnd::Json::parse(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? value.value() : fnd::Value();
}

// One page of entries named "<prefix>-<i>".
fnd::Value pageOf(const std::string& prefix, int count) {
    // pageOf("local", 3) gives local-0, local-1 and local-2 on page 1 of 1. A count of 0 gives an
    // empty content list, which still parses.
    std::string content;
    for (int i = 0; i < count; ++i) {
        const std::string id = prefix + "-" + std::to_string(i);
        content += std::string(i ? "," : "") + R"({"name":")" + id + R"(","permalink":")" + id + R"("})";
    }
    return parsed(R"({"body":{"page":1,"totalPages":1,"content":[)" + content + "]}}");
}

// The fixed entries as the resources list writes them, Explore last (as shipped) or first.
std::string defaultCollection(bool exploreFirst) {
    // Explore's place decides the row numbers. Last, the rows are Radio 0, Local 1, Popular 2,
    // Countries 3, Explore 4; first, Explore is row 1 and the others move down by one. The entry
    // named Countries has the identifier "Country", so its name and its key are not
    // interchangeable.
    const std::string explore = R"({"Collection Name":"Explore","Identifier":"Explore","Filter Type":"5"})";
    const std::string others = R"({"Collection Name":"Local","Identifier":"Local","Filter Type":"1"},
        {"Collection Name":"Popular","Identifier":"Popular","Filter Type":"4"},
        {"Collection Name":"Countries","Identifier":"Country","Filter Type":"3"})";
    const std::string children = exploreFirst ? explore + "," + others : others + "," + explore;
    return R"([{"Collection Name":"Radio","Child Nodes":[)" + children + "]}]";
}

// The radio store answering every fetch at once: stations for station lists, countries for the country list.
struct InstantStore {
    // The callbacks made by store() read both flags through this pointer at the time of the call,
    // so a test can change them between two open() calls on the same store object.
    bool signedIn = true;
    bool exploreFirst = false;
    // One line for each fetch in call order, such as "popular" or "collection tags/blues". Tests
    // compare it to see that a selection did load, and how often.
    std::vector<std::string> fetches;

    // The callbacks keep a pointer to this object, so it has to outlive any browser that holds
    // them. The fixture declares the store before the browser and lets the browser go in TearDown.
    OVRadioLibraryVM::Store store() {
        OVRadioLibraryVM::Store s;
        // The fetch is recorded before the completion runs, so a fetch started from inside the
        // completion is listed after it. The other callbacks copy this lambda, and with it the
        // pointer to the store.
        auto stations = [this](const std::string& what, const Completion& completion) {
            fetches.push_back(what);
            completion(OVRadioItemCollection::initWithName(Radios::make(pageOf(what, 3)), "Radios",
                                                           OVRadioDataStoreItemType::OVRadioDataStoreItemTypeLocal),
                       std::nullopt, nullptr);
            // No request is left to cancel once the completion has run, hence the null. The type
            // is spelled out because callers with several return statements need the same type
            // from each.
            return std::shared_ptr<OVRadioRequest>();
        };
        // One callback serves two levels: without an item it answers with the list of countries,
        // with a country it answers with that country's stations.
        s.fetchCountryItems = [this, stations](const auto& item, Completion completion) {
            if (item) {
                return stations("country " + item->identifier(), completion);
            }
            fetches.push_back("countries");
            // Two countries, c-0 and c-1; the column test counts on exactly two rows.
            completion(OVRadioItemCollection::initWithName(RadiolineCountries::make(pageOf("c", 2)), "Countries",
                                                           OVRadioDataStoreItemType::OVRadioDataStoreItemTypeCountry),
                       std::nullopt, nullptr);
            return std::shared_ptr<OVRadioRequest>();
        };
        s.fetchCollectionItems = [stations](const auto& item, Completion completion, auto) {
            return stations("collection " + item->identifier(), completion);
        };
        s.fetchLocalRadios = [stations](Completion completion) { return stations("local", completion); };
        s.fetchPopularRadios = [stations](Completion completion) { return stations("popular", completion); };
        s.cancelRequest = [](const auto&) {};
        s.loadNextPage = [](OVRadioItemCollection&, auto) { return nullptr; };
        s.networkFailureError = [] { return std::optional<fnd::Error>(); };
        // The list is built anew on each call, so exploreFirst takes effect at the next load of
        // the root entries.
        s.defaultCollection = [this] { return parsed(defaultCollection(exploreFirst)); };
        // These two become the rows under Explore, which is why opening it reports "+2" and
        // closing it "-2". They differ in kind: a tags/ permalink opens a station column, the
        // moods category a radio column.
        s.localCollections = [] {
            return Collections::make(parsed(R"({"body":{"content":[{"name":"Blues","permalink":"tags/blues"},
                {"name":"Moods","permalink":"categories/radioline_moods"}]}})"));
        };
        s.isRadioServiceEnabled = [this] { return signedIn; };
        s.showRadioStationAlert = [] { return int64_t{1}; };
        s.pausePlayback = [] {};
        return s;
    }
};

// The controller as the browser sees it: a browser view 884 wide and the rows the section reports.
class RecordingClient : public OVMusicBrowserClient {
public:
    // The width of this view is what the content columns share out: a lone station column is
    // expected to fill all of it.
    std::shared_ptr<ui::View> browserView() override { return view; }
    // Rows are kept as signed text in the order reported, so opening and closing Explore reads
    // "+2", "-2" and a wrong order shows up as well as a wrong count.
    void didInsertRows(int64_t count, OVMusicLibraryColumn&) override { rows.push_back("+" + std::to_string(count)); }
    void didRemoveRows(int64_t count, OVMusicLibraryColumn&) override { rows.push_back("-" + std::to_string(count)); }

    // 216 is the width of the source column and 884 is what remains of the 1100 wide window.
    std::shared_ptr<ui::View> view = std::make_shared<ui::View>(ui::Rect{216, 0, 884, 577});
    std::vector<std::string> rows;
};

// The radio browser with its section in a real source column, in a headless window, attached as the controller
// attaches it, over a store that answers at once.
class RadioBrowserTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The home is made before the window and the browser and released after them, so it is in
        // place for the whole time in which selections are saved and read.
        home = std::make_unique<settings::test::TemporaryHome>();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1100, 700), ui::Window::kTitled);
        window->makeKeyAndOrderFront();
        source = OVBrowserSourceColumn::make();
        source->contentView->setFrame({0, 0, 216, 577});
        window->contentView()->addSubview(source->contentView);
        window->contentView()->addSubview(client->view);
        // The observer has a pointer to the fixture, so TearDown removes it before anything else
        // goes.
        observation = fnd::NotificationCenter::defaultCenter().addObserver(
            OVRadioBrowser::kDidSelectUnsupportedRadioNotification, nullptr, nullptr,
            [this](const auto&) { ++unsupportedNotices; });
    }
    void TearDown() override {
        fnd::NotificationCenter::defaultCenter().remove(observation);
        // The browser is null when a test ends before open() has made one.
        if (browser) {
            browser->tearDown();
        }
        browser.reset();
        source.reset();
        window.reset();
        home.reset();
        UiTest::TearDown();
    }

    // May be called again in one test; the new browser then replaces the old one, which the test
    // has to tear down first. An ASSERT that fails in here leaves only this function, not the test
    // that called it.
    void open() {
        OVRadioBrowser::Services services;
        services.store = store.store();
        browser = OVMusicBrowser::make<OVRadioBrowser>(services);
        browser->setClient(client);
        // The client is set before the root is loaded, and the section can be fetched from the
        // browser only after that.
        browser->loadRoot(nullptr);
        section = browser->rootColumn();
        ASSERT_TRUE(section);
        // The section gets its outline and its place in the source column before the entries are
        // loaded. The store answers during loadRootItems, so the rows are built inside that call
        // and need both by then.
        section->outlineView = source->outlineView.lock();
        // Assigning the whole list drops the section of an earlier open(), so the outline shows
        // the current browser's rows only.
        source->rootColumns = {section};
        source->rootColumnHash[OVMusicDataStoreType::OVMusicDataStoreTypeRadio] = section;
        browser->libraryVM()->loadRootItems();
        outline().layoutVisibleRows();
    }

    // Valid only between SetUp and TearDown, as the pointer is not checked.
    OVOutlineView& outline() { return *source->outlineView.lock(); }
    // Walks the node tree, not the rows, so it also finds a collection while Explore is closed.
    // The stack takes the last child first; names have to be unique for the result to be clear.
    // Gives nullptr when no node has the name.
    OVBrowserRootNodeRef nodeNamed(const std::string& name) {
        std::vector<OVBrowserRootNodeRef> stack(section->rootNodes.begin(), section->rootNodes.end());
        while (!stack.empty()) {
            OVBrowserRootNodeRef node = stack.back();
            stack.pop_back();
            if (node->name == name) {
                return node;
            }
            stack.insert(stack.end(), node->childNodes.begin(), node->childNodes.end());
        }
        return nullptr;
    }
    int rowOf(const std::string& name) { return outline().rowForItem(nodeNamed(name)); }
    // The row has to be shown: a negative row would become a huge index in the cast. To select a
    // collection, open Explore first.
    void selectRow(int row) { outline().selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false); }
    void selectNamed(const std::string& name) { selectRow(rowOf(name)); }
    // Each visible row's name, top to bottom.
    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (int row = 0; row < outline().numberOfRows(); ++row) {
            auto node = std::static_pointer_cast<OVBrowserRootNode>(outline().itemAtRow(row));
            // A row without a node or a name appears as "-", so it still takes its place and the
            // positions of the other names stay true.
            names.push_back(node && node->name ? *node->name : "-");
        }
        return names;
    }
    // The columns right of the section as kind letters with widths ("s884", "r200").
    std::vector<std::string> contentColumns() {
        std::vector<std::string> shown;
        // Column 0 is the section itself and is skipped. Widths lose their fraction, so 684.0
        // reads as "684".
        for (size_t i = 1; i < browser->columns().size(); ++i) {
            const auto& column = browser->columns()[i];
            const char* kind = std::dynamic_pointer_cast<OVRadioStationColumn>(column) ? "s"
                               : std::dynamic_pointer_cast<OVRadioColumn>(column)      ? "r"
                                                                                       : "p";
            shown.push_back(kind + std::to_string(static_cast<int>(column->columnWidth)));
        }
        return shown;
    }
    // Joins the saved type and identifier into one text, so "3 Popular" checks both at once.
    std::string saved() {
        fnd::Dictionary item = OVDefaults::sharedDefaults()->selectedCollectionItem();
        return std::to_string(item["CollectionType"].intValue()) + " " + item["Identifier"].stringValue();
    }
    // Calls the section's operation directly, without a click. Each call toggles, so two calls
    // leave Explore closed again.
    void pressExplore() { section->expandItem(section->exploreNode()); }

    std::unique_ptr<settings::test::TemporaryHome> home;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVBrowserSourceColumn> source;
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
    InstantStore store;
    std::shared_ptr<OVRadioBrowser> browser;
    std::shared_ptr<OVRadioBrowserRootColumn> section;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation;
    int unsupportedNotices = 0;
};

TEST(RadioBrowserColumnKind, ByRootTypeAndRecord) {
    // The default identifier "x" keeps an entry from counting as the sign-in entry. Root type with
    // "x" is a radio column, root type with "Login" a plain one, so the identifier matters as well
    // as the type.
    auto entry = [](std::optional<OVRadioLibraryRootItemType> type, std::string identifier = "x") {
        auto item = std::make_shared<OVRadioLibraryRootItem>();
        item->setIdentifier(identifier);
        item->setType(type);
        return item;
    };
    // The name is the same for each collection, so only the permalink can make the kinds differ.
    auto collection = [](const std::string& permalink) {
        return RadioCollection::make(fnd::Value{{"name", "c"}, {"permalink", permalink}});
    };
    using T = OVRadioLibraryRootItemType;
    struct Case {
        const char* name;
        OVLibraryItem item;
        Kind kind;
    };
    const Case cases[] = {
        {"local", entry(T::local), Kind::station},
        {"popular", entry(T::popular), Kind::station},
        {"shows on air", entry(T::showsOnAir), Kind::station},
        {"special selections", entry(T::specialSelections), Kind::station},
        {"spotlight", entry(T::spotlight), Kind::station},
        {"root", entry(T::root), Kind::radio},
        {"country", entry(T::country), Kind::radio},
        {"explore", entry(T::explore), Kind::radio},
        {"tags", entry(T::tags), Kind::radio},
        {"no type", entry(std::nullopt), Kind::radio},
        {"sign-in entry", entry(T::root, "Login"), Kind::plain},
        {"collection of stations", collection("tags/jazz"), Kind::station},
        {"collection of collections", collection("categories/radioline_moods"), Kind::radio},
        {"tags list", collection("file://tags.json"), Kind::radio},
        {"country record", RadiolineCountry::make(fnd::Value{{"name", "France"}, {"permalink", "fr"}}), Kind::station},
        {"nothing", nullptr, Kind::plain},
    };
    // EXPECT lets the loop go on after a mismatch, and the name tells which case it was.
    for (const Case& c : cases) {
        EXPECT_EQ(OVRadioBrowser::columnKind(c.item), c.kind) << c.name;
    }
}

// Goes from station list to station list, to countries, to one country and back, checking at each
// step which columns stay and which are replaced.
TEST_F(RadioBrowserTest, ColumnsFollowTheEntryKindAndAreReusedOnlyForTheSameKind) {
    open();
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"Radio", "Local", "Popular", "Countries", "Explore"}));
    EXPECT_EQ(section->columnWidth, 216);
    EXPECT_EQ(section->maxColumnWidth, 216);

    // A station list right of the section takes the whole browser view.
    selectNamed("Local");
    ASSERT_EQ(contentColumns(), std::vector<std::string>{"s884"});
    // Holding the old column keeps it alive after the browser drops it. A later column can
    // therefore not land at the same address, which the comparison at the end of the test relies
    // on.
    const auto stations = browser->columns()[1];
    EXPECT_EQ(stations->parent->identifier(), "Local");

    // Another station list keeps the station column and points it at the new entry.
    selectNamed("Popular");
    ASSERT_EQ(contentColumns(), std::vector<std::string>{"s884"});
    EXPECT_EQ(browser->columns()[1], stations);
    EXPECT_EQ(browser->columns()[1]->parent->identifier(), "Popular");
    // The lookup has to follow the reused column to its new parent, not stay with the entry it was
    // opened for.
    EXPECT_EQ(browser->columnForItem(browser->columns()[1]->parent), stations);

    // Countries need a radio column: the station column goes.
    selectNamed("Countries");
    ASSERT_EQ(contentColumns(), std::vector<std::string>{"r200"});
    auto countries = std::dynamic_pointer_cast<OVRadioColumn>(browser->columns()[1]);
    ASSERT_TRUE(countries);
    ASSERT_EQ(countries->dataContents().size(), 2u);

    // A country's stations open right of the radio column, as wide as what is left.
    const OVLibraryItem france = countries->dataContents()[0];
    // The two steps of choosing a country are called directly, selection first and contents
    // second, without a click in the table.
    browser->didSelectItem(france, *countries);
    browser->loadItemContents(france, *countries);
    // The radio column keeps its 200 and the station column gets 884 - 200 = 684.
    EXPECT_EQ(contentColumns(), (std::vector<std::string>{"r200", "s684"}));
    EXPECT_EQ(store.fetches.back(), "country " + france->identifier());

    // Back to a station list: the radio column (and the one right of it) go for a new station column.
    selectNamed("Local");
    EXPECT_EQ(contentColumns(), std::vector<std::string>{"s884"});
    EXPECT_NE(browser->columns()[1], stations);
    // A column made as a replacement has to be wired up like the first one, or its selections
    // would not reach the browser.
    EXPECT_EQ(browser->columns()[1]->delegate.lock(), browser);
    EXPECT_EQ(browser->columns()[1]->sourceType, OVMusicDataStoreType::OVMusicDataStoreTypeRadio);
}

TEST_F(RadioBrowserTest, KeysAndWhatMaySelect) {
    open();
    auto entry = std::make_shared<OVRadioLibraryRootItem>();
    // An entry without an identifier has no key at all, which is not the same as an empty key; it
    // can still be selected.
    EXPECT_EQ(browser->columnKey(entry), std::nullopt);
    EXPECT_TRUE(browser->shouldSelectItem(entry));
    EXPECT_TRUE(browser->shouldSelectItem(nullptr));
    entry->setIdentifier("Local");
    EXPECT_EQ(browser->columnKey(entry), "Local");
    auto collection = RadioCollection::make(fnd::Value{{"name", "Jazz"}, {"permalink", "tags/jazz"}});
    EXPECT_EQ(browser->columnKey(collection), "tags/jazz");
    // Asking whether an item may be selected has posted no notice for these items, unlike for the
    // sign-in entry.
    EXPECT_EQ(unsupportedNotices, 0);

    // An item without a key opens its (plain) column under no key.
    browser->showChildren(std::make_shared<OVRadioLibraryRootItem>());
    EXPECT_TRUE(browser->parentColumnMapping().empty());
}

TEST_F(RadioBrowserTest, SignedOutTheSignInEntryIsRefusedOnceAndNothingIsSelected) {
    // Set before open(), because the section is built from the entries loaded there.
    store.signedIn = false;
    open();
    ASSERT_EQ(rowNames(), std::vector<std::string>{"Radio"});
    auto* cell = dynamic_cast<OVBrowserRootCellView*>(outline().viewAtColumn(0, 0, true));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->identifier(), OVRadioBrowserRootColumn::kRootCellIdentifier) << "the cell with the picture";
    EXPECT_TRUE(cell->imageView());

    const ui::Rect rect = outline().rectOfRow(0);
    // A real click, not selectRow, so the refusal is tested along the path a user takes. The row's
    // centre is converted to the window's coordinates for it.
    headless().click(*window, outline().convertPointToView({rect.midX(), rect.midY()}, nullptr));
    // Exactly one notice: a click that asked the browser twice would start the sign-in twice.
    EXPECT_EQ(unsupportedNotices, 1);
    EXPECT_EQ(outline().selectedRow(), -1);
    EXPECT_FALSE(section->selectedNode());
    EXPECT_EQ(browser->columns().size(), 1u);
    EXPECT_TRUE(store.fetches.empty());
}

// Replaces the entries that open() loaded with a list made by hand, to show which items the
// section leaves out and which cell each level gets.
TEST_F(RadioBrowserTest, TheSectionTreeAndItsFourCells) {
    open();
    auto rootEntry = [](const std::string& id, OVRadioLibraryRootItemType type,
                        std::optional<OVRadioLibraryRootItemType> parentType) {
        auto item = std::make_shared<OVRadioLibraryRootItem>();
        item->setName(id);
        item->setIdentifier(id);
        item->setType(type);
        // For the entries that are shown, type and parent type are equal. Stray is local under
        // popular, and that difference alone keeps it out.
        item->setParentType(parentType);
        item->setSourceType(OVMusicDataStoreType::OVMusicDataStoreTypeRadio);
        return item;
    };
    using T = OVRadioLibraryRootItemType;
    auto early = RadioCollection::make(fnd::Value{{"name", "Early"}, {"permalink", "tags/early"}});
    auto jazz = RadioCollection::make(fnd::Value{{"name", "Jazz"}, {"permalink", "tags/jazz"}});
    browser->didLoadRootItems({early, rootEntry("Radio", T::root, T::root), rootEntry("Local", T::local, T::local),
                               rootEntry("Stray", T::local, T::popular), rootEntry("Explore", T::explore, T::explore),
                               jazz});
    outline().layoutVisibleRows();
    // Collections before Explore and entries of another parent type are not shown; Explore starts closed.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Radio", "Local", "Explore"}));
    // A click anywhere on Explore's row opens it.
    const ui::Rect exploreRow = outline().rectOfRow(2);
    headless().click(*window, outline().convertPointToView({exploreRow.midX() - 40, exploreRow.midY()}, nullptr));
    outline().layoutVisibleRows();
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"Radio", "Local", "Explore", "Jazz"}));
    // Jazz is the one collection that follows Explore in the list. The exact match also shows that
    // building the section reports no rows to the client.
    EXPECT_EQ(client->rows, std::vector<std::string>{"+1"});

    // In row order: title, entry, Explore, collection. The texts are written out, not taken from
    // the section's constants, so a changed constant is noticed.
    const char* expected[] = {"RootNode", "ChildNode", "ExploreNode", "ExploreChildNode"};
    for (int row = 0; row < 4; ++row) {
        auto* cell = dynamic_cast<OVBrowserRootCellView*>(outline().viewAtColumn(0, row, true));
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->identifier(), expected[row]);
        EXPECT_EQ(cell->textField()->stringValue(), rowNames()[static_cast<size_t>(row)]);
    }
    // The outline's sections share cells by identifier: an entry's cell has the shape in which the local section
    // renames its playlists, whichever section made it.
    auto* entry = dynamic_cast<OVBrowserRootCellView*>(outline().viewAtColumn(0, 1, true));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->textField()->identifier(), OVLocalMusicBrowserRootColumn::kEditedFieldIdentifier);
    EXPECT_TRUE(dynamic_cast<OVCustomTextFieldCell*>(entry->textField()->textFieldCell()));
    // The title and Explore cannot be selected (they hold entries); entries can.
    for (const auto& [name, selectable] : std::vector<std::pair<std::string, bool>>{
             {"Radio", false}, {"Explore", false}, {"Local", true}, {"Jazz", true}}) {
        EXPECT_EQ(section->shouldSelectItem(nodeNamed(name)), selectable) << name;
    }
    // Explore's arrow names its node and shows it open.
    auto* explore = dynamic_cast<OVBrowserRootCellView*>(outline().viewAtColumn(0, 2, false));
    ASSERT_TRUE(explore && explore->childExpandButton && explore->hiddenButton);
    // The pointer form of any_cast gives nullptr for another type instead of throwing. The stored
    // type has to be exactly OVBrowserRootNodeRef; a pointer to the derived node class would not
    // match.
    const auto* node = std::any_cast<OVBrowserRootNodeRef>(&explore->childExpandButton->cell()->representedObject());
    ASSERT_TRUE(node);
    EXPECT_EQ(*node, section->exploreNode());
}

TEST_F(RadioBrowserTest, SelectionIsSavedAndOpensTheEntry) {
    open();
    selectNamed("Popular");
    EXPECT_EQ(saved(), "3 Popular");
    EXPECT_EQ(section->selectedNode(), nodeNamed("Popular"));
    // Popular is row 2, after the title and Local.
    EXPECT_EQ(section->selectedIndices.toVector(), std::vector<size_t>{2});
    EXPECT_EQ(store.fetches, std::vector<std::string>{"popular"});

    // Blues has no row until Explore is open, so it could not be selected before this.
    pressExplore();
    selectNamed("Blues");
    EXPECT_EQ(saved(), "3 tags/blues");
    EXPECT_EQ(store.fetches.back(), "collection tags/blues");
    // Only the current entry counts as selected.
    EXPECT_EQ(section->selectedIndices.toVector(), std::vector<size_t>{static_cast<size_t>(rowOf("Blues"))});
}

// Closing Explore drops the selection only when the selected entry lies under it; any other selection stays on its
// entry, wherever its row moves to.
TEST_F(RadioBrowserTest, ExploreCollapseClearsOnlyASelectionUnderIt) {
    struct Case {
        const char* name;
        bool exploreFirst;
        const char* selected;
        bool kept;
    };
    // The cases rule out a decision by row number. With Explore first and open, its collections
    // are rows 2 and 3 and Popular is row 5: Blues is dropped, Popular is kept and moves up to row
    // 3 on closing.
    const Case cases[] = {
        {"collection, Explore last", false, "Moods", false},
        {"entry above Explore", false, "Countries", true},
        {"entry below Explore at a high row", true, "Popular", true},
        {"collection at a low row", true, "Blues", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.exploreFirst = c.exploreFirst;
        // The client is shared by all cases, so rows reported in the previous one would spoil the
        // exact comparison below.
        client->rows.clear();
        open();
        pressExplore();
        selectNamed(c.selected);
        ASSERT_EQ(section->selectedNode(), nodeNamed(c.selected));
        // The section and the one column opened by the selection.
        ASSERT_EQ(browser->columns().size(), 2u);

        pressExplore();
        EXPECT_EQ(client->rows, (std::vector<std::string>{"+2", "-2"}));
        EXPECT_FALSE(outline().isItemExpanded(section->exploreNode()));
        if (c.kept) {
            EXPECT_EQ(section->selectedNode(), nodeNamed(c.selected));
            // rowOf is asked after closing, so this compares with the row the entry has moved to.
            EXPECT_EQ(section->selectedIndices.toVector(), std::vector<size_t>{static_cast<size_t>(rowOf(c.selected))});
            EXPECT_EQ(outline().selectedRow(), rowOf(c.selected));
            EXPECT_EQ(browser->columns().size(), 2u);
        } else {
            EXPECT_FALSE(section->selectedNode());
            EXPECT_TRUE(section->selectedIndices.isEmpty());
            // The column opened by the dropped selection goes with it; otherwise it would show
            // children of an entry that is no longer selected.
            EXPECT_EQ(browser->columns().size(), 1u);
        }
        // Ends this case's browser before the next open() replaces it. The fixture tears the last
        // one down again, so tearDown has to bear a second call.
        browser->tearDown();
    }
}

TEST_F(RadioBrowserTest, RestoreFindsTheEntryByIdentifier) {
    struct Case {
        const char* name;
        bool signedIn;
        const char* identifier;
        const char* selected;
        const char* saved;
    };
    // An unknown identifier falls back to the first entry and saves that one over it. Signed out,
    // the title's own node is selected and the saved value is the one for all songs.
    const Case cases[] = {
        {"fixed entry", true, "Popular", "Popular", "3 Popular"},
        {"collection under closed Explore", true, "tags/blues", "Blues", "3 tags/blues"},
        {"unknown: the first entry", true, "Nowhere", "Local", "3 Local"},
        {"signed out: the sign-in entry", false, "Login", "Radio", "0 All Songs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.signedIn = c.signedIn;
        store.fetches.clear();
        open();
        browser->selectRoot(c.identifier, nullptr);
        EXPECT_EQ(section->selectedNode(), nodeNamed(c.selected));
        EXPECT_EQ(outline().selectedRow(), rowOf(c.selected));
        EXPECT_EQ(saved(), c.saved);
        // The counter is not reset between cases, so zero here means that no restore so far has
        // posted the notice, not even that of the sign-in entry.
        EXPECT_EQ(unsupportedNotices, 0);
        browser->tearDown();
    }
}

TEST_F(RadioBrowserTest, RestoringTheSelectedEntryHandlesItOnceMore) {
    open();
    browser->selectRoot("Popular", nullptr);
    ASSERT_EQ(store.fetches, std::vector<std::string>{"popular"});
    // The row is already selected, so the repeat cannot depend on a change of the outline's
    // selection. The entry is fetched again, but the column is not added a second time.
    browser->selectRoot("Popular", nullptr);
    EXPECT_EQ(store.fetches, (std::vector<std::string>{"popular", "popular"}));
    EXPECT_EQ(contentColumns(), std::vector<std::string>{"s884"});
}

TEST_F(RadioBrowserTest, ASelectionInAnotherSectionForgetsTheRadioEntry) {
    open();
    selectNamed("Local");
    // Clearing goes through the source column, which has to reach the section's own record of its
    // selection as well as the rows.
    source->clearSelection();
    EXPECT_FALSE(section->selectedNode());
    EXPECT_TRUE(section->selectedIndices.isEmpty());
    EXPECT_EQ(browser->columns().size(), 1u);
    // Selecting it again opens it again.
    selectNamed("Popular");
    selectNamed("Local");
    // Three fetches for three selections: Local loads again because the section no longer takes it
    // for the current entry.
    EXPECT_EQ(store.fetches, (std::vector<std::string>{"local", "popular", "local"}));
}

} // namespace
