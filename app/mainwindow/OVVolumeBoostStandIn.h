#pragma once

#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVPanelStandIn.h"

#include <memory>

class OVCustomButton;

namespace ui {
class TextField;
} // namespace ui

// The volume-boost panel's place until its own folder registers "OVGainLift": the named stand-in with the one control
// the running program cannot do without, the power button that switches the effects off. Switching on again is the
// effects-off cover's job. The router shows and hides the button and its "Orvo ON" label with the effects. Main
// thread only.
class OVVolumeBoostStandIn : public OVPanelStandIn<OVVolumeBoostPanel> {
public:
    using OVPanelStandIn<OVVolumeBoostPanel>::OVPanelStandIn;
    ~OVVolumeBoostStandIn() override;

    void loadView() override;

    ui::View* orvoButton() override;
    ui::View* orvoOnLabel() override;

    // Effects off; on success the main window takes the effects-off look.
    void orvoButtonAction(ui::ActionTarget* sender);

private:
    std::shared_ptr<OVCustomButton> orvoButton_;
    std::shared_ptr<ui::TextField> orvoOnLabel_;
};
