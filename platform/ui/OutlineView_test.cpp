/*
 * Drives an OutlineView over a small in-memory tree and checks its rows, selection, indents,
 * disclosure and drops. One Tree object is both data source and delegate, so the outline's
 * questions and notifications all reach tree_, and its log and dropTarget record what the outline
 * reported. Tests that change the model edit the tree's nodes first and then tell the outline
 * which child indexes came or went. Nothing is expanded at the start, so each test opens the
 * groups with expandItem(nullptr) before it reads deeper rows.
 */
#include "platform/ui/OutlineView.h"

#include "platform/ui/Button.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

// The outline holds a node only as a shared_ptr<void>, so the name and children reach it through
// Tree's callbacks.
struct Node {
    std::string name;
    std::vector<std::shared_ptr<Node>> children;
};

std::shared_ptr<Node> node(std::string name, std::vector<std::shared_ptr<Node>> children = {}) {
    return std::make_shared<Node>(Node{std::move(name), std::move(children)});
}

// Groups of presets: the groups are group rows and cannot be selected.
class Tree : public OutlineViewDataSource, public OutlineViewDelegate {
public:
    using Item = OutlineViewDataSource::Item;

    Tree() {
        // Fully open, the rows are Factory 0, Rock 1, Jazz 2, Smooth 3, Bebop 4, Mine 5, Loud 6.
        // With only the two groups open, Mine is 3 and Loud is 4; the row numbers in the tests
        // come from these two layouts.
        roots = {node("Factory", {node("Rock"), node("Jazz", {node("Smooth"), node("Bebop")})}),
                 node("Mine", {node("Loud")})};
    }
    // The cast is unchecked: the item must be non-null and point to a Node. A null item means the
    // top level, which childrenOf handles before calling this.
    static Node& of(const Item& item) { return *std::static_pointer_cast<Node>(item); }
    const std::vector<std::shared_ptr<Node>>& childrenOf(const Item& item) { return item ? of(item).children : roots; }

    int outlineViewNumberOfChildrenOfItem(OutlineView&, const Item& item) override {
        return static_cast<int>(childrenOf(item).size());
    }
    Item outlineViewChild(OutlineView&, int index, const Item& item) override {
        // Hands out the pointer stored in the tree, so an item the outline returns can be compared
        // directly with a node taken from roots.
        return childrenOf(item)[static_cast<size_t>(index)];
    }
    // Depends on the children alone: Jazz is expandable, Rock is a leaf.
    bool outlineViewIsItemExpandable(OutlineView&, const Item& item) override { return !of(item).children.empty(); }
    std::shared_ptr<View> outlineViewViewForTableColumn(OutlineView& outline, TableColumn*, const Item& item) override {
        // Needs the factory that SetUp registers under the same identifier; it must make a
        // TableCellView whose text field is set, as both are dereferenced here.
        auto cell = std::dynamic_pointer_cast<TableCellView>(outline.makeViewWithIdentifier("name", this));
        cell->textField()->setStringValue(of(item).name);
        return cell;
    }
    bool outlineViewIsGroupItem(OutlineView&, const Item& item) override {
        // Groups are told by name, so a node a test adds must not reuse either name unless it is
        // meant to be a group.
        return of(item).name == "Factory" || of(item).name == "Mine";
    }
    bool outlineViewShouldSelectItem(OutlineView& o, const Item& item) override {
        return !outlineViewIsGroupItem(o, item);
    }
    void outlineViewItemDidExpand(OutlineView&, const Item& item) override { log.push_back("+" + of(item).name); }
    void outlineViewItemDidCollapse(OutlineView&, const Item& item) override { log.push_back("-" + of(item).name); }
    DragOperation outlineViewValidateDrop(OutlineView&, DraggingInfo&, const Item& item, int index) override {
        // An index of -1 means on the item itself, so a drop on Jazz reads "Jazz@-1"; a null item
        // with index 2 reads "<root>@2".
        dropTarget = (item ? of(item).name : "<root>") + "@" + std::to_string(index);
        return kDragOperationCopy;
    }

    // Tests edit this directly; the outline's rows follow only once an insert or remove call
    // reports the change.
    std::vector<std::shared_ptr<Node>> roots;
    std::vector<std::string> log;
    std::string dropTarget;
};

class OutlineViewTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<Window>(Rect(0, 0, 300, 300), Window::kTitled);
        window_->makeKeyAndOrderFront();
        auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 300));
        outline_ = std::make_shared<OutlineView>(Rect(0, 0, 300, 300));
        outline_->addTableColumn(std::make_shared<TableColumn>("name"));
        outline_->setRowHeight(20);
        outline_->registerViewFactory("name", [] {
            auto cell = std::make_shared<TableCellView>();
            auto field = TextField::labelWithString({});
            // Both calls are needed: setTextField makes textField() find the label, addSubview
            // puts it in the view tree.
            cell->setTextField(field);
            cell->addSubview(field);
            return cell;
        });
        scroll->setDocumentView(outline_);
        window_->contentView()->addSubview(scroll);
        outline_->setDataSource(&tree_);
        outline_->setDelegate(&tree_);
    }
    void TearDown() override {
        // The outline was given plain pointers to tree_, so they are cleared while the tree still
        // exists.
        outline_->setDataSource(nullptr);
        outline_->setDelegate(nullptr);
        UiTest::TearDown();
    }

    // One string per row, with a space for each level, so a single comparison covers order, names
    // and nesting: Smooth at level 2 reads "  Smooth".
    std::vector<std::string> shown() {
        std::vector<std::string> names;
        for (int r = 0; r < outline_->numberOfRows(); ++r) {
            names.push_back(std::string(static_cast<size_t>(outline_->levelForRow(r)), ' ') +
                            Tree::of(outline_->itemAtRow(r)).name);
        }
        return names;
    }
    // A point 5 units in from the row's right edge, clear of the disclosure button at the left, so
    // that a click selects and does not toggle.
    Point rowPoint(int row) {
        Rect r = outline_->rectOfRow(row);
        return outline_->convertPointToView({r.maxX() - 5, r.midY()}, nullptr);
    }

    // Declared before outline_ so that it is destroyed after it.
    Tree tree_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<OutlineView> outline_;
};

TEST_F(OutlineViewTest, ExpandingAndCollapsingShowAndHideChildren) {
    EXPECT_EQ(shown(), (std::vector<std::string>{"Factory", "Mine"}));
    // A null item stands for the top level. Without the second argument only Factory and Mine
    // open, and Jazz stays closed.
    outline_->expandItem(nullptr);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Factory", " Rock", " Jazz", "Mine", " Loud"}));
    auto jazz = tree_.roots[0]->children[1];
    outline_->expandItem(jazz);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Factory", " Rock", " Jazz", "  Smooth", "  Bebop", "Mine", " Loud"}));
    EXPECT_EQ(outline_->rowForItem(jazz), 2);
    EXPECT_EQ(outline_->parentForItem(tree_.roots[0]->children[1]->children[0]), jazz);
    EXPECT_EQ(outline_->levelForItem(jazz->children[1]), 2);
    // Takes away Rock, Jazz, Smooth and Bebop: 7 rows become 3, although Jazz itself was never
    // collapsed.
    outline_->collapseItem(tree_.roots[0]);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Factory", "Mine", " Loud"}));
    EXPECT_EQ(outline_->rowForItem(jazz), TableView::kNoRow);
    // Jazz remembers it was open.
    outline_->expandItem(tree_.roots[0]);
    EXPECT_EQ(outline_->numberOfRows(), 7);
    // Jazz reappears open without a second "+Jazz": only the item that was asked to open is
    // reported.
    EXPECT_EQ(tree_.log, (std::vector<std::string>{"+Factory", "+Mine", "+Jazz", "-Factory", "+Factory"}));
}

