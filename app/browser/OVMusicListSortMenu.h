#pragma once

#include "app/browser/OVMusicColumnActionSource.h"
#include "app/browser/OVMusicLibraryVMDelegate.h"

#include "platform/ui/Action.h"
#include "platform/ui/Color.h"
#include "platform/ui/PopUpButton.h"

#include <memory>

// The song list's sort pop-up: its items (name, date added, and the playlist's own order for every collection but
// "All Songs"), their look, and what a choice or an addition of songs does. The list does not sort: the choice goes
// to the collection's action source, which stores it and shows the collection again in that order. Main thread.
class OVMusicListSortMenu {
public:
    // The sort types, equal to the items' tags.
    static constexpr int kSortByName = 0;
    static constexpr int kSortByDateAdded = 1;
    static constexpr int kCustomOrder = 2;
    static constexpr const char* kNameTitle = "Name";
    static constexpr const char* kDateAddedTitle = "Date Added";
    static constexpr const char* kCustomOrderTitle = "Custom Order";
    static constexpr ui::Color kTitleColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 0.7);
    static constexpr double kFontSize = 15;

    // The pop-up is the header's; `sort` (sent to `target`) is the action of every item.
    OVMusicListSortMenu(std::shared_ptr<ui::PopUpButton> popUp, ui::Action sort, ui::ActionTarget* target);

    // The two items every list has; then styled.
    void installItems();
    // Every item's own title, localized, as a light white title.
    void styleSortMenu();
    // As the pop-up opens on the collection `parent`: "Custom Order" first for a collection other than "All Songs"
    // (told by its identifier: a playlist may be named so), gone for "All Songs"; then styled.
    void prepareSortMenu(const OVLibraryItem& parent);
    // A chosen item: its tag stored as the sort type when it is one (nothing without a source), its title shown.
    void applySort(const ui::PopUpButtonItem& item, OVMusicColumnActionSource* source);
    // Songs were added to the shown collection. Sorted by name or date: the choice is applied again, so the source
    // shows the collection again with them, and the answer is true. In the playlist's own order (or nothing
    // selected) the answer is false: the list appends the songs itself.
    bool itemsAdded(OVMusicColumnActionSource* source);

    ui::PopUpButton* popUp() const { return popUp_.get(); }

private:
    std::shared_ptr<ui::PopUpButtonItem> makeItem(const char* title, int tag, int index);

    std::shared_ptr<ui::PopUpButton> popUp_;
    ui::Action sort_;
    ui::ActionTarget* target_;
};
