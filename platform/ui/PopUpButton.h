#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/PopUpButtonCell.h"

#include <functional>

namespace ui {

// A button that offers a list of items. A click shows them as a menu (over the button with the selected item marked
// and under the pointer for a pop-up, below it for a pull-down, whose first item is its title rather than a
// choice), or asks the menu presenter when one is installed. Choosing selects the item (a pull-down keeps its first
// item as its face) and sends the item's own action to its target when it has one, else the button's action.
class PopUpButton : public Button {
public:
    // Shows the items and answers the index chosen, or kNoSelection when the user dismissed them.
    using MenuPresenter = std::function<int(PopUpButton&)>;

    explicit PopUpButton(Rect frame = {}, bool pullsDown = false);
    PopUpButton(Rect frame, std::shared_ptr<PopUpButtonCell> cell);

    // Replaces the menu of every pop-up button (tests, other ways of choosing) while it lives, and puts back whatever
    // was there before when it goes, so that a test that fails half-way leaves no hook behind for the next.
    class ScopedMenuPresenter {
    public:
        explicit ScopedMenuPresenter(MenuPresenter replacement);
        ~ScopedMenuPresenter();
        ScopedMenuPresenter(const ScopedMenuPresenter&) = delete;
        ScopedMenuPresenter& operator=(const ScopedMenuPresenter&) = delete;

    private:
        MenuPresenter previous_;
    };

    PopUpButtonCell* popUpCell() const;
    bool pullsDown() const;
    void setPullsDown(bool pullsDown);

    const std::vector<std::shared_ptr<PopUpButtonItem>>& itemArray() const;
    int numberOfItems() const;
    std::shared_ptr<PopUpButtonItem> addItemWithTitle(std::string title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    std::shared_ptr<PopUpButtonItem> insertItemWithTitle(std::string title, int index);
    void removeItemAtIndex(int index);
    void removeAllItems();
    std::shared_ptr<PopUpButtonItem> itemAtIndex(int index) const;
    std::shared_ptr<PopUpButtonItem> itemWithTitle(const std::string& title) const;
    std::shared_ptr<PopUpButtonItem> lastItem() const;
    int indexOfItemWithTitle(const std::string& title) const;
    int indexOfItemWithTag(int tag) const;
    std::vector<std::string> itemTitles() const;

    int indexOfSelectedItem() const;
    std::shared_ptr<PopUpButtonItem> selectedItem() const;
    std::string titleOfSelectedItem() const;
    void selectItemAtIndex(int index);
    void selectItem(const PopUpButtonItem* item);
    void selectItemWithTitle(const std::string& title);
    bool selectItemWithTag(int tag);

    // What a choice of the user does: select the item and send its action (or the button's).
    void chooseItemAtIndex(int index);
    // Presents the items now; true when the user chose one.
    bool popUp();

    void performClick(ActionTarget* sender) override;

protected:
    void didFinishTracking(Point point, bool inside) override;

private:
    // Shows the items as a menu and answers the index chosen.
    int showMenu();
};

} // namespace ui
