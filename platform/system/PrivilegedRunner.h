#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Process.h"
#include "platform/system/PrivilegedLocations.h"

#include <string>
#include <vector>

namespace sys {

// Runs the privileged helper with an argument vector. The real runner goes through pkexec, which asks for an
// administrator's authorisation under the helper's polkit action; a tree the user owns needs none (UserTreeRunner);
// tests run the helper unprivileged instead.
class PrivilegedRunner {
public:
    virtual ~PrivilegedRunner() = default;
    virtual fnd::Expected<fnd::Process::Result> run(const std::vector<std::string>& helperArguments) = 0;
    // The locations the helper this runner runs works on, so that callers name the sources it accepts.
    virtual PrivilegedLocations locations() const { return PrivilegedLocations::fromBuild(); }
};

class PkexecRunner : public PrivilegedRunner {
public:
    // The installed helper by default.
    explicit PkexecRunner(std::string helperPath = {});
    fnd::Expected<fnd::Process::Result> run(const std::vector<std::string>& helperArguments) override;

private:
    std::string helperPath_;
};

} // namespace sys
