/*
 * Makes its window see-through and passes closing on to an owner it holds only weakly, so each
 * callback locks the pointer first. The window calls back only once windowDidLoad has made this
 * object its delegate.
 */
#include "app/mainwindow/OVPlaceHolderWC.h"

#include "app/mainwindow/OVMainWindowController.h"

#include "platform/ui/Color.h"
#include "platform/ui/Window.h"

OVPlaceHolderWC::OVPlaceHolderWC() : ui::WindowController(std::string(kWindowNibName)) {}

// The delegate is cleared only if it is still this object, so one that has since taken over keeps
// its place.
OVPlaceHolderWC::~OVPlaceHolderWC() {
    if (isWindowLoaded() && window()->delegate() == this) {
        window()->setDelegate(nullptr);
    }
}

void OVPlaceHolderWC::windowDidLoad() {
    auto& window = *this->window();
    window.setDelegate(this);
    window.setOpaque(false);
    window.setBackgroundColor(ui::Color::clear());
}

void OVPlaceHolderWC::windowWillClose(const Notification&) {
    if (auto delegate = delegate_.lock()) {
        delegate->windowWillClose();
    }
}

bool OVPlaceHolderWC::windowShouldClose(ui::Window& window) {
    // A close with nobody to ask would lose whatever the owner meant to do first; the window stays.
    auto delegate = delegate_.lock();
    return delegate ? delegate->windowShouldClose(window) : false;
}

ui::Rect OVPlaceHolderWC::windowWillPositionSheet(ui::Window&, const ui::Rect& rect) {
    return OVMainWindowController::sheetRect(rect);
}
