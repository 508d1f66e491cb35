#pragma once

#include "app/controls/OVToolTipDelegate.h"

#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One custom tool tip of a control: its text, the control's shortcut text and keys, and the identifier under
// which it is registered and reported. A responder, so that it can own a tracking area; every field starts empty.
// The pointer entering and leaving reach the delegate by identifier; a tip without one reports nothing, since the
// delegate could not tell which tip it was.
class OVToolTip : public ui::Responder {
public:
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

    std::weak_ptr<ui::View> viewElement;
    std::optional<std::string> hotKeyString;
    std::optional<std::vector<std::string>> hotKeys;
    std::optional<std::string> tipDescription;
    std::optional<std::string> identifier;
    std::weak_ptr<OVToolTipDelegate> delegate;
};
