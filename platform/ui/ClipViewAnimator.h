#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <memory>
#include <set>

namespace ui {

class ClipView;
class CollectionView;

// Scrolling that glides: the clip view's bounds origin moves to where the plain scroll would put it over the
// current animation context's duration and timing, so it joins an animation group like the view animator. Every
// frame is an ordinary scroll (bounds notification, scrollers follow). The target is worked out by the clip view's
// and collection view's own rules, so animated and instant scrolls end in the same place.
class ClipViewAnimator {
public:
    explicit ClipViewAnimator(const ClipView& clip);

    // Towards the point, in the clip view's coordinates (held within where the document can go).
    void setBoundsOrigin(Point origin);
    void scrollToPoint(Point point) { setBoundsOrigin(point); }
    // As little as needed to show the rectangle (in the document's coordinates); false when nothing will move.
    bool scrollRectToVisible(const Rect& rectInDocument);
    // The items of the collection view (inside this clip view) to where the scroll position says.
    void scrollToItemsAtIndexPaths(CollectionView& collectionView, const std::set<IndexPath>& paths,
                                   uint32_t scrollPosition);

private:
    template <typename Scroll> bool animateTo(Scroll&& instantScroll);

    std::weak_ptr<ClipView> clip_;
};

} // namespace ui
