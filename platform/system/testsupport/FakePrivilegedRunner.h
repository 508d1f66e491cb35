#pragma once

#include "platform/system/PrivilegedRunner.h"

#include <string>
#include <vector>

namespace sys::test {

// Runs the tests' build of the privileged helper directly, unprivileged, with its locations under `root`
// (root/source, root/driver, root/plugins, the product's prefix root/prefix, dpkg's lists in root/dpkg) and the
// test's user as the trusted owner. A dismissed prompt is simulated with pkexec's status, and a helper that cannot
// be run with pkexec's 127, without running anything.
class FakePrivilegedRunner : public PrivilegedRunner {
public:
    explicit FakePrivilegedRunner(std::string root) : root_(std::move(root)) {}

    void setDismissed(bool dismissed) { dismissed_ = dismissed; }
    void setUnrunnable(bool unrunnable) { unrunnable_ = unrunnable; }
    const std::vector<std::vector<std::string>>& runs() const { return runs_; }

    fnd::Expected<fnd::Process::Result> run(const std::vector<std::string>& helperArguments) override;
    PrivilegedLocations locations() const override;

private:
    std::string root_;
    bool dismissed_ = false;
    bool unrunnable_ = false;
    std::vector<std::vector<std::string>> runs_;
};

} // namespace sys::test
