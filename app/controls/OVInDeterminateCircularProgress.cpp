/*
 * Adds and removes an endless rotation on the image view's layer. A start prepares the spin at
 * once but adds it from the main run loop after a short delay; `generation_` ties that delayed
 * step to its own start.
 */
#include "app/controls/OVInDeterminateCircularProgress.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"

#include <numbers>

void OVInDeterminateCircularProgress::startAnimation() {
    auto imageView = progressImageView_.lock();
    if (!imageView) {
        return;
    }
    imageView->setWantsLayer(true);
    ui::Layer* layer = imageView->layer();
    layer->removeAnimationForKey(kAnimationKey);

    auto spin = std::make_shared<ui::Animation>("transform.rotation.z");
    // Starts from the layer's present angle.
    spin->setFromValue(layer->valueForKeyPath("transform.rotation.z"));
    spin->setToValue(-std::numbers::pi);
    spin->setDuration(0.4);
    spin->setCumulative(true);
    spin->setRepeatCount(ui::Animation::kRepeatForever);

    // A start that takes 1 and is followed by a stop, which makes it 2, finds the mismatch when
    // its delay ends and adds nothing.
    const uint64_t generation = ++generation_;
    // Weak captures, so a pending start doesn't keep the views alive.
    std::weak_ptr<ui::View> weakSelf = weak_from_this();
    std::weak_ptr<ui::ImageView> weakImage = imageView;
    fnd::RunLoop::main().performAfterDelay(kStartDelay, [weakSelf, weakImage, spin, generation] {
        auto self = std::static_pointer_cast<OVInDeterminateCircularProgress>(weakSelf.lock());
        auto image = weakImage.lock();
        if (!self || self->generation_ != generation || !image || !image->layer()) {
            return;
        }
        // Bounds are read when the delay ends, so a layout done in the meantime counts.
        const ui::Rect b = self->bounds();
        image->layer()->setAnchorPoint({0.5, 0.5});
        image->layer()->setPosition({b.minX() + b.width() / 2, b.minY() + b.height() / 2});
        image->layer()->addAnimation(*spin, kAnimationKey);
    });
}

void OVInDeterminateCircularProgress::stopAnimation() {
    ++generation_;
    if (auto imageView = progressImageView_.lock(); imageView && imageView->layer()) {
        imageView->layer()->removeAnimationForKey(kAnimationKey);
    }
}
