#pragma once

// The desktop the client-list generator reads in the list's tests: a process table of the test's own under the
// user's service manager, and the running applications it names. Header only, as VolumeViewsWorld.

#include "app/volume/OVAudioClientListGenerator.h"

#include "platform/system/testsupport/FakeProcessTable.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace volumeviewstest {

class ApplicationDesktop {
public:
    static constexpr pid_t kServiceManager = 900;

    ApplicationDesktop()
        : tree_(std::make_shared<sys::test::FixtureTree>("orvo-volumeviews")),
          applications_(std::make_shared<std::vector<sys::RunningApplication>>()) {
        sys::test::writeProcess(*tree_,
                                {kServiceManager, 1, "systemd", sys::test::serviceManagerScope(), kServiceManager});
    }

    // A process `command` in its own application scope; with a name, also a running application.
    void addApplication(pid_t pid, const std::string& applicationId, const std::string& name,
                        const std::string& command = "player") {
        sys::test::writeProcess(*tree_,
                                {pid, kServiceManager, command, sys::test::applicationScope(applicationId, pid)});
        if (!name.empty()) {
            sys::RunningApplication application;
            application.processIdentifier = pid;
            application.bundleIdentifier = applicationId;
            application.localizedName = name;
            applications_->push_back(application);
        }
    }

    OVAudioClientListGenerator::Workspace workspace() const {
        OVAudioClientListGenerator::Workspace workspace;
        workspace.processTree = std::make_shared<sys::ProcessTree>(tree_->root());
        auto applications = applications_;
        workspace.applicationWithProcessIdentifier =
            [applications](pid_t pid) -> std::optional<sys::RunningApplication> {
            for (const auto& application : *applications) {
                if (application.processIdentifier == pid) {
                    return application;
                }
            }
            return std::nullopt;
        };
        workspace.runningApplications = [applications] { return *applications; };
        return workspace;
    }

private:
    std::shared_ptr<sys::test::FixtureTree> tree_;
    std::shared_ptr<std::vector<sys::RunningApplication>> applications_;
};

} // namespace volumeviewstest