TEST_F(OutlineViewTest, ItemsComeAndGoInTheirParentAndOnlyTheNewRowsFadeIn) {
    outline_->expandItem(nullptr);
    auto jazz = tree_.roots[0]->children[1];
    outline_->expandItem(jazz);
    auto loud = tree_.roots[1]->children[0];
    outline_->selectRowIndexes(IndexSet::withIndex(static_cast<size_t>(outline_->rowForItem(loud))), false);
    // The row views are kept so that later pointer comparisons can prove that old rows were moved
    // and not rebuilt.
    TableRowView* rockRow = outline_->rowViewAtRow(1, false);
    TableRowView* loudRow = outline_->rowViewAtRow(6, false);
    ASSERT_NE(rockRow, nullptr);

    // Two new presets under Factory, one before Rock and one after Jazz (and its open children).
    auto& factory = tree_.roots[0]->children;
    factory.insert(factory.begin(), node("Acoustic"));
    factory.push_back(node("Vocal"));
    outline_->beginUpdates();
    // The indexes are positions in the parent after the insertion: the children are now Acoustic
    // 0, Rock 1, Jazz 2, Vocal 3.
    outline_->insertItemsAtIndexes({0, 3}, tree_.roots[0], TableView::kAnimationEffectFade);
    EXPECT_EQ(outline_->rowViewAtRow(1, false), nullptr) << "inside the update block nothing is laid out yet";
    outline_->endUpdates();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Factory", " Acoustic", " Rock", " Jazz", "  Smooth", "  Bebop",
                                                 " Vocal", "Mine", " Loud"}));
    // Rock moves from 1 to 2 below Acoustic; Loud moves from 6 to 8 because both new rows are
    // above it. The selection moves with Loud.
    EXPECT_EQ(outline_->rowViewAtRow(2, false), rockRow);
    EXPECT_EQ(outline_->rowViewAtRow(8, false), loudRow);
    EXPECT_EQ(outline_->selectedRow(), 8);
    // Vocal is child 3 but row 6, since Jazz's two open children take rows of their own. Both new
    // rows start transparent until the test clock moves.
    for (int row : {1, 6}) {
        ASSERT_NE(outline_->rowViewAtRow(row, false), nullptr);
        EXPECT_EQ(outline_->rowViewAtRow(row, false)->alphaValue(), 0.0) << row;
    }
    EXPECT_EQ(rockRow->alphaValue(), 1.0);
    clock_->advance(1.0);
    EXPECT_EQ(outline_->rowViewAtRow(1, false)->alphaValue(), 1.0);
    EXPECT_EQ(outline_->rowViewAtRow(6, false)->alphaValue(), 1.0);

    // Jazz goes with its children; at the top level Mine goes, and Loud's selection with it.
    factory.erase(factory.begin() + 2);
    // Removal indexes are positions before the removal, so Jazz is 2. Three rows go with it, 9 to
    // 6, and Loud moves from 8 to 5.
    outline_->removeItemsAtIndexes({2}, tree_.roots[0], TableView::kAnimationEffectFade);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Factory", " Acoustic", " Rock", " Vocal", "Mine", " Loud"}));
    EXPECT_EQ(outline_->rowViewAtRow(2, false), rockRow);
    EXPECT_EQ(outline_->selectedRow(), 5);
    tree_.roots.pop_back();
    outline_->removeItemsAtIndexes({1}, nullptr);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Factory", " Acoustic", " Rock", " Vocal"}));
    EXPECT_EQ(outline_->selectedRow(), TableView::kNoRow);

    // A collapsed parent shows nothing of its new children, and later shows them plainly.
    outline_->collapseItem(tree_.roots[0]);
    factory.push_back(node("Late"));
    // Late is child 3, after Acoustic, Rock and Vocal. The insertion is reported even though no
    // row can show it yet.
    outline_->insertItemsAtIndexes({3}, tree_.roots[0], TableView::kAnimationEffectFade);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Factory"}));
    outline_->expandItem(tree_.roots[0]);
    EXPECT_EQ(outline_->numberOfRows(), 5);
    // Full opacity with no clock advance shows that the fade asked for while collapsed was not
    // saved up for the expansion.
    EXPECT_EQ(outline_->rowViewAtRow(4, false)->alphaValue(), 1.0);
}

TEST_F(OutlineViewTest, SelectionFollowsItsItemAndGroupsCannotBeSelected) {
    outline_->expandItem(nullptr);
    headless().click(*window_, rowPoint(4)); // Loud
    EXPECT_EQ(outline_->selectedRow(), 4);
    headless().click(*window_, rowPoint(0)); // a group
    // The click on the group is refused and leaves the old selection in place; it does not clear
    // it.
    EXPECT_EQ(outline_->selectedRow(), 4);
    outline_->expandItem(tree_.roots[0]->children[1]);
    // Smooth and Bebop open above Loud, so the selected row goes from 4 to 6 while the selected
    // item stays the same.
    EXPECT_EQ(outline_->selectedRow(), 6);
    EXPECT_EQ(Tree::of(outline_->itemAtRow(outline_->selectedRow())).name, "Loud");
    outline_->collapseItem(tree_.roots[1]); // hides the selected row
    EXPECT_EQ(outline_->selectedRow(), TableView::kNoRow);
}

