#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Cell.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TextLayout;

// Text that can be selected and edited: the multi-line read-only views with links, and (as a field editor) the
// single-line editor every text field of a window shares.
//
// Indexes and ranges count UTF-16 units, as AttributedString does. The caret moves, and deletion removes, whole
// user-perceived characters (a base letter with its combining marks, an emoji sequence). Keys become commands
// ("insertNewline:", "deleteBackward:", "moveLeft:", "moveLeftAndModifySelection:", "selectAll:", "copy:",
// "paste:"…) that the delegate may take first (textViewDoCommandBySelector); Home and End go to the ends of the
// line, and copy, cut, paste and select-all answer both the command and the control key. A field editor ends
// editing on Return, Tab and Back-tab (told through textDidEndEditing with the movement), and does nothing by
// itself on Escape.
class TextView : public View {
public:
    // Why editing ended, as the end-of-editing notification's "NSTextMovement" says.
    enum class Movement { Other = 0, Return = 0x10, Tab = 0x11, Backtab = 0x12, Cancel = 0x17 };

    static constexpr const char* kDidBeginEditingNotification = "NSTextDidBeginEditingNotification";
    static constexpr const char* kDidChangeNotification = "NSTextDidChangeNotification";
    static constexpr const char* kDidEndEditingNotification = "NSTextDidEndEditingNotification";
    static constexpr const char* kMovementKey = "NSTextMovement";
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    explicit TextView(Rect frame = {});
    ~TextView() override;

    bool isFlipped() const override { return true; }

    // Content.
    const std::string& string() const { return text_.string(); }
    void setString(std::string string);
    const AttributedString& attributedString() const { return text_; }
    void setAttributedString(AttributedString text);
    // What newly typed text looks like: the font, the text colour and the alignment.
    Font font() const;
    void setFont(std::optional<Font> font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment);

    // Selection; a zero-length range is the caret.
    AttributedString::Range selectedRange() const { return selection_; }
    void setSelectedRange(AttributedString::Range range);
    void selectAll(ActionTarget* sender = nullptr);

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_ || editable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    bool isFieldEditor() const { return fieldEditor_; }
    void setFieldEditor(bool fieldEditor);
    // Secure text shows a bullet per character and refuses to copy or cut.
    bool displaysSecureText() const { return secure_; }
    void setDisplaysSecureText(bool secure);

