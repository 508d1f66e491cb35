#pragma once

#include "platform/ui/GenieTransition.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace ui {

class Image;

// The overlay of a running genie transition: draws strips of one picture, each part of the picture stretched into
// its place. Rectangles are in the superview's coordinates (the overlay covers the superview's bounds). It takes
// no clicks: the transition is a picture, not the view.
class GenieView : public View {
public:
    // Neighbouring strips overlap by this much along the way they travel, so no seam shows between them where
    // their edges fall between pixels.
    static constexpr double kSeamOverlap = 0.5;

    GenieView(Rect frame, std::shared_ptr<Image> picture, GenieEdge edge);

    const std::shared_ptr<Image>& picture() const { return picture_; }
    const std::vector<GenieTransition::Strip>& strips() const { return strips_; }
    // Redraws only where the old and the new strips lie.
    void setStrips(std::vector<GenieTransition::Strip> strips);
    // The rectangle all strips cover, in the superview's coordinates; zero when there are none.
    Rect stripBounds() const;
    // Where a strip is drawn, in the overlay's coordinates: its destination, grown by the seam overlap at both ends
    // along the way it travels.
    Rect drawnRect(const GenieTransition::Strip& strip) const;

    void drawRect(const Rect& dirtyRect) override;
    View* hitTest(Point) override { return nullptr; }

private:
    std::shared_ptr<Image> picture_;
    GenieEdge edge_;
    std::vector<GenieTransition::Strip> strips_;
};

} // namespace ui
