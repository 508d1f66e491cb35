/*
 * Builds a small notice window in code and shows it as part of construction. The constructor
 * registers a nib builder and asks for the window, which leads through loadWindow() to that
 * builder; it sets the outlets and calls awakeFromNib(), which centres the window, starts
 * observing and brings it to the front. After that the window's resign notifications drive it: the
 * first one tells the delegate, drops the observers and hides the window.
 */
#include "app/eqpanels/OVPresetAlertController.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"

#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kTextInset = 20;

} // namespace

void OVPresetAlertController::registerNib() {
    if (ui::Nib::isRegistered(kNibName)) {
        return;
    }
    ui::Nib::registerNib(kNibName, [](ui::ActionTarget& owner) {
        // The cast works during construction too: in the constructor's body the object already has
        // this class as its dynamic type. An owner of another kind gets false and no window.
        auto* controller = dynamic_cast<OVPresetAlertController*>(&owner);
        if (!controller) {
            return false;
        }
        const ui::Rect frame(0, 0, kWidth, kHeight);
        auto window = std::make_shared<ui::Window>(frame, ui::Window::kTitled | ui::Window::kFullSizeContentView);
        auto content = std::make_shared<ui::View>(frame);
        window->setContentView(content);
        auto background = std::make_shared<OVCustomBackgroundView>(frame);
        background->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
        content->addSubview(background);
        auto description = ui::TextField::wrappingLabelWithString("");
        // In the 320 by 110 window the text gets 280 by 70 points, starting at (20, 20).
        description->setFrame({kTextInset, kTextInset, kWidth - 2 * kTextInset, kHeight - 2 * kTextInset});
        description->setSelectable(false);
        description->setAlignment(ui::TextAlignment::Center);
        background->addSubview(description);
        controller->setWindow(window);
        controller->backgroundView = background;
        controller->descriptionField = description;
        // Comes last because the set-up reads the window and the background stored just above.
        controller->awakeFromNib();
        return true;
    });
}

std::shared_ptr<OVPresetAlertController> OVPresetAlertController::makeWithDescription(const std::string& description) {
    auto alert = std::make_shared<OVPresetAlertController>();
    alert->setAlertDescription(description);
    return alert;
}

OVPresetAlertController::OVPresetAlertController() : OVCustomAlertWindowController(Deferred{}, false) {
    registerNib();
    // The window controller's own loading, not the alert's: none of the alert's set-up runs for this notice.
    if (const auto& shown = window()) {
        shown->setTitlebarAppearsTransparent(true);
        shown->setTitle("");
    }
}

OVPresetAlertController::~OVPresetAlertController() {
    removeObservers();
}

void OVPresetAlertController::loadWindow() {
    ui::Nib::loadNibNamed(kNibName, *this);
}

void OVPresetAlertController::awakeFromNib() {
    ov_setupUI();
}

void OVPresetAlertController::ov_setupUI() {
    if (auto background = backgroundView.lock()) {
        background->setBackgroundColor(color191B1F_2());
    }
    // Observing starts before the window is shown, so a resign right after that is not missed.
    addObservers();
    const auto& shown = window();
    shown->center();
    shown->makeKeyAndOrderFront();
}

void OVPresetAlertController::setAlertDescription(const std::string& description) {
    if (!descriptionField) {
        return;
    }
    descriptionField->setStringValue(description);
    descriptionField->setTextColor(color7EAFFE());
    descriptionField->setFont(OVFont::importAlertTitleFont());
}

void OVPresetAlertController::addObservers() {
    // Naming the window as sender keeps other windows' resigns from closing this notice.
    const ui::Window* shown = window().get();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observations go with the controller, so a raw back reference is safe.
    for (const char* name : {ui::Window::kDidResignKeyNotification, ui::Window::kDidResignMainNotification}) {
        observations_.push_back(center.addObserver(
            name, shown, nullptr, [this](const fnd::NotificationCenter::Notification&) { windowDidResign(); }));
    }
}

void OVPresetAlertController::removeObservers() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& observation : observations_) {
        center.remove(observation);
    }
    // With the list emptied, a repeat call does nothing, as when the destructor runs after
    // windowDidResign().
    observations_.clear();
}

void OVPresetAlertController::windowDidResign() {
    // Keeps the controller while it hides: the delegate may let go of it.
    auto keep = std::static_pointer_cast<OVPresetAlertController>(weak_from_this().lock());
    if (auto delegate = customDeleagte_.lock()) {
        delegate->willCloseWindow();
    }
    // Both observations go before the window is ordered out, so neither the other resign
    // notification nor one caused by the hiding tells the delegate again.
    removeObservers();
    const auto& shown = window();
    shown->makeFirstResponder(nullptr);
    shown->setAlphaValue(0);
    shown->orderOut();
}
