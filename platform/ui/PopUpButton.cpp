/*
 * Joins a pop-up button's item list to its menu and its actions. Items and selection live in the
 * cell; the list methods forward to it and give empty answers when the cell is of another kind. A
 * click or performClick leads to popUp, which gets an index from the installed presenter or from
 * showMenu and passes it to chooseItemAtIndex, which selects the item and sends an action. The
 * presenter is one function shared by these buttons, so scopes that replace it must end in the
 * reverse order of their start.
 */
#include "platform/ui/PopUpButton.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

namespace ui {
namespace {

// Empty until a scope fills it; popUp takes an empty function as the sign to show the real menu.
PopUpButton::MenuPresenter& presenter() {
    static PopUpButton::MenuPresenter shared;
    return shared;
}

// itemArray answers by reference, so the empty case needs a vector that outlives the call.
const std::vector<std::shared_ptr<PopUpButtonItem>>& noItems() {
    static const std::vector<std::shared_ptr<PopUpButtonItem>> none;
    return none;
}

} // namespace

PopUpButton::PopUpButton(Rect frame, bool pullsDown)
    : PopUpButton(frame, std::make_shared<PopUpButtonCell>(pullsDown)) {}

PopUpButton::PopUpButton(Rect frame, std::shared_ptr<PopUpButtonCell> cell) : Button(frame, std::move(cell)) {}

// The exchange installs the new presenter and keeps the old one for the destructor. With A
// installed and then B, B holds A and puts it back when it ends.
PopUpButton::ScopedMenuPresenter::ScopedMenuPresenter(MenuPresenter replacement)
    : previous_(std::exchange(presenter(), std::move(replacement))) {}

PopUpButton::ScopedMenuPresenter::~ScopedMenuPresenter() {
    presenter() = std::move(previous_);
}

// Null when there is no cell or it is not a PopUpButtonCell, which is why the methods below test
// the result before using it.
PopUpButtonCell* PopUpButton::popUpCell() const {
    return dynamic_cast<PopUpButtonCell*>(cell().get());
}

bool PopUpButton::pullsDown() const {
    auto* c = popUpCell();
    return c && c->pullsDown();
}

void PopUpButton::setPullsDown(bool pullsDown) {
    if (auto* c = popUpCell()) {
        c->setPullsDown(pullsDown);
    }
}

const std::vector<std::shared_ptr<PopUpButtonItem>>& PopUpButton::itemArray() const {
    auto* c = popUpCell();
    return c ? c->itemArray() : noItems();
}

int PopUpButton::numberOfItems() const {
    auto* c = popUpCell();
    return c ? c->numberOfItems() : 0;
}

std::shared_ptr<PopUpButtonItem> PopUpButton::addItemWithTitle(std::string title) {
    auto* c = popUpCell();
    return c ? c->addItemWithTitle(std::move(title)) : nullptr;
}

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
    if (auto* c = popUpCell()) {
        c->addItemsWithTitles(titles);
    }
}

std::shared_ptr<PopUpButtonItem> PopUpButton::insertItemWithTitle(std::string title, int index) {
    auto* c = popUpCell();
    return c ? c->insertItemWithTitle(std::move(title), index) : nullptr;
}

void PopUpButton::removeItemAtIndex(int index) {
    if (auto* c = popUpCell()) {
        c->removeItemAtIndex(index);
    }
}

void PopUpButton::removeAllItems() {
    if (auto* c = popUpCell()) {
        c->removeAllItems();
    }
}

std::shared_ptr<PopUpButtonItem> PopUpButton::itemAtIndex(int index) const {
    auto* c = popUpCell();
    return c ? c->itemAtIndex(index) : nullptr;
}

std::shared_ptr<PopUpButtonItem> PopUpButton::itemWithTitle(const std::string& title) const {
    auto* c = popUpCell();
    return c ? c->itemWithTitle(title) : nullptr;
}

std::shared_ptr<PopUpButtonItem> PopUpButton::lastItem() const {
    auto* c = popUpCell();
    return c ? c->lastItem() : nullptr;
}

int PopUpButton::indexOfItemWithTitle(const std::string& title) const {
    auto* c = popUpCell();
    return c ? c->indexOfItemWithTitle(title) : PopUpButtonCell::kNoSelection;
}

int PopUpButton::indexOfItemWithTag(int tag) const {
    auto* c = popUpCell();
    return c ? c->indexOfItemWithTag(tag) : PopUpButtonCell::kNoSelection;
}

std::vector<std::string> PopUpButton::itemTitles() const {
    auto* c = popUpCell();
    return c ? c->itemTitles() : std::vector<std::string>();
}