    // Looks.
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color);
    Color insertionPointColor() const { return insertionPointColor_; }
    void setInsertionPointColor(Color color);
    // Laid over selected text; the background colour paints the selection.
    const TextAttributes& selectedTextAttributes() const { return selectedTextAttributes_; }
    void setSelectedTextAttributes(TextAttributes attributes);
    // Laid over runs that carry a link.
    const TextAttributes& linkTextAttributes() const { return linkTextAttributes_; }
    void setLinkTextAttributes(TextAttributes attributes);
    // Space between the bounds and the text, on each side.
    Size textContainerInset() const { return inset_; }
    void setTextContainerInset(Size inset);
    // Field editors of fields that draw no focus ring are told so.
    FocusRingType focusRingType() const { return focusRingType_; }
    void setFocusRingType(FocusRingType type) { focusRingType_ = type; }

    // Not owned; clear it before the delegate goes away.
    TextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

    // Editing commands, as the keys and menus send them. Each first goes to the delegate.
    // Both are virtual so that a field editor may take a command itself (a code field spreads a paste over its boxes).
    virtual void doCommandBySelector(std::string_view command);
    // Replaces the selection with typed text (invalid UTF-8 is repaired).
    void insertText(std::string_view text);
    void copy(ActionTarget* sender = nullptr);
    void cut(ActionTarget* sender = nullptr);
    virtual void paste(ActionTarget* sender = nullptr);
    // Each edit is a step; consecutive typing is one step. New content from setString starts afresh.
    void undo(ActionTarget* sender = nullptr);
    void redo(ActionTarget* sender = nullptr);
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }

    // Pre-edit text of an input method, shown underlined in place of the selection until committed by
    // insertText or cleared by an empty composition.
    void setMarkedText(const std::string& text, size_t caret) override;
    bool hasMarkedText() const { return marked_.has_value(); }
    AttributedString::Range markedRange() const { return marked_.value_or(AttributedString::Range{kNotFound, 0}); }

    // Geometry of the laid-out text, in the view's coordinates.
    // The index where a click at the point puts the caret.
    size_t characterIndexForInsertionAtPoint(Point point) const;
    // The character under the point (nearest to it when the point is beside the text): kNotFound for empty text.
    // `inside`, when given, tells whether the point is on that character's own box.
    size_t characterIndexAtPoint(Point point, bool* inside = nullptr) const;
    Rect caretRectForIndex(size_t index) const;
    // Draws the caret; subclasses move or restyle it. `turnedOn` false draws nothing (the off phase of a blink).
    virtual void drawInsertionPointInRect(const Rect& rect, Color color, bool turnedOn);
    // Width and height the text takes, insets included.
    Size usedSize() const;
    // The horizontal scroll of a single-line editor that keeps the caret in view.
    double scrollOffset() const { return scrollX_; }

    // Whether this view holds the keyboard focus of its window.
    bool isFirstResponderOfWindow() const;

    void drawRect(const Rect& dirtyRect) override;
    bool acceptsFirstResponder() const override { return isSelectable(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const Event& event) override;
    bool performKeyEquivalent(const Event& event) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void setFrameSize(Size size) override;

private:
    enum class Edit { Command, Typing, Composing };
    struct Snapshot {
        AttributedString text;
        AttributedString::Range selection;
    };
    // Replaces a range with text; false when editing may not begin.
    bool replaceCharacters(AttributedString::Range range, std::string_view text, Edit edit = Edit::Command);
    void restore(Snapshot snapshot);
    bool beginEditingIfNeeded();
    void endEditing(Movement movement);
    void didChangeText();
    void post(const char* name, fnd::Value userInfo = {});
    void selectionMoved();
    void invalidateLayout();
    const TextLayout& layout() const;
    AttributedString displayedText() const;
    // The display index (bullets for secure text) of a storage index, and back.
    size_t displayIndex(size_t index) const;
    size_t storageIndex(size_t displayIndex) const;
    double layoutWidth() const;
    Point textOrigin() const;
    void scrollCaretToVisible();
    // Caret movement.
    size_t previousStop(size_t index) const;
    size_t nextStop(size_t index) const;
    size_t previousWordStart(size_t index) const;
    size_t nextWordEnd(size_t index) const;
    AttributedString::Range wordRangeAt(size_t index) const;
    size_t lineStart(size_t index) const;
    size_t lineEnd(size_t index) const;
    size_t indexOnAdjacentLine(size_t index, int direction) const;
    void moveTo(size_t index, bool extend);
    bool performBuiltInCommand(std::string_view command);
    const std::string* linkAt(Point point, size_t* index) const;

    AttributedString text_;
    AttributedString::Range selection_;
    // The end of the selection that stays put while it is extended.
    size_t anchor_ = 0;
    std::optional<Font> font_;
    Color textColor_ = Color::labelColor();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true;
    bool selectable_ = true;
    bool fieldEditor_ = false;
    bool secure_ = false;
    bool drawsBackground_ = true;
    Color backgroundColor_ = Color::clear();
    Color insertionPointColor_ = Color::labelColor();
    TextAttributes selectedTextAttributes_;
    TextAttributes linkTextAttributes_;
    Size inset_;
    FocusRingType focusRingType_ = FocusRingType::Default;
    TextViewDelegate* delegate_ = nullptr;
    bool editing_ = false;
    double scrollX_ = 0.0;
    mutable std::unique_ptr<TextLayout> layout_;
    std::optional<AttributedString::Range> marked_;
    std::vector<Snapshot> undoStack_;
    std::vector<Snapshot> redoStack_;
    bool typingGroupOpen_ = false;
};

} // namespace ui
