#pragma once

#include "frameworks/updater/LTUpdateVerification.h"
#include "platform/system/PrivilegedHelper.h"

#include <memory>
#include <string>

// The move of a verified build into its prefix: one fixed operation of the privileged helper, by argument vector,
// with the authorisation prompt only when the user does not own the prefix. Blocks until the helper is done.
class LTAuthenticatedInstall {
public:
    LTAuthenticatedInstall() = delete;

    // Installs the archive at `source` into `prefix`. Without a runner, the one the prefix needs.
    static sys::PrivilegedHelper::Outcome
    movePathWithAuthentication(const std::string& source, const std::string& prefix,
                               const LTUpdateVerification& verification,
                               std::shared_ptr<sys::PrivilegedRunner> runner = {});
};
