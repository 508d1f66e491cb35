/*
 * Creates the main window, dresses it and acts as its delegate. loadWindow() builds the window,
 * then windowDidLoad() sets its look and, on newer systems, holds the close and minimise buttons
 * at fixed places. Closing and minimising are passed on to the shared router, which owns the
 * popover, the equalizer and the final say on closing. The window also comes back to this
 * controller for the text editor of its hotkey fields and for its Touch Bar, whose helpers are
 * made on first use and then reused.
 */
#include "app/mainwindow/OVMainWindowController.h"

#include "app/controls/OrvoWindow.h"
#include "app/core/SystemInformation.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVShortCutKeyFieldEditor.h"
#include "app/mainwindow/OVTouchBarController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <limits>

namespace {

constexpr int64_t kButtonPlacementVersion = 2600;
constexpr int64_t kSheetOffsetVersion = 1014;
constexpr double kSheetOffset = 36.0;
constexpr double kCloseButtonX = 20.0;
constexpr double kMinimizeButtonX = 40.0;

// The main window asks its controller for the hotkey fields' editor before its own.
class MainWindow : public OrvoWindow {
public:
    MainWindow(const ui::Rect& frame, uint32_t mask, std::weak_ptr<ui::WindowController> controller)
        : OrvoWindow(frame, mask), controller_(std::move(controller)) {}

    std::shared_ptr<ui::TextView> fieldEditor(bool create, ui::ActionTarget* client) override {
        // Gives the window's own editor when the controller is gone or when it returns none, which
        // it does for every client but a hotkey field.
        if (auto controller = std::dynamic_pointer_cast<OVMainWindowController>(controller_.lock())) {
            if (auto editor = controller->fieldEditorForObject(client)) {
                return editor;
            }
        }
        return OrvoWindow::fieldEditor(create, client);
    }

private:
    // Weak, because the controller holds the window; a strong pointer back would keep both alive
    // for good.
    std::weak_ptr<ui::WindowController> controller_;
};

} // namespace

OVMainWindowController::OVMainWindowController() = default;

OVMainWindowController::~OVMainWindowController() {
    touchbarController_.reset();
    // isWindowLoaded() comes first because window() creates the window on demand, which must not
    // happen during destruction. The delegate is cleared only if it is still this object, so one
    // set by somebody else stays.
    if (isWindowLoaded() && window()->delegate() == this) {
        window()->setDelegate(nullptr);
    }
}

void OVMainWindowController::loadWindow() {
    const uint32_t mask = ui::Window::kTitled | ui::Window::kClosable;
    // weak_from_this() is empty unless a shared_ptr already owns the controller; the window would
    // then use only its own editor, with no error.
    auto window = std::make_shared<MainWindow>(ui::Rect{0, 0, 1100, 686}, mask, weak_from_this());
    // The window system shows the bundle's name for the window.
    window->setTitle(currentBundleName().value_or("Orvo 3D"));
    setWindow(window);
}

void OVMainWindowController::windowDidLoad() {
    auto& window = *this->window();
    window.setDelegate(this);
    // Not opaque and with a clear background, so whatever the content leaves unpainted shows what
    // is behind the window.
    window.setOpaque(false);
    window.setBackgroundColor(ui::Color::clear());
    window.setTitlebarAppearsTransparent(true);
    window.setTitleVisibility(ui::Window::TitleVisibility::Hidden);
    // Added to the mask and not put in its place, so the titled and closable bits from
    // loadWindow() stay.
    window.setStyleMask(window.styleMask() | kAddedStyleMask);
    if (ui::View* zoom = window.standardWindowButton(ui::Window::ButtonKind::Zoom)) {
        zoom->setHidden(true);
    }
    // Version 26.0 has the code 2600. Below it the buttons keep the system's places and no
    // observer is added.
    if (sys::PlatformVersion::code() < kButtonPlacementVersion) {
        return;
    }
    const std::pair<ui::Window::ButtonKind, double> buttons[] = {
        {ui::Window::ButtonKind::Close, kCloseButtonX}, {ui::Window::ButtonKind::Miniaturize, kMinimizeButtonX}};
    for (const auto& [kind, x] : buttons) {
        ui::View* button = window.standardWindowButton(kind);
        if (!button) {
            continue;
        }
        placeWindowButton(button, x);
        // The placement is repeated each time this button updates its tracking areas, because a
        // new layout may have moved it back. The observations are kept in a member so that they
        // last beyond this method.
        buttonObservations_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            ui::View::kDidUpdateTrackingAreasNotification, button, nullptr,
            [button, x = x](const fnd::NotificationCenter::Notification&) { placeWindowButton(button, x); }));
    }
}

