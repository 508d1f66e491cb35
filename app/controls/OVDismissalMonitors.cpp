#include "app/controls/OVDismissalMonitors.h"

#include "platform/ui/Application.h"
#include "platform/ui/KeyCodes.h"

OVDismissalMonitors::OVDismissalMonitors(ui::View& view, Questions questions)
    : view_(view), questions_(std::move(questions)) {}

OVDismissalMonitors::~OVDismissalMonitors() {
    remove();
}

bool OVDismissalMonitors::isPlainEscape(const ui::Event& event) {
    return event.keyCode() == ui::KeyCodes::kEscape &&
           (event.modifierFlags() & ~ui::Event::kCapsLockFlag) == ui::Event::kRawEventFlag;
}

bool OVDismissalMonitors::isOutside(const ui::Event& event) const {
    // The location as the window has it, in the superview's coordinates, against the frame.
    ui::Point p = event.locationInWindow();
    if (ui::View* superview = view_.superview()) {
        p = superview->convertPointFromView(p, nullptr);
    }
    return !view_.frame().contains(p);
}

void OVDismissalMonitors::add() {
    auto application = ui::Application::sharedPointer();
    if (isInstalled() || !application) {
        return;
    }
    application_ = application;
    // The handlers reach the view through this object, which the view owns and which removes them when it goes:
    // they never keep the view alive, and never outlive it.
    local_ = application->addLocalMonitor(kLocalMask, [this](const ui::Event& event) {
        bool dismiss = false;
        if (event.type() == ui::Event::Type::LeftMouseDown || event.type() == ui::Event::Type::RightMouseDown) {
            if (!isOutside(event)) {
                return std::optional<ui::Event>(event);
            }
            dismiss = questions_.outside();
        } else if (event.type() == ui::Event::Type::KeyDown && isPlainEscape(event)) {
            dismiss = questions_.escape(event);
        } else {
            return std::optional<ui::Event>(event);
        }
        if (!dismiss) {
            return std::optional<ui::Event>(event);
        }
        remove();
        return std::optional<ui::Event>();
    });
    global_ = application->addGlobalMonitor(kGlobalMask, [this](const ui::Event& event) {
        if (isOutside(event) && questions_.outside()) {
            remove();
        }
    });
}

void OVDismissalMonitors::remove() {
    // The application they were added to, if it is still there (a view may outlive it).
    if (auto application = application_.lock()) {
        if (local_) {
            application->removeMonitor(local_);
        }
        if (global_) {
            application->removeMonitor(global_);
        }
    }
    local_ = 0;
    global_ = 0;
}
