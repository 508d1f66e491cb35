#pragma once

#include <optional>
#include <string>

// Where the application bundle really lives. Linux never runs a program from a randomised read-only copy, so the
// main bundle's own folder is always the real one.
class OVAppTranslocator {
public:
    // The main bundle's folder; nothing when it has none.
    static std::optional<std::string> appOriginalURL();
};
