#pragma once

#include "platform/system/PrivilegedRunner.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sys {

// The product's side of the privileged helper: each call runs one fixed operation of the helper through the runner
// and waits for it, so call it off the main thread. An outcome is 0 on success, kUserCancelled when the user
// dismissed the authorisation prompt, else the helper's (or pkexec's) exit status with its message kept for the
// caller to classify.
class PrivilegedHelper {
public:
    // The status of a dismissed prompt, as the product's installers expect it.
    static constexpr int32_t kUserCancelled = -128;

    struct Outcome {
        int32_t status = 0;
        std::string message;
        bool succeeded() const { return status == 0; }
    };

    explicit PrivilegedHelper(std::shared_ptr<PrivilegedRunner> runner = std::make_shared<PkexecRunner>());

    // Installs the bundle at `source` (the package's copy, in its source folder) as the virtual device's bundle.
    Outcome installDriver(const std::string& source);
    Outcome removeDriver();
    Outcome installPlugins(const std::vector<std::string>& sources);
    Outcome removePlugins();
    Outcome restartAudioHost();

private:
    Outcome run(std::vector<std::string> arguments);

    std::shared_ptr<PrivilegedRunner> runner_;
};

} // namespace sys
