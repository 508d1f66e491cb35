#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Timer;
}

// The one entry point of the on-screen feedback: hotkeys, the phone and the per-application preset reminder show
// their result here. It decides whether feedback is shown at all, owns the one-second removal timer (restarted by
// every show, so the window goes one second after the last one), asks the router to show the window and plays the
// volume sound for the boost actions. It also remembers which outside player the phone controls, for the player
// texts. Main thread only; the timer runs on the main run loop in the common modes, so it also fires while a menu
// or a slider is tracked.
class OVActionFeedbackIndicator : public std::enable_shared_from_this<OVActionFeedbackIndicator> {
public:
    // Display modes of showFeedbackWithActionType.
    static constexpr int64_t kDisplayModeUserSetting = 0;
    static constexpr int64_t kDisplayModeForced = 1;
    // How long the window stays after the last show, in seconds.
    static constexpr double kFeedbackDuration = 1.0;
    // User default: whether feedback of display mode 0 is shown (absent counts as, and is stored as, true).
    static constexpr const char* kEnableVisualFeedbackKey = "EnableVisualFeedback";

    // The one instance of the process (the service locator's `actionFeedbackIndication` answers it).
    static std::shared_ptr<OVActionFeedbackIndicator> shared();

    OVActionFeedbackIndicator();
    ~OVActionFeedbackIndicator();
    OVActionFeedbackIndicator(const OVActionFeedbackIndicator&) = delete;
    OVActionFeedbackIndicator& operator=(const OVActionFeedbackIndicator&) = delete;

    // Shows or refreshes the feedback for an action type (EHotKeyAction, −1 … 20). Display mode 0 shows it only when
    // "EnableVisualFeedback" allows, 1 always, any other value never.
    void showFeedbackWithActionType(int64_t actionType, int64_t displayMode);
    // Removes the window at once and cancels the timer.
    void removeFeedback();

    const std::optional<std::string>& activePlayerIdentifier() const { return activePlayerIdentifier_; }
    void setActivePlayerIdentifier(std::optional<std::string> identifier) {
        activePlayerIdentifier_ = std::move(identifier);
    }

    // The pending removal timer; nullptr when none.
    const std::shared_ptr<fnd::Timer>& timer() const { return timer_; }

    // What confirms a volume change (action types 1 to 3); the notification sound player's by default (tests).
    void setVolumeChangeSound(std::function<void()> sound) { volumeChangeSound_ = std::move(sound); }

private:
    void restartTimer();

    std::shared_ptr<fnd::Timer> timer_;
    std::optional<std::string> activePlayerIdentifier_;
    std::function<void()> volumeChangeSound_;
};
