/*
 * Holds styled text with a selection and turns keys, clicks and input-method composition into
 * edits, caret moves and drawing, either as a wrapping view or as the one-line field editor. A key
 * becomes a command name, which the delegate may take before performBuiltInCommand() acts on it.
 * User edits then pass through replaceCharacters(), while undo and redo swap whole snapshots
 * through restore(). Indexes count UTF-16 units over UTF-8 strings, and secure text is laid out as
 * bullets with indexes of its own, so displayIndex() and storageIndex() stand between text_ and
 * the layout. That layout is a cache, dropped whenever the text, its look or its width changes.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/Application.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextSupport.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace ui {
namespace {

// One UTF-16 unit long, so in secure text the index of a bullet equals the number of bullets
// before it; displayIndex() and storageIndex() depend on that.
constexpr const char* kBullet = "\xE2\x80\xA2";
// Either modifier alone marks a shortcut. Option is left out, so a character produced with Option
// held can still be typed.
constexpr uint64_t kShortcutModifiers = Event::kCommandFlag | Event::kControlFlag;

// Where a caret may stand and where words start and end, as UTF-16 indexes in ascending order (0 and the length
// always included among the stops).
struct Boundaries {
    // Never empty: an empty text gives the single stop 0, so code may subtract one from the size
    // or index the last element.
    std::vector<size_t> stops;
    std::vector<size_t> wordStarts;
    std::vector<size_t> wordEnds;
};

// Walks the characters once, keeping a running UTF-16 offset beside Pango's per-character
// attributes. For "a😀b" the stops are 0, 1, 3 and 4, because the emoji takes two units; for "ab
// cd" the word starts are 0 and 3 and the word ends 2 and 5. Nothing is cached, so each call
// analyses the whole text again.
Boundaries boundariesOf(const std::string& text) {
    Boundaries b;
    // The text must be valid UTF-8 here. setString() and replaceCharacters() repair theirs first,
    // while setAttributedString() takes its text as given.
    glong count = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
    // Pango describes the positions between characters, so n characters need n + 1 entries, the
    // last one for the end of the text.
    std::vector<PangoLogAttr> attrs(static_cast<size_t>(count) + 1);
    pango_get_log_attrs(text.c_str(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                        static_cast<int>(attrs.size()));
    size_t units = 0;
    const char* p = text.c_str();
    for (glong i = 0; i <= count; ++i) {
        const PangoLogAttr& a = attrs[static_cast<size_t>(i)];
        // The two ends are forced in, so the searches over the stops can rely on 0 and the length
        // being there.
        if (a.is_cursor_position || i == 0 || i == count) {
            b.stops.push_back(units);
        }
        if (a.is_word_start) {
            b.wordStarts.push_back(units);
        }
        if (a.is_word_end) {
            b.wordEnds.push_back(units);
        }
        // The last round only records the end position; there is no character left to read.
        if (i < count) {
            gunichar c = g_utf8_get_char(p);
            // Characters from U+10000 up take a surrogate pair in UTF-16.
            units += c >= 0x10000 ? 2 : 1;
            p = g_utf8_next_char(p);
        }
    }
    return b;
}

// Returns valid text unchanged and otherwise a copy with the bad bytes replaced. With an explicit
// length GLib also counts a NUL byte as invalid, so the result has none inside and its c_str() and
// size() agree. Repair can change the length, so measure the result and not the input.
std::string repairedUtf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::string(text);
    }
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

// Looks at the first byte to rule out control characters, then at the whole string for a lone
// function key.
bool isTypedText(std::string_view characters) {
    if (characters.empty()) {
        return false;
    }
    auto first = static_cast<unsigned char>(characters[0]);
    // Control characters and the private-use range of function keys type nothing.
    if (first < 0x20 || first == 0x7f) {
        return false;
    }
    // In UTF-8 the three-byte sequences from EF 9C 80 to EF 9F BF are U+F700 to U+F7FF. Only a
    // string that is exactly one such character is refused.
    return !(characters.size() == 3 && first == 0xEF && static_cast<unsigned char>(characters[1]) >= 0x9C &&
             static_cast<unsigned char>(characters[1]) <= 0x9F);
}

// Maps a key to a command name, or to an empty string when the key is no command, which lets
// keyDown() go on to treat it as text. A shortcut letter that matches nothing falls through to the
// key codes, so Command with an arrow still finds its case below.
std::string commandForKey(const Event& event) {
    uint64_t flags = event.modifierFlags();
    bool shift = (flags & Event::kShiftFlag) != 0;
    bool option = (flags & Event::kOptionFlag) != 0;
    bool command = (flags & Event::kCommandFlag) != 0;
    auto select = [&](const char* move, const char* extend) { return std::string(shift ? extend : move); };
    if (flags & kShortcutModifiers) {
        const std::string& key = event.charactersIgnoringModifiers();
        // Shift may deliver the letter in upper case, so it is lowered before comparing; Shift
        // itself is then read from the flags, as in undo against redo.
        std::string lower = key.size() == 1 ? std::string(1, static_cast<char>(std::tolower(key[0]))) : key;
        if (lower == "a") {
            return "selectAll:";
        }
        if (lower == "c") {
            return "copy:";
        }
        if (lower == "x") {
            return "cut:";
        }
        if (lower == "v") {
            return "paste:";
        }
        if (lower == "z") {
            return shift ? "redo:" : "undo:";
        }
        if (lower == "y") {
            return "redo:";
        }
    }
    switch (event.keyCode()) {
    case KeyCodes::kReturn:
    case KeyCodes::kKeypadEnter:
        return "insertNewline:";
    case KeyCodes::kTab:
        return shift ? "insertBacktab:" : "insertTab:";
    case KeyCodes::kEscape:
        return "cancelOperation:";
    case KeyCodes::kDelete:
        return option ? "deleteWordBackward:" : "deleteBackward:";
    case KeyCodes::kForwardDelete:
        return option ? "deleteWordForward:" : "deleteForward:";
    case KeyCodes::kLeftArrow:
        // Command wins over Option when both are held, and Shift only chooses the extending form:
        // Command+Shift+Left extends to the beginning of the line.
        if (command) {
            return select("moveToBeginningOfLine:", "moveToBeginningOfLineAndModifySelection:");
        }
        return option ? select("moveWordLeft:", "moveWordLeftAndModifySelection:")
                      : select("moveLeft:", "moveLeftAndModifySelection:");
    case KeyCodes::kRightArrow:
        if (command) {
            return select("moveToEndOfLine:", "moveToEndOfLineAndModifySelection:");
        }
        return option ? select("moveWordRight:", "moveWordRightAndModifySelection:")
                      : select("moveRight:", "moveRightAndModifySelection:");
    case KeyCodes::kUpArrow:
        return select("moveUp:", "moveUpAndModifySelection:");
    case KeyCodes::kDownArrow:
        return select("moveDown:", "moveDownAndModifySelection:");
    case KeyCodes::kHome:
        return select("moveToBeginningOfLine:", "moveToBeginningOfLineAndModifySelection:");
    case KeyCodes::kEnd:
        return select("moveToEndOfLine:", "moveToEndOfLineAndModifySelection:");
    default:
        return {};
    }
}

} // namespace

TextView::TextView(Rect frame) : View(frame) {
    selectedTextAttributes_.backgroundColor = Color::systemBlue().withAlphaComponent(0.45);
    linkTextAttributes_.foregroundColor = Color::systemBlue();
    linkTextAttributes_.underlineStyle = TextAttributes::kUnderlineStyleSingle;
}

TextView::~TextView() = default;

// Needed after any change to what displayedText() or layoutWidth() read. The next call of layout()
// builds a new one, so a reference obtained from layout() must not be kept across this call.
void TextView::invalidateLayout() {
    layout_.reset();
    setNeedsDisplay(true);
}

Font TextView::font() const {
    return font_ ? *font_ : Font::systemFont(Font::systemFontSize());
}

void TextView::setFont(std::optional<Font> font) {
    font_ = std::move(font);
    // Passing the text back through setString() gives all of it the new font. It also replaces
    // per-run attributes, links included, and clears the undo history.
    setString(text_.string());
}

void TextView::setTextColor(Color color) {
    textColor_ = color;
    // Recolouring keeps the text, the selection and the undo history: a field recoloured while it is being edited
    // (its list row lost the focus) must not lose what is being typed.
    TextAttributes attributes;
    // Only the colour is set in these attributes; text typed later into an empty view takes
    // textColor_ directly in replaceCharacters().
    attributes.foregroundColor = textColor_;
    text_.addAttributes(attributes, {0, text_.length()});
    invalidateLayout();
}

void TextView::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setString(text_.string());
}

// Replaces everything with text in one uniform style built from the view's own font, colour and
// alignment, which is why setFont() and setAlignment() route through it.
void TextView::setString(std::string string) {
    TextAttributes attributes;
    attributes.font = font();
    attributes.foregroundColor = textColor_;
    ParagraphStyle style;
    style.setAlignment(alignment_);
    attributes.paragraphStyle = style;
    setAttributedString(AttributedString(repairedUtf8(string), attributes));
}

void TextView::setAttributedString(AttributedString text) {
    // New content from the program starts a new history: undoing past it would resurrect another field's text.
    undoStack_.clear();
    redoStack_.clear();
    typingGroupOpen_ = false;
    marked_.reset();
    text_ = std::move(text);
    size_t end = text_.length();
    // Keeps the caret where it was if the new text reaches that far: a selection at 8 becomes a
    // caret at 5 in a text of length 5.
    selection_ = {std::min(selection_.location, end), 0};
    anchor_ = selection_.location;
    scrollX_ = 0.0;
    invalidateLayout();
}

// Clamps the range to the text, so {3, 10} in a text of length 5 selects {3, 2}. The anchor goes
// to the start, so a later extension moves the end, and typing after this call begins a new undo
// step.
void TextView::setSelectedRange(AttributedString::Range range) {
    size_t end = text_.length();
    range.location = std::min(range.location, end);
    // The location must be clamped first, or the unsigned subtraction could wrap around.
    range.length = std::min(range.length, end - range.location);
    selection_ = range;
    anchor_ = range.location;
    typingGroupOpen_ = false;
    selectionMoved();
}

void TextView::selectAll(ActionTarget*) {
    setSelectedRange({0, text_.length()});
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
}

void TextView::setFieldEditor(bool fieldEditor) {
    fieldEditor_ = fieldEditor;
    // The mode changes layoutWidth(), so a layout made for the other mode no longer fits.
    invalidateLayout();
}

void TextView::setDisplaysSecureText(bool secure) {
    secure_ = secure;
    invalidateLayout();
}

void TextView::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    setNeedsDisplay(true);
}

void TextView::setBackgroundColor(Color color) {
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void TextView::setInsertionPointColor(Color color) {
    insertionPointColor_ = color;
    setNeedsDisplay(true);
}

void TextView::setSelectedTextAttributes(TextAttributes attributes) {
    selectedTextAttributes_ = std::move(attributes);
    setNeedsDisplay(true);
}

void TextView::setLinkTextAttributes(TextAttributes attributes) {
    linkTextAttributes_ = std::move(attributes);
    invalidateLayout();
}

void TextView::setTextContainerInset(Size inset) {
    inset_ = inset;
    invalidateLayout();
}

void TextView::setFrameSize(Size size) {
    // Compared before the base class stores the new size, since afterwards the two would be equal.
    // The wrap width follows the view's width, so an old layout would break its lines in the wrong
    // places.
    if (size != frame().size) {
        layout_.reset();
    }
    View::setFrameSize(size);
}

bool TextView::isFirstResponderOfWindow() const {
    Window* w = window();
    return w && w->firstResponder() == this;
}

// Layout.

AttributedString TextView::displayedText() const {
    if (secure_) {
        // One bullet per caret stop rather than per character or unit: "a😀b" has four stops and
        // shows three bullets, and empty text shows none.
        size_t count = boundariesOf(text_.string()).stops.size() - 1;
        std::string bullets;
        for (size_t i = 0; i < count; ++i) {
            bullets += kBullet;
        }
        TextAttributes attributes = text_.length() > 0 ? text_.attributesAtIndex(0) : TextAttributes();
        attributes.font = attributes.font.value_or(font());
        attributes.foregroundColor = attributes.foregroundColor.value_or(textColor_);
        return AttributedString(bullets, attributes);
    }
    // Link styling goes on a copy, so text_ keeps its own attributes and a later
    // setLinkTextAttributes() leaves nothing of the old style behind.
    AttributedString shown = text_;
    for (const auto& run : text_.runs()) {
        if (run.attributes.link) {
            shown.addAttributes(linkTextAttributes_, run.range);
        }
    }
    return shown;
}

// Converts a storage index to one in the laid-out text. For secure text it counts the stops at or
// before the index, less one: in "a😀b", with stops 0, 1, 3 and 4, index 3 becomes 2. An index
// inside a character maps to the start of its bullet.
size_t TextView::displayIndex(size_t index) const {
    if (!secure_) {
        return index;
    }
    const auto stops = boundariesOf(text_.string()).stops;
    return static_cast<size_t>(std::upper_bound(stops.begin(), stops.end(), index) - stops.begin()) - 1;
}

// The inverse of displayIndex(): with the same stops, displayed index 2 gives 3. Values past the
// end come back as the end of the text.
size_t TextView::storageIndex(size_t shown) const {
    if (!secure_) {
        return std::min(shown, text_.length());
    }
    const auto stops = boundariesOf(text_.string()).stops;
    return stops[std::min(shown, stops.size() - 1)];
}

double TextView::layoutWidth() const {
    // The field editor's line scrolls sideways by scrollX_ instead of fitting the bounds, so it
    // passes 0. For the wrapping view the lower limit of 1 keeps the width positive when the
    // insets are wider than the view: a width of 6 with insets of 5 would otherwise give -4.
    return fieldEditor_ ? 0.0 : std::max(1.0, bounds().width() - 2 * inset_.width);
}

const TextLayout& TextView::layout() const {
    if (!layout_) {
        layout_ = std::make_unique<TextLayout>(displayedText(), layoutWidth());
    }
    return *layout_;
}

// The view position of the layout's top left corner. Subtract it from a point before asking the
// layout, and add it to rectangles that come back.
Point TextView::textOrigin() const {
    return {bounds().minX() + inset_.width - scrollX_, bounds().minY() + inset_.height};
}

// Takes a storage index and answers in view coordinates, already shifted by the scroll offset.
Rect TextView::caretRectForIndex(size_t index) const {
    Point origin = textOrigin();
    Rect caret = layout().caretRectForCharacterIndex(displayIndex(index));
    if (caret.height() <= 0) {
        // Empty text: where the first character would go.
        double width = fieldEditor_ ? bounds().width() - 2 * inset_.width : layoutWidth();
        double x = alignment_ == TextAlignment::Center ? width / 2 : alignment_ == TextAlignment::Right ? width : 0.0;
        caret = {x, 0, 0, font().defaultLineHeight()};
    }
    return caret.offsetBy(origin.x, origin.y);
}

Size TextView::usedSize() const {
    Size used = layout().size();
    // Empty text still counts as one line high, so a view sized by this keeps room for the caret.
    return {used.width + 2 * inset_.width, std::max(used.height, font().defaultLineHeight()) + 2 * inset_.height};
}

size_t TextView::characterIndexForInsertionAtPoint(Point point) const {
    if (text_.length() == 0) {
        return 0;
    }
    Point origin = textOrigin();
    Point local = point - origin;
    const TextLayout& l = layout();
    size_t shown = l.characterIndexAtPoint(local);
    if (shown == TextLayout::kNotFound) {
        return 0;
    }
    size_t index = storageIndex(shown);
    // The next caret stop, not the next unit, so a click never lands inside a surrogate pair or a
    // combined character.
    size_t next = nextStop(index);
    Rect here = caretRectForIndex(index);
    Rect after = caretRectForIndex(next);
    // The right half of a character puts the caret after it, when both edges are on the same line.
    if (after.minY() == here.minY() && point.x > (here.minX() + after.minX()) / 2) {
        return next;
    }
    // Past the end of a line: its end.
    if (after.minY() != here.minY() && point.x > here.minX()) {
        return lineEnd(index);
    }
    return index;
}

// Tells which character lies under the point, without the rounding to the nearer edge that placing
// a caret needs. `inside` may be null; otherwise it is set on every path.
size_t TextView::characterIndexAtPoint(Point point, bool* inside) const {
    if (inside) {
        *inside = false;
    }
    if (text_.length() == 0) {
        return kNotFound;
    }
    size_t shown = layout().characterIndexAtPoint(point - textOrigin(), inside);
    return shown == TextLayout::kNotFound ? kNotFound : storageIndex(shown);
}

// Caret movement.

size_t TextView::previousStop(size_t index) const {
    const auto stops = boundariesOf(text_.string()).stops;
    auto it = std::lower_bound(stops.begin(), stops.end(), index);
    return it == stops.begin() ? 0 : *std::prev(it);
}

// Strictly after the index, or the end of the text when no later stop exists.
size_t TextView::nextStop(size_t index) const {
    const auto stops = boundariesOf(text_.string()).stops;
    auto it = std::upper_bound(stops.begin(), stops.end(), index);
    return it == stops.end() ? text_.length() : *it;
}

size_t TextView::previousWordStart(size_t index) const {
    // Secure text counts as one word, so moving by words shows nothing of where its words break;
    // nextWordEnd() and wordRangeAt() do the same.
    if (secure_) {
        return 0;
    }
    const auto starts = boundariesOf(text_.string()).wordStarts;
    // Already standing at a word start goes to the word before: in "ab cd", 3 gives 0 and 5 gives
    // 3.
    auto it = std::lower_bound(starts.begin(), starts.end(), index);
    return it == starts.begin() ? 0 : *std::prev(it);
}

size_t TextView::nextWordEnd(size_t index) const {
    if (secure_) {
        return text_.length();
    }
    const auto ends = boundariesOf(text_.string()).wordEnds;
    auto it = std::upper_bound(ends.begin(), ends.end(), index);
    return it == ends.end() ? text_.length() : *it;
}

// Pairs the last word start at or before the index with the first word end after it: in "ab cd",
// index 4 gives {3, 2}, which is "cd".
AttributedString::Range TextView::wordRangeAt(size_t index) const {
    if (secure_) {
        return {0, text_.length()};
    }
    Boundaries b = boundariesOf(text_.string());
    auto start = std::upper_bound(b.wordStarts.begin(), b.wordStarts.end(), index);
    size_t from = start == b.wordStarts.begin() ? 0 : *std::prev(start);
    auto end = std::upper_bound(b.wordEnds.begin(), b.wordEnds.end(), index);
    size_t to = end == b.wordEnds.end() ? text_.length() : *end;
    if (to < from) {
        return {index, 0};
    }
    return {from, to - from};
}

size_t TextView::lineStart(size_t index) const {
    if (fieldEditor_) {
        return 0;
    }
    // The layout's line ranges count displayed characters, so the index is converted on the way in
    // and the result on the way out.
    size_t shown = displayIndex(index);
    for (const auto& line : layout().lines()) {
        if (shown >= line.range.location && shown <= line.range.end()) {
            return storageIndex(line.range.location);
        }
    }
    return 0;
}

size_t TextView::lineEnd(size_t index) const {
    if (fieldEditor_) {
        return text_.length();
    }
    size_t shown = displayIndex(index);
    const std::string& s = text_.string();
    for (const auto& line : layout().lines()) {
        if (shown >= line.range.location && shown <= line.range.end()) {
            size_t end = storageIndex(line.range.end());
            // The line's end stops before its line break.
            size_t byte = AttributedString::byteOffset(s, end);
            if (end > 0 && byte > 0 && (s[byte - 1] == '\n' || s[byte - 1] == '\r')) {
                --end;
            }
            return end;
        }
    }
    return text_.length();
}

// Aims half a caret height beyond the caret's edge, which falls within a neighbouring line of
// similar height: a caret from 20 to 40 looks at 10 for up and at 50 for down. Beyond the first or
// last line it goes to the start or end of the text, as the field editor does at once.
size_t TextView::indexOnAdjacentLine(size_t index, int direction) const {
    if (fieldEditor_) {
        return direction < 0 ? 0 : text_.length();
    }
    Rect caret = caretRectForIndex(index);
    double y = direction < 0 ? caret.minY() - caret.height() / 2 : caret.maxY() + caret.height() / 2;
    Point origin = textOrigin();
    if (y < origin.y) {
        return 0;
    }
    if (y - origin.y >= layout().size().height) {
        return text_.length();
    }
    return characterIndexForInsertionAtPoint({caret.minX(), y});
}

// Without extending, the caret and the anchor both go to the index. With it the anchor stays and
// the selection spans the two in either direction: anchor 5 and index 2 give {2, 3}, then index 8
// gives {5, 3}.
void TextView::moveTo(size_t index, bool extend) {
    index = std::min(index, text_.length());
    if (extend) {
        size_t from = std::min(anchor_, index);
        selection_ = {from, std::max(anchor_, index) - from};
    } else {
        selection_ = {index, 0};
        anchor_ = index;
    }
    selectionMoved();
}

void TextView::selectionMoved() {
    scrollCaretToVisible();
    setNeedsDisplay(true);
}

void TextView::scrollCaretToVisible() {
    if (!fieldEditor_) {
        return;
    }
    double visible = bounds().width() - 2 * inset_.width;
    double textWidth = layout().size().width;
    // The end that moves is the one opposite the anchor; it is the one to keep in view while a
    // selection grows to the left.
    size_t end = selection_.location == anchor_ ? selection_.end() : selection_.location;
    double caretX = layout().caretRectForCharacterIndex(displayIndex(end)).minX();
    // One unit is kept free for the caret's own width. With 100 visible and the caret at 130, the
    // scroll becomes 31 and the caret is drawn from 99 to 100.
    if (caretX - scrollX_ > visible - 1) {
        scrollX_ = caretX - visible + 1;
    } else if (caretX < scrollX_) {
        scrollX_ = caretX;
    }
    // Pulls the text back when it has become shorter, so no needless gap is left at the right. The
    // inner maximum keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    scrollX_ = std::clamp(scrollX_, 0.0, std::max(0.0, textWidth - visible + 1));
}

// Editing.

void TextView::post(const char* name, fnd::Value userInfo) {
    fnd::NotificationCenter::defaultCenter().post(name, this, userInfo);
}

// Opens an editing session at the first change, not when the view gets the focus. The delegate can
// refuse here, and is not asked again until the session has ended.
bool TextView::beginEditingIfNeeded() {
    if (!editable_) {
        return false;
    }
    if (editing_) {
        return true;
    }
    if (delegate_ && !delegate_->textShouldBeginEditing(*this)) {
        return false;
    }
    // Set before the callbacks, so an edit made from within them finds the session open and does
    // not start it a second time.
    editing_ = true;
    if (delegate_) {
        delegate_->textDidBeginEditing({kDidBeginEditingNotification, this, {}});
    }
    post(kDidBeginEditingNotification);
    return true;
}

// Does not ask the delegate for permission; resignFirstResponder() does that before calling it.
// With editing_ cleared first, an edit made from a callback opens a new session.
void TextView::endEditing(Movement movement) {
    editing_ = false;
    fnd::Value info{{kMovementKey, fnd::Value(static_cast<int>(movement))}};
    // The delegate may take the editor out of its window; keep it alive meanwhile.
    auto keep = weak_from_this().lock();
    if (delegate_) {
        delegate_->textDidEndEditing({kDidEndEditingNotification, this, info});
    }
    post(kDidEndEditingNotification, info);
}

// Call it once text_, selection_ and anchor_ agree. The old layout has to go before the scrolling,
// which measures the caret in the new text, and observers are told last so that they see the
// finished state.
void TextView::didChangeText() {
    invalidateLayout();
    scrollCaretToVisible();
    if (delegate_) {
        delegate_->textDidChange({kDidChangeNotification, this, {}});
    }
    post(kDidChangeNotification);
}

// Returns false, with nothing changed, when the view is not editable or the delegate refuses.
// Otherwise the range is clamped, the text is rebuilt from the part before, the insertion and the
// part after, and the caret is left behind the insertion.
bool TextView::replaceCharacters(AttributedString::Range range, std::string_view text, Edit edit) {
    if (!beginEditingIfNeeded()) {
        return false;
    }
    // Typing coalesces into one step, as a word typed is undone at once; composing text records nothing until
    // it is committed.
    if (edit != Edit::Composing && !(edit == Edit::Typing && typingGroupOpen_)) {
        // The state before the change, text and selection together. Typing "a" then "b" stores one
        // snapshot, at the "a", so a single undo removes both.
        undoStack_.push_back({text_, selection_});
        redoStack_.clear();
    }
    // Every other kind of edit closes the group, composing included, so the next typed text stores
    // a snapshot of its own.
    typingGroupOpen_ = edit == Edit::Typing;
    size_t end = text_.length();
    range.location = std::min(range.location, end);
    range.length = std::min(range.length, end - range.location);
    TextAttributes attributes;
    if (text_.length() > 0) {
        // New text takes the style of the character before it, or of the first one when inserted
        // at the start. The link is dropped, so typing right after a link does not lengthen it.
        attributes = text_.attributesAtIndex(range.location > 0 ? range.location - 1 : 0);
        attributes.link.reset();
    } else {
        attributes.font = font();
        attributes.foregroundColor = textColor_;
        ParagraphStyle style;
        style.setAlignment(alignment_);
        attributes.paragraphStyle = style;
    }
    std::string inserted = repairedUtf8(text);
    AttributedString result = text_.substring({0, range.location});
    result.append(AttributedString(inserted, attributes));
    result.append(text_.substring({range.end(), end - range.end()}));
    text_ = std::move(result);
    // Counted from the repaired text in UTF-16 units: replacing {2, 3} with "😀" puts the caret at
    // 4.
    size_t caret = range.location + AttributedString::utf16Length(inserted);
    selection_ = {caret, 0};
    anchor_ = caret;
    didChangeText();
    return true;
}

void TextView::insertText(std::string_view text) {
    std::string typed(text);
    if (fieldEditor_) {
        // One line only: line breaks become spaces.
        std::replace(typed.begin(), typed.end(), '\n', ' ');
        std::replace(typed.begin(), typed.end(), '\r', ' ');
    }
    // Committed text replaces what the input method was composing.
    AttributedString::Range range = marked_ ? *marked_ : selection_;
    if (marked_) {
        // The composition leaves without a trace in the history; the history sees one typed step.
        AttributedString::Range composed = *marked_;
        marked_.reset();
        // Removing the composition as Composing stores no snapshot but closes the typing group.
        // The Typing call below therefore records the text without the composition, and undo
        // returns to that.
        replaceCharacters(composed, {}, Edit::Composing);
        range = {composed.location, 0};
    }
    replaceCharacters(range, typed, Edit::Typing);
}

// Shows the text an input method is composing, replacing the previous composition or, at its
// start, the selection. `caret` is a byte offset into `text`, unlike the view's own indexes.
void TextView::setMarkedText(const std::string& text, size_t caret) {
    if (!editable_) {
        View::setMarkedText(text, caret);
        return;
    }
    AttributedString::Range range = marked_ ? *marked_ : selection_;
    std::string shown = repairedUtf8(text);
    if (!replaceCharacters(range, shown, Edit::Composing)) {
        return;
    }
    // Empty text ends the composition; the call above has already removed what was shown.
    if (shown.empty()) {
        marked_.reset();
        return;
    }
    marked_ = AttributedString::Range{range.location, AttributedString::utf16Length(shown)};
    // Bytes become units by measuring the part before the caret: composing "éa" at 3 with caret 2
    // covers "é", one unit, so the caret goes to 4. This must follow replaceCharacters(), which
    // leaves the caret behind the whole insertion.
    size_t at = range.location + AttributedString::utf16Length(shown.substr(0, std::min(caret, shown.size())));
    selection_ = {at, 0};
    anchor_ = at;
    setNeedsDisplay(true);
}

void TextView::undo(ActionTarget*) {
    if (undoStack_.empty() || !editable_) {
        return;
    }
    // The present state goes on the other stack first, so that redo() can return to it; redo()
    // mirrors this.
    redoStack_.push_back({text_, selection_});
    restore(std::move(undoStack_.back()));
    undoStack_.pop_back();
}

void TextView::redo(ActionTarget*) {
    if (redoStack_.empty() || !editable_) {
        return;
    }
    undoStack_.push_back({text_, selection_});
    restore(std::move(redoStack_.back()));
    redoStack_.pop_back();
}

void TextView::restore(Snapshot snapshot) {
    // The marked range refers to the text being replaced and would point at unrelated characters
    // in the restored one.
    marked_.reset();
    typingGroupOpen_ = false;
    text_ = std::move(snapshot.text);
    selection_ = snapshot.selection;
    anchor_ = selection_.location;
    didChangeText();
    setNeedsDisplay(true);
}

void TextView::copy(ActionTarget*) {
    // With nothing selected the pasteboard keeps what it holds, since this returns before clearing
    // it.
    if (secure_ || selection_.length == 0) {
        return;
    }
    auto pasteboard = Pasteboard::generalPasteboard();
    pasteboard->clearContents();
    pasteboard->setString(text_.substring(selection_).string(), Pasteboard::kTypeString);
}

void TextView::cut(ActionTarget* sender) {
    // Repeats the checks of copy(), which does not report whether it copied; without them secure
    // text would be deleted without reaching the pasteboard.
    if (secure_ || selection_.length == 0 || !editable_) {
        return;
    }
    copy(sender);
    replaceCharacters(selection_, {});
}

void TextView::paste(ActionTarget*) {
    if (!editable_) {
        return;
    }
    if (auto text = Pasteboard::generalPasteboard()->stringForType(Pasteboard::kTypeString)) {
        // Going through insertText() turns line breaks into spaces in the field editor and lets
        // the pasted text replace a composition in progress.
        insertText(*text);
    }
}

void TextView::doCommandBySelector(std::string_view command) {
    if (delegate_ && delegate_->textViewDoCommandBySelector(*this, command)) {
        return;
    }
    performBuiltInCommand(command);
}

// Returns whether the name is known, not whether anything changed: deleting backward at the start
// of the text does nothing and still returns true.
bool TextView::performBuiltInCommand(std::string_view command) {
    auto is = [&](const char* name) { return command == name; };
    // The moving end of the selection, opposite the anchor. Extending commands start from it, so
    // repeated Shift+Left can shrink a selection as well as grow it.
    size_t caret = selection_.location == anchor_ ? selection_.end() : selection_.location;
    bool collapsed = selection_.length == 0;
    if (is("insertNewline:") || is("insertTab:") || is("insertBacktab:")) {
        // In the field editor these keys finish the editing and report which one did it, instead
        // of inserting anything.
        if (fieldEditor_) {
            Movement movement = is("insertNewline:") ? Movement::Return
                                : is("insertTab:")   ? Movement::Tab
                                                     : Movement::Backtab;
            endEditing(movement);
        } else if (!is("insertBacktab:")) {
            replaceCharacters(selection_, is("insertNewline:") ? "\n" : "\t");
        }
    } else if (is("cancelOperation:")) {
        // Nothing by itself: the delegate decides what Escape means.
    } else if (is("deleteBackward:") || is("deleteWordBackward:")) {
        if (!collapsed) {
            replaceCharacters(selection_, {});
        } else if (selection_.location > 0) {
            size_t from =
                is("deleteBackward:") ? previousStop(selection_.location) : previousWordStart(selection_.location);
            replaceCharacters({from, selection_.location - from}, {});
        }
    } else if (is("deleteForward:") || is("deleteWordForward:")) {
        if (!collapsed) {
            replaceCharacters(selection_, {});
        } else if (selection_.location < text_.length()) {
            size_t to = is("deleteForward:") ? nextStop(selection_.location) : nextWordEnd(selection_.location);
            replaceCharacters({selection_.location, to - selection_.location}, {});
        }
    } else if (is("moveLeft:")) {
        // A plain arrow first collapses a selection to its edge on that side: with {2, 3}
        // selected, left goes to 2 and right to 5.
        moveTo(collapsed ? previousStop(selection_.location) : selection_.location, false);
    } else if (is("moveRight:")) {
        moveTo(collapsed ? nextStop(selection_.location) : selection_.end(), false);
    } else if (is("moveLeftAndModifySelection:")) {
        moveTo(previousStop(caret), true);
    } else if (is("moveRightAndModifySelection:")) {
        moveTo(nextStop(caret), true);
    } else if (is("moveWordLeft:") || is("moveWordLeftAndModifySelection:")) {
        moveTo(previousWordStart(caret), is("moveWordLeftAndModifySelection:"));
    } else if (is("moveWordRight:") || is("moveWordRightAndModifySelection:")) {
        moveTo(nextWordEnd(caret), is("moveWordRightAndModifySelection:"));
    } else if (is("moveToBeginningOfLine:") || is("moveToBeginningOfLineAndModifySelection:")) {
        moveTo(lineStart(caret), is("moveToBeginningOfLineAndModifySelection:"));
    } else if (is("moveToEndOfLine:") || is("moveToEndOfLineAndModifySelection:")) {
        moveTo(lineEnd(caret), is("moveToEndOfLineAndModifySelection:"));
    } else if (is("moveUp:") || is("moveUpAndModifySelection:")) {
        moveTo(indexOnAdjacentLine(caret, -1), is("moveUpAndModifySelection:"));
    } else if (is("moveDown:") || is("moveDownAndModifySelection:")) {
        moveTo(indexOnAdjacentLine(caret, 1), is("moveDownAndModifySelection:"));
    } else if (is("moveToBeginningOfDocument:")) {
        moveTo(0, false);
    } else if (is("moveToEndOfDocument:")) {
        moveTo(text_.length(), false);
    } else if (is("selectAll:")) {
        selectAll();
    } else if (is("copy:")) {
        copy();
    } else if (is("cut:")) {
        cut();
    } else if (is("paste:")) {
        paste();
    } else if (is("undo:")) {
        undo();
    } else if (is("redo:")) {
        redo();
    } else {
        return false;
    }
    return true;
}

// Events.

bool TextView::becomeFirstResponder() {
    // The caret is drawn only for the first responder, so gaining or losing that role needs a
    // redraw.
    setNeedsDisplay(true);
    return true;
}

bool TextView::resignFirstResponder() {
    // What was being composed stays as it is shown.
    marked_.reset();
    // A field editor reports the end even when nothing was changed, so its delegate learns that
    // the focus is leaving. A refusal by the delegate returns false before the session is closed.
    if (editable_ && (editing_ || fieldEditor_)) {
        if (delegate_ && !delegate_->textShouldEndEditing(*this)) {
            return false;
        }
        endEditing(Movement::Other);
    }
    setNeedsDisplay(true);
    return true;
}

void TextView::keyDown(const Event& event) {
    if (!isSelectable()) {
        View::keyDown(event);
        return;
    }
    std::string command = commandForKey(event);
    if (!command.empty()) {
        doCommandBySelector(command);
        return;
    }
    // Commands were tried first. A shortcut without a command, such as Command+K, must not insert
    // its letter, so it goes on to the base class.
    if (editable_ && !(event.modifierFlags() & kShortcutModifiers) && isTypedText(event.characters())) {
        insertText(event.characters());
        return;
    }
    View::keyDown(event);
}

bool TextView::performKeyEquivalent(const Event& event) {
    // Only the focused view answers, so a shortcut does not act on another text view in the same
    // window.
    if (!isFirstResponderOfWindow() || !(event.modifierFlags() & kShortcutModifiers)) {
        return View::performKeyEquivalent(event);
    }
    std::string command = commandForKey(event);
    // Just the editing shortcuts are taken here; other commands, such as Command+Left, are left to
    // keyDown().
    if (command == "selectAll:" || command == "copy:" || command == "cut:" || command == "paste:" ||
        command == "undo:" || command == "redo:") {
        doCommandBySelector(command);
        return true;
    }
    return View::performKeyEquivalent(event);
}

// Finds the link under the point, or null. `index` must not be null and is written only when a
// link is found.
const std::string* TextView::linkAt(Point point, size_t* index) const {
    if (text_.length() == 0 || secure_) {
        return nullptr;
    }
    bool inside = false;
    size_t shown = layout().characterIndexAtPoint(point - textOrigin(), &inside);
    // The layout can name a character for a point outside its glyphs, so `inside` is what keeps
    // empty space beside a link from counting as the link.
    if (!inside || shown == TextLayout::kNotFound) {
        return nullptr;
    }
    size_t i = storageIndex(shown);
    for (const auto& run : text_.runs()) {
        if (i >= run.range.location && i < run.range.end() && run.attributes.link) {
            *index = i;
            return &*run.attributes.link;
        }
    }
    return nullptr;
}

void TextView::mouseDown(const Event& event) {
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    size_t linkIndex = 0;
    // Links are followed only in text that cannot be edited; in editable text the click places the
    // caret. This comes before the selectable check, so links also work in text that cannot be
    // selected.
    if (!editable_) {
        if (const std::string* link = linkAt(p, &linkIndex)) {
            // Copied before the delegate runs, since the callback may replace the text that the
            // pointer came from.
            std::string url = *link;
            if (!delegate_ || !delegate_->textViewClickedOnLink(*this, url, linkIndex)) {
                if (auto application = Application::sharedPointer()) {
                    application->openURL(url);
                }
            }
            return;
        }
    }
    if (!isSelectable()) {
        View::mouseDown(event);
        return;
    }
    size_t index = characterIndexForInsertionAtPoint(p);
    if (event.clickCount() >= 3) {
        setSelectedRange({0, text_.length()});
    } else if (event.clickCount() == 2) {
        setSelectedRange(wordRangeAt(index));
    } else {
        moveTo(index, (event.modifierFlags() & Event::kShiftFlag) != 0);
    }
}

void TextView::mouseDragged(const Event& event) {
    if (!isSelectable()) {
        View::mouseDragged(event);
        return;
    }
    // Extends from the anchor that mouseDown() left, which after a double click is the start of
    // the word.
    moveTo(characterIndexForInsertionAtPoint(convertPointFromView(event.locationInWindow(), nullptr)), true);
}

// Drawing.

void TextView::drawRect(const Rect&) {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    if (drawsBackground_) {
        context->setFillColor(backgroundColor_);
        context->fillRect(bounds(), CompositingOperation::SourceOver);
    }
    Point origin = textOrigin();
    const TextLayout& l = layout();
    // Drawn before the text, so the highlight lies behind the glyphs.
    if (selection_.length > 0 && selectedTextAttributes_.backgroundColor) {
        size_t from = displayIndex(selection_.location);
        size_t to = displayIndex(selection_.end());
        context->setFillColor(*selectedTextAttributes_.backgroundColor);
        for (const auto& line : l.lines()) {
            size_t s = std::max(from, line.range.location);
            size_t e = std::min(to, line.range.end());
            // A line without selected characters is skipped unless the selection runs on past it.
            // For an empty line at 5 and a selection from 2 to 9, both s and e are 5, yet the line
            // belongs to the selection and is kept.
            if (s >= e && !(to > line.range.end() && from <= line.range.end())) {
                continue;
            }
            double x0 = l.caretRectForCharacterIndex(s).minX();
            // When the selection goes on to a later line, the highlight reaches the right edge of
            // the line's frame instead of stopping at a caret position.
            double x1 = to > line.range.end() ? line.frame.maxX() : l.caretRectForCharacterIndex(e).minX();
            Rect highlight(origin.x + x0, origin.y + line.frame.minY(), std::max(0.0, x1 - x0), line.frame.height());
            context->fillRect(highlight, CompositingOperation::SourceOver);
        }
    }
    if (text_.length() > 0) {
        context->drawText(l, origin, std::numeric_limits<double>::infinity());
    }
    if (marked_ && marked_->length > 0) {
        // Composed text is underlined until it is committed.
        Rect from = caretRectForIndex(marked_->location);
        Rect to = caretRectForIndex(marked_->end());
        context->setFillColor(textColor_);
        context->fillRect({from.minX(), from.maxY() - 1.0, std::max(0.0, to.minX() - from.minX()), 1.0},
                          CompositingOperation::SourceOver);
    }
    Window* w = window();
    // The caret shows only when typing would go here: nothing selected, the view editable and
    // focused, and its window the key window.
    if (selection_.length == 0 && isSelectable() && editable_ && isFirstResponderOfWindow() && w && w->isKeyWindow()) {
        Rect caret = caretRectForIndex(selection_.location);
        drawInsertionPointInRect({caret.minX(), caret.minY(), 1.0, caret.height()}, insertionPointColor_, true);
    }
}

// Draws nothing when turned off and does not erase; a caret already drawn disappears only when the
// view is redrawn.
void TextView::drawInsertionPointInRect(const Rect& rect, Color color, bool turnedOn) {
    GraphicsContext* context = GraphicsContext::current();
    if (!turnedOn || !context) {
        return;
    }
    context->setFillColor(color);
    context->fillRect(rect, CompositingOperation::SourceOver);
}

} // namespace ui
