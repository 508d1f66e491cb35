#pragma once

#include "platform/ui/View.h"

// The root of a login screen and of the window's content: laid out from the top, so that a screen stretched to a
// taller content area keeps its fields where they were and grows at the bottom.
class OVLoginStageView : public ui::View {
public:
    using ui::View::View;

    bool isFlipped() const override { return true; }
};
