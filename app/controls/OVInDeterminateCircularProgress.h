#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

// Spins a picture: its image view's layer turns clockwise half a turn every 0.4 s, without end, about the
// indicator's centre. A second start replaces the spin; without an image view start and stop do nothing.
class OVInDeterminateCircularProgress : public ui::View {
public:
    static constexpr const char* kAnimationKey = "rotationAnimation";
    // The spin is added this long after the start, once the image view's layer has its place.
    static constexpr double kStartDelay = 0.01;

    using ui::View::View;

    void setProgressImageView(std::weak_ptr<ui::ImageView> view) { progressImageView_ = std::move(view); }
    std::shared_ptr<ui::ImageView> progressImageView() const { return progressImageView_.lock(); }

    void startAnimation();
    void stopAnimation();

private:
    std::weak_ptr<ui::ImageView> progressImageView_;
    // A stop, or a newer start, before the delayed add makes that add do nothing.
    uint64_t generation_ = 0;
};
