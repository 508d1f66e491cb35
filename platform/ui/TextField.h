#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Formatter.h"
#include "platform/ui/TextFieldCell.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/TextViewDelegate.h"

#include <memory>

namespace ui {

class TextView;
class Window;

// A label or an editable text field. Editing happens in the window's field editor, which the field places over its
// text while it has the focus: becoming first responder (a click, or the window making it so) starts editing with
// all text selected, a click also places the caret. While it edits, the field's value follows every change; the
// delegate hears begin, change and end (with the movement), gets each keyboard command first, and the control
// notifications are posted. Return ends editing, sends the action and starts again with all text selected.
class TextField : public Control, public TextViewDelegate {
public:
    explicit TextField(Rect frame = {});
    TextField(Rect frame, std::shared_ptr<TextFieldCell> cell);
    ~TextField() override;

    // Not editable or selectable, no bezel, no background.
    static std::shared_ptr<TextField> labelWithString(std::string text);
    static std::shared_ptr<TextField> labelWithAttributedString(AttributedString text);
    // Like a label, wrapping its lines and selectable.
    static std::shared_ptr<TextField> wrappingLabelWithString(std::string text);
    // Editable, bezeled.
    static std::shared_ptr<TextField> textFieldWithString(std::string text);

    // The cell as a text field cell (a cell of another class yields nullptr).
    TextFieldCell* textFieldCell() const;

    bool isEditable() const { return cell()->isEditable(); }
    void setEditable(bool editable) { cell()->setEditable(editable); }
    bool isSelectable() const { return cell()->isSelectable(); }
    void setSelectable(bool selectable) { cell()->setSelectable(selectable); }
    bool isBezeled() const { return cell()->isBezeled(); }
    void setBezeled(bool bezeled) { cell()->setBezeled(bezeled); }
    bool isBordered() const { return cell()->isBordered(); }
    void setBordered(bool bordered) { cell()->setBordered(bordered); }
    TextFieldBezelStyle bezelStyle() const;
    void setBezelStyle(TextFieldBezelStyle style);
    // Virtual so that a subclass may answer for a look of its own; drawing asks the cell.
    virtual bool drawsBackground() const;
    void setDrawsBackground(bool draws);
    std::optional<Color> backgroundColor() const;
    void setBackgroundColor(std::optional<Color> color);
    Color textColor() const;
    void setTextColor(std::optional<Color> color);
    std::string placeholderString() const;
    void setPlaceholderString(std::string placeholder);
    AttributedString placeholderAttributedString() const;
    void setPlaceholderAttributedString(std::optional<AttributedString> placeholder);
    bool usesSingleLineMode() const;
    void setUsesSingleLineMode(bool singleLine);

    // Checks each edit as it is typed; a refused edit leaves the text and the value as they were. None by default.
    const std::shared_ptr<Formatter>& formatter() const { return formatter_; }
    void setFormatter(std::shared_ptr<Formatter> formatter) { formatter_ = std::move(formatter); }

    // Not owned; clear it before the delegate goes away.
    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

    // The field editor while the field is being edited, else nullptr.
    virtual TextView* currentEditor() const;
    // Starts editing (or keeps it) with all text selected.
    virtual void selectText(ActionTarget* sender);
    // Ends editing without telling anyone; what was typed stays the value. False when not editing.
    bool abortEditing();
    // Takes what the editor holds as the value.
    void validateEditing();

    void setStringValue(std::string value) override;
    void setAttributedStringValue(AttributedString value) override;
    Size intrinsicContentSize() const override;
    BaselinePosition firstBaselinePosition() const override;

    bool becomeFirstResponder() override;
    // Tab stops at fields one can type into: a label, even a selectable one, is read, not visited.
    bool canBecomeKeyView() const override { return isEditable() && Control::canBecomeKeyView(); }
    void viewWillMoveToWindow(Window* window) override;
    void mouseDown(const Event& event) override;

    // The field editor's delegate calls.
    bool textShouldBeginEditing(TextView& editor) override;
    bool textShouldEndEditing(TextView& editor) override;
    void textDidBeginEditing(const Notification& notification) override;
    void textDidChange(const Notification& notification) override;
    void textDidEndEditing(const Notification& notification) override;
    bool textViewDoCommandBySelector(TextView& editor, std::string_view command) override;

private:
    // Gets the window's editor and puts it in place; `event` places the caret when a click started it.
    bool beginEditing(const Event* event);
    void takeEditorBack();
    // Puts the editor back to the field's value when the formatter refuses its text; true when it did.
    bool refuseEditIfInvalid();

    TextFieldDelegate* delegate_ = nullptr;
    std::shared_ptr<Formatter> formatter_;
    std::shared_ptr<TextView> editor_;
};

} // namespace ui
