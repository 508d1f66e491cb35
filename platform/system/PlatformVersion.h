#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sys {

// The platform version that version gates ask about. It is a fixed value from the build configuration, not the
// distribution's release number: the capabilities behind every gate are this system's own, so all of them are live.
class PlatformVersion {
public:
    struct Version {
        int64_t major = 0;
        int64_t minor = 0;
        int64_t patch = 0;
        bool operator==(const Version&) const = default;
    };

    static Version current();
    // major × 100 + minor (26.0 gives 2600).
    static int64_t code();
    // "26.0.0".
    static std::string string();
    // Tests answer another version; nullopt returns to the build's. Thread-safe.
    static void setOverride(std::optional<Version> version);
    // Up to three dot-separated numbers at the start of a text; missing parts are 0.
    static Version parse(const std::string& text);
};

} // namespace sys