void OVMainWindowController::placeWindowButton(ui::View* button, double x) {
    if (button) {
        button->setFrameOrigin({x, 0});
    }
}

// The popover is closed and the equalizer's edit stored before the router is asked, so both have
// happened even when its answer keeps the window open.
bool OVMainWindowController::windowShouldClose(ui::Window&) {
    OVRouter& router = OVRouter::sharedRouter();
    if (router.isHeadphoneUIPresented()) {
        router.closeHeadphoneProfilePopover();
    }
    // The equalizer may not exist yet; then there is no edit to store.
    if (const auto& equalizer = router.equalizerViewController()) {
        equalizer->storeTemporaryEdit(equalizer->presetText());
    }
    return router.confirmDockVisibilityOnClose();
}

void OVMainWindowController::windowWillClose(const Notification&) {
    OVRouter::sharedRouter().closeAuxiliaryWindows();
}

// Closes the popover as closing the window does, but leaves the equalizer's edit unstored, since
// the window is expected back.
void OVMainWindowController::windowWillMiniaturize(const Notification&) {
    OVRouter& router = OVRouter::sharedRouter();
    if (router.isHeadphoneUIPresented()) {
        router.closeHeadphoneProfilePopover();
    }
}

void OVMainWindowController::windowDidResignMain(const Notification&) {
    // Named for the key window; sent when the window stops being the main one.
    fnd::NotificationCenter::defaultCenter().post(kDidResignKeyNotification);
}

// Below the version limit the sheet is moved down by 36, as y grows upwards: a rectangle at y 636
// comes back at 600 with its size unchanged.
ui::Rect OVMainWindowController::sheetRect(const ui::Rect& rect) {
    ui::Rect placed = rect;
    if (sys::PlatformVersion::code() < kSheetOffsetVersion) {
        placed.origin.y -= kSheetOffset;
    }
    return placed;
}

ui::Rect OVMainWindowController::windowWillPositionSheet(ui::Window&, const ui::Rect& rect) {
    return sheetRect(rect);
}

std::shared_ptr<ui::TextView> OVMainWindowController::fieldEditorForObject(ui::ActionTarget* object) {
    // A null object and anything that is not a text field both end here with null, which tells the
    // window to use its own editor.
    const auto* field = dynamic_cast<const ui::TextField*>(object);
    if (!field) {
        return nullptr;
    }
    const int tag = field->tag();
    // Both ends of the tag range count as hotkey fields.
    if (tag < kFirstHotkeyFieldTag || tag > kLastHotkeyFieldTag) {
        return nullptr;
    }
    // One editor serves all hotkey fields. The class registry is tried first and plain
    // construction second, so a hotkey field never gets null.
    if (!hotkeyFieldEditor_) {
        hotkeyFieldEditor_ = ui::ClassRegistry::make<OVShortCutKeyFieldEditor>("OVShortCutKeyFieldEditor");
        if (!hotkeyFieldEditor_) {
            hotkeyFieldEditor_ = std::make_shared<OVShortCutKeyFieldEditor>();
        }
        hotkeyFieldEditor_->setFieldEditor(true);
    }
    return hotkeyFieldEditor_;
}

std::shared_ptr<ui::TouchBar> OVMainWindowController::makeTouchBar() {
    auto bar = std::make_shared<ui::TouchBar>();
    bar->setDelegate(this);
    // Only the identifiers are handed over here; the items are made later, one by one, when the
    // bar asks its delegate through touchBarMakeItemForIdentifier().
    bar->setDefaultItemIdentifiers(touchBarController().defaultItemIdentifiers());
    return bar;
}

std::shared_ptr<ui::TouchBarItem> OVMainWindowController::touchBarMakeItemForIdentifier(ui::TouchBar&,
                                                                                        const std::string& identifier) {
    return touchBarController().makeItem(identifier);
}

// Every Touch Bar request goes through here, so the helper is created once, gets this object as
// its delegate before its first use, and is the same for identifiers and items.
OVTouchBarController& OVMainWindowController::touchBarController() {
    if (!touchbarController_) {
        touchbarController_ = ui::ClassRegistry::make<OVTouchBarController>("OVTouchBarController");
        if (!touchbarController_) {
            touchbarController_ = std::make_shared<OVTouchBarController>();
        }
        touchbarController_->setDelegate(this);
    }
    return *touchbarController_;
}
