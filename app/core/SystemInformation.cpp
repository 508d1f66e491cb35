#include "app/core/SystemInformation.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/PlatformVersion.h"

namespace {

constexpr const char* kMacSerialIdKey = "MacSerialId";
// This program's own 128-bit id: the machine identifier is hashed with it, so the platform UUID names this machine
// to this program only and cannot be turned back into the machine identifier or matched with other programs' ids.
constexpr const char* kPlatformUUIDApplicationId = "8C3E5B1A-7D24-4F69-B0E1-52A9C6D8F317";

std::optional<std::string> bundleString(std::string_view key) {
    const auto bundle = fnd::Bundle::main();
    if (!bundle) {
        return std::nullopt;
    }
    const std::string* value = bundle->objectForInfoDictionaryKey(key).asString();
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

} // namespace

std::string currentMacModelIdentifier() {
    return sys::MachineFacts::current().modelIdentifier();
}

std::string currentHardwareModel() {
    return currentMacModelIdentifier();
}

std::string currentMacMachineName() {
    return sys::MachineFacts::current().machineName();
}

void copyPlatformSerialNumber(std::string* serial) {
    if (!serial) {
        return;
    }
    *serial = sys::MachineFacts::current().serialNumber().value_or(std::string());
}

std::string currentPlatformUUID() {
    return sys::MachineFacts::current().platformUUID(kPlatformUUIDApplicationId);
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
    return currentPlatformUUID();
}

OperatingSystemVersion currentOperatingSystemVersion() {
    const sys::PlatformVersion::Version version = sys::PlatformVersion::current();
    return {version.major, version.minor, version.patch};
}

int64_t currentOSVersionCode() {
    return sys::PlatformVersion::code();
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
