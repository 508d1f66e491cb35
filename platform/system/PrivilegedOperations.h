#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/system/PrivilegedLocations.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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
    // install-update <archive> <sha256> [<signature>]: a downloaded build put in place of the product in its prefix.
    static constexpr const char* kInstallUpdate = "install-update";

    // Limits of an update archive.
    static constexpr size_t kUpdateMaxEntries = 20000;
    static constexpr uint64_t kUpdateMaxBytes = uint64_t{1} << 30;
    // The largest download the update road fetches.
    static constexpr uint64_t kUpdateMaxArchiveBytes = uint64_t{512} << 20;
    // Files of the deployment (not of the build) that an update keeps from the installed share/orvo3d.
    static constexpr const char* kDeploymentFiles[] = {"Secrets.plist"};

    // What an update must prove besides its SHA-256. The installed helper requires a signature made with the key
    // the build carries (ORVO_UPDATE_SIGNING_PUBLIC_KEY); a tree the user owns checks one only when it is given
    // and the build has a key.
    struct UpdatePolicy {
        fnd::Data signingKey;
        bool requireSignature = false;
    };
    // The build's Ed25519 public key; empty when the build has none (or it is not 64 hexadecimal digits).
    static fnd::Data buildSigningKey();

    // The driver's variants: one bundle, installed with the channel count of its variant written into the installed
    // copy's Resources/Channels.plist. Any other variant is refused before anything is read or written.
    static constexpr const char* kMultichannelVariant = "multichannel";
    static constexpr const char* kStereoVariant = "stereo";
    static constexpr const char* kChannelsFile = "Resources/Channels.plist";
    // 0 for a variant that is not one of the two.
    static int channelCountOfVariant(const std::string& variant);

    // The build's key, a signature checked only when given.
    explicit PrivilegedOperations(PrivilegedLocations locations);
    PrivilegedOperations(PrivilegedLocations locations, UpdatePolicy policy);

    // Tests make the n-th rename of an update's swap (0 first) fail, to see the tree rolled back; -1 for none.
    void failUpdateRenameForTesting(int index) { failRenameAt_ = index; }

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

    // The steps of install-update; each refusal names what was refused.
    fnd::Status installUpdate(const std::string& archive, const std::string& sha256,
                              const std::string& signature) const;
    fnd::Status checkedPrefix() const;
    fnd::Status checkUpdateIdentity(const std::string& staged) const;
    fnd::Status carryOver(const std::string& staged) const;
    fnd::Status swapIn(const std::string& staged, const std::string& aside) const;
    int renameChecked(const std::string& from, const std::string& to) const;
    // The product's items under the prefix: the folder each lies in (relative) and its name there.
    std::vector<std::pair<std::string, std::string>> productItems() const;

    PrivilegedLocations locations_;
    UpdatePolicy policy_;
    int failRenameAt_ = -1;
    mutable int renames_ = 0;
};

} // namespace sys
