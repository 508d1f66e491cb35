/*
 * Runs a balloon window from loading to hiding. The constructor registers a builder that creates
 * the window and balloon on first use, and loadWindow copies the shape into the balloon.
 * positionWindow places the frame, then showPopover installs the resign observers and the Escape
 * monitor and brings the window forward. Both ways of hiding end in hidePopover, which takes the
 * observers and monitor off again. Callbacks hold the controller weakly, so a pending one does not
 * keep it alive.
 */
#include "app/controls/OVCustomPopOverWC.h"

#include "app/settings/OVSettingsEnvironment.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

constexpr uint64_t kKeyDownMask = 1024;
constexpr double kOldSystemHideDelay = 0.3;

// Each constructor calls this, but the builder is registered once per process. It accepts only an
// OVCustomPopOverWC, takes the size from windowSize as it stands at load, and fills the outlets
// loadWindow relies on.
void registerBuilder() {
    static std::once_flag once;
    std::call_once(once, [] {
        ui::Nib::registerNib(OVCustomPopOverWC::kNibName, [](ui::ActionTarget& owner) {
            auto* controller = dynamic_cast<OVCustomPopOverWC*>(&owner);
            if (!controller) {
                return false;
            }
            const ui::Rect frame(0, 0, controller->windowSize.width,
                                 controller->windowSize.height + OVCustomPopOverWC::kArrowAllowance);
            controller->ovWindow = std::make_shared<OVCustomPopOverWindow>(frame, ui::Window::kBorderless);
            controller->backgroundView =
                std::make_shared<OVCustomPopOverView>(ui::Rect(0, 0, frame.width(), frame.height()));
            controller->backgroundView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
            controller->setWindow(controller->ovWindow);
            return true;
        });
    });
}

// How far `frame` must move sideways to lie inside the visible part of the screen holding `anchor`.
double sidewaysOntoScreen(const ui::Rect& frame, const ui::Rect& anchor) {
    // The anchor's centre picks the screen. A centre on no screen falls back to the main one, and
    // without any screen nothing moves.
    std::optional<ui::Screen> screen;
    for (const ui::Screen& candidate : ui::Screen::screens()) {
        if (candidate.frame().contains(anchor.center())) {
            screen = candidate;
            break;
        }
    }
    if (!screen) {
        screen = ui::Screen::mainScreen();
    }
    if (!screen) {
        return 0;
    }
    const ui::Rect visible = screen->visibleFrame();
    // With a visible range of 0 to 200 and a frame from 50 to 350, the larger of -150 and -50 is
    // taken and the frame starts at 0.
    if (frame.maxX() > visible.maxX()) {
        // Wider than the screen: its left edge stays on it.
        return std::max(visible.maxX() - frame.maxX(), visible.minX() - frame.minX());
    }
    return frame.minX() < visible.minX() ? visible.minX() - frame.minX() : 0;
}

} // namespace

OVCustomPopOverWC::OVCustomPopOverWC() : ui::WindowController(std::string(kNibName)) {
    registerBuilder();
}

OVCustomPopOverWC::~OVCustomPopOverWC() {
    endObservations();
    removeEventMonitor();
}

void OVCustomPopOverWC::loadWindow() {
    ui::WindowController::loadWindow();
    if (!ovWindow || !backgroundView) {
        return;
    }
    ovWindow->setContentView(backgroundView);
    // Copied once: later changes of the controller's fields do not reach the balloon.
    backgroundView->cornerRadius = cornerRadius;
    backgroundView->line_thickness = line_thickness;
    backgroundView->arrow_width = arrow_width;
    backgroundView->arrow_height = arrow_height;
    backgroundView->arrowX = arrowX;
    backgroundView->arrowType = arrowType;
    backgroundView->backgroundColor = backgroundColor;
    backgroundView->strokeColor = strokeColor;
}

void OVCustomPopOverWC::windowDidLoad() {
    if (!ovWindow) {
        return;
    }
    // Clear and not opaque, so that the area outside the balloon's outline shows what is behind
    // the window.
    ovWindow->setBackgroundColor(ui::Color::clear());
    ovWindow->setLevel(kWindowLevel);
    ovWindow->setOpaque(false);
    ovWindow->setTitlebarAppearsTransparent(true);
    ovWindow->setMovable(false);
    if (OVSettingsEnvironment::current().isOperatingSystemAtLeast(10, 14, 0)) {
        ovWindow->setStyleMask(ui::Window::kBorderless);
    }
}

// Decides for Escape and for a lost key alike: from 10.12 on the hide happens within the call, on
// older systems after kOldSystemHideDelay.
bool OVCustomPopOverWC::hidesAtOnce() const {
    return OVSettingsEnvironment::current().isOperatingSystemAtLeast(10, 12, 0);
}

void OVCustomPopOverWC::positionWindow(const ui::Rect& anchor) {
    const auto& w = window();
    if (!w) {
        return;
    }
    const double h = windowHeight();
    // Puts the arrow's tip on the anchor's middle: for an anchor at (100, 500) of 40 × 20 and
    // arrowX 10, x is 100 - 10 + 20 = 110 and y is 500 + 20 + 14 = 534. The side arrows are placed
    // the same way.
    double x = anchor.minX() - arrowX + anchor.width() * 0.5;
    double y = anchor.minY() + anchor.height() + arrow_height;
    if (arrowType == OVArrowType::upCentreArrow) {
        x = anchor.minX() + arrowX;
        y = anchor.minY() + anchor.height() + anchor.width() * 0.5 - 3 * arrow_height;
    } else if (arrowType == OVArrowType::upArrow) {
        y = anchor.minY() - h;
    }
    // A balloon by a window at the screen's edge comes in whole, its arrow moved along so it still points at the
    // anchor.
    const double shift = sidewaysOntoScreen({x, y, windowSize.width, h}, anchor);
    w->setFrame({x + shift, y, windowSize.width, h}, false);
    // Only the balloon's copy moves; the controller's arrowX stays the unshifted setting, so a
    // later call starts from it again. Moving the frame 211 points left turns an arrowX of 56 into
    // 267.
    if (backgroundView && arrowType != OVArrowType::upCentreArrow) {
        backgroundView->arrowX = arrowX - shift;
        backgroundView->setNeedsDisplay(true);
    }
}

