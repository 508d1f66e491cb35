#pragma once

#include "app/volume/OVAudioClientListGenerator.h"

#include "platform/system/testsupport/FakeProcessTable.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace volumetest {

// A desktop of processes for the client-list generator: a fake process table and the running applications the
// workspace reports, scripted by process id.
class VolumeTestWorld {
public:
    VolumeTestWorld();

    // A process in the table; `application` non-empty also makes it a running application with that id and name.
    void addProcess(const sys::test::FakeProcess& process, const std::string& applicationId = {},
                    const std::string& applicationName = {});
    // Only a running application (the dynamic naming walks these in order).
    void addRunningApplication(pid_t pid, const std::string& applicationId, const std::string& applicationName);
    void removeProcess(pid_t pid);

    OVAudioClientListGenerator::Workspace workspace() const;
    const sys::test::FixtureTree& tree() const { return *tree_; }

    // The user's service manager (pid 900) with the desktop's shell (950).
    static constexpr pid_t kServiceManager = 900;
    static constexpr pid_t kShell = 950;

private:
    std::shared_ptr<sys::test::FixtureTree> tree_;
    std::shared_ptr<std::map<pid_t, sys::RunningApplication>> applications_;
    std::shared_ptr<std::vector<pid_t>> order_;
};

} // namespace volumetest
