#pragma once

#include "platform/foundation/Expected.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ipc {

// The desktop-entry files this layer writes itself, never through a shell or a desktop tool: the text of one
// [Desktop Entry] group, Exec lines quoted so that every argument reaches the program exactly as given, and the
// XDG base folders they go in.
class DesktopEntry {
public:
    static constexpr const char* kErrorDomain = "ipc.DesktopEntry";
    enum ErrorCode : int64_t { kInvalidIdentifierError = 1, kInvalidArgumentsError = 2 };

    using Keys = std::vector<std::pair<std::string, std::string>>;

    // An Exec value for an absolute program and its arguments, each quoted where the desktop-entry rules ask and
    // with "%" doubled, then escaped as a string value; `fieldCode` ("%u") is appended as it stands.
    static fnd::Expected<std::string> execValue(const std::vector<std::string>& arguments,
                                                std::string_view fieldCode = {});
    // A string value with the backslash, newline, tab and carriage return escaped.
    static std::string escaped(std::string_view value);
    // The file: a [Desktop Entry] group with the keys in the order given (values already escaped).
    static std::string text(const Keys& keys);

    // A desktop-file id, also a file name: letters, digits, ".", "_" and "-", not starting with a dot.
    static fnd::Status checkIdentifier(const std::string& identifier);

    // $XDG_CONFIG_HOME and $XDG_DATA_HOME when absolute, else their defaults under the home folder.
    static std::string configHome();
    static std::string dataHome();
};

} // namespace ipc
