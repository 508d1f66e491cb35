#pragma once

#include "platform/system/PrivilegedRunner.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sys {

// The product's side of the privileged helper: each call runs one fixed operation of the helper through the runner
// and waits for it, so call it off the main thread. An outcome is 0 on success, kUserCancelled when the user
// dismissed the authorisation prompt (kept apart from failures: nothing was changed), else the helper's (or
// pkexec's) non-zero exit status with a message that names the operation and the step that failed. A helper that
// cannot run at all is a failure, never a success.
class PrivilegedHelper {
public:
    // The status of a dismissed prompt, as the product's installers expect it.
    static constexpr int32_t kUserCancelled = -128;

    struct Outcome {
        int32_t status = 0;
        std::string message;
        bool succeeded() const { return status == 0; }
        bool dismissed() const { return status == kUserCancelled; }
    };

    // By default the runner follows the running program's prefix (UserTreeRunner::forPrefix).
    explicit PrivilegedHelper(std::shared_ptr<PrivilegedRunner> runner = defaultRunner());
    static std::shared_ptr<PrivilegedRunner> defaultRunner();

    // Installs the bundle at `source` (the package's copy, in the helper's source folder) as the virtual device's
    // bundle, with the channel count of `variant`: PrivilegedOperations::kMultichannelVariant ("multichannel", 6) or
    // kStereoVariant ("stereo", 2). Another variant is refused here, before anything runs.
    Outcome installDriver(const std::string& source, const std::string& variant);
    // Takes the product away from its prefix (programs, lib/orvo3d, share/orvo3d, desktop entries, polkit action);
    // refused, naming the package manager, when a package owns those files.
    Outcome removeProduct();
    Outcome removeDriver();
    Outcome installPlugins(const std::vector<std::string>& sources);
    Outcome removePlugins();
    Outcome restartAudioHost();
    // Puts the build in the archive at `archive` in place of the product in its prefix, once the archive's SHA-256
    // is `sha256` (hexadecimal) and, where the helper requires one, `signature` (base64, may be empty) verifies
    // with the build's key. Refused, with nothing changed, for a package-managed tree or a tree the helper cannot
    // safely write.
    Outcome installUpdate(const std::string& archive, const std::string& sha256, const std::string& signature);

    // The shipped driver bundle the helper installs from (in its source folder), and the installed copy.
    std::string driverSource() const;
    std::string installedDriver() const;
    // The prefix removeProduct() takes the product from: the running tree for a tree the user owns, else the
    // configured prefix. Callers confirm it is the one the program runs from (PrivilegedLocations::runningPrefix).
    std::string productPrefix() const;

private:
    Outcome run(std::vector<std::string> arguments);

    std::shared_ptr<PrivilegedRunner> runner_;
};

} // namespace sys
