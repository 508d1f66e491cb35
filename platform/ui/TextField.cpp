/*
 * Keeps a text field's value and look in its cell and borrows the window's shared field editor for
 * typing. beginEditing takes the editor, and while `editor_` is set, presses and new values go to
 * it too. The editor reports back through the text callbacks, which copy its text into the cell
 * before telling the delegate and posting a notification. Editing ends in textDidEndEditing or
 * abortEditing; both save the text first and then give the editor back.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Event.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/TextFieldCell.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace ui {

TextField::TextField(Rect frame) : TextField(frame, std::make_shared<TextFieldCell>()) {}

// Fields start out editable and bezeled; the label factories switch this off again.
TextField::TextField(Rect frame, std::shared_ptr<TextFieldCell> cell) : Control(frame, std::move(cell)) {
    setEditable(true);
    setBezeled(true);
}

TextField::~TextField() {
    // The editor is shared and can outlive this field, so it must not keep a pointer to it. If
    // another field has become its delegate, it is left alone.
    if (editor_ && editor_->delegate() == this) {
        editor_->setDelegate(nullptr);
    }
}

std::shared_ptr<TextField> TextField::labelWithString(std::string text) {
    auto label = std::make_shared<TextField>();
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setBordered(false);
    label->setDrawsBackground(false);
    label->setLineBreakMode(LineBreakMode::ByClipping);
    label->setStringValue(std::move(text));
    // Comes last because the fitted size depends on the text and the settings above.
    label->sizeToFit();
    return label;
}

std::shared_ptr<TextField> TextField::labelWithAttributedString(AttributedString text) {
    auto label = labelWithString({});
    label->setAttributedStringValue(std::move(text));
    // The first fit was made for an empty string, so the size is taken again.
    label->sizeToFit();
    return label;
}

// The size is the one fitted before wrapping was turned on; only the selection and line break
// settings change afterwards.
std::shared_ptr<TextField> TextField::wrappingLabelWithString(std::string text) {
    auto label = labelWithString(std::move(text));
    label->setSelectable(true);
    label->setLineBreakMode(LineBreakMode::ByWordWrapping);
    return label;
}

std::shared_ptr<TextField> TextField::textFieldWithString(std::string text) {
    auto field = std::make_shared<TextField>();
    field->setStringValue(std::move(text));
    field->setDrawsBackground(true);
    field->sizeToFit();
    return field;
}

// Null if the cell is of another kind; the accessors below then return a default and the setters
// do nothing.
TextFieldCell* TextField::textFieldCell() const {
    return dynamic_cast<TextFieldCell*>(cell().get());
}

TextFieldBezelStyle TextField::bezelStyle() const {
    auto* c = textFieldCell();
    return c ? c->bezelStyle() : TextFieldBezelStyle::Square;
}

void TextField::setBezelStyle(TextFieldBezelStyle style) {
    if (auto* c = textFieldCell()) {
        c->setBezelStyle(style);
    }
}

bool TextField::drawsBackground() const {
    auto* c = textFieldCell();
    return c && c->drawsBackground();
}

void TextField::setDrawsBackground(bool draws) {
    if (auto* c = textFieldCell()) {
        c->setDrawsBackground(draws);
    }
}

std::optional<Color> TextField::backgroundColor() const {
    auto* c = textFieldCell();
    return c ? c->backgroundColor() : std::nullopt;
}

void TextField::setBackgroundColor(std::optional<Color> color) {
    if (auto* c = textFieldCell()) {
        c->setBackgroundColor(color);
    }
}

Color TextField::textColor() const {
    auto* c = textFieldCell();
    return c ? c->textColor() : Color::labelColor();
}

void TextField::setTextColor(std::optional<Color> color) {
    if (auto* c = textFieldCell()) {
        c->setTextColor(color);
    }
    if (editor_) {
        // Passes the resolved colour, not the argument, so clearing the colour gives the editor
        // the cell's default.
        editor_->setTextColor(textColor());
    }
}

std::string TextField::placeholderString() const {
    auto* c = textFieldCell();
    return c ? c->placeholderString() : std::string();
}

void TextField::setPlaceholderString(std::string placeholder) {
    if (auto* c = textFieldCell()) {
        c->setPlaceholderString(std::move(placeholder));
    }
}

AttributedString TextField::placeholderAttributedString() const {
    auto* c = textFieldCell();
    return c ? c->placeholderAttributedString() : AttributedString();
}

void TextField::setPlaceholderAttributedString(std::optional<AttributedString> placeholder) {
    if (auto* c = textFieldCell()) {
        c->setPlaceholderAttributedString(std::move(placeholder));
    }
}

bool TextField::usesSingleLineMode() const {
    auto* c = textFieldCell();
    return c && c->usesSingleLineMode();
}

void TextField::setUsesSingleLineMode(bool singleLine) {
    if (auto* c = textFieldCell()) {
        c->setUsesSingleLineMode(singleLine);
    }
}

TextView* TextField::currentEditor() const {
    return editor_.get();
}

void TextField::setStringValue(std::string value) {
    // The control gets its copy first, as the value is moved away into the editor afterwards.
    Control::setStringValue(value);
    if (editor_) {
        editor_->setString(std::move(value));
    }
}

void TextField::setAttributedStringValue(AttributedString value) {
    Control::setAttributedStringValue(value);
    if (editor_) {
        editor_->setAttributedString(std::move(value));
    }
}

View::BaselinePosition TextField::firstBaselinePosition() const {
    // The text hangs from the top of the cell's drawing area, whose insets do not depend on the height.
    const TextFieldCell* c = textFieldCell();
    if (!c) {
        return {};
    }
    // Any height would do for the probe; only the distance of the inner area from its top counts.
    // An inset of 3 and a first baseline at 12 give 15.
    Rect probe(0, 0, 1000, 1000);
    Rect inner = c->drawingRectForBounds(probe);
    AttributedString shown = c->stringValue().empty() ? c->placeholderAttributedString() : c->attributedStringValue();
    // Stands in when there is neither text nor placeholder, so an empty field still has a baseline
    // to align by.
    double baseline = c->font().ascender();
    if (shown.length() > 0) {
        TextLayout layout(shown, inner.width());
        if (!layout.lines().empty()) {
            baseline = layout.lines().front().baseline;
        }
    }
    return {0.0, inner.minY() - probe.minY() + baseline};
}

Size TextField::intrinsicContentSize() const {
    return cell()->cellSize();
}

// Returns false, leaving the field as it was, if it has no window, is disabled or not selectable,
// gets no editor, or the field now being edited will not give up focus.
bool TextField::beginEditing(const Event* event) {
    Window* w = window();
    if (!w || !isSelectable() || !isEnabled()) {
        return false;
    }
    auto editor = FieldEditor::forWindow(*w, true, this);
    if (!editor) {
        return false;
    }
    if (editor->superview() && editor->delegate() != this) {
        // Another field is using the shared editor: it finishes first.
        if (!w->makeFirstResponder(nullptr)) {
            return false;
        }
    }
    // Set before the calls below, so that anything they call back on this field finds the editor,
    // and becomeFirstResponder does not start editing a second time.
    editor_ = editor;
    // In a field that is selectable but not editable, the editor allows selecting and copying but
    // no typing.
    editor->setEditable(isEditable());
    editor->setSelectable(true);
    if (auto* c = textFieldCell()) {
        // A click is handed on to the cell with its event; without one the whole text is selected,
        // its length counted in UTF-16 units.
        if (event) {
            c->editWithFrame(bounds(), this, *editor, this, event);
        } else {
            c->selectWithFrame(bounds(), this, *editor, this, 0, AttributedString::utf16Length(stringValue()));
        }
    }
    w->makeFirstResponder(editor.get());
    return true;
}

void TextField::selectText(ActionTarget*) {
    if (editor_) {
        editor_->selectAll();
        return;
    }
    beginEditing(nullptr);
}

bool TextField::becomeFirstResponder() {
    // Guards against starting again while the editor is already at work.
    if (!editor_) {
        selectText(this);
    }
    return true;
}

void TextField::viewWillMoveToWindow(Window* window) {
    // Leaving the window ends editing; the editor stays with the window for other fields.
    if (!window && editor_) {
        // Saves the typed text before the field is detached.
        abortEditing();
    }
}

// During editing the editor gets the press. Otherwise a selectable field starts editing, and one
// that is not, such as a plain label, leaves the press to Control.
void TextField::mouseDown(const Event& event) {
    if (editor_) {
        editor_->mouseDown(event);
        return;
    }
    if (isSelectable() && isEnabled() && window()) {
        beginEditing(&event);
        return;
    }
    Control::mouseDown(event);
}

// Calls Control's setters directly: the field's own would write the text back into the editor it
// has just come from.
void TextField::validateEditing() {
    if (editor_) {
        if (cell()->hasAttributedStringValue()) {
            Control::setAttributedStringValue(editor_->attributedString());
        } else {
            Control::setStringValue(editor_->string());
        }
    }
}

void TextField::takeEditorBack() {
    // Emptied before the editor is detached, so a textDidEndEditing set off by that finds nothing
    // to do and returns. The local pointer keeps the editor alive meanwhile.
    auto editor = std::move(editor_);
    editor_.reset();
    if (!editor) {
        return;
    }
    if (auto* c = textFieldCell()) {
        c->endEditing(*editor);
    } else {
        editor->setDelegate(nullptr);
        editor->removeFromSuperview();
    }
    setNeedsDisplay(true);
}

// Keeps what was typed, despite the name: the text goes into the cell first. Returns false if
// nothing was being edited.
bool TextField::abortEditing() {
    if (!editor_) {
        return false;
    }
    validateEditing();
    takeEditorBack();
    return true;
}

// Without a delegate, editing may begin, and likewise end.
bool TextField::textShouldBeginEditing(TextView& editor) {
    return !delegate_ || delegate_->controlTextShouldBeginEditing(*this, editor);
}

bool TextField::textShouldEndEditing(TextView& editor) {
    return !delegate_ || delegate_->controlTextShouldEndEditing(*this, editor);
}

void TextField::textDidBeginEditing(const Notification&) {
    Notification note{kTextDidBeginEditingNotification, this, {}};
    if (delegate_) {
        delegate_->controlTextDidBeginEditing(note);
    }
    fnd::NotificationCenter::defaultCenter().post(kTextDidBeginEditingNotification, this);
}

bool TextField::refuseEditIfInvalid() {
    if (!formatter_ || !editor_) {
        return false;
    }
    // Typing "a" after "12" gives "12a" with the caret at 3. If the formatter rejects it, the text
    // grew by 1, so "12" returns with the caret at 2. An edit that shortened the text counts as 0
    // growth; the std::min calls keep the unsigned subtractions from wrapping.
    std::string typed = editor_->string();
    if (formatter_->isPartialStringValid(typed)) {
        return false;
    }
    // The value still holds the text from before the edit; the caret goes back by what the edit added.
    std::string before = stringValue();
    size_t grown = AttributedString::utf16Length(typed) - std::min(AttributedString::utf16Length(typed),
                                                                   AttributedString::utf16Length(before));
    size_t caret = editor_->selectedRange().location;
    editor_->setString(before);
    editor_->setSelectedRange({caret - std::min(caret, grown), 0});
    return true;
}

void TextField::textDidChange(const Notification&) {
    // Has to run before validateEditing, which overwrites the old value a refused edit is restored
    // from.
    if (refuseEditIfInvalid()) {
        return;
    }
    validateEditing();
    Notification note{kTextDidChangeNotification, this, {}};
    if (delegate_) {
        delegate_->controlTextDidChange(note);
    }
    fnd::NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
}

void TextField::textDidEndEditing(const Notification& notification) {
    if (!editor_) {
        return;
    }
    // The delegate, observers or the action may drop the last reference to this field; this one
    // holds it until the method returns. Going through the weak pointer gives null, not an
    // exception, if no shared_ptr owns the field.
    auto keep = weak_from_this().lock();
    validateEditing();
    // The editor is given back before anyone is told, so a delegate that starts editing elsewhere
    // finds it free.
    takeEditorBack();
    Notification note{kTextDidEndEditingNotification, this, notification.userInfo};
    if (delegate_) {
        delegate_->controlTextDidEndEditing(note);
    }
    fnd::NotificationCenter::defaultCenter().post(kTextDidEndEditingNotification, this, notification.userInfo);
    auto movement = static_cast<TextView::Movement>(notification.userInfo[TextView::kMovementKey].intValue());
    if (movement == TextView::Movement::Return) {
        sendAction();
        // After Return the field takes focus again only if the window itself holds it, that is, if
        // neither the delegate nor the action moved it elsewhere. Becoming first responder then
        // starts editing anew with all text selected.
        if (Window* w = window(); w && w->firstResponder() == w && acceptsFirstResponder()) {
            w->makeFirstResponder(this);
        }
    }
}

bool TextField::textViewDoCommandBySelector(TextView& editor, std::string_view command) {
    // False, also without a delegate, means the command was not handled here.
    return delegate_ && delegate_->controlTextViewDoCommandBySelector(*this, editor, command);
}

} // namespace ui
