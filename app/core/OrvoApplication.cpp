/*
 * Takes certain events out of the stream before the UI layer's normal dispatch. A Command key
 * press is tried as an edit or window command unless the first responder is recording keys,
 * auxiliary control button events go to the router, and the rest reach the base class. Edit
 * commands act on the key window's first responder, window commands on the key window itself. A
 * recognised command key is consumed even when nothing could act on it.
 */
#include "app/core/OrvoApplication.h"

#include "app/core/OVRouterBase.h"

#include "platform/ui/Action.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

OrvoApplication::OrvoApplication(std::unique_ptr<ui::WindowServer> server) : ui::Application(std::move(server)) {}

OrvoApplication& OrvoApplication::sharedApplication() {
    // A shared application of another class fails this cast just as a missing one does, and is
    // then replaced.
    if (auto* existing = dynamic_cast<OrvoApplication*>(ui::Application::sharedPointer().get())) {
        return *existing;
    }
    auto application = std::make_shared<OrvoApplication>(ui::Application::makeWindowServer());
    ui::Application::setShared(application);
    return *application;
}

void OrvoApplication::sendEvent(const ui::Event& event) {
    // The flag is tested as a mask, so Command together with Shift also counts. The recorder is
    // asked before handleCommandKey, which acts as soon as it is called.
    if (event.type() == ui::Event::Type::KeyDown && (event.modifierFlags() & ui::Event::kCommandFlag) != 0 &&
        !firstResponderRecordsKeys() && handleCommandKey(event)) {
        return;
    }
    if (event.type() == ui::Event::Type::SystemDefined && event.subtype() == ui::Event::kAuxControlButtonsSubtype) {
        OVRouterBase::shared().handleMediaKeyEvent(event);
        return;
    }
    ui::Application::sendEvent(event);
}

bool OrvoApplication::firstResponderRecordsKeys() const {
    ui::Window* key = keyWindow();
    const auto* recorder = key ? dynamic_cast<const KeyRecorder*>(key->firstResponder()) : nullptr;
    return recorder && recorder->isRecordingKeys();
}

bool OrvoApplication::handleCommandKey(const ui::Event& event) {
    ui::Window* key = keyWindow();
    // When this is true, key is not null, which is why the window commands below use it without a
    // check of their own.
    const bool windowCommandAllowed = modalWindow() == nullptr && key != nullptr;
    switch (event.keyCode()) {
    case kKeyA:
        // Text views and tables both select all.
        if (!sendToFirstResponder(ui::Action("selectAll:", &ui::TextView::selectAll))) {
            // Reached only when the first responder did not perform the text view's action, so one
            // key press selects once.
            sendToFirstResponder(ui::Action("selectAll:", &ui::TableView::selectAll));
        }
        return true;
    case kKeyX:
        sendToFirstResponder(ui::Action("cut:", &ui::TextView::cut));
        return true;
    case kKeyC:
        sendToFirstResponder(ui::Action("copy:", &ui::TextView::copy));
        return true;
    case kKeyV:
        sendToFirstResponder(ui::Action("paste:", &ui::TextView::paste));
        return true;
    case kKeyQ:
        if (windowCommandAllowed) {
            terminate();
        }
        return true;
    case kKeyW:
        if (windowCommandAllowed) {
            key->performClose();
        }
        return true;
    case kKeyM:
        if (windowCommandAllowed) {
            key->miniaturize();
        }
        return true;
    default:
        return false;
    }
}

bool OrvoApplication::sendToFirstResponder(const ui::Action& action) {
    ui::Window* key = keyWindow();
    ui::Responder* responder = key ? key->firstResponder() : nullptr;
    return responder && action.send(responder, nullptr);
}
