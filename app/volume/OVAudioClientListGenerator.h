#pragma once

#include "app/volume/OVAudioClientList.h"
#include "app/volume/OVProcessInfo.h"

#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Value.h"
#include "platform/system/ProcessTree.h"
#include "platform/system/RunningApplication.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVAudioClientListGeneratorDelegate {
public:
    virtual ~OVAudioClientListGeneratorDelegate() = default;
    // Once per new row, before it enters the list, on the thread that runs the generation.
    virtual void willAddAudioClient(OVAudioClient& client) = 0;
    // On the main thread after the device reported a change of its client list.
    virtual void didUpdateClientList() = 0;
};

// Turns the virtual device's clients (processes) into rows: every process of an application under the process that
// stands for the application (sys::ProcessTree's climb), system sound sources into named groups by the rules, and
// watches the device's client list for changes. The climb stays inside the client's own application scope, else
// stops just below the user's service manager or a session leader, so that applications never merge into one row.
class OVAudioClientListGenerator {
public:
    // Where processes and applications are looked up: the machine's /proc, or a fixture tree and scripted
    // applications in tests.
    struct Workspace {
        std::shared_ptr<const sys::ProcessTree> processTree;
        std::function<std::optional<sys::RunningApplication>(pid_t)> applicationWithProcessIdentifier;
        // In the order the system lists them.
        std::function<std::vector<sys::RunningApplication>()> runningApplications;

        static Workspace system(const std::string& root = "/");
    };

    // Installs the client-list listener.
    explicit OVAudioClientListGenerator(hal::ObjectID deviceId, Workspace workspace = Workspace::system());
    ~OVAudioClientListGenerator();
    OVAudioClientListGenerator(const OVAudioClientListGenerator&) = delete;
    OVAudioClientListGenerator& operator=(const OVAudioClientListGenerator&) = delete;

    void addClientListUpdateObserver();
    // Reads the device's client list and builds the rows, on the caller's thread. Unsorted.
    std::shared_ptr<OVAudioClientList> generateAudioClientList();

    // The process's parent id and its own command name; nothing when the process table has no such process.
    std::optional<OVProcessInfo> getParentProcess(pid_t pid) const;
    static bool isRootProcess(pid_t pid) { return sys::ProcessTree::isRoot(pid); }
    std::shared_ptr<OVAudioClient> generateAudioClientForRunningApp(const sys::RunningApplication& application,
                                                                    const OVAudioDeviceClient& deviceClient,
                                                                    const std::optional<OVProcessInfo>& parentProcess);
    static std::optional<std::string> clientDescriptionForGroup(const std::string& name);

    // Not owned; the controller that owns the generator.
    void setDelegate(OVAudioClientListGeneratorDelegate* delegate) { delegate_ = delegate; }
    OVAudioClientListGeneratorDelegate* delegate() const { return delegate_; }
    // Replaced only from the main thread, before a generation is queued.
    void setClientsGroupMap(fnd::Value rules) { clientsGroupMap_ = std::move(rules); }
    const fnd::Value& clientsGroupMap() const { return clientsGroupMap_; }
    hal::ObjectID deviceId() const { return deviceId_; }

private:
    std::optional<std::string> dynamicName(const sys::RunningApplication& application, std::string* icon) const;

    hal::ObjectID deviceId_;
    Workspace workspace_;
    hal::PropertyListenerBlock clientListUpdateCallback_;
    OVAudioClientListGeneratorDelegate* delegate_ = nullptr;
    fnd::Value clientsGroupMap_ = fnd::Value::array();
    // Late deliveries after release find this empty.
    std::shared_ptr<OVAudioClientListGenerator*> self_ = std::make_shared<OVAudioClientListGenerator*>(this);
};
