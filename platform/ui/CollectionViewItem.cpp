/*
 * Keeps a tile's selected flag and its drawing in step: a real change asks for a redraw, but only
 * once the view is loaded.
 */
#include "platform/ui/CollectionViewItem.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace ui {

CollectionViewItem::CollectionViewItem(std::string nibName) : ViewController(std::move(nibName)) {}

CollectionViewItem::~CollectionViewItem() = default;

void CollectionViewItem::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        if (isViewLoaded()) {
            view()->setNeedsDisplay(true);
        }
    }
}

void CollectionViewItem::prepareForReuse() {
    // Goes through the virtual setter, so a subclass that overrides it also learns of the
    // deselection.
    setSelected(false);
}

} // namespace ui
