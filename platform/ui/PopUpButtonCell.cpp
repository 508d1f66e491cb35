/*
 * Holds a pop-up button's items and selected index, and measures and draws its face. Edits to the
 * list move the index along, so that it stays with its item as long as that item remains. A search
 * that fails gives kNoSelection, which itemAtIndex, removeItemAtIndex and selectItemAtIndex treat
 * like any other index out of range. Changes to the list finish with updateControlSize, changes of
 * selection with updateControlView. faceItem picks the item whose image and title are drawn, while
 * cellSize looks at all of them.
 */
#include "platform/ui/PopUpButtonCell.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <algorithm>

namespace ui {

PopUpButtonCell::PopUpButtonCell(bool pullsDown) : pullsDown_(pullsDown) {
    setAlignment(TextAlignment::Left);
}

PopUpButtonCell::~PopUpButtonCell() = default;

void PopUpButtonCell::setPullsDown(bool pullsDown) {
    pullsDown_ = pullsDown;
    updateControlSize();
}

void PopUpButtonCell::setArrowPosition(PopUpArrowPosition position) {
    arrowPosition_ = position;
    updateControlSize();
}

std::shared_ptr<PopUpButtonItem> PopUpButtonCell::addItemWithTitle(std::string title) {
    return insertItemWithTitle(std::move(title), numberOfItems());
}

// A title repeated in the list ends up once, at its last place, since each insertion removes the
// earlier item.
void PopUpButtonCell::addItemsWithTitles(const std::vector<std::string>& titles) {
    for (const std::string& title : titles) {
        addItemWithTitle(title);
    }
}

std::shared_ptr<PopUpButtonItem> PopUpButtonCell::insertItemWithTitle(std::string title, int index) {
    // Titles are unique among the items, as the platform keeps them: an older item with the title goes.
    removeItemWithTitle(title);
    auto item = std::make_shared<PopUpButtonItem>(std::move(title));
    // The removal above may have shortened the list after the caller worked out the index. Adding
    // "Name" to "Name", "Artist", "Date Added" passes 3, but two items are left, so it becomes 2.
    index = std::clamp(index, 0, numberOfItems());
    items_.insert(items_.begin() + index, item);
    // Without a selection the first item is selected, which need not be the new one. Otherwise an
    // insertion at or before the selected item pushes it one place on: inserting at 1 with 2
    // selected gives 3.
    if (selected_ == kNoSelection) {
        selected_ = 0;
    } else if (index <= selected_) {
        ++selected_;
    }
    updateControlSize();
    return item;
}

// Takes the item as it is and, unlike insertItemWithTitle, keeps older items with the same title;
// searches by title then find the first. Null is ignored, so the list holds no null pointers.
void PopUpButtonCell::addItem(std::shared_ptr<PopUpButtonItem> item) {
    if (!item) {
        return;
    }
    items_.push_back(std::move(item));
    if (selected_ == kNoSelection) {
        selected_ = 0;
    }
    updateControlSize();
}

void PopUpButtonCell::removeItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) {
        return;
    }
    items_.erase(items_.begin() + index);
    // Removing an item before the selected one moves the index back with its item. Removing the
    // selected item selects its successor, or the new last item if it was at the end: of three
    // items with 2 selected, removing 2 leaves 1.
    if (items_.empty()) {
        selected_ = kNoSelection;
    } else if (index < selected_ || selected_ >= numberOfItems()) {
        --selected_;
    }
    updateControlSize();
}

// An unknown title gives kNoSelection, which removeItemAtIndex ignores.
void PopUpButtonCell::removeItemWithTitle(const std::string& title) {
    removeItemAtIndex(indexOfItemWithTitle(title));
}

void PopUpButtonCell::removeAllItems() {
    items_.clear();
    selected_ = kNoSelection;
    updateControlSize();
}

std::shared_ptr<PopUpButtonItem> PopUpButtonCell::itemAtIndex(int index) const {
    return index >= 0 && index < numberOfItems() ? items_[static_cast<size_t>(index)] : nullptr;
}

std::shared_ptr<PopUpButtonItem> PopUpButtonCell::itemWithTitle(const std::string& title) const {
    return itemAtIndex(indexOfItemWithTitle(title));
}

std::shared_ptr<PopUpButtonItem> PopUpButtonCell::lastItem() const {
    return items_.empty() ? nullptr : items_.back();
}

// Compares by identity, not by title or tag; null matches nothing.
int PopUpButtonCell::indexOfItem(const PopUpButtonItem* item) const {
    for (int i = 0; i < numberOfItems(); ++i) {
        if (items_[static_cast<size_t>(i)].get() == item) {
            return i;
        }
    }
    return kNoSelection;
}

int PopUpButtonCell::indexOfItemWithTitle(const std::string& title) const {
    for (int i = 0; i < numberOfItems(); ++i) {
        if (items_[static_cast<size_t>(i)]->title() == title) {
            return i;
        }
    }
    return kNoSelection;
}

int PopUpButtonCell::indexOfItemWithTag(int tag) const {
    for (int i = 0; i < numberOfItems(); ++i) {
        if (items_[static_cast<size_t>(i)]->tag() == tag) {
            return i;
        }
    }
    return kNoSelection;
}

