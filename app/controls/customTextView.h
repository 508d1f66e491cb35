#pragma once

#include "platform/ui/TextView.h"

// A plain text view that hands every key to the next view of the key-view loop and handles none itself.
class customTextView : public ui::TextView {
public:
    using ui::TextView::TextView;

    void keyDown(const ui::Event& event) override;
};
