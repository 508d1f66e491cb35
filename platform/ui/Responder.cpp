/*
 * Default behaviour of a link in the responder chain: a handler that is not overridden hands its
 * event to passToNextResponder, which calls the matching handler on the next link. The two
 * alternate, one link per round, until an override keeps the event or the chain ends in
 * noResponderFor. Proposed first responders and marked text climb by recursion of their own,
 * without going through passToNextResponder. The chain must not loop, since nothing here counts or
 * remembers links.
 */
#include "platform/ui/Responder.h"

namespace ui {

// The handler is picked by the event's own type, not by the method that called: a keyDown override
// that passes on a LeftMouseDown event reaches the next link's mouseDown.
void Responder::passToNextResponder(const Event& event) {
    Responder* next = nextResponder();
    if (!next) {
        // Runs on the last link itself, so an override takes effect only where the chain ends.
        noResponderFor(event.type());
        return;
    }
    switch (event.type()) {
    case Event::Type::LeftMouseDown:
        next->mouseDown(event);
        break;
    case Event::Type::LeftMouseUp:
        next->mouseUp(event);
        break;
    case Event::Type::LeftMouseDragged:
        next->mouseDragged(event);
        break;
    case Event::Type::MouseMoved:
        next->mouseMoved(event);
        break;
    case Event::Type::MouseEntered:
        next->mouseEntered(event);
        break;
    case Event::Type::MouseExited:
        next->mouseExited(event);
        break;
    case Event::Type::RightMouseDown:
        next->rightMouseDown(event);
        break;
    case Event::Type::RightMouseUp:
        next->rightMouseUp(event);
        break;
    case Event::Type::RightMouseDragged:
        next->rightMouseDragged(event);
        break;
    case Event::Type::OtherMouseDown:
        next->otherMouseDown(event);
        break;
    case Event::Type::OtherMouseUp:
        next->otherMouseUp(event);
        break;
    case Event::Type::OtherMouseDragged:
        next->otherMouseDragged(event);
        break;
    case Event::Type::ScrollWheel:
        next->scrollWheel(event);
        break;
    case Event::Type::KeyDown:
        next->keyDown(event);
        break;
    case Event::Type::KeyUp:
        next->keyUp(event);
        break;
    case Event::Type::FlagsChanged:
        next->flagsChanged(event);
        break;
    // A type without a handler stops here quietly, even though there is a next responder.
    default:
        break;
    }
}

// An override that wants the links above to have their say must call this version; returning its
// own answer ends the question there.
bool Responder::validateProposedFirstResponder(Responder& responder, const Event* event) {
    Responder* next = nextResponder();
    return next ? next->validateProposedFirstResponder(responder, event) : true;
}

void Responder::mouseDown(const Event& event) {
    passToNextResponder(event);
}

void Responder::mouseUp(const Event& event) {
    passToNextResponder(event);
}

void Responder::mouseDragged(const Event& event) {
    passToNextResponder(event);
}

void Responder::mouseMoved(const Event& event) {
    passToNextResponder(event);
}

void Responder::mouseEntered(const Event& event) {
    passToNextResponder(event);
}

void Responder::mouseExited(const Event& event) {
    passToNextResponder(event);
}

void Responder::rightMouseDown(const Event& event) {
    passToNextResponder(event);
}

void Responder::rightMouseUp(const Event& event) {
    passToNextResponder(event);
}

void Responder::rightMouseDragged(const Event& event) {
    passToNextResponder(event);
}

void Responder::otherMouseDown(const Event& event) {
    passToNextResponder(event);
}

void Responder::otherMouseUp(const Event& event) {
    passToNextResponder(event);
}

void Responder::otherMouseDragged(const Event& event) {
    passToNextResponder(event);
}

void Responder::scrollWheel(const Event& event) {
    passToNextResponder(event);
}

void Responder::keyDown(const Event& event) {
    passToNextResponder(event);
}

void Responder::keyUp(const Event& event) {
    passToNextResponder(event);
}

void Responder::flagsChanged(const Event& event) {
    passToNextResponder(event);
}

// Unlike the event handlers, this does not ask the next responder.
bool Responder::performKeyEquivalent(const Event&) {
    return false;
}

void Responder::noResponderFor(Event::Type) {}

// At the end of the chain the text is dropped, without a call to noResponderFor.
void Responder::setMarkedText(const std::string& text, size_t caret) {
    if (Responder* next = nextResponder()) {
        next->setMarkedText(text, caret);
    }
}

} // namespace ui
