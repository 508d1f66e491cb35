/*
 * Turns one key press into a hotkey's display string, checks it against a reserved list and writes
 * it into the field being edited. Presses come in through keyDown, performKeyEquivalent, the Tab
 * monitor or acceptHotKeyForEvent, and they all end in handleTheEvent, which resets the kept
 * combination, judges the press and gives up first responder. Becoming first responder clears the
 * text and installs the Tab monitor; resigning or destruction removes it. Reserved keys are found
 * by comparing display strings, so a change to a key's name or to the modifier order also changes
 * what counts as reserved.
 */
#include "app/mainwindow/OVShortCutKeyFieldEditor.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"

#include <array>
#include <locale.h>
#include <wctype.h>

namespace {

constexpr char32_t kEnter = 0x03;
constexpr char32_t kTab = 0x09;
constexpr char32_t kReturn = 0x0D;
constexpr char32_t kBackTab = 0x19;
constexpr char32_t kEscape = 0x1B;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kUpArrow = 0xF700;
constexpr char32_t kF1 = 0xF704;
// The last function key accepted without a modifier: 0xF716 passes alone, 0xF717 (F20) needs one.
constexpr char32_t kF19 = 0xF716;
constexpr char32_t kF35 = 0xF726;
constexpr char32_t kModeSwitch = 0xF747;
constexpr double kInsertionPointShift = 6.0;

// The first code point of UTF-8 text; 0 for empty text, U+FFFD for a broken sequence.
char32_t firstCharacter(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    // Plain char may be signed; without the cast a byte such as 0xD0 would turn negative and pass
    // the lead < 0x80 test as ASCII.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    // A sequence cut short must stop here, before the loop below reads past the end of the text.
    if (text.size() < length) {
        return 0xFFFD;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        // Each continuation byte adds six bits. For "ж", bytes D0 B6, the lead gives 0x10 and the
        // step gives (0x10 << 6) | 0x36 = 0x436.
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return c;
}

// The reverse of firstCharacter, choosing one to four bytes by the size of the value. 0x416 ("Ж")
// lies below 0x800 and becomes D0 96.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Upper case by the Unicode tables, whatever the process's own locale: a Cyrillic or Greek key must get the same name
// every time, or clash checks between stored strings would miss.
char32_t upperCased(char32_t c) {
    // Created once, on the first call, and kept for the life of the process. It is null when the C
    // library has no such locale.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (unicode) {
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode));
    }
    // Without the locale only a–z change; Cyrillic and Greek letters then keep their case.
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// Gives a fixed name, or null when the character has none; keyName then tries the function keys
// and the upper-cased character.
const char* namedKey(uint16_t keyCode, char32_t c) {
    switch (c) {
    case kEnter:
        return "↵";
    case kTab:
        return "⇥";
    case kReturn:
        return "↩";
    case kEscape:
        return "Esc";
    case ' ':
        return "Space";
    case kDelete:
        return "Del";
    // The digit row's shifted characters show the key's digit, as the key caps do.
    case '!':
        return "1";
    case '@':
        return "2";
    case '#':
        return "3";
    case '$':
        return "4";
    case '%':
        return "5";
    case '^':
        return "6";
    case '&':
        return "7";
    case '(':
        return "9";
    case ')':
        return "0";
    case '_':
        return "-";
    case '~':
        return "`";
    case '*':
        // Both Shift-8 and the keypad's star type '*', so only the key code can tell them apart.
        return keyCode == ui::KeyCodes::k8 ? "8" : "*";
    case 0xF727:
        return "Ins";
    case 0xF728:
        return "Delete";
    case 0xF729:
        return "↖";
    case 0xF738:
        return "Print";
    case 0xF73E:
        return "⌦";
    default:
        break;
    }
    static constexpr std::array<const char*, 4> arrows = {"↑", "↓", "←", "→"};
    // The upper bound comes from the table's size, so 0xF704, the value after the last arrow,
    // falls through to F1 in keyName.
    if (c >= kUpArrow && c < kUpArrow + arrows.size()) {
        return arrows[c - kUpArrow];
    }
    static constexpr std::array<const char*, 14> navigation = {"Begin",      "End",   "PgUp",   "PgDn",  "Print",
                                                               "ScrollLock", "Pause", "SysReq", "Break", "Reset",
                                                               "Stop",       "Menu",  "User",   "System"};
    // Covers 0xF72A to 0xF737. 0xF72D is index 3, "PgDn"; a name added or dropped in the middle
    // would shift all names after it.
    if (c >= 0xF72A && c < 0xF72A + navigation.size()) {
        return navigation[c - 0xF72A];
    }
    static constexpr std::array<const char*, 5> lines = {"ClearLine", "ClearDisplay", "InsertLine", "DeleteLine",
                                                         "InsertChar"};
    if (c >= 0xF739 && c < 0xF739 + lines.size()) {
        return lines[c - 0xF739];
    }
    static constexpr std::array<const char*, 9> commands = {"Prev", "Next", "Select", "Exec",      "Undo",
                                                            "Redo", "Find", "Help",   "ModeSwitch"};
    // This bound is a constant and not the table's size, so the table must keep exactly nine
    // names, one for each value from 0xF73F to 0xF747.
    if (c >= 0xF73F && c <= kModeSwitch) {
        return commands[c - 0xF73F];
    }
    return nullptr;
}

} // namespace

