#pragma once

#include "platform/ui/TextView.h"

// The search fields' editor: up and down move through the search results instead of the text, and a click tells
// the results first. Both travel as notifications with the event as their object.
class OVCustomTextEditor : public ui::TextView {
public:
    static constexpr const char* kArrowKeyDownNotification = "ovArrowKeyDownEventsOfSearch";
    static constexpr const char* kArrowMouseDownNotification = "ovArrowMouseDownEventsOfSearch";

    using ui::TextView::TextView;

    void keyDown(const ui::Event& event) override;
    void mouseDown(const ui::Event& event) override;
};
