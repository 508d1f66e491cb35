#include "platform/ui/ClipViewAnimator.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/PropertyAnimation.h"

namespace ui {

namespace {

constexpr const char* kProperty = "boundsOrigin";

} // namespace

ClipViewAnimator::ClipViewAnimator(const ClipView& clip)
    : clip_(std::static_pointer_cast<ClipView>(std::const_pointer_cast<View>(clip.shared_from_this()))) {}

// Runs the instant scroll quietly to learn where it ends, puts the origin back and glides there. Observers see
// only the glide's frames, never the trial.
template <typename Scroll> bool ClipViewAnimator::animateTo(Scroll&& instantScroll) {
    auto clip = clip_.lock();
    if (!clip) {
        return false;
    }
    Point from = clip->bounds().origin;
    bool posts = clip->postsBoundsChangedNotifications();
    clip->setPostsBoundsChangedNotifications(false);
    instantScroll(*clip);
    Point to = clip->bounds().origin;
    clip->scrollToPoint(from);
    clip->setPostsBoundsChangedNotifications(posts);
    if (to == from) {
        PropertyAnimation::stop(clip.get(), kProperty);
        return false;
    }
    std::weak_ptr<ClipView> weak = clip_;
    PropertyAnimation::animate(clip.get(), kProperty, from, to, [weak](const AnimationValue& value) {
        auto target = weak.lock();
        if (!target) {
            return false;
        }
        target->scrollToPoint(std::get<Point>(value));
        return true;
    });
    return true;
}

void ClipViewAnimator::setBoundsOrigin(Point origin) {
    animateTo([origin](ClipView& clip) { clip.scrollToPoint(origin); });
}

bool ClipViewAnimator::scrollRectToVisible(const Rect& rectInDocument) {
    return animateTo([&rectInDocument](ClipView& clip) { clip.scrollRectToVisible(rectInDocument); });
}

void ClipViewAnimator::scrollToItemsAtIndexPaths(CollectionView& collectionView, const std::set<IndexPath>& paths,
                                                 uint32_t scrollPosition) {
    animateTo([&](ClipView&) { collectionView.scrollToItemsAtIndexPaths(paths, scrollPosition); });
    // The trial laid out the items at the target; bring them back in line with where the row stands now.
    collectionView.layoutVisibleItems();
}

} // namespace ui
