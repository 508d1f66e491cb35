/*
 * Sizes the tile's view on creation and, when an object with a content view is assigned, passes
 * that content and the tile's view on to be constrained.
 */
#include "app/controls/OVCustomCollectionViewItem.h"

#include "app/controls/OVCollectionViewItem.h"
#include "platform/ui/View.h"

OVCustomCollectionViewItem::OVCustomCollectionViewItem(ui::Size size) {
    view()->setFrameSize(size);
}

void OVCustomCollectionViewItem::setRepresentedObject(std::any object) {
    CollectionViewItem::setRepresentedObject(object);
    if (auto content = OVCollectionViewItem::collectionItemViewOf(object)) {
        OVCollectionViewItem::addConstraintwithItem(content, *view());
    }
}
