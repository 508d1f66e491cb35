/*
 * Turns the text of a KDE shortcuts file into key combinations, one result for each combination
 * the keymap can resolve. The text is gone through once, line by line, and a group header sets the
 * state used for the entries below it: the joined group name and whether it is a capture group.
 * The first field of an entry's value is split at tabs, and each piece goes to the accelerator
 * parser. Lines that do not fit are skipped, and nothing is kept between calls.
 */
#include "platform/ui/DesktopShortcutsKde.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/ui/DesktopShortcutsAccelerators.h"

#include <algorithm>
#include <cctype>

namespace ui {
namespace {

// A settings file of some kilobytes; anything far larger is not one.
constexpr size_t kReadLimit = size_t{4} << 20;
// The screenshot tool's component, under its current and its older group name.
constexpr std::string_view kCaptureGroups[] = {"org.kde.spectacle.desktop", "spectacle"};
// Entries that name a component rather than bind a key.
constexpr std::string_view kNameEntryPrefix = "_k_";

// The result points into the caller's text. The casts are needed because isspace is undefined for
// negative char values, which UTF-8 bytes can be. A carriage return before the line feed is
// removed too.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// The comma-separated fields of a value, with the settings file's escapes undone ("\," is a comma inside a field,
// "\t" the tab between two combinations).
std::vector<std::string> fields(std::string_view value) {
    // Starts with one empty field, so the result is never empty and callers may use front(). The
    // value "A\tB,none,Go\, now" gives three fields: A and B with a tab between them, "none", and
    // "Go, now".
    std::vector<std::string> result(1);
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            switch (next) {
            case 't':
                result.back() += '\t';
                break;
            case 'n':
                result.back() += '\n';
                break;
            case 's':
                result.back() += ' ';
                break;
            case ',':
            case '\\':
                result.back() += next;
                break;
            // An unknown escape keeps its backslash, so "\x" stays two characters.
            default:
                result.back() += c;
                result.back() += next;
                break;
            }
        } else if (c == ',') {
            result.emplace_back();
        } else {
            result.back() += c;
        }
    }
    return result;
}

// "[services][org.kde.spectacle.desktop]" → {"services", "org.kde.spectacle.desktop"}.
std::vector<std::string> groupParts(std::string_view header) {
    std::vector<std::string> parts;
    while (!header.empty() && header.front() == '[') {
        const size_t end = header.find(']');
        // An unclosed bracket ends the list but keeps the parts before it: "[a][b" gives only "a".
        if (end == std::string_view::npos) {
            break;
        }
        parts.emplace_back(header.substr(1, end - 1));
        header.remove_prefix(end + 1);
    }
    return parts;
}

} // namespace

std::vector<DesktopShortcut> DesktopShortcutsKde::read(const std::string& path, const DesktopShortcutsKeymap& keymap) {
    // A missing file is an ordinary case and is not logged, unlike one that exists but cannot be
    // read.
    if (!fnd::FileSystem::exists(path)) {
        return {};
    }
    fnd::Expected<std::string> text = fnd::FileSystem::readText(path, kReadLimit);
    if (!text) {
        fnd::Log::error("DesktopShortcuts", "cannot read " + path);
        return {};
    }
    return parse(*text, keymap);
}

std::vector<DesktopShortcut> DesktopShortcutsKde::parse(std::string_view text, const DesktopShortcutsKeymap& keymap) {
    std::vector<DesktopShortcut> shortcuts;
    std::string group;
    bool capture = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // Consumed before any of the checks below, so that each continue still moves on to the
        // next line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            const std::vector<std::string> parts = groupParts(line);
            // A header without a usable part leaves the group empty, and its entries are then
            // skipped until the next header.
            group.clear();
            capture = false;
            for (const std::string& part : parts) {
                // "[services][x]" becomes "services/x". One matching part is enough to make the
                // whole group a capture group.
                group += group.empty() ? part : "/" + part;
                capture = capture || std::find(std::begin(kCaptureGroups), std::end(kCaptureGroups), part) !=
                                         std::end(kCaptureGroups);
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || group.empty()) {
            continue;
        }
        const std::string_view action = trimmed(line.substr(0, equals));
        // Translated entries ("Name[de]") carry text, not keys.
        if (action.empty() || action.starts_with(kNameEntryPrefix) || action.find('[') != std::string_view::npos) {
            continue;
        }
        // Escapes are undone before the split below, because the tab between combinations is
        // stored as "\t". The string is a copy since the vector of fields is gone after this
        // statement.
        const std::string active = fields(line.substr(equals + 1)).front();
        const std::string id = group + "/" + std::string(action);
        size_t start = 0;
        for (;;) {
            const size_t tab = active.find('\t', start);
            // For the last piece tab is npos and the length is huge, but substr cuts it at the
            // end. "A", tab, "B" gives "A" from 0, then "B" from 2.
            const std::string_view one = std::string_view(active).substr(start, tab - start);
            if (const auto combination = DesktopShortcutsAccelerators::parseKde(one, keymap)) {
                shortcuts.push_back(DesktopShortcut{id, combination->keyCode, combination->modifiers, capture});
            }
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
    }
    return shortcuts;
}

} // namespace ui
