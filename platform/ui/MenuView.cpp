/*
 * Lays out, paints and takes pointer input for one open menu. Layout runs first: the items are
 * measured, turned into a list of row rectangles and the view is sized to them. Painting, hit
 * testing, keyboard steps and title search then read that cached list, so it has to be rebuilt
 * whenever the menu's items change. Rows hold raw item pointers and depend on the menu keeping
 * those items alive. Pointer events are turned into a row and handed to the tracker, which decides
 * what to highlight, open or choose.
 */
#include "platform/ui/MenuView.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/ShortcutText.h"
#include "platform/ui/TrackingArea.h"

#include <algorithm>
#include <cctype>

namespace ui {
namespace {

// Titles start after this column whether or not a row has a state mark, so they line up down the
// menu.
constexpr double kMarkColumn = 20.0;
constexpr double kTrailingMargin = 20.0;
constexpr double kKeyGap = 24.0;
constexpr double kArrowWidth = 16.0;
constexpr double kImageSize = 16.0;
constexpr double kIndentation = 10.0;
constexpr double kCornerRadius = 6.0;

// Measuring and drawing both use this font; if they differed, rows would be sized for other text
// than they show.
Font menuFont() {
    return Font::systemFont(Font::systemFontSize());
}

const Color kBackground = Color::rgb(0.16, 0.16, 0.17, 0.97);
const Color kText = Color::white(1.0, 0.88);
const Color kDisabledText = Color::white(1.0, 0.3);
const Color kSelection = Color::systemBlue();

// "Ctrl+Shift+Q": the modifiers as the desktop writes them, then the key.
std::string keyEquivalentText(const MenuItem& item) {
    const std::string& key = item.keyEquivalent();
    if (key.empty()) {
        return {};
    }
    // A single upper-case letter stands for the key with Shift: "N" gains the Shift flag, while
    // "q" is shown as "Q" without it.
    uint64_t mask = item.keyEquivalentModifierMask();
    if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) {
        mask |= Event::kShiftFlag;
    }
    std::string shown = key;
    std::transform(shown.begin(), shown.end(), shown.begin(), [](unsigned char c) { return std::toupper(c); });
    return ShortcutText::forModifiers(mask, shown);
}

// An attributed title keeps its own look, so `color`, and with it the disabled and selected
// colours, reaches plain titles only.
AttributedString titleOf(const MenuItem& item, Color color) {
    if (item.attributedTitle()) {
        return *item.attributedTitle();
    }
    TextAttributes attributes;
    attributes.font = menuFont();
    attributes.foregroundColor = color;
    return AttributedString(item.title(), attributes);
}

} // namespace

// The view keeps references, so both the menu and the tracker must outlive it. Rows are read here,
// giving the view its size before a window is fitted to it.
MenuView::MenuView(Menu& menu, MenuTracker& tracker) : menu_(menu), tracker_(tracker) {
    addTrackingArea(std::make_shared<TrackingArea>(Rect(),
                                                   TrackingArea::kMouseMoved | TrackingArea::kMouseEnteredAndExited |
                                                       TrackingArea::kActiveAlways | TrackingArea::kInVisibleRect |
                                                       TrackingArea::kEnabledDuringMouseDrag,
                                                   this));
    reloadRows();
}

// The width a row asks for. A title 60 wide indented one level needs 20 + 10 + 60 + 20 = 110, and
// an image adds 16 + 4 to make 130. Separators ask for nothing, so they never widen a menu.
double MenuView::rowWidth(const MenuItem& item) {
    if (item.view()) {
        return item.view()->frame().width();
    }
    if (item.isSeparatorItem()) {
        return 0.0;
    }
    double width =
        kMarkColumn + item.indentationLevel() * kIndentation + titleOf(item, kText).size().width + kTrailingMargin;
    if (item.image()) {
        width += kImageSize + 4.0;
    }
    std::string key = keyEquivalentText(item);
    if (!key.empty()) {
        TextAttributes attributes;
        attributes.font = menuFont();
        width += kKeyGap + AttributedString(key, attributes).size().width;
    }
    if (item.hasSubmenu()) {
        width += kArrowWidth;
    }
    return width;
}

