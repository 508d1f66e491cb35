/*
 * Answers questions about the machine by reading small kernel, firmware and configuration files
 * below root_, and by asking the system directly for some facts when that root is "/". Most
 * readers go through path() and firstLine(), then fall back from one source to the next until one
 * gives text; a failed read becomes an empty or absent value, not an error. The process-wide root
 * sits behind a mutex, and current() copies it into a new object, so objects already made keep
 * their own root. platformUUID() uses systemd for the real machine and repeats its derivation for
 * a fixture tree.
 */
#include "platform/system/MachineFacts.h"

#include "platform/foundation/FileSystem.h"
#include "platform/security/Digest.h"

#include <systemd/sd-id128.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <pwd.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace sys {
namespace {

// 65,536 bytes, the read limit for the files here other than /proc/cpuinfo, which gets its own
// larger one.
constexpr size_t kSmallFileLimit = 64 * 1024;

// Guards the string behind currentRoot(). Being a local static, it is built on first use, so it is
// ready even when called during the start-up of other static objects.
std::mutex& rootMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to shared state: hold rootMutex() for as long as the reference is used, as
// current() and setCurrentRoot() do.
std::string& currentRoot() {
    static std::string root = "/";
    return root;
}

// The early return for blank text matters: last - first + 1 makes sense only once a character that
// isn't blank is known to exist.
std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Vendors fill unused DMI fields with texts like these; they name nothing.
bool isFillerText(const std::string& value) {
    static const char* const kFillers[] = {"To Be Filled By O.E.M.",
                                           "To be filled by O.E.M.",
                                           "Default string",
                                           "System Product Name",
                                           "System Serial Number",
                                           "System Version",
                                           "Not Specified",
                                           "Not Applicable",
                                           "None",
                                           "0"};
    // The match is exact, including case, so a real value that merely contains one of these texts
    // is kept. Callers pass text that is already trimmed.
    for (const char* filler : kFillers) {
        if (value == filler) {
            return true;
        }
    }
    return false;
}

// HMAC-SHA256 over a key shorter than the hash's block, as systemd derives application-specific ids.
fnd::Data hmacSha256(const uint8_t* key, size_t keySize, const uint8_t* message, size_t messageSize) {
    constexpr size_t kBlock = 64;
    std::array<uint8_t, kBlock> padded{};
    // keySize must not exceed the 64 bytes of the block, or the copy would run past the array. The
    // rest stays zero, the padding HMAC asks for; platformUUID() passes 16 bytes.
    std::copy(key, key + keySize, padded.begin());
    fnd::Data inner(kBlock);
    fnd::Data outer(kBlock);
    for (size_t i = 0; i < kBlock; ++i) {
        inner[i] = padded[i] ^ 0x36;
        outer[i] = padded[i] ^ 0x5c;
    }
    // The message is hashed behind the inner pad, then that hash behind the outer pad. Swapping
    // the pads or the order would give ids that no longer match systemd's.
    inner.insert(inner.end(), message, message + messageSize);
    const fnd::Data innerHash = sec::Digest::sha256(inner);
    outer.insert(outer.end(), innerHash.begin(), innerHash.end());
    return sec::Digest::sha256(outer);
}

std::string upperCaseUuid(const sd_id128_t& id) {
    // 32 hex digits, 4 dashes and the closing NUL make 37.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  id.bytes[0], id.bytes[1], id.bytes[2], id.bytes[3], id.bytes[4], id.bytes[5], id.bytes[6],
                  id.bytes[7], id.bytes[8], id.bytes[9], id.bytes[10], id.bytes[11], id.bytes[12], id.bytes[13],
                  id.bytes[14], id.bytes[15]);
    return text;
}

// One KEY=value assignment of an environment-style file, unquoted as the shell would: double quotes with
// backslash escapes, single quotes taken literally; "" when the key is absent.
std::string shellValue(std::string_view text, std::string_view key) {
    const std::string prefix = std::string(key) + "=";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // The key must start the line, so a commented "# KEY=" line is passed over. The first
        // match is the one returned.
        if (line.substr(0, prefix.size()) != prefix) {
            continue;
        }
        std::string value;
        char quote = 0;
        for (size_t i = prefix.size(); i < line.size(); ++i) {
            const char c = line[i];
            // Inside single quotes a backslash is ordinary text, so this case must come before the
            // escape case below.
            if (quote == '\'') {
                if (c == '\'') {
                    quote = 0;
                } else {
                    value += c;
                }
            } else if (c == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (c == '"' || (c == '\'' && quote == 0)) {
                quote = quote == c ? 0 : c;
            } else {
                value += c;
            }
        }
        return value;
    }
    return {};
}

} // namespace

