/*
 * Changes one default-handler line in the user's mimeapps.list while treating the rest of the file
 * as opaque lines. setDefault reads the text, passes it through merged and writes the result back
 * only if it differs. merged finds the group and the key, and handlersLine builds the one line
 * that is replaced or added. Nothing is kept between calls.
 */
#include "platform/ipc/MimeAppsList.h"

#include "platform/foundation/FileSystem.h"
#include "platform/ipc/DesktopEntry.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace ipc {

namespace {

constexpr const char* kGroup = "[Default Applications]";
constexpr size_t kFileLimit = 1024 * 1024;

// The sizes are compared first because std::equal takes its length from the first range alone. The
// casts matter too: tolower is undefined for a negative char.
bool sameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A final newline yields no extra empty line, so "a\nb\n" survives splitLines and joined
// unchanged, while "a\nb" comes back with a newline added.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

// With "b.desktop" and an old value of "a.desktop; b.desktop;" the value becomes
// "b.desktop;a.desktop;". Dropping the old mention and empty pieces makes a second run give the
// same line.
std::string handlersLine(const std::string& mimeType, const std::string& desktopId, std::string_view oldValue) {
    std::string value = desktopId + ";";
    size_t at = 0;
    while (at < oldValue.size()) {
        size_t end = oldValue.find(';', at);
        if (end == std::string_view::npos) {
            end = oldValue.size();
        }
        std::string_view handler = trimmed(oldValue.substr(at, end - at));
        if (!handler.empty() && handler != desktopId) {
            value += std::string(handler) + ";";
        }
        at = end + 1;
    }
    return mimeType + "=" + value;
}

} // namespace

std::string MimeAppsList::path() {
    return DesktopEntry::configHome() + "/mimeapps.list";
}

// Only the first [Default Applications] group is searched, and its first matching key is the one
// replaced.
std::string MimeAppsList::merged(std::string_view text, const std::string& mimeType, const std::string& desktopId) {
    std::vector<std::string> lines = splitLines(text);
    std::optional<size_t> groupLine;
    size_t insertAt = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = trimmed(lines[i]);
        if (!line.empty() && line.front() == '[') {
            if (groupLine) {
                break; // the next group ends ours
            }
            if (line == kGroup) {
                groupLine = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (!groupLine) {
            continue;
        }
        // A new key goes after the group's last entry, so blank lines and comments before the next
        // group stay below it.
        if (!line.empty() && line.front() != '#') {
            insertAt = i + 1;
        }
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos && sameKey(trimmed(line.substr(0, equals)), mimeType)) {
            // The view points into lines[i], which is safe because handlersLine returns a finished
            // string before the assignment overwrites that line.
            lines[i] = handlersLine(mimeType, desktopId, line.substr(equals + 1));
            return joined(lines);
        }
    }
    if (!groupLine) {
        // A new group is set off by one blank line, unless the text is empty or already ends in
        // one.
        if (!lines.empty() && !trimmed(lines.back()).empty()) {
            lines.emplace_back();
        }
        lines.emplace_back(kGroup);
        insertAt = lines.size();
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), handlersLine(mimeType, desktopId, {}));
    return joined(lines);
}

fnd::Status MimeAppsList::setDefault(const std::string& mimeType, const std::string& desktopId) {
    const std::string file = path();
    std::string text;
    if (fnd::FileSystem::exists(file)) {
        fnd::Expected<fnd::Data> data = fnd::FileSystem::readPlacedFile(file, kFileLimit);
        // A failed read must stop here: going on with empty text would replace the user's whole
        // file with a single entry.
        if (!data) {
            return data.error();
        }
        text.assign(data->begin(), data->end());
    }
    const std::string updated = merged(text, mimeType, desktopId);
    if (updated == text) {
        return fnd::Status::success();
    }
    if (fnd::Status made = fnd::FileSystem::createDirectories(DesktopEntry::configHome(), 0700); !made) {
        return made;
    }
    return fnd::FileSystem::writeAtomically(file, updated, 0644);
}

} // namespace ipc
