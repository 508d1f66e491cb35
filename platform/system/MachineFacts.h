#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace sys {

// Facts about the computer, read anew on every call from /proc, /sys, /etc and the firmware's DMI tables under a
// root folder (the real "/" in the program, a fixture tree in tests). Nothing here runs a program or writes a file,
// and the raw machine identifier and the serial number are never logged.
class MachineFacts {
public:
    explicit MachineFacts(std::string root = "/");

    // The process's facts, over the root that setCurrentRoot named last ("/" by default). Thread-safe.
    static MachineFacts current();
    // Tests point every reader of the process at a fixture tree; an empty root returns to "/".
    static void setCurrentRoot(std::string root);

    const std::string& root() const { return root_; }

    // The model identifier: the DMI product name, else the device-tree model; "" when neither can be read.
    std::string modelIdentifier() const;
    // The marketing name: the DMI product family, else the model identifier; "Mac" when none is known.
    std::string machineName() const;
    // One DMI field ("product_name", "sys_vendor", ...): trimmed, and with `filtered` "" for the texts vendors put in
    // fields they leave unused ("To Be Filled By O.E.M.", "Default string", ...).
    std::string dmiValue(std::string_view field, bool filtered = true) const;
    // The DMI product serial, absent when unreadable (it is readable by root only on most machines) or a filler.
    std::optional<std::string> serialNumber() const;

    // The processor's brand text from /proc/cpuinfo; "" when it names none.
    std::string cpuBrand() const;
    // The machine architecture ("x86_64", "aarch64").
    std::string architecture() const;
    // True on ARM builds: the processor family the program was built for.
    static constexpr bool isArmProcessor() {
#if defined(__aarch64__) || defined(__arm__)
        return true;
#else
        return false;
#endif
    }
    // The host name's first label ("studio" for "studio.example.org").
    std::string hostName() const;
    // The name the user gave this computer: PRETTY_HOSTNAME of /etc/machine-info, else hostName().
    std::string computerName() const;

    // A stable identifier of this machine for one application: the machine identifier hashed with the application's
    // 128-bit id (32 hex digits, dashes allowed), upper-case 8-4-4-4-12. The raw machine identifier never leaves this
    // function. "" when the machine has no identifier or the application id is malformed.
    std::string platformUUID(std::string_view applicationId) const;

    // os-release's NAME and VERSION_ID ("" when absent); /etc/os-release, else /usr/lib/os-release.
    std::string osName() const;
    std::string osVersion() const;
    std::string osReleaseValue(std::string_view key) const;

    // The user running the program.
    static uid_t userId();
    // Their login name from the password database; "" when the database has no entry.
    static std::string userName();
    // A file's or bundle's comment, kept in the extended attribute "user.xdg.comment"; absent when there is none.
    static std::optional<std::string> bundleComment(const std::string& path);

private:
    std::string path(std::string_view relative) const;
    std::string firstLine(std::string_view relative) const;

    std::string root_;
};

} // namespace sys
