/*
 * Fills the bounds with the stored colour before the base collection view draws, so that the base
 * drawing lands on top of the colour.
 */
#include "app/controls/OVCustomCollectionViewBackground.h"

#include "platform/ui/GraphicsContext.h"

OVCustomCollectionViewBackground::OVCustomCollectionViewBackground(ui::Rect frame) : ui::CollectionView(frame) {}

void OVCustomCollectionViewBackground::drawRect(const ui::Rect& dirtyRect) {
    backgroundColor_.setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    ui::CollectionView::drawRect(dirtyRect);
}
