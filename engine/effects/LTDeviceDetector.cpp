/*
 * Works out the Mac family and model numbers from two DMI fields, treated as plain text. machine()
 * reads the fields once; the name goes through familyForMachineName and the identifier through
 * modelVersionOf and majorMinorOf, and the getters without input keep their results in function
 * statics. currentDeviceModel and modelVersion look at the override before their cached value,
 * while getModelVersion reads the machine's identifier directly.
 */
#include "engine/effects/LTDeviceDetector.h"

#include "platform/system/MachineFacts.h"

#include <array>
#include <atomic>
#include <cctype>
#include <mutex>
#include <string_view>

namespace {

// The index is the Family number, so the order must match the enum. It also decides partial
// matches, where the first hit wins: "MacBook Pro" and "MacBook Air" have to come before the
// shorter "MacBook".
constexpr std::array<std::string_view, 8> kMachineNames = {
    "iMac", "MacBook Pro", "MacBook Air", "Mac mini", "Mac Pro", "Mac Studio", "MacBook", "iMac Pro",
};

std::atomic<bool> overridden{false};
std::atomic<int64_t> overrideFamily{LTDeviceDetector::kMacBookPro};
std::atomic<int64_t> overrideVersion{0};

const LTDeviceDetector::Machine& machine() {
    static const LTDeviceDetector::Machine m = LTDeviceDetector::readMachine(sys::MachineFacts::current());
    return m;
}

} // namespace

// Unfiltered: a vendor's filler text simply matches no family, as it would on the original machines.
LTDeviceDetector::Machine LTDeviceDetector::readMachine(const sys::MachineFacts& facts) {
    Machine m;
    m.machineName = facts.dmiValue("product_family", false);
    if (m.machineName.empty()) {
        m.machineName = kFallbackMachineName;
    }
    m.modelIdentifier = facts.dmiValue("product_name", false);
    return m;
}

void LTDeviceDetector::setOverride(int64_t family, int64_t modelVersion) {
    // The flag is stored last, so a thread that sees the override switched on also sees the values
    // stored before it.
    overrideFamily.store(family);
    overrideVersion.store(modelVersion);
    overridden.store(true);
}

void LTDeviceDetector::clearOverride() {
    overridden.store(false);
}

// Exact names are tried first because the names overlap: in the partial pass "iMac Pro" would stop
// at "iMac" and give 0 instead of 7.
int64_t LTDeviceDetector::familyForMachineName(const std::string& machineName) {
    for (size_t i = 0; i < kMachineNames.size(); ++i) {
        if (machineName == kMachineNames[i]) {
            return int64_t(i);
        }
    }
    const std::string_view name = machineName;
    // Containment counts in both directions. "MacBook Pro (16-inch)" contains "MacBook Pro" and
    // gives 1; the fallback name "Mac" lies inside "iMac" and gives 0.
    for (size_t i = 0; i < kMachineNames.size(); ++i) {
        if (name.find(kMachineNames[i]) != std::string_view::npos ||
            kMachineNames[i].find(name) != std::string_view::npos) {
            return int64_t(i);
        }
    }
    return kNoMatch;
}

// Takes the first run of digits before the comma: "MacBookPro15,1" is cut to "MacBookPro15" and
// gives 15. Without a comma the whole text is searched, and without digits the result is 0.
int64_t LTDeviceDetector::modelVersionOf(const std::string& identifier) {
    const std::string_view first = std::string_view(identifier).substr(0, identifier.find(','));
    size_t i = 0;
    while (i < first.size() && !std::isdigit(static_cast<unsigned char>(first[i]))) {
        ++i;
    }
    int64_t version = 0;
    // Reading stops once the value reaches a million, so it stays below ten million and cannot
    // overflow however long the digits run.
    for (; i < first.size() && std::isdigit(static_cast<unsigned char>(first[i])) && version < 1'000'000; ++i) {
        version = version * 10 + (first[i] - '0');
    }
    return version;
}

// Writes only the numbers it finds, so callers set both to zero beforehand. In "Mac-Pro-7,1" the
// first minus has no digit after it and is skipped, then -7 and 1 are read.
void LTDeviceDetector::majorMinorOf(const std::string& identifier, int64_t& major, int64_t& minor) {
    int64_t* targets[] = {&major, &minor};
    size_t read = 0;
    size_t i = 0;
    const size_t n = identifier.size();
    while (read < 2 && i < n) {
        while (i < n && !std::isdigit(static_cast<unsigned char>(identifier[i])) && identifier[i] != '-') {
            ++i;
        }
        if (i == n) {
            break;
        }
        bool negative = false;
        if (identifier[i] == '-') {
            negative = true;
            ++i;
            if (i == n || !std::isdigit(static_cast<unsigned char>(identifier[i]))) {
                continue; // a minus sign that starts no number
            }
        }
        int64_t value = 0;
        for (; i < n && std::isdigit(static_cast<unsigned char>(identifier[i])); ++i) {
            // Surplus digits are still consumed but no longer added, so the value cannot overflow
            // and the tail of a long number is not taken for the next one.
            if (value < 1'000'000'000) {
                value = value * 10 + (identifier[i] - '0');
            }
        }
        *targets[read++] = negative ? -value : value;
    }
}

// For the MacBook Pro the minor number decides within major 14: 14,3 has the chip and 14,2 does
// not. The Air and the mini need major 8 or higher.
bool LTDeviceDetector::hasT2SecurityChip(int64_t family, int64_t major, int64_t minor) {
    switch (family) {
    case kMacBookPro:
        return major > 14 || (major == 14 && minor > 2);
    case kMacBookAir:
    case kMacMini:
        return major >= 8;
    default:
        return false;
    }
}

int64_t LTDeviceDetector::currentDeviceModel() {
    if (overridden.load()) {
        return overrideFamily.load();
    }
    // The cache keeps the raw match, and kNoMatch is replaced only on the way out. The override
    // returns earlier, so it never ends up in this cache.
    static const int64_t family = familyForMachineName(machine().machineName);
    return family == kNoMatch ? kMacBookPro : family;
}

int64_t LTDeviceDetector::modelVersion() {
    if (overridden.load()) {
        return overrideVersion.load();
    }
    static const int64_t version = modelVersionOf(machine().modelIdentifier);
    return version;
}

void LTDeviceDetector::getModelVersion(int64_t& major, int64_t& minor) {
    static int64_t cachedMajor = 0;
    static int64_t cachedMinor = 0;
    static std::once_flag once;
    // call_once makes concurrent first callers wait until both numbers are written, so none sees a
    // half-filled pair.
    std::call_once(once, [] { majorMinorOf(machine().modelIdentifier, cachedMajor, cachedMinor); });
    major = cachedMajor;
    minor = cachedMinor;
}

bool LTDeviceDetector::hasT2SecurityChip() {
    static const bool chip = [] {
        int64_t major = 0;
        int64_t minor = 0;
        getModelVersion(major, minor);
        return hasT2SecurityChip(currentDeviceModel(), major, minor);
    }();
    return chip;
}