OVShortCutKeyFieldEditor::OVShortCutKeyFieldEditor() : ui::TextView(ui::Rect{}) {}

OVShortCutKeyFieldEditor::~OVShortCutKeyFieldEditor() {
    // The monitor's callback holds a raw pointer to this editor, so it must be gone before the
    // editor is.
    stopWatchingTabKey();
}

std::string OVShortCutKeyFieldEditor::modifierSymbols(uint64_t modifierFlags) {
    // The order matters for matching: "⇧⌘1" and "⌘⇧1" are different strings to the reserved-list
    // check.
    std::string symbols;
    if (modifierFlags & ui::Event::kControlFlag) {
        symbols += "⌃";
    }
    if (modifierFlags & ui::Event::kOptionFlag) {
        symbols += "⌥";
    }
    if (modifierFlags & ui::Event::kShiftFlag) {
        symbols += "⇧";
    }
    if (modifierFlags & ui::Event::kCommandFlag) {
        symbols += "⌘";
    }
    return symbols;
}

std::string OVShortCutKeyFieldEditor::keyName(uint16_t keyCode, char32_t character) {
    // Fixed names go first, because characters such as space, Tab or Escape would otherwise be
    // shown as themselves.
    if (const char* name = namedKey(keyCode, character)) {
        return name;
    }
    if (character >= kF1 && character <= kF35) {
        // The function keys have consecutive values: 0xF70F - 0xF704 + 1 = 12 gives "F12", and
        // 0xF726 gives "F35".
        return "F" + std::to_string(character - kF1 + 1);
    }
    return utf8(upperCased(character));
}

std::optional<std::string>
OVShortCutKeyFieldEditor::displayStringForKey(uint16_t keyCode, const std::string& characters, uint64_t modifierFlags) {
    if (characters.empty()) {
        return std::nullopt;
    }
    char32_t c = firstCharacter(characters);
    if (c == kBackTab) {
        // Shift-Tab may arrive as a back-tab character. It takes Tab's name, while Shift still
        // comes from the flags, so both forms give "⇧⇥".
        c = kTab;
    }
    // Flags outside the mask, such as Caps Lock, are dropped first, so they neither make a plain
    // key a hotkey nor show up in the string.
    const uint64_t modifiers = modifierFlags & kModifierMask;
    if (modifiers == 0 && (c < kF1 || c > kF19)) {
        return std::nullopt;
    }
    return modifierSymbols(modifiers) + keyName(keyCode, c);
}

void OVShortCutKeyFieldEditor::setDefaultValue() {
    keyCode_ = 0;
    modifier_ = 0;
    shortcutCharacter_.reset();
}

// A missing, unreadable or misshapen list counts as empty, so nothing is reserved then. Each path
// returns an array, which handleTheEvent relies on when it dereferences asArray() without a check.
fnd::Value OVShortCutKeyFieldEditor::shortCutsUsed() const {
    const std::shared_ptr<const fnd::Bundle> bundle = bundle_ ? bundle_ : fnd::Bundle::main();
    if (!bundle) {
        return fnd::Value::array();
    }
    // The shipped list sits with the other data lists; a list at the top of the resources counts as well.
    std::optional<std::string> path = bundle->pathForResource(kReservedListName, kReservedListType, "data");
    if (!path) {
        path = bundle->pathForResource(kReservedListName, kReservedListType);
    }
    if (!path) {
        return fnd::Value::array();
    }
    const fnd::Expected<fnd::Value> file = fnd::PropertyList::readFile(*path);
    if (!file || !file->isDictionary() || !(*file)[kShortcutKeysKey].isArray()) {
        return fnd::Value::array();
    }
    return (*file)[kShortcutKeysKey];
}

void OVShortCutKeyFieldEditor::acceptHotKeyForEvent(const ui::Event* event) {
    if (event) {
        handleTheEvent(*event);
    }
}

