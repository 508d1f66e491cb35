/*
 * Tints its whole area and passes outside clicks and Escape from its event monitors to a weakly
 * held delegate, whose answer goes back to the monitors.
 */
#include "app/controls/OVOverlayView.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"

OVOverlayView::OVOverlayView(ui::Rect frame)
    : ui::View(frame),
      monitors_(*this, {[this] { return askOutside(); }, [this](const ui::Event& e) { return askEscape(e); }}) {
    setAccessibilityRole("AXGroup");
    finishInitialization();
}

OVOverlayView::~OVOverlayView() {
    // The monitor callbacks capture this, so they are removed before the view goes away.
    ov_removeEventMonitors();
}

void OVOverlayView::finishInitialization() {
    ov_initializeColor();
    ov_addEventMonitors();
}

bool OVOverlayView::askOutside() {
    auto delegate = clickDelegate_.lock();
    return delegate && delegate->viewDidResignActive(*this);
}

bool OVOverlayView::askEscape(const ui::Event& event) {
    auto delegate = clickDelegate_.lock();
    if (!delegate) {
        return false;
    }
    // An explicit answer from the delegate wins, even false; only when it gives none is Escape
    // treated like a click outside.
    if (auto answer = delegate->shouldDismissView(*this, event)) {
        return *answer;
    }
    return delegate->viewDidResignActive(*this);
}

bool OVOverlayView::allowsVibrancy() const {
    auto application = ui::Application::sharedPointer();
    // Vibrancy stays on when there is no application to ask.
    return !(application && application->accessibilityDisplayShouldReduceTransparency());
}

void OVOverlayView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    ui::GraphicsContext::saveGraphicsState();
    overlayColor_.set();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::CompositingOperation::SourceOver);
    ui::GraphicsContext::restoreGraphicsState();
}
