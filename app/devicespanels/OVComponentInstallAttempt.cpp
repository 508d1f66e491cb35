/*
 * Runs a single install of one component and reports one ending to the completion. start() saves
 * the user defaults that choose the variant, overwrites them for this component and sets the
 * manager going; the listener turns the manager's reports into end(), which keeps the new choice
 * after an install and otherwise puts the saved ones back.
 */
#include "app/devicespanels/OVComponentInstallAttempt.h"

#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devices/OVDeviceInstallationManagerDelegateProtocol.h"
#include "app/devices/OrvoDeviceManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

// The manager's delegate: held by the attempt, it reaches back only while the attempt lives.
class OVComponentInstallAttempt::Listener : public OVDeviceInstallationManagerDelegateProtocol {
public:
    explicit Listener(std::weak_ptr<OVComponentInstallAttempt> attempt) : attempt_(std::move(attempt)) {}

    // The report alone is not enough: the manager's state must also be one of the two successes,
    // and anything else, or no manager, ends as Failed.
    void deviceInstallationDidSucceeded() override {
        if (auto attempt = attempt_.lock()) {
            const auto state = attempt->manager_ ? attempt->manager_->installerState() : OVDeviceInstallerState::idle;
            const bool installed =
                state == OVDeviceInstallerState::succeeded || state == OVDeviceInstallerState::succeededWithError;
            attempt->end(installed ? Ending::Installed : Ending::Failed);
        }
    }
    void deviceInstallationDidFailed() override {
        if (auto attempt = attempt_.lock()) {
            attempt->end(Ending::Failed);
        }
    }
    void deviceInstallationDidCancelled() override {
        if (auto attempt = attempt_.lock()) {
            attempt->end(Ending::Cancelled);
        }
    }

private:
    std::weak_ptr<OVComponentInstallAttempt> attempt_;
};

OVComponentInstallAttempt::OVComponentInstallAttempt(Component component, Completion completion)
    : component_(component), completion_(std::move(completion)),
      manager_(std::make_shared<OVDeviceInstallationManager>(OVDeviceInstallationType::inApp)) {}

OVComponentInstallAttempt::~OVComponentInstallAttempt() = default;

void OVComponentInstallAttempt::start() {
    // A second start would save the attempt's own values over the user's, and restore() would then
    // bring back the wrong ones.
    if (started_) {
        return;
    }
    started_ = true;
    // weak_from_this() yields a usable pointer only when a shared_ptr already owns the attempt.
    listener_ = std::make_shared<Listener>(weak_from_this());
    manager_->setDelegate(listener_);
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // Saved as raw objects, so that a key never set stays null and is removed again on restore.
    storedStereoChoice_ = defaults->object(OrvoDeviceManager::kHasOptedToDownloadStereoDriver);
    storedChannelChoice_ = defaults->object(OrvoDeviceManager::kIsMultiChannelDriver);
    defaults->setBool(OrvoDeviceManager::kHasOptedToDownloadStereoDriver, component_ == Component::Stereo);
    // A stereo attempt leaves this key alone until the install has succeeded.
    if (component_ == Component::MultiChannel) {
        defaults->setBool(OrvoDeviceManager::kIsMultiChannelDriver, true);
    }
    manager_->performInstallation();
}

void OVComponentInstallAttempt::restore(const char* key, const fnd::Value& value) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (value.isNull()) {
        defaults->removeObject(key);
    } else {
        defaults->setObject(key, value);
    }
}

void OVComponentInstallAttempt::end(Ending ending) {
    // The first ending wins; later reports neither touch the defaults nor call the completion.
    if (ended_) {
        return;
    }
    ended_ = true;
    if (ending == Ending::Installed) {
        fnd::UserDefaults::standardUserDefaults()->setBool(OrvoDeviceManager::kIsMultiChannelDriver,
                                                           component_ == Component::MultiChannel);
    } else {
        restore(OrvoDeviceManager::kHasOptedToDownloadStereoDriver, storedStereoChoice_);
        // Undoes only what start() changed for this component.
        if (component_ == Component::MultiChannel) {
            restore(OrvoDeviceManager::kIsMultiChannelDriver, storedChannelChoice_);
        }
    }
    // The report comes from inside the manager, and the window lets the attempt go when it hears the ending: the
    // manager is released on the next turn of the main queue, after its own call has returned.
    fnd::DispatchQueue::main()->async([manager = manager_] {});
    // The completion may drop the owner's last reference; this one keeps the attempt, and the
    // completion it is running, alive until the call returns.
    auto keep = shared_from_this();
    if (completion_) {
        completion_(ending);
    }
}
