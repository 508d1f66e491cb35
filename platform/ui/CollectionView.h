#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/CollectionViewItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

// A grid of tiles: items from the data source, usually made by makeItemWithIdentifier from classes registered
// under an identifier and reused as they scroll out of view, placed by a flow layout. Inside a clip view it is as
// large as the layout's content (and at least as large as the clip view), and the layout wraps at the clip view's
// width (or height, scrolling horizontally). Only the items in view exist as views. A click selects an item
// (command toggles with multiple selection) as the delegate allows.
class CollectionView : public View {
public:
    using ItemFactory = std::function<std::shared_ptr<CollectionViewItem>()>;

    // Where scrolling to items puts them (numbering as the platform's); combine one vertical and one horizontal.
    static constexpr uint32_t kScrollPositionNone = 0;
    static constexpr uint32_t kScrollPositionTop = 1 << 0;
    static constexpr uint32_t kScrollPositionCenteredVertically = 1 << 1;
    static constexpr uint32_t kScrollPositionBottom = 1 << 2;
    static constexpr uint32_t kScrollPositionLeft = 1 << 3;
    static constexpr uint32_t kScrollPositionCenteredHorizontally = 1 << 4;
    static constexpr uint32_t kScrollPositionRight = 1 << 5;
    static constexpr uint32_t kScrollPositionNearestVerticalEdge = 1 << 8;
    static constexpr uint32_t kScrollPositionNearestHorizontalEdge = 1 << 9;

    explicit CollectionView(Rect frame = {});
    ~CollectionView() override;

    bool isFlipped() const override { return true; }

    // Not owned; clear them before they go away.
    CollectionViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDelegate* delegate() const { return delegate_; }
    void setDelegate(CollectionViewDelegate* delegate);
    CollectionViewFlowLayout& collectionViewLayout() { return *layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);

    void registerItemFactory(const std::string& identifier, ItemFactory factory);
    // A spare item with the identifier (after its prepareForReuse), else a new one from the registered factory;
    // nullptr when neither exists.
    std::shared_ptr<CollectionViewItem> makeItemWithIdentifier(const std::string& identifier, const IndexPath& path);

    int numberOfSections();
    int numberOfItemsInSection(int section);
    // The item shown at the path, or nullptr when it is not in view.
    CollectionViewItem* itemAtIndexPath(const IndexPath& path) const;
    CollectionViewItem* itemAtIndex(int index) const { return itemAtIndexPath({0, index}); }
    std::vector<CollectionViewItem*> visibleItems() const;
    std::set<IndexPath> indexPathsForVisibleItems() const;
    Rect frameForItemAtIndexPath(const IndexPath& path);
    Rect frameForItemAtIndex(int index) { return frameForItemAtIndexPath({0, index}); }
    // nullopt when no item is there.
    std::optional<IndexPath> indexPathForItemAtPoint(Point point);
    // The size the layout fills: the clip view's (or, outside one, the collection view's own).
    Size layoutRoom() const;

    // Selection.
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool allowsEmptySelection() const { return allowsEmptySelection_; }
    void setAllowsEmptySelection(bool allows) { allowsEmptySelection_ = allows; }
    const std::set<IndexPath>& selectionIndexPaths() const { return selection_; }
    // From code: the delegate is not asked.
    void setSelectionIndexPaths(std::set<IndexPath> paths);
    void selectItemsAtIndexPaths(const std::set<IndexPath>& paths);
    void deselectItemsAtIndexPaths(const std::set<IndexPath>& paths);

    // Looks.
    const std::vector<Color>& backgroundColors() const { return backgroundColors_; }
    void setBackgroundColors(std::vector<Color> colors);
    // Kept for interface code that sets them; the flow layout sizes items itself.
    Size minItemSize() const { return minItemSize_; }
    void setMinItemSize(Size size) { minItemSize_ = size; }
    Size maxItemSize() const { return maxItemSize_; }
    void setMaxItemSize(Size size) { maxItemSize_ = size; }

    void reloadData();
    void reloadItemsAtIndexPaths(const std::set<IndexPath>& paths);
    // Scrolls the enclosing clip view so that the items show where the position says.
    void scrollToItemsAtIndexPaths(const std::set<IndexPath>& paths, uint32_t scrollPosition);
    // Lays out the items in view now.
    void layoutVisibleItems();

    void setFrameSize(Size size) override;
    void viewDidMoveToSuperview() override;
    void drawRect(const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;

private:
    void prepareLayoutIfNeeded();
    void updateDocumentSize();
    CollectionViewItem* ensureItem(const IndexPath& path);
    void recycleItem(const IndexPath& path);
    void applySelection();

    CollectionViewDataSource* dataSource_ = nullptr;
    CollectionViewDelegate* delegate_ = nullptr;
    std::shared_ptr<CollectionViewFlowLayout> layout_;
    std::unordered_map<std::string, ItemFactory> factories_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<CollectionViewItem>>> reusePool_;
    std::map<IndexPath, std::shared_ptr<CollectionViewItem>> items_;
    std::vector<int> counts_;
    bool countsDirty_ = true;
    bool selectable_ = false;
    bool allowsMultipleSelection_ = false;
    bool allowsEmptySelection_ = true;
    std::set<IndexPath> selection_;
    std::vector<Color> backgroundColors_{Color::windowBackground()};
    Size minItemSize_;
    Size maxItemSize_;
    Size lastRoom_;
    bool sizing_ = false;
    std::shared_ptr<fnd::NotificationCenter::Observation> scrollObservation_;
};

} // namespace ui
