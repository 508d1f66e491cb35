#pragma once

#include "platform/system/PrivilegedLocations.h"
#include "platform/system/PrivilegedRunner.h"

#include <memory>
#include <string>

namespace sys {

// The helper's operations for a product installed in a tree the user owns (a build tree, ~/.local): no
// authorisation is needed to change what one owns, so the same PrivilegedOperations run in this process, with the
// user as the trusted owner, and answer as the helper program would (exit status, message on standard error).
class UserTreeRunner : public PrivilegedRunner {
public:
    explicit UserTreeRunner(PrivilegedLocations locations);

    fnd::Expected<fnd::Process::Result> run(const std::vector<std::string>& helperArguments) override;
    PrivilegedLocations locations() const override { return locations_; }

    // The locations of the product under `prefix` with this user as the trusted owner; the driver goes to the
    // driver-folder override when one is set.
    static PrivilegedLocations locationsForPrefix(const std::string& prefix);
    // Whether this user owns `prefix` (a canonical, existing folder), so that it needs no authorisation.
    static bool userOwns(const std::string& prefix);
    // The runner for the product under `prefix`: in process when the user owns it (or owns the driver-folder
    // override the program's tests set), else pkexec and the installed helper.
    static std::shared_ptr<PrivilegedRunner> forPrefix(const std::string& prefix);

private:
    PrivilegedLocations locations_;
};

} // namespace sys
