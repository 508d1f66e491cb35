/*
 * Forwards each key press to nextKeyView(); without one, nothing happens.
 */
#include "app/controls/customTextView.h"

void customTextView::keyDown(const ui::Event& event) {
    if (ui::View* next = nextKeyView()) {
        next->keyDown(event);
    }
}
