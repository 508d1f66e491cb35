#pragma once

#include "platform/foundation/Expected.h"
#include "platform/system/PrivilegedLocations.h"

#include <string>
#include <vector>

namespace sys {

// What the privileged helper program does, and nothing more: put the product's own driver bundle and plug-ins in
// place from the package's root-owned source folder, remove them, and restart the audio host. Every path it is
// given is checked before use: absolute, canonical (no symlink anywhere, no "." or ".."), one of the product's own
// bundle names, directly in the source folder, and owned by the trusted owner and writable by no one else all the
// way down. Nothing is written but the target bundle, and nothing is logged but to standard error.
class PrivilegedOperations {
public:
    // Exit codes of the helper program.
    static constexpr int kSucceeded = 0;
    static constexpr int kUsage = 64;
    static constexpr int kRefused = 65;
    static constexpr int kFailed = 74;

    static constexpr const char* kInstallDriver = "install-driver";
    static constexpr const char* kRemoveDriver = "remove-driver";
    static constexpr const char* kInstallPlugins = "install-plugins";
    static constexpr const char* kRemovePlugins = "remove-plugins";
    static constexpr const char* kRestartAudioHost = "restart-audio-host";

    explicit PrivilegedOperations(PrivilegedLocations locations);

    // Runs one operation from the helper's arguments (without the program name); `message` says why it failed.
    int run(const std::vector<std::string>& arguments, std::string* message) const;

    // An open descriptor of the source bundle when it passes every check (the caller closes it); an error with code
    // kRefused otherwise. The copy reads through this descriptor, so what was checked is what gets installed even if
    // the path changes afterwards.
    fnd::Expected<int> openCheckedSource(const std::string& path, const std::string& bundleName) const;

private:
    fnd::Status install(int source, const std::string& sourcePath, const std::string& bundleName,
                        const std::string& folder) const;
    fnd::Status remove(const std::string& bundleName, const std::string& folder) const;
    fnd::Status checkedTargetFolder(const std::string& folder) const;
    fnd::Status checkedTree(int folder, const std::string& path) const;

    PrivilegedLocations locations_;
};

} // namespace sys
