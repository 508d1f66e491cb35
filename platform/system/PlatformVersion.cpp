/*
 * Answers with the version parsed from the build's setting, unless an override is set. The
 * override is looked up on every call under a mutex, while the build's version is parsed once and
 * kept.
 */
#include "platform/system/PlatformVersion.h"

#include <charconv>
#include <mutex>

namespace sys {
namespace {

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<PlatformVersion::Version>& overridden() {
    static std::optional<PlatformVersion::Version> version;
    return version;
}

} // namespace

// Stops at the first part that is not a number and keeps what it has: "26.1" gives 26, 1, 0,
// "26.x" gives 26, 0, 0 and an empty text gives zeros.
PlatformVersion::Version PlatformVersion::parse(const std::string& text) {
    int64_t parts[3] = {0, 0, 0};
    size_t at = 0;
    for (int64_t& part : parts) {
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), part);
        if (error != std::errc()) {
            break;
        }
        at = static_cast<size_t>(end - text.data());
        if (at >= text.size() || text[at] != '.') {
            break;
        }
        ++at;
    }
    return {parts[0], parts[1], parts[2]};
}

PlatformVersion::Version PlatformVersion::current() {
    {
        std::lock_guard lock(overrideMutex());
        if (overridden()) {
            return *overridden();
        }
    }
    static const Version built = parse(ORVO_PLATFORM_VERSION);
    return built;
}

// The patch is left out, and versions compare correctly by code only while the minor number stays
// below 100: 26.4 gives 2604.
int64_t PlatformVersion::code() {
    const Version version = current();
    return version.major * 100 + version.minor;
}

std::string PlatformVersion::string() {
    const Version version = current();
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

void PlatformVersion::setOverride(std::optional<Version> version) {
    std::lock_guard lock(overrideMutex());
    overridden() = version;
}

} // namespace sys
