// The effects-off overlay: a grey picture of the menu under a dimming cover, with the on button on top, over every
// row but the bottom band. The menu's own overlay view (the nib's) holds the on button and the off text; this
// section adds and takes away only the picture and the cover.

#include "app/statusmenu/OVStatusBoostSection.h"

#include "app/settings/OVDefaults.h"
#include "app/statusmenu/OVStatusViewController.h"
#include "app/statusmenu/OVStatusmenuOverlay.h"

#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

void pinContentViewEdges(ui::View& contentView) {
    const std::map<std::string, ui::View*> views{{"contentView", &contentView}};
    for (const char* format : {"H:|-0-[contentView]-0-|", "V:|-0-[contentView]-0-|"}) {
        ui::LayoutConstraint::activateConstraints(
            ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    }
}

} // namespace

bool OVStatusBoostSection::isEffectsOffOverlayShown() const {
    return dimmingView_ && owner_.overlayView && owner_.overlayView->superview();
}

double OVStatusBoostSection::uncoveredBottomHeight() {
    return owner_.hasMediaItem() ? kUncoveredBottomWithMediaItem : kUncoveredBottom;
}

void OVStatusBoostSection::showEffectsOffOverlay() {
    // The switch action and the effects view model's callback both ask for the overlay after one press, and a
    // refused switch asks with the effects still on: the stored state decides, and one overlay is enough.
    if (OVDefaults::sharedDefaults()->boolForKey(kOrvoStateKey, false) || isEffectsOffOverlayShown()) {
        return;
    }
    const std::shared_ptr<OVStatusmenuOverlay> overlay = owner_.overlayView;
    if (!overlay || !owner_.isViewLoaded()) {
        return;
    }
    // A cover left from an overlay taken off by someone else's hand goes first.
    removeEffectsOffOverlay();
    const std::shared_ptr<ui::View>& view = owner_.view();
    const ui::View* onButton = owner_.orvoOnButton && owner_.orvoOnButton->superview() == overlay.get()
                                   ? owner_.orvoOnButton.get()
                                   : nullptr;
    const ui::OrderingMode below = onButton ? ui::OrderingMode::Below : ui::OrderingMode::Above;

    snapshotView_ = std::make_shared<ui::ImageView>();
    snapshotView_->setImage(makeGreyscaleSnapshot());
    // Unscaled from the top, where the rows start: should the menu grow while the overlay is up, the picture still
    // lies over the rows it shows, and the new room below shows the live rows under the dimming cover.
    snapshotView_->setImageScaling(ui::ImageScaling::None);
    snapshotView_->setImageAlignment(ui::ImageAlignment::TopLeft);
    snapshotView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    overlay->addSubview(snapshotView_, below, onButton);
    overlay->isRounded = false;
    overlay->isTopRounded = true;
    pinContentViewEdges(*snapshotView_);

    dimmingView_ = std::make_shared<OVStatusmenuOverlay>();
    dimmingView_->backgroundColor = kOverlayDimming;
    dimmingView_->isRounded = false;
    dimmingView_->isTopRounded = true;
    dimmingView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    overlay->addSubview(dimmingView_, below, onButton);
    pinContentViewEdges(*dimmingView_);

    overlay->backgroundColor = ui::Color::clear();
    overlay->cornerRadius = kOverlayCornerRadius;
    if (owner_.orvoOnButton) {
        owner_.orvoOnButton->setTarget(this);
        owner_.orvoOnButton->setAction(ui::Action("orvoOnAction:", &OVStatusBoostSection::orvoOnAction));
    }

    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(overlay);
    const double uncovered = uncoveredBottomHeight();
    const struct {
        ui::LayoutAttribute attribute;
        double constant;
    } edges[] = {{ui::LayoutAttribute::Trailing, 0},
                 {ui::LayoutAttribute::Leading, 0},
                 {ui::LayoutAttribute::Top, 0},
                 {ui::LayoutAttribute::Bottom, -uncovered}};
    for (const auto& edge : edges) {
        ui::LayoutConstraint::constraintWithItem(overlay.get(), edge.attribute, ui::LayoutRelation::Equal, view.get(),
                                                 edge.attribute, 1.0, edge.constant)
            ->setActive(true);
    }
    view->layoutSubtreeIfNeeded();
    overlay->setNeedsDisplay(true);
}

std::shared_ptr<ui::Image> OVStatusBoostSection::makeGreyscaleSnapshot() {
    if (!owner_.isViewLoaded()) {
        return nullptr;
    }
    const std::shared_ptr<ui::View>& view = owner_.view();
    const double uncovered = uncoveredBottomHeight();
    const ui::Rect bounds = view->bounds();
    // The band at the bottom stays out of the picture: it stays uncovered and live.
    const double height = std::max(0.0, bounds.height() - uncovered);
    const ui::Rect covered = view->isFlipped() ? ui::Rect{bounds.minX(), bounds.minY(), bounds.width(), height}
                                               : ui::Rect{bounds.minX(), bounds.minY() + uncovered, bounds.width(), height};
    if (covered.width() <= 0 || covered.height() <= 0) {
        return nullptr;
    }
    const std::shared_ptr<ui::Image> picture = view->snapshot(covered);
    return picture ? picture->grayscale() : nullptr;
}

void OVStatusBoostSection::removeEffectsOffOverlay() {
    const std::shared_ptr<OVStatusmenuOverlay> overlay = owner_.overlayView;
    snapshotView_.reset();
    dimmingView_.reset();
    if (!overlay) {
        return;
    }
    const std::vector<std::shared_ptr<ui::View>> subviews = overlay->subviews();
    for (const auto& subview : subviews) {
        if (subview != owner_.orvoOnButton && subview != owner_.orvoOffText) {
            subview->removeFromSuperview();
        }
    }
    overlay->removeFromSuperview();
}
