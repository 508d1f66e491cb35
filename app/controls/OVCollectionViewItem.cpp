/*
 * Styles a tile by its presentation mode and fills it with the view that its represented object
 * brings. The mode is read only in viewDidLoad, so it has to be set before the tile's view loads;
 * a later change does not restyle the tile.
 */
#include "app/controls/OVCollectionViewItem.h"

#include "app/controls/OVCollectionItem.h"
#include "app/controls/OVColorPalette.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

void OVCollectionViewItem::viewDidLoad() {
    CollectionViewItem::viewDidLoad();
    auto& tile = view();
    // Comes first because the background colours below are set on the layer.
    tile->setWantsLayer(true);
    if (presentationMode_ == kHeadphoneMode) {
        tile->layer()->setBackgroundColor(color232529_2());
        tile->setFrameSize({150, 136});
    } else if (presentationMode_ == kEffectsMode) {
        tile->layer()->setBackgroundColor(ui::Color::black());
        tile->setFrameSize({135, 111});
    }
}

void OVCollectionViewItem::setRepresentedObject(std::any object) {
    CollectionViewItem::setRepresentedObject(object);
    if (auto content = collectionItemViewOf(object)) {
        addConstraintwithItem(content, *view());
    }
}

std::shared_ptr<ui::View> OVCollectionViewItem::collectionItemViewOf(const std::any& object) {
    // The pointer form of any_cast gives nullptr for an empty or differently typed object where
    // the reference form would throw. The second test on the next line covers a stored pointer
    // that is itself null.
    const auto* item = std::any_cast<std::shared_ptr<OVCollectionItem>>(&object);
    return item && *item ? (*item)->collectionItemView() : nullptr;
}

// The tile itself is placed by the collection view's layout, so only the pinned view gives up its autoresizing.
void OVCollectionViewItem::addConstraintwithItem(const std::shared_ptr<ui::View>& view, ui::View& container) {
    if (!view) {
        return;
    }
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Has to come before the constraints are activated, as they need the two views in one
    // hierarchy.
    container.addSubview(view);
    ui::LayoutConstraint::activateConstraints({
        view->leadingAnchor().constraintEqualToAnchor(container.leadingAnchor()),
        view->trailingAnchor().constraintEqualToAnchor(container.trailingAnchor()),
        view->topAnchor().constraintEqualToAnchor(container.topAnchor()),
        view->bottomAnchor().constraintEqualToAnchor(container.bottomAnchor()),
    });
}
