#pragma once

#include "platform/ui/TextField.h"

namespace ui {

// A text field for passwords: it shows a bullet per character, and its text cannot be copied or cut.
class SecureTextField : public TextField {
public:
    explicit SecureTextField(Rect frame = {});
};

} // namespace ui