void OVCustomPopOverWC::repositionWindow(const ui::Rect& anchor) {
    const auto& w = window();
    if (!w) {
        return;
    }
    const double h = windowHeight();
    // Keeps the current x, so a sideways shift made by positionWindow still agrees with the arrow
    // it moved. Only upCentreArrow works out x anew.
    double x = w->frame().minX();
    double y = anchor.minY() + anchor.height() + arrow_height;
    if (arrowType == OVArrowType::upCentreArrow) {
        x = anchor.minX() + arrowX;
        y = anchor.minY() + anchor.height() + anchor.width() * 0.5 - 3 * arrow_height;
    } else if (arrowType == OVArrowType::upArrow) {
        // Below the anchor, as positionWindow places it (the product hung it above).
        y = anchor.minY() - h;
    }
    w->setFrame({x, y, windowSize.width, h}, false);
}

void OVCustomPopOverWC::showPopover() {
    const auto& w = window();
    // The controller must be owned by a shared_ptr: otherwise this weak pointer is empty and the
    // callbacks below do nothing.
    std::weak_ptr<ui::WindowController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<OVCustomPopOverWC>(weak.lock()); };
    if (w && observations_.empty()) {
        // Once per showing: a second show adds no second pair.
        auto& center = fnd::NotificationCenter::defaultCenter();
        for (const char* name : {ui::Window::kDidResignKeyNotification, ui::Window::kDidResignMainNotification}) {
            observations_.push_back(center.addObserver(name, w.get(), nullptr, [self](const auto&) {
                if (auto controller = self()) {
                    controller->windowDidResign();
                }
            }));
        }
    }
    // Drops the monitor of an earlier show; with two in place one Escape would be handled twice.
    removeEventMonitor();
    localMonitor_ = ui::Event::addLocalMonitorForEventsMatchingMask(
        kKeyDownMask, [self](const ui::Event& event) -> std::optional<ui::Event> {
            if (event.type() == ui::Event::Type::KeyDown && event.keyCode() == ui::KeyCodes::kEscape) {
                if (auto controller = self()) {
                    if (controller->hidesAtOnce()) {
                        controller->hidePopover();
                    } else {
                        std::weak_ptr<ui::WindowController> later = controller;
                        fnd::RunLoop::main().performAfterDelay(kOldSystemHideDelay, [later] {
                            if (auto c = std::static_pointer_cast<OVCustomPopOverWC>(later.lock())) {
                                c->hideWindow();
                            }
                        });
                    }
                }
            }
            // Returned even for Escape, so the key goes on to its usual receiver.
            return event;
        });
    isHidden_ = false;
    if (!w) {
        return;
    }
    w->setAlphaValue(0);
    ui::AnimationContext::runAnimationGroup(
        [&w](ui::AnimationContext& context) {
            context.setDuration(0.3);
            w->setAlphaValue(1); // on the window itself: not animated
        },
        [self] {
            auto controller = self();
            if (!controller || !controller->ovWindow) {
                return;
            }
            // A normal balloon takes the keyboard, and losing it later triggers windowDidResign.
            // The other kind comes forward without becoming key.
            if (controller->isNormalPopOver) {
                controller->ovWindow->makeKeyAndOrderFront();
            } else {
                controller->ovWindow->orderFront();
            }
            ui::Application::shared().activateIgnoringOtherApps(true);
        });
}

// The delegate hears willResign, is asked shouldHideWindow, and hears didResign last; with an
// immediate hide popOverDidClose falls in between. Without a delegate the balloon hides. The
// locked pointer keeps the delegate alive through all these calls.
void OVCustomPopOverWC::windowDidResign() {
    auto delegate = delegate_.lock();
    if (delegate) {
        delegate->willResignPopOverWindow();
    }
    if (!delegate || delegate->shouldHideWindow()) {
        if (hidesAtOnce()) {
            hidePopover();
        } else {
            std::weak_ptr<ui::WindowController> weak = weak_from_this();
            fnd::RunLoop::main().performAfterDelay(kOldSystemHideDelay, [weak] {
                if (auto c = std::static_pointer_cast<OVCustomPopOverWC>(weak.lock())) {
                    c->hideWindow();
                }
            });
        }
    }
    if (delegate) {
        delegate->didResignPopOverWindow();
    }
}

void OVCustomPopOverWC::hidePopover() {
    if (ovWindow) {
        ovWindow->makeFirstResponder(nullptr);
    }
    // Must come before orderOut: a key window that is ordered out resigns key, and with the
    // observers still in place that would run windowDidResign in the middle of the hide.
    endObservations();
    removeEventMonitor();
    isHidden_ = true;
    if (ovWindow) {
        ovWindow->setAlphaValue(0);
        ovWindow->orderOut();
    }
    if (auto delegate = delegate_.lock()) {
        delegate->popOverDidClose();
    }
}

void OVCustomPopOverWC::removeEventMonitor() {
    if (localMonitor_ != 0) {
        ui::Event::removeMonitor(localMonitor_);
        localMonitor_ = 0;
    }
}

void OVCustomPopOverWC::endObservations() {
    // Leaving the list empty is also what lets the next showPopover observe again.
    observations_.clear();
}
