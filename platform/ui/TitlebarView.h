#pragma once

#include "platform/ui/View.h"

namespace ui {

// The strip that holds a window's own title-bar buttons over its content. It is not a surface of its own: a point
// outside its buttons belongs to the content beneath, so controls the content places there take their clicks.
class TitlebarView : public View {
public:
    using View::View;
    View* hitTest(Point pointInSuperview) override;
};

} // namespace ui
