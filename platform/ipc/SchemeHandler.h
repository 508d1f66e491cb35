#pragma once

#include "platform/foundation/Expected.h"

#include <string>

namespace ipc {

// Makes a program the desktop's handler of a URL scheme: its desktop entry in $XDG_DATA_HOME/applications, opening
// links through "%u", and the scheme's default line in mimeapps.list. Written by this layer, idempotently: a
// second registration of the same program changes no file.
class SchemeHandler {
public:
    static constexpr const char* kErrorDomain = "ipc.SchemeHandler";
    enum ErrorCode : int64_t { kInvalidSchemeError = 1 };

    static std::string entryPath(const std::string& identifier);
    // "x-scheme-handler/<scheme>", the scheme lower-cased as the desktop compares it.
    static std::string mimeType(const std::string& scheme);

    static fnd::Status registerProgram(const std::string& identifier, const std::string& name,
                                       const std::string& program, const std::string& scheme);
};

} // namespace ipc
