#pragma once

#include "platform/ui/Button.h"

#include <memory>

// A mouse-up on any button of the program first takes the equalizer out of its band-value edit mode. The program
// installs the rule once at start-up and keeps what `install` returns for as long as it runs.
class OVButtonMouseUpRule {
public:
    [[nodiscard]] static std::unique_ptr<ui::Button::ScopedMouseUpHook> install();
};
