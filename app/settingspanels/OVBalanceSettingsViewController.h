#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <memory>

class OVCheckBox;
class OVCustomButton;

namespace ui {
class ActionTarget;
class Button;
class Slider;
class TextField;
} // namespace ui

// The Balance tab of the headphone pop-over (made by name, "OVBalanceSettingsView"): the output's left-right balance
// on a slider (0 left, 0.5 centre, 1 right), a Reset button and the lock to the centre. The balance lives in the
// device, the lock under "LockCenterBalanceState"; the panel caches neither and reads both again after every change.
//
// The device it works on: the active output while "ShouldUseTapPlaythrough" is on or the director does not render in
// software; otherwise the capture device, which then carries the balance for the output. A muted device, or one
// whose balance cannot be set, disables the controls and centres the slider. Main thread only.
class OVBalanceSettingsViewController : public ui::ViewController {
public:
    static constexpr const char* kNibName = "OVBalanceSettingsView";
    static constexpr double kWidth = 520;
    static constexpr double kHeight = 214;
    static constexpr double kCentre = 0.5;
    static constexpr ui::Color kTextColor = ui::Color::rgb(0.4453125, 0.46484375, 0.484375, 1.0);

    OVBalanceSettingsViewController();
    ~OVBalanceSettingsViewController() override;

    // Registers the class under "OVBalanceSettingsView" in ui::ClassRegistry, in place of the headphone pop-over's
    // stand-in whichever start-up call runs first.
    static void registerNib();

    // The device the slider shows and sets (see the class comment).
    static hal::ObjectID targetDevice();
    // Whether the balance can be changed now: the devices involved are unmuted and their balance settable.
    static bool canChangeBalance();

    void loadView() override;
    void viewDidLoad() override;

    // ---- Actions.
    void changeBalance(ui::ActionTarget* sender);
    void resetBalance(ui::ActionTarget* sender);
    // The check box's and its title's: locks or unlocks the balance at the centre.
    void didCheckLockBalance(ui::ActionTarget* sender);

    // Reads the devices and the lock again and sets the controls from them.
    void refresh();

    // ---- Outlets.
    std::shared_ptr<ui::TextField> leftLabel;
    std::shared_ptr<ui::TextField> rightLabel;
    std::shared_ptr<ui::Slider> balanceSlider;
    std::shared_ptr<OVCustomButton> balanceResetButton;
    std::shared_ptr<OVCheckBox> lockBalanceCheckButton;
    std::shared_ptr<ui::Button> lockBalanceTextButton;

private:
    void setUp();
};