void OVShortCutKeyFieldEditor::handleTheEvent(const ui::Event& event) {
    const uint64_t flags = event.modifierFlags();
    std::string characters = event.charactersIgnoringModifiers();
    // Reset before judging, so that a refused or reserved press leaves the combination at 0
    // without any clean-up of its own.
    setDefaultValue();
    if (firstCharacter(characters) == kBackTab) {
        // displayStringForKey only folds its own copy of the character; changing it here makes
        // shortcutCharacter_ a plain tab as well.
        characters = "\t";
    }
    if (const std::optional<std::string> shown = displayStringForKey(event.keyCode(), characters, flags)) {
        // With everything selected, insertText replaces the text instead of adding to it.
        selectAll();
        bool reserved = false;
        const fnd::Value used = shortCutsUsed();
        for (const fnd::Value& entry : *used.asArray()) {
            if (entry.isDictionary() && entry[kKeyValueKey].isString() && entry[kKeyValueKey].stringValue() == *shown) {
                reserved = true;
                break;
            }
        }
        if (!reserved) {
            // The mask's highest bit is 0x100000, so the masked flags fit a signed 32-bit value.
            // Control and Option together give 0xC0000, or 786432.
            modifier_ = static_cast<int32_t>(flags & kModifierMask);
            keyCode_ = event.keyCode();
            shortcutCharacter_ = characters;
            insertText(*shown);
        }
    }
    // Reached by accepted, refused and reserved presses alike, and after insertText, so the text
    // is in place when focus leaves.
    endEditing();
}

void OVShortCutKeyFieldEditor::endEditing() {
    // The editor's own window first: on this desktop the settings page may sit in a window that is not the main one.
    ui::Window* window = this->window();
    if (!window) {
        if (auto application = ui::Application::sharedPointer()) {
            window = application->mainWindow();
        }
    }
    // If focus has already moved elsewhere, clearing the first responder would take it from its
    // new owner.
    if (window && window->firstResponder() == this) {
        window->makeFirstResponder(nullptr);
    }
}

void OVShortCutKeyFieldEditor::keyDown(const ui::Event& event) {
    handleTheEvent(event);
}

bool OVShortCutKeyFieldEditor::performKeyEquivalent(const ui::Event& event) {
    // Only the editor that records takes them: an editor resting in the view tree must leave the menus their keys.
    if (!isFirstResponderOfWindow()) {
        return ui::TextView::performKeyEquivalent(event);
    }
    keyDown(event);
    // True reports the key as handled, even when the press was refused.
    return true;
}

bool OVShortCutKeyFieldEditor::becomeFirstResponder() {
    editingInProgress_ = true;
    // Emptying the text at the start is what leaves the field empty after a refused press, as
    // handleTheEvent inserts nothing then.
    setString({});
    watchTabKey();
    return ui::TextView::becomeFirstResponder();
}

bool OVShortCutKeyFieldEditor::resignFirstResponder() {
    editingInProgress_ = false;
    stopWatchingTabKey();
    return ui::TextView::resignFirstResponder();
}

void OVShortCutKeyFieldEditor::drawInsertionPointInRect(const ui::Rect& rect, ui::Color color, bool turnedOn) {
    ui::Rect moved = rect;
    moved.origin.y -= kInsertionPointShift;
    ui::TextView::drawInsertionPointInRect(moved, color, turnedOn);
}

// The window walks its key-view loop on Tab after the editor has seen the key; while recording, Tab and Shift-Tab are
// a combination to record, and moving on would start recording in the next hotkey field.
void OVShortCutKeyFieldEditor::watchTabKey() {
    auto application = ui::Application::sharedPointer();
    // A non-zero id means a monitor is installed, so a repeated call does not add a second one.
    if (tabMonitor_ || !application) {
        return;
    }
    tabMonitor_ = application->addLocalMonitor(
        ui::Event::maskFor(ui::Event::Type::KeyDown), [this](const ui::Event& event) -> std::optional<ui::Event> {
            if (event.keyCode() != ui::KeyCodes::kTab || !isFirstResponderOfWindow()) {
                // Returning the event passes it on unchanged; returning nullopt below swallows it,
                // which keeps the window from walking its key-view loop.
                return event;
            }
            ui::Window* window = this->window();
            if (!window || !window->isKeyWindow()) {
                return event;
            }
            // This can remove the monitor it runs in, by way of endEditing and
            // resignFirstResponder, so the captured pointer must not be used after it.
            handleTheEvent(event);
            return std::nullopt;
        });
}

void OVShortCutKeyFieldEditor::stopWatchingTabKey() {
    if (!tabMonitor_) {
        return;
    }
    if (auto application = ui::Application::sharedPointer()) {
        application->removeMonitor(tabMonitor_);
    }
    // Cleared even when the application is gone, so the destructor's call after a resign does
    // nothing and the next recording can install a new monitor.
    tabMonitor_ = 0;
}
