#pragma once

#include "platform/ui/ActionTarget.h"
#include "platform/ui/Event.h"

#include <cstddef>
#include <string>

namespace ui {

// Something that can handle events. Unhandled events travel up the chain of next responders; at its end nothing
// happens but noResponderFor.
class Responder : public ActionTarget {
public:
    virtual ~Responder() = default;

    // Views answer their superview unless a next responder was set; the set pointer does not own and must be
    // cleared by whoever set it before the object goes away.
    virtual Responder* nextResponder() const { return nextResponder_; }
    void setNextResponder(Responder* responder) { nextResponder_ = responder; }

    virtual void mouseDown(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void rightMouseDragged(const Event& event);
    virtual void otherMouseDown(const Event& event);
    virtual void otherMouseUp(const Event& event);
    virtual void otherMouseDragged(const Event& event);
    virtual void scrollWheel(const Event& event);
    virtual void keyDown(const Event& event);
    virtual void keyUp(const Event& event);
    virtual void flagsChanged(const Event& event);
    // Text an input method is composing, shown but not yet committed; empty ends the composition. The caret is a
    // byte offset into it. Travels up the chain to whoever edits text.
    virtual void setMarkedText(const std::string& text, size_t caret);

    virtual bool acceptsFirstResponder() const { return false; }
    // Asked up the chain, from the clicked view, before a click makes `responder` the first responder; any link
    // may refuse (false) for its part of the tree. The end of the chain agrees.
    virtual bool validateProposedFirstResponder(Responder& responder, const Event* event);
    // Asked when the window is about to make this the first responder; false refuses.
    virtual bool becomeFirstResponder() { return true; }
    // Asked when focus leaves; false keeps it here.
    virtual bool resignFirstResponder() { return true; }
    // Key equivalents (command-key shortcuts) before ordinary key handling; true when handled.
    virtual bool performKeyEquivalent(const Event& event);
    // The end of the chain for an event nobody handled.
    virtual void noResponderFor(Event::Type type);

    // Hands the event to the next responder's handler of the same kind.
    void passToNextResponder(const Event& event);

private:
    Responder* nextResponder_ = nullptr;
};

} // namespace ui
