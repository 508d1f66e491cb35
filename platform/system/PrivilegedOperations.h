#pragma once

#include "platform/foundation/Expected.h"
#include "platform/system/PrivilegedLocations.h"

#include <string>
#include <vector>

namespace sys {

// What the privileged helper program does, and nothing more: put the product's own driver bundle (in one of its
// channel variants) and plug-ins in place from the package's root-owned source folder, remove them, remove the whole
// product from its prefix, and restart the audio host. Every path it is given is checked before use: absolute,
// canonical (no symlink anywhere, no "." or ".."), one of the product's own bundle names, directly in the source
// folder, and owned by the trusted owner (or the system) and writable by no one else all the way down. Nothing is
// written but the target bundle, nothing is removed but the product's own items under its prefix (never through a
// symbolic link), and nothing is logged but to standard error. A failure's message starts with the operation and names
// its step.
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
    static constexpr const char* kRemoveProduct = "remove-product";

    // The driver's variants: one bundle, installed with the channel count of its variant written into the installed
    // copy's Resources/Channels.plist. Any other variant is refused before anything is read or written.
    static constexpr const char* kMultichannelVariant = "multichannel";
    static constexpr const char* kStereoVariant = "stereo";
    static constexpr const char* kChannelsFile = "Resources/Channels.plist";
    // 0 for a variant that is not one of the two.
    static int channelCountOfVariant(const std::string& variant);

    explicit PrivilegedOperations(PrivilegedLocations locations);

    // Runs one operation from the helper's arguments (without the program name); `message` says why it failed.
    int run(const std::vector<std::string>& arguments, std::string* message) const;

    // An open descriptor of the source bundle when it passes every check (the caller closes it); an error with code
    // kRefused otherwise. The copy reads through this descriptor, so what was checked is what gets installed even if
    // the path changes afterwards.
    fnd::Expected<int> openCheckedSource(const std::string& path, const std::string& bundleName) const;

private:
    // `channels` > 0 writes that channel count into the staged copy before it takes the bundle's place.
    fnd::Status install(int source, const std::string& sourcePath, const std::string& bundleName,
                        const std::string& folder, int channels = 0) const;
    fnd::Status remove(const std::string& bundleName, const std::string& folder) const;
    fnd::Status checkedTargetFolder(const std::string& folder) const;
    fnd::Status checkedTree(int folder, const std::string& path) const;
    bool trusts(uid_t owner) const;
    fnd::Status removeProduct() const;
    // The package whose dpkg file list names one of `paths`, or empty.
    std::string owningPackage(const std::vector<std::string>& paths) const;

    PrivilegedLocations locations_;
};

} // namespace sys