std::vector<std::string> PopUpButtonCell::itemTitles() const {
    std::vector<std::string> titles;
    for (const auto& item : items_) {
        titles.push_back(item->title());
    }
    return titles;
}

std::string PopUpButtonCell::titleOfSelectedItem() const {
    auto item = selectedItem();
    return item ? item->title() : std::string();
}

// An index out of range clears the selection instead of leaving it alone. selectItem and
// selectItemWithTitle therefore clear it too when they find nothing, while selectItemWithTag
// returns before it gets here.
void PopUpButtonCell::selectItemAtIndex(int index) {
    selected_ = index >= 0 && index < numberOfItems() ? index : kNoSelection;
    updateControlView();
}

void PopUpButtonCell::selectItem(const PopUpButtonItem* item) {
    selectItemAtIndex(indexOfItem(item));
}

void PopUpButtonCell::selectItemWithTitle(const std::string& title) {
    selectItemAtIndex(indexOfItemWithTitle(title));
}

bool PopUpButtonCell::selectItemWithTag(int tag) {
    int index = indexOfItemWithTag(tag);
    if (index == kNoSelection) {
        return false;
    }
    selectItemAtIndex(index);
    return true;
}

// Null for an empty list, and for a pop-up with nothing selected.
std::shared_ptr<PopUpButtonItem> PopUpButtonCell::faceItem() const {
    return pullsDown_ ? itemAtIndex(0) : selectedItem();
}

AttributedString PopUpButtonCell::attributedTitle() const {
    auto item = faceItem();
    if (!item) {
        return AttributedString();
    }
    // An attributed title keeps its own attributes, so only plain titles change colour when the
    // cell is disabled.
    if (item->attributedTitle()) {
        return *item->attributedTitle();
    }
    return AttributedString(item->title(), textAttributes(isEnabled() ? Color::labelColor() : Color::secondaryLabel()));
}

// Measures every item, hidden ones included, so the size does not depend on which one is selected.
// With plain titles 40 and 60 wide and no images the width is 60 + 8 + 18 = 86.
Size PopUpButtonCell::cellSize() const {
    double widest = 0.0;
    double tallest = 0.0;
    for (const auto& item : items_) {
        AttributedString title = item->attributedTitle()
                                     ? *item->attributedTitle()
                                     : AttributedString(item->title(), textAttributes(Color::labelColor()));
        Size size = title.size();
        if (item->image()) {
            size.width += item->image()->size().width + kImageSpacing;
            size.height = std::max(size.height, item->image()->size().height);
        }
        widest = std::max(widest, size.width);
        tallest = std::max(tallest, size.height);
    }
    return {widest + kTitleInset + kArrowWidth, std::max(tallest, pushButtonHeight(controlSize()))};
}

void PopUpButtonCell::drawInteriorWithFrame(const Rect& frame, View* view) {
    drawTitleWithFrame(frame, view);
    if (arrowPosition_ != PopUpArrowPosition::NoArrow) {
        // The arrow gets the last 18 points of the frame: in one from 0 to 150 its strip starts at
        // 132.
        drawArrowWithFrame({frame.maxX() - kArrowWidth, frame.minY(), kArrowWidth, frame.height()}, view);
    }
}

void PopUpButtonCell::drawTitleWithFrame(const Rect& frame, View* view) {
    double x = frame.minX() + kTitleInset;
    auto item = faceItem();
    if (item && item->image()) {
        Size size = item->image()->size();
        Rect imageRect(x, frame.midY() - size.height / 2, size.width, size.height);
        drawImage(*item->image(), imageRect, view);
        x = imageRect.maxX() + kImageSpacing;
    }
    AttributedString title = attributedTitle();
    if (title.length() == 0) {
        return;
    }
    // The title must not run under the arrow. In a frame only 20 wide the room would be 20 - 18 -
    // 8 = -6, so it is held at 0.
    Rect room(x, frame.minY(), std::max(0.0, frame.maxX() - kArrowWidth - x), frame.height());
    drawTitle(title, room, view);
}

void PopUpButtonCell::drawArrowWithFrame(const Rect& frame, View*) {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    // A small chevron pointing down (pull-down) or up-and-down (pop-up), in the flipped control.
    double w = 6.0;
    double h = 3.5;
    Point c = frame.center();
    context->setStrokeColor(isEnabled() ? Color::labelColor() : Color::secondaryLabel());
    BezierPath down;
    // The pull-down chevron is centred, from 1.75 above the middle to 1.75 below. For a pop-up it
    // starts 1.5 below and its tip is at 5; the second chevron mirrors it above, leaving a gap of
    // 3 between them.
    double top = pullsDown_ ? c.y - h / 2 : c.y + 1.5;
    down.moveTo({c.x - w / 2, top});
    down.lineTo({c.x, top + h});
    down.lineTo({c.x + w / 2, top});
    down.setLineWidth(1.5);
    context->strokePath(down);
    if (!pullsDown_) {
        BezierPath up;
        double bottom = c.y - 1.5;
        up.moveTo({c.x - w / 2, bottom});
        up.lineTo({c.x, bottom - h});
        up.lineTo({c.x + w / 2, bottom});
        up.setLineWidth(1.5);
        context->strokePath(up);
    }
}

} // namespace ui
