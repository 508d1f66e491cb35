#pragma once

namespace ui {
class Button;
}

// Told when a service's check box in the privacy opt-in list was clicked; the box's tag is its row.
class OVOptInOutDelegate {
public:
    virtual ~OVOptInOutDelegate() = default;
    virtual void optInOutButtonClicked(ui::Button* checkBox) = 0;
};
