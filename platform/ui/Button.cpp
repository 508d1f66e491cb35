/*
 * Implements a push, check or radio button as a control whose look and most of its settings live
 * in its ButtonCell. Property calls are passed on to that cell; with another kind of cell, reads
 * give a fixed or general value and most writes do nothing. Mouse tracking, key equivalents, key
 * presses and accessibility presses all end in applyClick() followed by sendAction(), so the state
 * has changed before the action goes out. Radio buttons also switch off siblings that share their
 * action.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace ui {
namespace {

// One hook shared by all buttons, created on first use, which avoids depending on the order in
// which static objects are initialised.
Button::MouseUpHook& mouseUpHook() {
    static Button::MouseUpHook hook;
    return hook;
}

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values other than EOF.
std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Modifier bits outside these four are masked out before a key equivalent is compared, so they
// cannot prevent a match.
constexpr uint64_t kEquivalentModifiers =
    Event::kCommandFlag | Event::kOptionFlag | Event::kControlFlag | Event::kShiftFlag;

} // namespace

Button::Button(Rect frame) : Button(frame, std::make_shared<ButtonCell>()) {}

Button::Button(Rect frame, std::shared_ptr<ButtonCell> cell) : Control(frame, std::move(cell)) {}

std::shared_ptr<Button> Button::buttonWithTitle(std::string title, ActionTarget* target, Action action) {
    auto button = std::make_shared<Button>();
    button->setTitle(std::move(title));
    button->setTarget(target);
    button->setAction(std::move(action));
    button->sizeToFit();
    return button;
}

std::shared_ptr<Button> Button::checkboxWithTitle(std::string title, ActionTarget* target, Action action) {
    auto button = buttonWithTitle(std::move(title), target, std::move(action));
    button->setButtonType(ButtonType::Switch);
    // Fits the size again, since buttonWithTitle() measured the button before its type was
    // changed.
    button->sizeToFit();
    return button;
}

std::shared_ptr<Button> Button::radioButtonWithTitle(std::string title, ActionTarget* target, Action action) {
    auto button = buttonWithTitle(std::move(title), target, std::move(action));
    button->setButtonType(ButtonType::Radio);
    button->sizeToFit();
    return button;
}

std::shared_ptr<Button> Button::buttonWithImage(std::shared_ptr<Image> image, ActionTarget* target, Action action) {
    auto button = std::make_shared<Button>();
    button->setImage(std::move(image));
    button->setImagePosition(CellImagePosition::ImageOnly);
    button->setBordered(false);
    button->setTarget(target);
    button->setAction(std::move(action));
    button->sizeToFit();
    return button;
}

// Keeps the hook that was in place and puts it back on destruction. Nested scopes therefore have
// to end in reverse order of creation, or an older replacement would be put back.
Button::ScopedMouseUpHook::ScopedMouseUpHook(MouseUpHook replacement)
    : previous_(std::exchange(mouseUpHook(), std::move(replacement))) {}

Button::ScopedMouseUpHook::~ScopedMouseUpHook() {
    mouseUpHook() = std::move(previous_);
}

// Null when the cell is not a ButtonCell, which the accessors below check for. The pointer is
// borrowed from the cell's shared_ptr and must not outlive it.
ButtonCell* Button::buttonCell() const {
    return dynamic_cast<ButtonCell*>(cell().get());
}

ButtonType Button::buttonType() const {
    auto* c = buttonCell();
    return c ? c->buttonType() : ButtonType::MomentaryPushIn;
}

void Button::setButtonType(ButtonType type) {
    if (auto* c = buttonCell()) {
        c->setButtonType(type);
    }
}

BezelStyle Button::bezelStyle() const {
    auto* c = buttonCell();
    return c ? c->bezelStyle() : BezelStyle::Rounded;
}

void Button::setBezelStyle(BezelStyle style) {
    if (auto* c = buttonCell()) {
        c->setBezelStyle(style);
    }
}

bool Button::isTransparent() const {
    auto* c = buttonCell();
    return c && c->isTransparent();
}

void Button::setTransparent(bool transparent) {
    if (auto* c = buttonCell()) {
        c->setTransparent(transparent);
    }
}

std::optional<Color> Button::bezelColor() const {
    auto* c = buttonCell();
    return c ? c->bezelColor() : std::nullopt;
}

void Button::setBezelColor(std::optional<Color> color) {
    if (auto* c = buttonCell()) {
        c->setBezelColor(color);
    }
}

// Goes to the cell directly, as the state does not need a ButtonCell; a cell of some kind must be
// present.
void Button::setState(int state) {
    cell()->setState(state);
}

void Button::setNextState() {
    setState(cell()->nextState());
}

std::string Button::title() const {
    auto* c = buttonCell();
    // Another kind of cell shows its string value as the title, while setTitle() leaves such a
    // cell alone.
    return c ? c->title() : stringValue();
}

void Button::setTitle(std::string title) {
    if (auto* c = buttonCell()) {
        c->setTitle(std::move(title));
    }
}

AttributedString Button::attributedTitle() const {
    auto* c = buttonCell();
    return c ? c->attributedTitle() : attributedStringValue();
}

void Button::setAttributedTitle(AttributedString title) {
    if (auto* c = buttonCell()) {
        c->setAttributedTitle(std::move(title));
    }
}

std::string Button::alternateTitle() const {
    auto* c = buttonCell();
    return c ? c->alternateTitle() : std::string();
}

void Button::setAlternateTitle(std::string title) {
    if (auto* c = buttonCell()) {
        c->setAlternateTitle(std::move(title));
    }
}

AttributedString Button::attributedAlternateTitle() const {
    auto* c = buttonCell();
    return c ? c->attributedAlternateTitle() : AttributedString();
}

void Button::setAttributedAlternateTitle(AttributedString title) {
    if (auto* c = buttonCell()) {
        c->setAttributedAlternateTitle(std::move(title));
    }
}

void Button::setImage(std::shared_ptr<Image> image) {
    cell()->setImage(std::move(image));
}

std::shared_ptr<Image> Button::alternateImage() const {
    auto* c = buttonCell();
    return c ? c->alternateImage() : nullptr;
}

void Button::setAlternateImage(std::shared_ptr<Image> image) {
    if (auto* c = buttonCell()) {
        c->setAlternateImage(std::move(image));
    }
}

CellImagePosition Button::imagePosition() const {
    auto* c = buttonCell();
    return c ? c->imagePosition() : CellImagePosition::NoImage;
}

void Button::setImagePosition(CellImagePosition position) {
    if (auto* c = buttonCell()) {
        c->setImagePosition(position);
    }
}

ImageScaling Button::imageScaling() const {
    auto* c = buttonCell();
    return c ? c->imageScaling() : ImageScaling::ProportionallyDown;
}

void Button::setImageScaling(ImageScaling scaling) {
    if (auto* c = buttonCell()) {
        c->setImageScaling(scaling);
    }
}

std::string Button::keyEquivalent() const {
    auto* c = buttonCell();
    return c ? c->keyEquivalent() : std::string();
}

void Button::setKeyEquivalent(std::string characters) {
    if (auto* c = buttonCell()) {
        c->setKeyEquivalent(std::move(characters));
    }
}

uint64_t Button::keyEquivalentModifierMask() const {
    auto* c = buttonCell();
    return c ? c->keyEquivalentModifierMask() : 0;
}

void Button::setKeyEquivalentModifierMask(uint64_t mask) {
    if (auto* c = buttonCell()) {
        c->setKeyEquivalentModifierMask(mask);
    }
}

// A radio group is formed by the buttons directly under the same superview that are of type Radio
// and have an equal action; the target plays no part. Only the state of the others is changed, and
// their actions are not sent. Radio buttons with different actions under one parent stay
// independent.
void Button::turnOffRadioSiblings() {
    View* parent = superview();
    if (!parent) {
        return;
    }
    for (const auto& sibling : parent->subviews()) {
        auto* other = dynamic_cast<Button*>(sibling.get());
        if (other && other != this && other->buttonType() == ButtonType::Radio && other->action() == action()) {
            other->setState(kControlStateValueOff);
        }
    }
}

void Button::applyClick() {
    auto* c = buttonCell();
    // Cells that do not change state on a click leave it as it was; the caller still sends the
    // action.
    if (!c || !c->changesStateOnClick()) {
        return;
    }
    if (c->buttonType() == ButtonType::Radio) {
        // Set to on rather than advanced, so clicking a selected radio button does not switch it
        // off.
        setState(kControlStateValueOn);
        turnOffRadioSiblings();
    } else {
        setNextState();
    }
}

void Button::didFinishTracking(Point, bool inside) {
    // Releasing the mouse outside the button cancels the click: neither the state changes nor the
    // action is sent.
    if (!inside) {
        return;
    }
    // The state comes first, so that the action's receiver reads the new value.
    applyClick();
    sendAction();
}

void Button::mouseDown(const Event& event) {
    // The second and later clicks of a quick series are swallowed before tracking starts, so a
    // double click gives one action.
    if (ignoresMultiClick_ && event.clickCount() > 1) {
        return;
    }
    Control::mouseDown(event);
}

void Button::mouseUp(const Event& event) {
    if (const auto& hook = mouseUpHook()) {
        // The hook may replace itself; this call keeps its own copy alive.
        MouseUpHook run = hook;
        // The hook runs ahead of the normal handling and does not replace it.
        run(*this, event);
    }
    Control::mouseUp(event);
}

View::BaselinePosition Button::firstBaselinePosition() const {
    const ButtonCell* c = buttonCell();
    std::optional<double> belowMiddle = c ? c->titleBaselineBelowMiddle() : std::nullopt;
    // Without a title baseline from the cell the default position is returned; otherwise the
    // cell's offset is paired with 0.5.
    if (!belowMiddle) {
        return {};
    }
    return {0.5, *belowMiddle};
}

void Button::performClick(ActionTarget*) {
    if (!isEnabled()) {
        return;
    }
    // The action may release the last outside reference to this button. Holding a shared_ptr keeps
    // it alive for the setHighlighted(false) call at the end; for a button not owned by a
    // shared_ptr the lock gives null.
    auto keep = weak_from_this().lock();
    setHighlighted(true);
    applyClick();
    sendAction();
    setHighlighted(false);
}

bool Button::performKeyEquivalent(const Event& event) {
    std::string equivalent = keyEquivalent();
    // An empty equivalent would match an event without characters, so it is ruled out first.
    // Disabled or hidden buttons, including those in a hidden ancestor, leave the event to others.
    if (equivalent.empty() || !isEnabled() || isHiddenOrHasHiddenAncestor()) {
        return false;
    }
    uint64_t held = event.modifierFlags() & kEquivalentModifiers;
    uint64_t wanted = keyEquivalentModifierMask() & kEquivalentModifiers;
    // Letters compare without case; shift is part of the characters then, not of the mask.
    bool matches = lowered(event.charactersIgnoringModifiers()) == lowered(equivalent);
    // Shift is ignored on both sides, while command, option and control must match exactly. An
    // equivalent of "s" with the command mask fires for command-S and for command-shift-S, but not
    // for command-option-S.
    if (!matches || (held & ~Event::kShiftFlag) != (wanted & ~Event::kShiftFlag)) {
        return false;
    }
    performClick(this);
    return true;
}

bool Button::accessibilityPerformPress() {
    // performClick() would also do nothing when disabled, but the caller has to learn that no
    // press took place.
    if (!isEnabled()) {
        return false;
    }
    performClick(this);
    return true;
}

void Button::keyDown(const Event& event) {
    bool focused = window() && window()->firstResponder() == this;
    // Space presses the button with or without focus, whereas Return and keypad Enter count only
    // while it is the window's first responder.
    bool press = event.keyCode() == KeyCodes::kSpace ||
                 (focused && (event.keyCode() == KeyCodes::kReturn || event.keyCode() == KeyCodes::kKeypadEnter));
    // Without focus the button must at least accept first responder status. Any other key, or a
    // disabled button, falls through to Control.
    if (press && isEnabled() && (focused || acceptsFirstResponder())) {
        performClick(this);
        return;
    }
    Control::keyDown(event);
}

bool Button::becomeFirstResponder() {
    setNeedsDisplay(true); // the focus ring
    return true;
}

bool Button::resignFirstResponder() {
    // Redraws so that the focus ring disappears.
    setNeedsDisplay(true);
    return true;
}

} // namespace ui