// An empty root means "/". Methods that may ask the running system compare root_ with exactly "/",
// so any other spelling is treated as a fixture tree.
MachineFacts::MachineFacts(std::string root) : root_(root.empty() ? "/" : std::move(root)) {}

MachineFacts MachineFacts::current() {
    std::lock_guard lock(rootMutex());
    return MachineFacts(currentRoot());
}

void MachineFacts::setCurrentRoot(std::string root) {
    std::lock_guard lock(rootMutex());
    currentRoot() = root.empty() ? "/" : std::move(root);
}

// The relative part must begin with a slash. One trailing slash of the root is dropped so the two
// don't double: "/" and "/proc/cpuinfo" give "/proc/cpuinfo".
std::string MachineFacts::path(std::string_view relative) const {
    std::string result = root_;
    if (!result.empty() && result.back() == '/') {
        result.pop_back();
    }
    return result + std::string(relative);
}

// The first line of a small system file, trimmed; "" when it cannot be read. Device-tree strings end in NUL.
std::string MachineFacts::firstLine(std::string_view relative) const {
    fnd::Expected<std::string> text = fnd::FileSystem::readText(path(relative), kSmallFileLimit);
    if (!text) {
        return {};
    }
    std::string_view value = *text;
    // find() answers npos when the mark is missing, and substr() then keeps everything, so a text
    // with neither a line feed nor a NUL survives whole.
    value = value.substr(0, value.find('\n'));
    value = value.substr(0, value.find('\0'));
    return trimmed(value);
}

std::string MachineFacts::dmiValue(std::string_view field, bool filtered) const {
    // The field becomes a file name, so a slash or ".." is refused to keep the read inside the DMI
    // folder.
    if (field.empty() || field.find('/') != std::string_view::npos || field.find("..") != std::string_view::npos) {
        return {};
    }
    std::string value = firstLine("/sys/class/dmi/id/" + std::string(field));
    return filtered && isFillerText(value) ? std::string() : value;
}

std::string MachineFacts::modelIdentifier() const {
    // The filter turns a filler into "", so a board with "Default string" as its product name goes
    // on to the device tree as if it had none.
    std::string model = dmiValue("product_name");
    if (model.empty()) {
        model = firstLine("/proc/device-tree/model");
    }
    return model;
}

std::string MachineFacts::machineName() const {
    std::string name = dmiValue("product_family");
    if (name.empty()) {
        name = modelIdentifier();
    }
    return name.empty() ? "Mac" : name;
}

std::optional<std::string> MachineFacts::serialNumber() const {
    std::string serial = dmiValue("product_serial");
    // A missing file, a failed read and a filler all arrive as "", and all become nullopt.
    return serial.empty() ? std::nullopt : std::optional<std::string>(std::move(serial));
}

std::string MachineFacts::cpuBrand() const {
    // 4 << 20 is 4 MiB; the file repeats its block for each processor and can outgrow the small
    // limit on large machines.
    fnd::Expected<std::string> text = fnd::FileSystem::readText(path("/proc/cpuinfo"), size_t{4} << 20);
    if (!text) {
        return {};
    }
    // x86 names the brand in "model name"; ARM kernels name the board or the core in "Hardware" or "Processor".
    std::string fallback;
    size_t at = 0;
    while (at < text->size()) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos) {
            end = text->size();
        }
        std::string_view line(text->data() + at, end - at);
        at = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string key = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (value.empty()) {
            continue;
        }
        if (key == "model name") {
            return value;
        }
        // Only the first such value is kept, and the scan goes on because a "model name" further
        // down still wins. Keys are case-sensitive, so the numbered "processor : 0" lines don't
        // count as "Processor".
        if (fallback.empty() && (key == "Hardware" || key == "Processor" || key == "cpu model")) {
            fallback = value;
        }
    }
    return fallback;
}

std::string MachineFacts::architecture() const {
    if (std::string arch = firstLine("/proc/sys/kernel/arch"); !arch.empty()) {
        return arch;
    }
    // A fixture tree that lacks the file must not report the architecture of the computer running
    // the tests, so uname() is asked only for the real root.
    if (root_ != "/") {
        return {};
    }
    struct utsname names {};
    return uname(&names) == 0 ? std::string(names.machine) : std::string();
}

