/*
 * Registers a program for a URL scheme by writing its desktop entry and then making that entry the
 * scheme's default. registerProgram checks the identifier, scheme and command before it touches
 * the disk, and returns at the first error, so a failed entry write leaves the defaults as they
 * were.
 */
#include "platform/ipc/SchemeHandler.h"

#include "platform/foundation/FileSystem.h"
#include "platform/ipc/DesktopEntry.h"
#include "platform/ipc/MimeAppsList.h"

#include <cctype>

namespace ipc {

namespace {

constexpr size_t kEntryLimit = 64 * 1024;

// A URL scheme: a letter, then letters, digits, "+", "-" and ".".
bool isScheme(const std::string& scheme) {
    // "web+orvo" passes, "3d" fails here on its first character, and "a_b" fails in the loop on
    // the underscore.
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) {
        return false;
    }
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

} // namespace

std::string SchemeHandler::entryPath(const std::string& identifier) {
    return DesktopEntry::dataHome() + "/applications/" + identifier + ".desktop";
}

// "Orvo" gives "x-scheme-handler/orvo", so the entry and the default line carry the same key
// however the caller spells the scheme.
std::string SchemeHandler::mimeType(const std::string& scheme) {
    std::string type = "x-scheme-handler/";
    for (char c : scheme) {
        type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return type;
}

fnd::Status SchemeHandler::registerProgram(const std::string& identifier, const std::string& name,
                                           const std::string& program, const std::string& scheme) {
    if (fnd::Status valid = DesktopEntry::checkIdentifier(identifier); !valid) {
        return valid;
    }
    if (!isScheme(scheme)) {
        return fnd::Error::make(kErrorDomain, kInvalidSchemeError, "\"" + scheme + "\" is not a URL scheme.");
    }
    fnd::Expected<std::string> exec = DesktopEntry::execValue({program}, "%u");
    if (!exec) {
        return exec.error();
    }
    const std::string text = DesktopEntry::text({{"Type", "Application"},
                                                 {"Name", DesktopEntry::escaped(name)},
                                                 {"Exec", *exec},
                                                 {"Terminal", "false"},
                                                 {"MimeType", mimeType(scheme) + ";"}});
    const std::string path = entryPath(identifier);
    fnd::Expected<fnd::Data> existing = fnd::FileSystem::readPlacedFile(path, kEntryLimit);
    // A failed read counts as a difference, so the entry is then written afresh.
    if (!existing || std::string(existing->begin(), existing->end()) != text) {
        if (fnd::Status made = fnd::FileSystem::createDirectories(DesktopEntry::dataHome() + "/applications", 0700);
            !made) {
            return made;
        }
        if (fnd::Status written = fnd::FileSystem::writeAtomically(path, text); !written) {
            return written;
        }
    }
    // This runs even when the entry was unchanged, which takes the default back if another program
    // has become first. It comes last so that the default names an entry already in place, by the
    // file name entryPath gives it.
    return MimeAppsList::setDefault(mimeType(scheme), identifier + ".desktop");
}

} // namespace ipc
