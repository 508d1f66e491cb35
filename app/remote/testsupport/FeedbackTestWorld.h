#pragma once

#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/remote/OVHotKeyFeedback.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class OVActionFeedbackIndicator;
class OVRouter;

namespace remotetest {

// What the feedback window shows from, for one test: the actions' home (a settings store with the booster, the
// equalizer on "device01" and 3D on, the product on), the router installed with the feedback window registered by
// name, a scripted system volume, a small strings table, no outside player and no phone until told, and an
// indicator of the test's own whose volume sound is counted. Build it inside a test of the headless window server.
// Everything is restored at the end. Main thread.
class FeedbackTestWorld {
public:
    FeedbackTestWorld();
    ~FeedbackTestWorld();
    FeedbackTestWorld(const FeedbackTestWorld&) = delete;
    FeedbackTestWorld& operator=(const FeedbackTestWorld&) = delete;

    effectstest::ActionsTestHome& home() { return home_; }
    OVRouter& router() { return *router_; }
    OVActionFeedbackIndicator& indicator() { return *indicator_; }
    const std::shared_ptr<OVActionFeedbackIndicator>& sharedIndicator() const { return indicator_; }
    int volumeSounds() const { return *sounds_; }

    // The services the feedback window reads in this world (for controllers a test makes itself).
    OVHotKeyFeedback::Services services() const;
    void setSystemVolume(OVHotKeyFeedback::SystemVolume volume) { state_->volume = volume; }
    void setActivePlayer(std::optional<std::string> identifier) { state_->player = std::move(identifier); }
    void setRemoteDeviceName(std::string name) { state_->phone = std::move(name); }
    // The strings table: "MacVolume" is "Volume: %@", "RemoteConnected" "%@ connected", and so on; other keys stay.
    static std::string localized(const std::string& key);

    // Sets the boost level and state through the actions.
    void setBoost(double level, bool on);
    void setEqualizer(bool on);
    void setEffectsOn(bool on);

private:
    struct State {
        OVHotKeyFeedback::SystemVolume volume;
        std::optional<std::string> player;
        std::string phone;
    };
    effectstest::ActionsTestHome home_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<int> sounds_ = std::make_shared<int>(0);
    std::shared_ptr<OVRouter> router_;
    std::shared_ptr<OVActionFeedbackIndicator> indicator_;
};

} // namespace remotetest
