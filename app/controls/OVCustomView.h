#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A plain view filled with its background colour (the shared dark 2E3139 unless told otherwise).
class OVCustomView : public ui::View {
public:
    explicit OVCustomView(ui::Rect frame = {});

    ui::Color backGroundColor() const { return backGroundColor_; }
    void setBackGroundColor(ui::Color color);

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color backGroundColor_;
};
