/*
 * Swaps the slider's stock cell for a two-state cell, then turns arrow keys and accessibility
 * presses into state changes on it. The state lives in the cell; the switch adds the redraw, the
 * announcement and the action. Announcement and action come after the change, so that whoever they
 * reach reads the new state.
 */
#include "app/controls/OVTwoStateSwitch.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

OVTwoStateSwitch::OVTwoStateSwitch(ui::Rect frame) : ui::Slider(frame) {
    ov_initialize();
}

void OVTwoStateSwitch::ov_initialize() {
    // Action, target, range and value are carried over before the swap, while sliderCell() still
    // returns the old cell.
    auto old = cell();
    auto replacement = std::make_shared<OVTwoStateSwitchCell>();
    replacement->setAction(old->action());
    replacement->setTarget(old->target());
    if (auto* slider = sliderCell()) {
        replacement->setMinValue(slider->minValue());
        replacement->setMaxValue(slider->maxValue());
    }
    replacement->setDoubleValue(old->doubleValue());
    setCell(replacement);
    setContinuous(false);
    setMinValue(0);
    setMaxValue(1);
    setAltIncrementValue(1);
    replacement->setFocusRingType(ui::FocusRingType::None);
}

OVTwoStateSwitchCell* OVTwoStateSwitch::switchCell() const {
    // The cast is unchecked: it holds only while the cell installed by ov_initialize() stays in
    // place.
    return static_cast<OVTwoStateSwitchCell*>(cell().get());
}

int OVTwoStateSwitch::state() const {
    return switchCell()->cellState();
}

void OVTwoStateSwitch::setState(int state) {
    switchCell()->setCellState(state);
    setNeedsDisplay(true);
}

void OVTwoStateSwitch::setState(int state, bool animated) {
    switchCell()->setCellState(state, animated);
    setNeedsDisplay(true);
}

void OVTwoStateSwitch::keyDown(const ui::Event& event) {
    int wanted = -1;
    switch (event.keyCode()) {
    case ui::KeyCodes::kDownArrow:
    case ui::KeyCodes::kLeftArrow:
        wanted = 0;
        break;
    case ui::KeyCodes::kUpArrow:
    case ui::KeyCodes::kRightArrow:
        wanted = 1;
        break;
    default:
        // Any other key re-applies the state, which shows nothing new.
        setState(state(), true);
        return;
    }
    // An arrow towards the current state stops here, so a held key sends one action and not one
    // per repeat.
    if (state() == wanted) {
        return;
    }
    setState(wanted);
    ov_triggerAccessibilityNotification();
    sendAction();
}

fnd::Value OVTwoStateSwitch::accessibilityValue() const {
    const char* key = state() == 1 ? "on" : "off";
    if (auto bundle = fnd::Bundle::main()) {
        return bundle->localizedString(key, "");
    }
    return std::string(key);
}

bool OVTwoStateSwitch::accessibilityPerformPress() {
    // Only 1 counts as on, so a state of any other value flips to 1.
    switchCell()->setCellState(state() == 1 ? 0 : 1, true);
    ov_triggerAccessibilityNotification();
    sendAction();
    return true;
}
