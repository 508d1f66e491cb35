#pragma once

#include "app/remote/OVMacPacketInterpreterDelegate.h"
#include "app/remote/OVRemoteServices.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fnd {
class Value;
}

class LTRemoteDevice;
class OVPlayerEventsListener;
class OVRemoteActionSender;

// Turns the connected phone's requests into the same action objects the panels and hotkeys run, so that every
// change made from the phone takes the one action path, and shows the on-screen feedback the user should see.
// Values from the phone are kept in range here: the product volume to the booster's range, the computer's volume
// to 0...1, effect values to the effect's range; a value that is not finite is dropped. Also builds the full engine
// state the phone receives when it connects. One per connection; main thread.
class OVRemoteActionHandler : public OVMacPacketInterpreterDelegate {
public:
    // Feedback action types (EHotKeyAction).
    static constexpr int64_t kFeedbackBoostLevelUp = 1;
    static constexpr int64_t kFeedbackEqualizerState = 4;
    static constexpr int64_t kFeedbackEqualizerPreset = 5;
    static constexpr int64_t kFeedback3DState = 6;
    static constexpr int64_t kFeedbackPowerState = 7;
    static constexpr int64_t kFeedbackPlay = 8;
    static constexpr int64_t kFeedbackPause = 9;
    static constexpr int64_t kFeedbackNextTrack = 10;
    static constexpr int64_t kFeedbackPreviousTrack = 11;
    static constexpr int64_t kFeedbackFastForward = 12;
    static constexpr int64_t kFeedbackRewind = 13;
    static constexpr int64_t kFeedbackPlayerChange = 14;
    static constexpr int64_t kFeedbackMacVolumeUp = 17;
    static constexpr int64_t kFeedbackMacVolumeDown = 18;
    static constexpr int64_t kFeedbackMacMute = 19;
    static constexpr int64_t kFeedbackMacUnmute = 20;

    explicit OVRemoteActionHandler(std::shared_ptr<LTRemoteDevice> remoteDevice, OVRemoteServices services = {});
    ~OVRemoteActionHandler() override;
    OVRemoteActionHandler(const OVRemoteActionHandler&) = delete;
    OVRemoteActionHandler& operator=(const OVRemoteActionHandler&) = delete;

    std::shared_ptr<OVPlayerEventsListener> playerEventListener() const { return playerEventListener_.lock(); }
    void setPlayerEventListener(std::weak_ptr<OVPlayerEventsListener> listener) {
        playerEventListener_ = std::move(listener);
    }
    std::shared_ptr<OVRemoteActionSender> actionSender() const { return actionSender_.lock(); }
    void setActionSender(std::weak_ptr<OVRemoteActionSender> sender) { actionSender_ = std::move(sender); }
    std::shared_ptr<LTRemoteDevice> remoteDevice() const { return remoteDevice_.lock(); }
    void setRemoteDevice(std::weak_ptr<LTRemoteDevice> device) { remoteDevice_ = std::move(device); }

    // The engine-state dictionary (packet type 15), keys in the order the phone reads them.
    fnd::Value audioEngineState() const;
    // Sends audioEngineState() to the phone as a type-15 packet.
    void sendAudioEngineState();

    // The phone's effect names and the program's effect identifiers; anything unknown gives "".
    static std::string identifierForEffect(const std::string& remoteName);
    static std::string effectforIdentifier(const std::string& identifier);

    // OVMacPacketInterpreterDelegate
    void changeEqualizerStateTo(bool active) override;
    void changeOrvoVolumeStateTo(bool active) override;
    void changeNumberOfEqualizerBandsTo(int64_t bands) override;
    void changeEqualizerActivePresetTo(const fnd::Value& presetInfo) override;
    void changeOrvoVolumeTo(float volume) override;
    void orvoVolumeChangeEndedTo(float volume) override;
    void changeMacVolumeTo(float volume) override;
    void changeMacVolumeDidEnd() override;
    void togglePlayer() override;
    void playNextTrack() override;
    void playPreviousTrack() override;
    void fastForward() override;
    void rewind() override;
    void rateChangeDidEnded() override;
    void changeActivePlayerTo(const std::string& playerIdentifier) override;
    void displayOrvoWindow() override;
    void changeAudioEffectStateTo(bool state, const std::string& effectName) override;
    void changeAudioEffectValueTo(float value, const std::string& effectName, const std::string& parameterId) override;
    void mute() override;
    void unmute() override;
    void changeFeedbackDisplayStateTo(bool state) override;
    void changeOrvoPowerStateTo(bool state) override;

private:
    std::weak_ptr<OVPlayerEventsListener> playerEventListener_;
    std::weak_ptr<OVRemoteActionSender> actionSender_;
    std::weak_ptr<LTRemoteDevice> remoteDevice_;
    OVRemoteServices services_;
};
