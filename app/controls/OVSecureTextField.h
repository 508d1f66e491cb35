#pragma once

#include "platform/ui/SecureTextField.h"

// A password field whose editor draws no focus ring and a light caret on the dark sign-in windows.
class OVSecureTextField : public ui::SecureTextField {
public:
    using ui::SecureTextField::SecureTextField;

    ui::TextView* currentEditor() const override;
};