// Stacks the visible items downward from the top padding. Hidden items get no row at all, so row
// indexes and menu indexes can differ.
std::vector<MenuView::Row> MenuView::rowsFor(const Menu& menu, double width) {
    std::vector<Row> rows;
    double y = Menu::kVerticalPadding;
    for (const auto& item : menu.items()) {
        if (item->isHidden()) {
            continue;
        }
        double height = item->view()              ? item->view()->frame().height()
                        : item->isSeparatorItem() ? Menu::kSeparatorHeight
                                                  : Menu::kItemHeight;
        rows.push_back({item.get(), Rect(0, y, width, height)});
        y += height;
    }
    return rows;
}

// The widest visible item sets the width, but never below the menu's minimum. The height is the
// last row's bottom plus the lower padding; with no visible items just one padding remains.
Size MenuView::measure(const Menu& menu) {
    double width = menu.minimumWidth();
    for (const auto& item : menu.items()) {
        if (!item->isHidden()) {
            width = std::max(width, rowWidth(*item));
        }
    }
    auto rows = rowsFor(menu, width);
    double height = (rows.empty() ? 0.0 : rows.back().rect.maxY()) + Menu::kVerticalPadding;
    return {width, height};
}

void MenuView::reloadRows() {
    Size size = measure(menu_);
    rows_ = rowsFor(menu_, size.width);
    setFrameSize(size);
    // The items' own views live in their rows; views of items no longer shown leave.
    std::vector<View*> wanted;
    for (const Row& row : rows_) {
        if (auto& view = row.item->view()) {
            if (view->superview() != this) {
                // Adding only views that are not here yet leaves those already in place attached
                // through a reload.
                addSubview(view);
            }
            view->setFrameOrigin({0, row.rect.minY()});
            wanted.push_back(view.get());
        }
    }
    // A copy of the list, because removing a subview changes the original during the loop.
    auto subviews = this->subviews();
    for (auto& subview : subviews) {
        if (std::find(wanted.begin(), wanted.end(), subview.get()) == wanted.end()) {
            subview->removeFromSuperview();
        }
    }
    // The old highlight is only compared by address here, and is dropped without calling the item,
    // which may already have left the menu and been destroyed.
    if (highlighted_ && rectOfItem(highlighted_).isEmpty()) {
        highlighted_ = nullptr;
    }
    setNeedsDisplay(true);
}

Rect MenuView::rectOfItem(const MenuItem* item) const {
    for (const Row& row : rows_) {
        if (row.item == item) {
            return row.rect;
        }
    }
    return {};
}

// Points in the padding above or below the rows, or outside them, give nullptr. Separators and
// disabled items are returned too, so callers filter them.
MenuItem* MenuView::itemAtPoint(Point point) const {
    for (const Row& row : rows_) {
        if (row.rect.containsMouse(point, true)) {
            return row.item;
        }
    }
    return nullptr;
}

// The old item is unmarked before the new one is marked, and an unchanged highlight costs no
// redraw.
void MenuView::setHighlightedItem(MenuItem* item) {
    if (item == highlighted_) {
        return;
    }
    if (highlighted_) {
        highlighted_->setHighlighted(false);
    }
    highlighted_ = item;
    if (item) {
        item->setHighlighted(true);
    }
    setNeedsDisplay(true);
}

// Walks at most one full turn, skipping disabled rows, separators and rows with their own views.
// The last step comes back to the highlighted row itself, so a lone usable row is its own
// neighbour.
MenuItem* MenuView::neighbourOfHighlight(int direction) const {
    if (rows_.empty()) {
        return nullptr;
    }
    int count = static_cast<int>(rows_.size());
    int index = -1;
    for (int i = 0; i < count; ++i) {
        if (rows_[static_cast<size_t>(i)].item == highlighted_) {
            index = i;
        }
    }
    for (int step = 1; step <= count; ++step) {
        // With no highlight, down starts at row 0 and up at the last row. Otherwise the index
        // wraps: among 5 rows, up from row 0 gives -1, and adding the count before the second
        // remainder turns it into 4, since C++ keeps the minus sign.
        int i = index < 0 ? (direction > 0 ? step - 1 : count - step)
                          : ((index + direction * step) % count + count) % count;
        MenuItem* item = rows_[static_cast<size_t>(i)].item;
        if (item->isEnabled() && !item->isSeparatorItem() && !item->view()) {
            return item;
        }
    }
    return nullptr;
}

