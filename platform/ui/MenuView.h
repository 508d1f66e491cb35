#pragma once

#include "platform/ui/View.h"

#include <string_view>
#include <vector>

namespace ui {

class Menu;
class MenuItem;
class MenuTracker;

// Draws an open menu inside its pop-up window: rows of items (state mark, image, title, key equivalent, submenu
// arrow), separators, and the items' own views placed in their rows. Pointer moves highlight rows; a click on an
// enabled row chooses it through the tracker.
class MenuView : public View {
public:
    MenuView(Menu& menu, MenuTracker& tracker);

    // The size the menu's rows take.
    static Size measure(const Menu& menu);

    Menu& menu() const { return menu_; }
    // Re-reads the items: row rectangles, custom views, size.
    void reloadRows();
    // A row in this view's (flipped) coordinates; empty for an item not shown.
    Rect rectOfItem(const MenuItem* item) const;
    MenuItem* itemAtPoint(Point point) const;
    MenuItem* highlightedItem() const { return highlighted_; }
    void setHighlightedItem(MenuItem* item);
    // The next (direction 1) or previous (−1) enabled row.
    MenuItem* neighbourOfHighlight(int direction) const;
    // The first enabled row from the top whose title begins with `prefix`, ignoring the case of ASCII letters.
    MenuItem* firstItemWithTitlePrefix(std::string_view prefix) const;

    bool isFlipped() const override { return true; }
    void drawRect(const Rect& dirtyRect) override;
    void mouseMoved(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseExited(const Event& event) override;
    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;

private:
    struct Row {
        MenuItem* item;
        Rect rect;
    };
    static std::vector<Row> rowsFor(const Menu& menu, double width);
    static double rowWidth(const MenuItem& item);
    void pointerAt(const Event& event);

    Menu& menu_;
    MenuTracker& tracker_;
    std::vector<Row> rows_;
    MenuItem* highlighted_ = nullptr;
};

} // namespace ui