TEST_F(OutlineViewTest, CellsAreIndentedPerLevelAfterTheDisclosureButton) {
    // The second argument opens descendants too, so Jazz is open and Smooth is row 3.
    outline_->expandItem(nullptr, true);
    // Jazz (level 1, expandable): 16 + 16; Smooth (level 2, a leaf): 32.
    EXPECT_EQ(outline_->frameOfCellAtColumn(0, 2).minX(), 32);
    EXPECT_EQ(outline_->frameOfCellAtColumn(0, 3).minX(), 32);
    EXPECT_EQ(outline_->frameOfCellAtColumn(0, 0).minX(), 0); // group rows are not indented
    // With no indent per level only the button's width is left: the leaf starts at 0, while Jazz
    // still leaves room for its button.
    outline_->setIndentationPerLevel(0);
    EXPECT_EQ(outline_->frameOfCellAtColumn(0, 3).minX(), 0);
    EXPECT_EQ(outline_->frameOfCellAtColumn(0, 2).minX(), OutlineView::kDisclosureWidth);
    // The checks above read computed frames; this one checks that the cell view already on screen
    // was moved as well.
    auto* cell = outline_->viewAtColumn(0, 3, false);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->frame().minX(), 0);
}

TEST_F(OutlineViewTest, TheDisclosureButtonAndArrowKeysToggleItems) {
    outline_->expandItem(nullptr);
    TableRowView* jazzRow = outline_->rowViewAtRow(2, false);
    ASSERT_NE(jazzRow, nullptr);
    Button* disclosure = nullptr;
    // The button is a direct subview of the row view and is recognised by its identifier.
    for (const auto& sub : jazzRow->subviews()) {
        if (sub->identifier() == OutlineView::kDisclosureButtonKey) {
            disclosure = dynamic_cast<Button*>(sub.get());
        }
    }
    ASSERT_NE(disclosure, nullptr);
    headless().click(*window_, disclosure->convertPointToView(disclosure->bounds().center(), nullptr));
    EXPECT_EQ(outline_->numberOfRows(), 7);
    // The same button object is checked after the click, so the row must have kept it while its
    // children were added.
    EXPECT_EQ(disclosure->state(), kControlStateValueOn);

    // Arrow keys act on the selected row, and Jazz is selected by this click. Left then closes it,
    // 7 rows to 5.
    headless().click(*window_, rowPoint(2));
    headless().pressKey(KeyCodes::kLeftArrow);
    EXPECT_EQ(outline_->numberOfRows(), 5);
    headless().pressKey(KeyCodes::kLeftArrow); // a collapsed item: to its parent, which cannot be selected
    // Factory is a group and refuses selection, so Jazz stays selected and the right arrow can
    // open it again.
    EXPECT_EQ(outline_->selectedRow(), 2);
    headless().pressKey(KeyCodes::kRightArrow);
    EXPECT_EQ(outline_->numberOfRows(), 7);
}

TEST_F(OutlineViewTest, DropsAreOfferedOnItemsAndBetweenChildren) {
    outline_->expandItem(nullptr);
    outline_->registerForDraggedTypes({Pasteboard::kFilenamesType});
    // Drops a file at a fraction of the row's height, 0 being its upper edge, and returns the
    // target last recorded by outlineViewValidateDrop.
    auto drop = [&](int row, double fraction) {
        Rect r = outline_->rectOfRow(row);
        Point p = outline_->convertPointToView({r.midX(), r.minY() + r.height() * fraction}, nullptr);
        headless().dropFiles(*window_, p, {"/music/a.mp3"});
        return tree_.dropTarget;
    };
    EXPECT_EQ(drop(2, 0.5), "Jazz@-1");
    // Near the upper edge the drop goes into the gap before the row: between Rock and Jazz, which
    // is index 1 in Factory.
    EXPECT_EQ(drop(2, 0.1), "Factory@1");
    // Loud is its parent's first child, so the gap above it belongs to Mine at 0, not to the top
    // level.
    EXPECT_EQ(drop(4, 0.1), "Mine@0");
    EXPECT_EQ(drop(4, 0.9), "<root>@2"); // below the last row: the end of the top level
    EXPECT_EQ(drop(0, 0.1), "<root>@0");
}

} // namespace
} // namespace ui
