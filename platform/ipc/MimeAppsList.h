#pragma once

#include "platform/foundation/Expected.h"

#include <string>
#include <string_view>

namespace ipc {

// The user's default applications file ($XDG_CONFIG_HOME/mimeapps.list): sets the default handler of one type and
// leaves every other line as the user or another program wrote it.
class MimeAppsList {
public:
    static std::string path();

    // Makes `desktopId` the first default of `mimeType` under [Default Applications], in one step. A file that
    // already says so is not written again.
    static fnd::Status setDefault(const std::string& mimeType, const std::string& desktopId);
    // The same on text: the line of `mimeType` (keys compare without case) gets `desktopId` first, any other
    // handlers it named after it; the group or the line is added when missing.
    static std::string merged(std::string_view text, const std::string& mimeType, const std::string& desktopId);
};

} // namespace ipc