int PopUpButton::indexOfSelectedItem() const {
    auto* c = popUpCell();
    return c ? c->indexOfSelectedItem() : PopUpButtonCell::kNoSelection;
}

std::shared_ptr<PopUpButtonItem> PopUpButton::selectedItem() const {
    auto* c = popUpCell();
    return c ? c->selectedItem() : nullptr;
}

std::string PopUpButton::titleOfSelectedItem() const {
    auto* c = popUpCell();
    return c ? c->titleOfSelectedItem() : std::string();
}

void PopUpButton::selectItemAtIndex(int index) {
    if (auto* c = popUpCell()) {
        c->selectItemAtIndex(index);
    }
}

void PopUpButton::selectItem(const PopUpButtonItem* item) {
    if (auto* c = popUpCell()) {
        c->selectItem(item);
    }
}

void PopUpButton::selectItemWithTitle(const std::string& title) {
    if (auto* c = popUpCell()) {
        c->selectItemWithTitle(title);
    }
}

bool PopUpButton::selectItemWithTag(int tag) {
    auto* c = popUpCell();
    return c && c->selectItemWithTag(tag);
}

void PopUpButton::chooseItemAtIndex(int index) {
    // A shared copy keeps the item and its action alive even if the handler removes it from the
    // list.
    auto item = itemAtIndex(index);
    // itemAtIndex is null for an index out of range, kNoSelection included, so such a call also
    // changes nothing and sends nothing.
    if (!item || !item->isEnabled() || item->isHidden()) {
        return;
    }
    // The action may drop the last outside owner of this button, so a reference is held until the
    // method ends. Unlike shared_from_this, this gives null instead of throwing when no shared_ptr
    // owns the button.
    auto keep = weak_from_this().lock();
    // Must come before the action, whose handler may ask the button which item is selected.
    selectItemAtIndex(index);
    if (!item->action().isEmpty()) {
        sendAction(item->action(), item->target());
    } else {
        sendAction();
    }
}

int PopUpButton::showMenu() {
    auto menu = std::make_shared<Menu>();
    // The enabled flags are copied from the items below, so the menu must not work them out for
    // itself.
    menu->setAutoenablesItems(false);
    int chosen = PopUpButtonCell::kNoSelection;
    std::shared_ptr<MenuItem> positioned;
    bool pullDown = pullsDown();
    // The index keeps counting in the item array, not in menu rows: with "Sort", "By Name", "By
    // Date" in a pull-down, the first row answers 1.
    for (int i = pullDown ? 1 : 0; i < numberOfItems(); ++i) {
        const auto& source = itemArray()[static_cast<size_t>(i)];
        // The block writes to a local of this method, so the menu has to finish tracking before
        // popUpMenuPositioningItem returns.
        auto item = std::make_shared<MenuItem>(
            source->title(), Action::block("_popUpItemChosen:", [&chosen, i](ActionTarget*) { chosen = i; }));
        item->setAttributedTitle(source->attributedTitle());
        item->setImage(source->image());
        item->setTag(source->tag());
        item->setEnabled(source->isEnabled());
        item->setHidden(source->isHidden());
        // The mark follows the selection alone; a state set on the source item is not carried
        // over.
        bool selected = !pullDown && i == indexOfSelectedItem();
        item->setState(selected ? MenuItem::kOnState : MenuItem::kOffState);
        if (selected) {
            positioned = item;
        }
        menu->addItem(item);
    }
    menu->setMinimumWidth(bounds().width());
    // The selected item over the button, or the whole menu below it.
    Point at = pullDown ? Point(0, bounds().height()) : Point(0, 0);
    menu->popUpMenuPositioningItem(positioned.get(), at, this);
    return chosen;
}

bool PopUpButton::popUp() {
    if (numberOfItems() == 0) {
        return false;
    }
    // Runs a copy, so replacing the shared presenter during the call does not destroy the function
    // being run.
    MenuPresenter run = presenter();
    int chosen = run ? run(*this) : showMenu();
    if (chosen == PopUpButtonCell::kNoSelection) {
        return false;
    }
    // The handler may have released the button by the time this returns, so no member is used
    // afterwards.
    chooseItemAtIndex(chosen);
    return true;
}

// Sends no action itself: releasing outside does nothing, and releasing inside leaves the sending
// to chooseItemAtIndex.
void PopUpButton::didFinishTracking(Point, bool inside) {
    if (inside) {
        popUp();
    }
}

void PopUpButton::performClick(ActionTarget*) {
    if (isEnabled()) {
        popUp();
    }
}

} // namespace ui
