#pragma once

#include "platform/ui/View.h"

// The root view of the pre-amplifier pop-over's interface file; it has no behaviour of its own.
class OVPreAmpPopOverView : public ui::View {
public:
    using ui::View::View;
};