std::string MachineFacts::hostName() const {
    std::string name = firstLine("/proc/sys/kernel/hostname");
    if (name.empty() && root_ == "/") {
        // The buffer starts zeroed and one byte is held back from gethostname(), so the text ends
        // in NUL even if the name was cut.
        char buffer[256] = {};
        if (gethostname(buffer, sizeof buffer - 1) == 0) {
            name = buffer;
        }
    }
    return name.substr(0, name.find('.'));
}

std::string MachineFacts::computerName() const {
    fnd::Expected<std::string> text = fnd::FileSystem::readText(path("/etc/machine-info"), kSmallFileLimit);
    if (text) {
        // Trimmed before the test, so a name made only of blanks falls through to hostName().
        if (std::string name = trimmed(shellValue(*text, "PRETTY_HOSTNAME")); !name.empty()) {
            return name;
        }
    }
    return hostName();
}

std::string MachineFacts::platformUUID(std::string_view applicationId) const {
    sd_id128_t application;
    // The copy into a std::string supplies the closing NUL that the C function needs and a
    // string_view doesn't promise.
    if (sd_id128_from_string(std::string(applicationId).c_str(), &application) < 0) {
        return {};
    }
    sd_id128_t result;
    if (root_ == "/") {
        if (sd_id128_get_machine_app_specific(application, &result) < 0) {
            return {};
        }
        return upperCaseUuid(result);
    }
    // A fixture tree's identifier, derived exactly as systemd derives the real one.
    sd_id128_t machine;
    const std::string text = firstLine("/etc/machine-id");
    // The length test admits just the plain 32-digit form, since the parser also takes ids with
    // dashes. An all-zero id is refused as no identifier.
    if (text.size() != 32 || sd_id128_from_string(text.c_str(), &machine) < 0 || sd_id128_is_null(machine)) {
        return {};
    }
    // The machine id is the key and the application id the message, so two applications get
    // unrelated ids. The first 16 of the 32 hash bytes are kept.
    const fnd::Data hash = hmacSha256(machine.bytes, sizeof machine.bytes, application.bytes, sizeof application.bytes);
    std::copy(hash.begin(), hash.begin() + 16, result.bytes);
    // Marked as a random (version 4) UUID, as systemd marks it.
    result.bytes[6] = static_cast<uint8_t>((result.bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10 and the lower six stay: 0xFF turns into 0xBF.
    result.bytes[8] = static_cast<uint8_t>((result.bytes[8] & 0x3F) | 0x80);
    return upperCaseUuid(result);
}

std::string MachineFacts::osReleaseValue(std::string_view key) const {
    fnd::Expected<std::string> text = fnd::FileSystem::readText(path("/etc/os-release"), kSmallFileLimit);
    if (!text) {
        // Tried only when the first file can't be read; a key missing from a readable
        // /etc/os-release gives "".
        text = fnd::FileSystem::readText(path("/usr/lib/os-release"), kSmallFileLimit);
    }
    if (!text) {
        return {};
    }
    const std::string prefix = std::string(key) + "=";
    size_t at = 0;
    while (at < text->size()) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos) {
            end = text->size();
        }
        std::string_view line(text->data() + at, end - at);
        at = end + 1;
        if (line.substr(0, prefix.size()) != prefix) {
            continue;
        }
        std::string value = trimmed(line.substr(prefix.size()));
        // Removes one matching pair of quotes. The size test keeps a lone quote mark from counting
        // as both opening and closing.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

std::string MachineFacts::osName() const {
    return osReleaseValue("NAME");
}

std::string MachineFacts::osVersion() const {
    return osReleaseValue("VERSION_ID");
}

uid_t MachineFacts::userId() {
    return getuid();
}

std::string MachineFacts::userName() {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r() returns 0 with a null result when the user has no entry, so both are checked.
    // The name points into the buffer and is copied on return.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) {
        return {};
    }
    return found->pw_name;
}

std::optional<std::string> MachineFacts::bundleComment(const std::string& path) {
    char buffer[4096];
    const ssize_t size = getxattr(path.c_str(), "user.xdg.comment", buffer, sizeof buffer);
    // Covers a missing attribute, a file system without them and a value over 4096 bytes. An
    // attribute that exists but is empty gives "", not nullopt.
    if (size < 0) {
        return std::nullopt;
    }
    // Attribute values carry no closing NUL, so the length must come from the call.
    return std::string(buffer, static_cast<size_t>(size));
}

} // namespace sys
