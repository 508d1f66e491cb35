/*
 * Builds the text of desktop-entry files and vets the ids and base folders that go with them. An
 * Exec value passes through two layers in a fixed order: arguments are quoted one by one and
 * joined, then the finished line is escaped as a string value, so a reader undoes the layers in
 * reverse. The functions keep no state and write no files; refusals come back as errors in one
 * domain.
 */
#include "platform/ipc/DesktopEntry.h"

#include "platform/foundation/Paths.h"

#include <cstdlib>

namespace ipc {

namespace {

fnd::Error makeError(int64_t code, std::string description) {
    return fnd::Error::make(DesktopEntry::kErrorDomain, code, std::move(description));
}

// The characters the desktop-entry rules reserve: an argument holding one is quoted.
bool needsQuotes(std::string_view argument) {
    // An empty argument needs quotes too: written bare, it would vanish between two spaces.
    return argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

std::string quoted(std::string_view argument) {
    std::string out;
    const bool quote = needsQuotes(argument);
    if (quote) {
        out += '"';
    }
    for (char c : argument) {
        // Inside the quotes these four take a backslash, which escaped() later doubles: $HOME
        // becomes "\$HOME" here and "\\$HOME" in the file.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            out += '\\';
        }
        out += c;
        // A percent sign starts a field code, so a literal one is doubled, quoted or not: 100%
        // becomes 100%%.
        if (c == '%') {
            out += '%';
        }
    }
    if (quote) {
        out += '"';
    }
    return out;
}

std::string baseFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // An empty variable fails this test as a relative one does, since its first character is the
    // terminator.
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    return fnd::Paths::home() + fallback;
}

} // namespace

fnd::Expected<std::string> DesktopEntry::execValue(const std::vector<std::string>& arguments,
                                                   std::string_view fieldCode) {
    if (arguments.empty() || arguments.front().empty() || arguments.front().front() != '/') {
        return makeError(kInvalidArgumentsError, "A desktop entry starts a program by its absolute path.");
    }
    std::string line;
    for (const std::string& argument : arguments) {
        // A program's argument ends at its first NUL, so the bytes after it could not be passed
        // on.
        if (argument.find('\0') != std::string::npos) {
            return makeError(kInvalidArgumentsError, "An argument holds a NUL byte.");
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += quoted(argument);
    }
    if (!fieldCode.empty()) {
        line += ' ';
        // Added after the quoting loop, because quoted() would double its percent sign and turn
        // the field code into plain text.
        line += fieldCode;
    }
    // Escaping comes last so that it also covers the backslashes quoted() added: one backslash in
    // an argument is two after quoting and four here.
    return escaped(line);
}

std::string DesktopEntry::escaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string DesktopEntry::text(const Keys& keys) {
    std::string out = "[Desktop Entry]\n";
    for (const auto& [key, value] : keys) {
        out += key + "=" + value + "\n";
    }
    return out;
}

fnd::Status DesktopEntry::checkIdentifier(const std::string& identifier) {
    // With no slash allowed below, refusing a leading dot is enough to rule out "." and "..", so
    // an id cannot lead out of its folder.
    bool valid = !identifier.empty() && identifier.front() != '.';
    for (char c : identifier) {
        valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-');
    }
    if (!valid) {
        return makeError(kInvalidIdentifierError, "\"" + identifier + "\" is not a desktop-file id.");
    }
    return fnd::Status::success();
}

std::string DesktopEntry::configHome() {
    return baseFolder("XDG_CONFIG_HOME", "/.config");
}

std::string DesktopEntry::dataHome() {
    return baseFolder("XDG_DATA_HOME", "/.local/share");
}

} // namespace ipc
