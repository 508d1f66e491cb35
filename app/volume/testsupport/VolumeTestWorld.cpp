/*
 * Writes fake processes into a fixture tree, keeps a table of running applications beside it, and
 * hands both to the generator as a Workspace. The workspace's closures share the table by pointer,
 * so applications added or removed later show up in a workspace already handed out. The
 * constructor starts with a service manager and a shell that are processes but not running
 * applications.
 */
#include "app/volume/testsupport/VolumeTestWorld.h"

namespace volumetest {

VolumeTestWorld::VolumeTestWorld()
    : tree_(std::make_shared<sys::test::FixtureTree>("orvo-volume")),
      applications_(std::make_shared<std::map<pid_t, sys::RunningApplication>>()),
      order_(std::make_shared<std::vector<pid_t>>()) {
    addProcess({kServiceManager, 1, "systemd", sys::test::serviceManagerScope(), kServiceManager});
    addProcess({kShell, kServiceManager, "gnome-shell",
                "/user.slice/user-1000.slice/user@1000.service/session.slice/shell.service"});
}

void VolumeTestWorld::addProcess(const sys::test::FakeProcess& process, const std::string& applicationId,
                                 const std::string& applicationName) {
    sys::test::writeProcess(*tree_, process);
    if (!applicationId.empty() || !applicationName.empty()) {
        addRunningApplication(process.pid, applicationId, applicationName);
    }
}

void VolumeTestWorld::addRunningApplication(pid_t pid, const std::string& applicationId,
                                            const std::string& applicationName) {
    sys::RunningApplication application;
    application.processIdentifier = pid;
    application.bundleIdentifier = applicationId;
    application.localizedName = applicationName;
    // A pid enters the order list once, so adding the same pid again replaces its record but keeps
    // its first place.
    if (!applications_->contains(pid)) {
        order_->push_back(pid);
    }
    (*applications_)[pid] = application;
}

void VolumeTestWorld::removeProcess(pid_t pid) {
    sys::test::removeProcess(*tree_, pid);
    applications_->erase(pid);
    // Table and order list must lose the pid together: runningApplications looks up each listed
    // pid with at(), which throws for a missing one.
    std::erase(*order_, pid);
}

OVAudioClientListGenerator::Workspace VolumeTestWorld::workspace() const {
    OVAudioClientListGenerator::Workspace workspace;
    workspace.processTree = std::make_shared<sys::ProcessTree>(tree_->root());
    auto applications = applications_;
    auto order = order_;
    auto tree = tree_;
    // Capturing the tree keeps the fixture alive while this closure exists, although the body does
    // not read it.
    workspace.applicationWithProcessIdentifier = [applications,
                                                  tree](pid_t pid) -> std::optional<sys::RunningApplication> {
        const auto found = applications->find(pid);
        return found == applications->end() ? std::nullopt : std::optional(found->second);
    };
    workspace.runningApplications = [applications, order] {
        std::vector<sys::RunningApplication> list;
        for (pid_t pid : *order) {
            list.push_back(applications->at(pid));
        }
        return list;
    };
    return workspace;
}

} // namespace volumetest
