/*
 * Runs a device installation with no screen behind it. perform() wraps the installation manager
 * and the caller's callback in an attempt, puts it into a static set and starts it; the set's
 * shared pointer is what keeps the attempt alive once perform() has returned. A report from the
 * manager queues the attempt's removal on the main queue, and a success also runs the callback.
 */
#include "app/devicespanels/OVRouterDeviceInstallation.h"

#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devices/OVDeviceInstallationManagerDelegateProtocol.h"

#include "platform/foundation/DispatchQueue.h"

#include <memory>
#include <set>
#include <utility>

namespace {

class Attempt;

// The attempts waiting for their report; each leaves this set when its report has come.
std::set<std::shared_ptr<Attempt>>& running() {
    static std::set<std::shared_ptr<Attempt>> attempts;
    return attempts;
}

class Attempt : public OVDeviceInstallationManagerDelegateProtocol, public std::enable_shared_from_this<Attempt> {
public:
    Attempt(OVDeviceInstallationType type, std::function<void()> succeeded)
        : manager_(type), succeeded_(std::move(succeeded)) {}

    void start() {
        running().insert(shared_from_this());
        manager_.setDelegate(weak_from_this());
        manager_.performInstallation();
    }

    void deviceInstallationDidSucceeded() override {
        // The callback runs inside the report, ahead of the queued removal, so runningCount()
        // still includes this attempt at that moment.
        auto succeeded = std::move(succeeded_);
        finish();
        if (succeeded) {
            succeeded();
        }
    }
    void deviceInstallationDidFailed() override { finish(); }
    void deviceInstallationDidCancelled() override { finish(); }

private:
    // The manager is still reporting when its delegate hears the report, so the attempt goes on the next turn.
    void finish() {
        fnd::DispatchQueue::main()->async([self = shared_from_this()] { running().erase(self); });
    }

    OVDeviceInstallationManager manager_;
    std::function<void()> succeeded_;
};

} // namespace

void OVRouterDeviceInstallation::perform(int64_t installationType, std::function<void()> succeeded) {
    // A number other than outsideApp's, even an unknown one, becomes inApp, so an out-of-range
    // value is not cast to the enum.
    const auto type = installationType == static_cast<int64_t>(OVDeviceInstallationType::outsideApp)
                          ? OVDeviceInstallationType::outsideApp
                          : OVDeviceInstallationType::inApp;
    std::make_shared<Attempt>(type, std::move(succeeded))->start();
}

int OVRouterDeviceInstallation::runningCount() {
    return static_cast<int>(running().size());
}
