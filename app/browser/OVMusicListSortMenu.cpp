/*
 * Builds and maintains the sort pop-up's items and turns a selected item into a sort type for the
 * action source. Items are told apart by tag, and the tag itself is the value stored, so the two
 * cannot drift apart. Both the initial fill and each opening end in the same styling pass, which
 * covers items added since the last one. A choice and an addition of songs share one path, with
 * the addition replaying the selected item. Without a pop-up, nothing is built or styled.
 */
#include "app/browser/OVMusicListSortMenu.h"

#include "app/controls/OVFont.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/AttributedString.h"

#include <utility>

namespace {

// The key is also the fallback, so a title with no translation, or a missing main bundle, shows
// the text as given.
std::string localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

} // namespace

OVMusicListSortMenu::OVMusicListSortMenu(std::shared_ptr<ui::PopUpButton> popUp, ui::Action sort,
                                         ui::ActionTarget* target)
    : popUp_(std::move(popUp)), sort_(std::move(sort)), target_(target) {}

std::shared_ptr<ui::PopUpButtonItem> OVMusicListSortMenu::makeItem(const char* title, int tag, int index) {
    auto item = popUp_->insertItemWithTitle(title, index);
    item->setTag(tag);
    item->setAction(sort_);
    item->setTarget(target_);
    return item;
}

void OVMusicListSortMenu::installItems() {
    if (!popUp_) {
        return;
    }
    makeItem(kNameTitle, kSortByName, popUp_->numberOfItems());
    makeItem(kDateAddedTitle, kSortByDateAdded, popUp_->numberOfItems());
    styleSortMenu();
}

void OVMusicListSortMenu::styleSortMenu() {
    if (!popUp_) {
        return;
    }
    ui::TextAttributes attributes;
    attributes.foregroundColor = kTitleColor;
    attributes.font = OVFont::defaultLightFontWithSize(kFontSize);
    for (const auto& item : popUp_->itemArray()) {
        item->setAttributedTitle(ui::AttributedString(localized(item->title()), attributes));
    }
}

void OVMusicListSortMenu::prepareSortMenu(const OVLibraryItem& parent) {
    if (!popUp_) {
        return;
    }
    if (parent) {
        const int customIndex = popUp_->indexOfItemWithTag(kCustomOrder);
        const bool allSongs = parent->identifier() == OVMusicLocalStoreCoordinator::kAllSongs;
        // Looking the tag up first keeps repeated openings from adding duplicates. Tags {0, 1}
        // become {2, 0, 1} for a playlist, and a second playlist finds tag 2 at index 0 and
        // changes nothing. "All Songs" then removes index 0, giving {0, 1} again.
        if (!allSongs && customIndex < 0) {
            makeItem(kCustomOrderTitle, kCustomOrder, 0);
        } else if (allSongs && customIndex >= 0) {
            popUp_->removeItemAtIndex(customIndex);
        }
    }
    styleSortMenu();
}

void OVMusicListSortMenu::applySort(const ui::PopUpButtonItem& item, OVMusicColumnActionSource* source) {
    const int tag = item.tag();
    // The tag is checked because an item from elsewhere can be passed in: one tagged 7 stores
    // nothing, yet its title is still shown below.
    if (source && (tag == kSortByName || tag == kSortByDateAdded || tag == kCustomOrder)) {
        source->setSortType(tag);
    }
    if (popUp_) {
        // The pop-up shows its selected item: the chosen one, when it is one of its own.
        if (popUp_->indexOfItemWithTitle(item.title()) >= 0) {
            popUp_->selectItem(&item);
        }
        popUp_->setTitle(item.title());
    }
}

bool OVMusicListSortMenu::itemsAdded(OVMusicColumnActionSource* source) {
    auto selected = popUp_ ? popUp_->selectedItem() : nullptr;
    // Custom order (tag 2) is turned away here, before the source is touched.
    if (!selected || (selected->tag() != kSortByName && selected->tag() != kSortByDateAdded)) {
        return false;
    }
    applySort(*selected, source);
    return true;
}
