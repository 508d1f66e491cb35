#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>

class OVDeviceInstallationManager;

// One installation of a component of the virtual device for the component windows: it makes an installation manager
// (type 1), becomes its delegate, starts it and hands the window one ending, the first final report of the attempt.
// The installer picks the variant from the user defaults, where "IsMultiChannelDriver" NO means stereo; that key
// otherwise mirrors the installed device, so the multi-channel attempt stores YES while it runs and puts the earlier
// value back when nothing was installed. An installed component leaves the key matching it. Main thread only.
class OVComponentInstallAttempt : public std::enable_shared_from_this<OVComponentInstallAttempt> {
public:
    static constexpr const char* kIsMultiChannelDriver = "IsMultiChannelDriver";

    enum class Component { Stereo, MultiChannel };
    enum class Ending {
        Installed, // the installer ended in state 4 or 5
        Cancelled, // the user declined (an owner program's question or the authorisation)
        Failed,    // any other ending, a success report in another state included
    };
    using Completion = std::function<void(Ending)>;

    OVComponentInstallAttempt(Component component, Completion completion);
    ~OVComponentInstallAttempt();
    OVComponentInstallAttempt(const OVComponentInstallAttempt&) = delete;
    OVComponentInstallAttempt& operator=(const OVComponentInstallAttempt&) = delete;

    // Starts the installation once; the attempt must be held by a shared_ptr, and releasing it ends the attempt
    // without an ending.
    void start();
    bool hasEnded() const { return ended_; }
    Component component() const { return component_; }
    const std::shared_ptr<OVDeviceInstallationManager>& manager() const { return manager_; }

private:
    class Listener;
    void end(Ending ending);

    Component component_;
    Completion completion_;
    std::shared_ptr<OVDeviceInstallationManager> manager_;
    std::shared_ptr<Listener> listener_;
    // "IsMultiChannelDriver" as it was before the attempt (null: absent).
    fnd::Value storedChannelChoice_;
    bool started_ = false;
    bool ended_ = false;
};
