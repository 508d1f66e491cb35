#pragma once

#include "platform/ui/View.h"

#include <optional>

// A view that interface files name; it draws nothing, and nothing reads its fields.
class OVCustomPopOverPath : public ui::View {
public:
    using ui::View::View;

    double popOverTipHeight = 16.0;
    std::optional<ui::Rect> popOverContentSize;
    std::optional<ui::Point> startPoint;
};
