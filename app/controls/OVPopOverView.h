#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// Carries the status-bar pop-over's background colour; it draws nothing itself.
class OVPopOverView : public ui::View {
public:
    explicit OVPopOverView(ui::Rect frame = {});

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }

private:
    ui::Color backgroundColor_;
};
