/*
 * Shows the source column in a window and fills it with sections backed by fake browsers. SetUp
 * makes the empty column; a test then calls build, which makes one browser per section and hands
 * its root column both to the shared outline and to the lookup by type. The row helpers read from
 * that outline, so they depend on build having run.
 */
#include "app/browser/testsupport/SourceOutlineTest.h"

#include "platform/ui/View.h"

namespace browser::test {

void SourceOutlineTest::SetUp() {
    UiTest::SetUp();
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 216, 577), ui::Window::kTitled);
    window->makeKeyAndOrderFront();
    source = OVBrowserSourceColumn::make();
    source->contentView->setFrame({0, 0, 216, 577});
    window->contentView()->addSubview(source->contentView);
}

void SourceOutlineTest::TearDown() {
    // The browsers are torn down while the column and the window still exist, and released before
    // them.
    for (const auto& browser : browsers) {
        browser->tearDown();
    }
    browsers.clear();
    source.reset();
    window.reset();
    UiTest::TearDown();
}

void SourceOutlineTest::build(const std::vector<Section>& sections) {
    browsers.clear();
    source->rootColumns.clear();
    source->rootColumnHash.clear();
    auto shown = source->outlineView.lock();
    for (const Section& section : sections) {
        auto browser = OVMusicBrowser::make<FakeBrowser>(section.type, section.childCounts, section.name);
        browser->loadRoot(nullptr);
        auto root = browser->root();
        root->outlineView = shown;
        source->rootColumns.push_back(root);
        source->rootColumnHash[section.type] = root;
        browsers.push_back(browser);
    }
    // The outline has to know the new root nodes before they can be expanded, and the rows are
    // laid out last, once the expansion has settled which rows there are.
    shown->reloadData();
    for (const auto& root : source->rootColumns) {
        for (const auto& node : root->rootNodes) {
            root->expandNode(node);
        }
    }
    shown->layoutVisibleRows();
}

OVBrowserRootNodeRef SourceOutlineTest::nodeAt(int row) {
    return std::static_pointer_cast<OVBrowserRootNode>(outline().itemAtRow(row));
}

std::string SourceOutlineTest::nameAt(int row) {
    OVBrowserRootNodeRef node = nodeAt(row);
    return node && node->name ? *node->name : std::string("-");
}

ui::Point SourceOutlineTest::pointInRow(int row) {
    const ui::Rect rect = outline().rectOfRow(row);
    return outline().convertPointToView({rect.midX(), rect.midY()}, nullptr);
}

} // namespace browser::test
