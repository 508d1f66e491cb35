#pragma once

#include "platform/ui/ScrollView.h"

// A scroll view that also hands a strong vertical wheel scroll (|deltaY| above 1.4) to the view around it, after
// scrolling itself, so a list inside a scrolling page does not trap the page's scrolling.
class OVCustomScrollView : public ui::ScrollView {
public:
    static constexpr double kForwardedDeltaY = 1.4;

    using ui::ScrollView::ScrollView;

    void scrollWheel(const ui::Event& event) override;
};