MenuItem* MenuView::firstItemWithTitlePrefix(std::string_view prefix) const {
    auto folded = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (const Row& row : rows_) {
        MenuItem* item = row.item;
        if (!item->isEnabled() || item->isSeparatorItem() || item->view()) {
            continue;
        }
        const std::string& title = item->title();
        // The length test comes first because the comparison reads as many title characters as the
        // prefix has. An empty prefix matches the first usable row.
        if (title.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), title.begin(),
                                                        [&](char a, char b) { return folded(a) == folded(b); })) {
            return item;
        }
    }
    return nullptr;
}

// Repaints every row whatever part was asked for. The rounded background leaves the corners
// uncovered, hence the clear fill beneath it.
void MenuView::drawRect(const Rect&) {
    Color::clear().setFill();
    BezierPath::fillRect(bounds());
    kBackground.setFill();
    BezierPath::roundedRect(bounds(), kCornerRadius, kCornerRadius).fill();
    for (const Row& row : rows_) {
        const MenuItem& item = *row.item;
        if (item.view()) {
            continue;
        }
        if (item.isSeparatorItem()) {
            Color::white(1.0, 0.15).setFill();
            BezierPath::fillRect({10, row.rect.midY() - 0.5, row.rect.width() - 20, 1});
            continue;
        }
        bool selected = &item == highlighted_ && item.isEnabled();
        if (selected) {
            kSelection.setFill();
            BezierPath::roundedRect(row.rect.insetBy(5, 0), 4, 4).fill();
        }
        Color color = selected ? Color::whiteColor() : item.isEnabled() ? kText : kDisabledText;
        TextAttributes attributes;
        attributes.font = menuFont();
        attributes.foregroundColor = color;
        double lineHeight = menuFont().defaultLineHeight();
        double textY = row.rect.minY() + (row.rect.height() - lineHeight) / 2.0;
        // Any state other than off or on draws as a dash.
        if (item.state() != MenuItem::kOffState) {
            AttributedString(item.state() == MenuItem::kOnState ? "\u2713" : "\u2013", attributes)
                .drawAtPoint({6, textY});
        }
        double x = kMarkColumn + item.indentationLevel() * kIndentation;
        if (item.image()) {
            Rect imageRect(x, row.rect.midY() - kImageSize / 2, kImageSize, kImageSize);
            // Template images take the text colour, so they follow selection and disabling; others
            // keep their own colours.
            auto image = item.image()->isTemplate() ? item.image()->tintedWithColor(color) : item.image();
            image->drawInRect(imageRect);
            x += kImageSize + 4.0;
        }
        titleOf(item, color).drawAtPoint({x, textY});
        std::string key = keyEquivalentText(item);
        if (!key.empty()) {
            AttributedString keyText(key, attributes);
            // Right-aligned: in a row 200 wide, a key text 30 wide starts at 200 - 20 - 30 = 150.
            keyText.drawAtPoint({row.rect.maxX() - kTrailingMargin - keyText.size().width, textY});
        }
        if (item.hasSubmenu()) {
            AttributedString("\u25b8", attributes).drawAtPoint({row.rect.maxX() - kArrowWidth, textY});
        }
    }
}

// Separators and rows with their own views count as no item. Disabled rows are still reported,
// leaving their treatment to the tracker.
void MenuView::pointerAt(const Event& event) {
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    MenuItem* item = itemAtPoint(p);
    tracker_.pointerMoved(*this, item && !item->isSeparatorItem() && !item->view() ? item : nullptr);
}

void MenuView::mouseMoved(const Event& event) {
    pointerAt(event);
}

void MenuView::mouseDragged(const Event& event) {
    pointerAt(event);
}

void MenuView::mouseExited(const Event&) {
    tracker_.pointerMoved(*this, nullptr);
}

void MenuView::mouseDown(const Event& event) {
    pointerAt(event);
}

// The choice is made on release, with no check of where the press began, so a press can be dragged
// to a row and let go there. Rows with a submenu are not chosen by a click.
void MenuView::mouseUp(const Event& event) {
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    MenuItem* item = itemAtPoint(p);
    if (item && item->isEnabled() && !item->isSeparatorItem() && !item->view() && !item->hasSubmenu()) {
        tracker_.choose(*item);
    }
}

} // namespace ui
