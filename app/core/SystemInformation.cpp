#include "app/core/SystemInformation.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

#include <charconv>
#include <sys/utsname.h>

namespace {

constexpr const char* kDmiFolder = "/sys/class/dmi/id/";
constexpr const char* kMacSerialIdKey = "MacSerialId";
constexpr size_t kSmallFileLimit = 64 * 1024;

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The first line of a small system file, trimmed; "" when it cannot be read. Device-tree strings end in NUL.
std::string systemValue(const std::string& path) {
    fnd::Expected<std::string> text = fnd::FileSystem::readText(path, kSmallFileLimit);
    if (!text) {
        return {};
    }
    std::string_view value = *text;
    value = value.substr(0, value.find_first_of("\n", 0));
    value = value.substr(0, value.find('\0'));
    return trimmed(value);
}

// Vendors fill unused DMI fields with texts like these; they name nothing.
bool isFillerText(const std::string& value) {
    static const char* const kFillers[] = {"To Be Filled By O.E.M.",
                                           "To be filled by O.E.M.",
                                           "Default string",
                                           "System Product Name",
                                           "System Serial Number",
                                           "Not Specified",
                                           "Not Applicable",
                                           "None",
                                           "0"};
    for (const char* filler : kFillers) {
        if (value == filler) {
            return true;
        }
    }
    return false;
}

std::string dmiValue(const char* name) {
    std::string value = systemValue(std::string(kDmiFolder) + name);
    return isFillerText(value) ? std::string() : value;
}

std::optional<std::string> bundleString(std::string_view key) {
    const auto bundle = fnd::Bundle::main();
    if (!bundle) {
        return std::nullopt;
    }
    const std::string* value = bundle->objectForInfoDictionaryKey(key).asString();
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// Up to three dot-separated numbers at the start of the text.
OperatingSystemVersion parseVersion(std::string_view text) {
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

std::string osReleaseText() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (fnd::Expected<std::string> text = fnd::FileSystem::readText(path, kSmallFileLimit)) {
            return *text;
        }
    }
    return {};
}

} // namespace

std::string currentMacModelIdentifier() {
    std::string model = dmiValue("product_name");
    return model.empty() ? systemValue("/proc/device-tree/model") : model;
}

std::string currentHardwareModel() {
    return currentMacModelIdentifier();
}

std::string currentMacMachineName() {
    std::string name = dmiValue("product_family");
    if (name.empty()) {
        name = currentMacModelIdentifier();
    }
    return name.empty() ? "Mac" : name;
}

void copyPlatformSerialNumber(std::string* serial) {
    if (!serial) {
        return;
    }
    *serial = dmiValue("product_serial");
}

std::optional<std::string> storedMacSerialIdentifier() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (std::optional<std::string> stored = defaults->stringForKey(kMacSerialIdKey)) {
        return stored;
    }
    // An earlier installation may have left the identifier in the secret store only; the defaults get a copy so the
    // next call answers from them. This program never writes the item itself.
    sec::SecretItem item;
    if (sec::SecretStore::shared()->find({kMacSerialIdKey, kMacSerialIdKey, std::nullopt}, &item) != sec::kSecSuccess ||
        item.data.empty()) {
        return std::nullopt;
    }
    std::string identifier(item.data.begin(), item.data.end());
    defaults->setString(kMacSerialIdKey, identifier);
    defaults->synchronize();
    return identifier;
}

std::string macSerialNumber() {
    std::string serial;
    copyPlatformSerialNumber(&serial);
    if (!serial.empty()) {
        return serial;
    }
    if (std::optional<std::string> stored = storedMacSerialIdentifier(); stored && !stored->empty()) {
        return *stored;
    }
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (std::string machineId = systemValue(path); !machineId.empty()) {
            return machineId;
        }
    }
    return {};
}

OperatingSystemVersion operatingSystemVersionFrom(std::string_view osRelease, std::string_view kernelRelease) {
    size_t at = 0;
    while (at < osRelease.size()) {
        size_t end = osRelease.find('\n', at);
        if (end == std::string_view::npos) {
            end = osRelease.size();
        }
        std::string_view line = osRelease.substr(at, end - at);
        at = end + 1;
        constexpr std::string_view kVersionId = "VERSION_ID=";
        if (line.substr(0, kVersionId.size()) != kVersionId) {
            continue;
        }
        std::string value = trimmed(line.substr(kVersionId.size()));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (!value.empty() && value.front() >= '0' && value.front() <= '9') {
            return parseVersion(value);
        }
    }
    return parseVersion(kernelRelease);
}

OperatingSystemVersion currentOperatingSystemVersion() {
    struct utsname names {};
    const std::string kernel = uname(&names) == 0 ? std::string(names.release) : std::string();
    return operatingSystemVersionFrom(osReleaseText(), kernel);
}

int64_t currentOSVersionCode() {
    const OperatingSystemVersion version = currentOperatingSystemVersion();
    return version.major * 100 + version.minor;
}

std::optional<std::string> currentShortVersionString() {
    return bundleString(fnd::Bundle::kShortVersionKey);
}

std::optional<std::string> currentBundleIdentifier() {
    return bundleString(fnd::Bundle::kIdentifierKey);
}

std::optional<std::string> currentBundleName() {
    return bundleString(fnd::Bundle::kNameKey);
}
