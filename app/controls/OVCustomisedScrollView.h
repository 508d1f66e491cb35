#pragma once

#include "platform/ui/ScrollView.h"

// A scroll view that always shows overlay scrollers, whatever it is told.
class OVCustomisedScrollView : public ui::ScrollView {
public:
    using ui::ScrollView::ScrollView;

    ui::ScrollerStyle scrollerStyle() const override { return ui::ScrollerStyle::Overlay; }
    void setScrollerStyle(ui::ScrollerStyle) override {}
};
