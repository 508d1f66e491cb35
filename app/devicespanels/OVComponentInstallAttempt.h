#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>

class OVDeviceInstallationManager;

// One installation of a component of the virtual device for the component windows: it makes an installation manager
// (type 1), becomes its delegate, starts it and hands the window one ending, the first final report of the attempt.
// The installer picks the variant from the user defaults: stereo when "hasOptedToDownloadStereoDriver" is YES or
// "IsMultiChannelDriver" NO. So the attempt stores the window's choice ("hasOptedToDownloadStereoDriver", and
// "IsMultiChannelDriver" YES for the multi-channel component) when it starts. An installed component leaves
// "IsMultiChannelDriver" matching it; when nothing was installed both keys go back to what they were, so that the
// next launch judges the device that is really there rather than a choice that never took effect. Main thread only.
class OVComponentInstallAttempt : public std::enable_shared_from_this<OVComponentInstallAttempt> {
public:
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

    // Stores the choice and starts the installation, once; the attempt must be held by a shared_ptr, and releasing
    // it ends the attempt without an ending.
    void start();
    bool hasEnded() const { return ended_; }
    Component component() const { return component_; }
    const std::shared_ptr<OVDeviceInstallationManager>& manager() const { return manager_; }

private:
    class Listener;
    void end(Ending ending);
    static void restore(const char* key, const fnd::Value& value);

    Component component_;
    Completion completion_;
    std::shared_ptr<OVDeviceInstallationManager> manager_;
    std::shared_ptr<Listener> listener_;
    // The two keys as they were before the attempt (null: absent).
    fnd::Value storedStereoChoice_;
    fnd::Value storedChannelChoice_;
    bool started_ = false;
    bool ended_ = false;
};
