#pragma once

#include "frameworks/updater/LTUpdateVerification.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Url.h"
#include "platform/system/InstallLocation.h"
#include "platform/system/PrivilegedHelper.h"

#include <functional>
#include <memory>
#include <string>

// Puts a downloaded build in place of the installed one. The archive is handed, with the hash and signature the
// update service's answer gave, to the privileged helper's "install-update" (run in process for a tree the user
// owns, through pkexec otherwise): it checks the archive before unpacking anything, unpacks it by fixed rules, keeps
// the deployment files and swaps the product's items in one by one, rolling all of them back when one fails. A
// package-managed tree is never written. Installing blocks: call it off the main thread.
class LTAppInstaller {
public:
    // An outcome's status is 0 on success and PrivilegedHelper::kUserCancelled (-128) when the user dismissed the
    // authorisation prompt (nothing changed); anything else failed, and nothing changed either.
    using Outcome = sys::PrivilegedHelper::Outcome;

    static constexpr const char* OVAppleQuarantineIdentifier = "com.apple.quarantine";
    static constexpr const char* OVFileOpRemoveQuarantineCommand = "xattr-d-apple-quarantine";

    // Whether an update may be installed into a prefix, and if not why, for the owner's prompt.
    struct Installability {
        sys::InstallLocation::Kind kind = sys::InstallLocation::Kind::RootOwned;
        // The owning package (PackageManaged only): the user is told to update with its package manager.
        std::string package;
        // False for a package-managed tree, and for a root-owned one when the build carries no signing key.
        bool canInstall = false;
    };
    static fnd::Expected<Installability> installabilityOf(const std::string& prefix);
    // Whether this build carries the key that root-owned installs are checked against.
    static bool hasSigningKey();

    // Without a runner, the one the prefix needs (the in-process runner for a tree the user owns, else pkexec).
    explicit LTAppInstaller(std::shared_ptr<sys::PrivilegedRunner> runner = {});

    // Called on the main queue after a successful installAndRelaunchAppFromPath; the owner confirms the quit and
    // starts the installed program again (OVAppState::relaunchApp).
    void setRelaunchHandler(std::function<void()> handler) { relaunchHandler_ = std::move(handler); }

    // `prefix` is the folder above the product's bin/ (the running program's prefix).
    Outcome installAndRelaunchAppFromPath(const std::string& archivePath, const std::string& prefix,
                                          const LTUpdateVerification& verification);
    Outcome installAppFromPath(const std::string& archivePath, const std::string& prefix,
                               const LTUpdateVerification& verification);

    // Disk images do not exist here: these answer false and log that.
    bool installAndRelaunchAppFromDMGPath(const std::string& path, const std::string& destination);
    bool installAppFromDMGPath(const std::string& path, const std::string& destination);
    bool prepareDMG(const std::string& downloadedPath, const std::string& appFileName);
    // Nothing is quarantined here, so nothing is changed: true when the address has a path.
    bool releaseItemFromQuarantineAtRootURL(const fnd::Url& url);

private:
    std::shared_ptr<sys::PrivilegedRunner> runner_;
    std::function<void()> relaunchHandler_;
};
