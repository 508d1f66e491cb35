#pragma once

#include "app/core/ApplicationService.h"
#include "app/devices/OVDeviceAccessState.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/WindowController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class OVCustomBackgroundView;
class OVSmallStrokeButton;

namespace fnd {
class Timer;
} // namespace fnd

namespace ui {
class Button;
class TextField;
class Window;
} // namespace ui

// Offers once, over the dimmed main window, to capture the system's sound through a process tap instead of the
// virtual device's input, which lights the desktop's recording indicator. Ticking the box switches the capture way
// in the defaults at once; the button then quits and relaunches the product. As a launch service it holds the chain
// while the prompt is open (except on the first launch, when it asks half an hour later). It is not in the start-up
// list. Main thread only.
class OVMicrophoneIndicatorSwitchService : public ui::WindowController, public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVMicrophoneIndicatorSwitchService";
    static constexpr const char* kNibName = "OVHideMicrophoneIndicatorPrompt";
    static constexpr const char* kTitleKey = "Hide Microhone Indicator Title";
    static constexpr const char* kMessageKey = "Hide Microhone Indicator Message";
    static constexpr const char* kMessageHighlightKey = "Hide Microhone Indicator Message Highlight";
    static constexpr const char* kImpactMessageKey = "Hide Microhone Indicator impact Message";
    static constexpr const char* kImpactMessageHighlightKey = "Hide Microhone Indicator impact Message Highlight";
    static constexpr const char* kImpactListKey = "Hide Microhone Indicator impact List";
    static constexpr const char* kSettingPathKey = "Hide Microhone Indicator Setting Path Field";
    static constexpr const char* kCheckboxTextKey =
        "Turn on this setting to enable the feature to change volume of other audio applications.";
    static constexpr const char* kCloseKey = "Close";
    static constexpr const char* kQuitAndRelaunchKey = "Quit and Relaunch";
    static constexpr const char* kShouldUseTapPlaythroughKey = "ShouldUseTapPlaythrough";
    static constexpr const char* kUserActionStateUseTapPlaythroughKey = "kUserActionStateUseTapPlaythrough";
    static constexpr const char* kBeginLogLine = "slow launch debug microphone indicator begin";
    static constexpr const char* kEndLogLine = "slow launch debug microphone indicator end";
    static constexpr double kFirstLaunchDelay = 1800.0;
    // Process taps arrive with this platform version.
    static constexpr int64_t kFirstTapMajorVersion = 15;

    // What the service reads of the program around it; each empty entry takes the program's own.
    struct Environment {
        // The device manager's system-wide access state.
        std::function<OVDeviceAccessState()> systemwideState;
        // The application state's launch type (3: the first launch).
        std::function<int64_t()> launchType;
        // The main window, opened when there is none; null when it cannot be had.
        std::function<std::shared_ptr<ui::Window>()> mainWindow;
    };

    // The prompt's colours.
    static ui::Color titleColor();
    static ui::Color textColor();
    static ui::Color highlightOrange();
    static ui::Color highlightRed();
    static ui::Color checkboxTextColor();
    static ui::Color relaunchFillColor();
    static ui::Color promptBackgroundColor();

    explicit OVMicrophoneIndicatorSwitchService(Environment environment = {});
    ~OVMicrophoneIndicatorSwitchService() override;

    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const ApplicationService::Notification& notification,
                                       Completion completion) override;

    // Loads the prompt, sets its texts and, when the main window can be had, dims it and centres the prompt over it.
    void showMicrophoneIndicatorPrompt();
    // The box (or its text) was clicked: switches the capture way.
    void handleMicrophoneIndicatorState(ActionTarget* sender);
    // The prompt's button: relaunches after the box switched the capture way on, else closes.
    void handleRelaunch(ActionTarget* sender);
    void windowWillClose();
    void setRelaunchButtonTitle(const std::string& title);
    // Takes the prompt and the overlay away and lets a waiting launch chain go on, once.
    void dismissPrompt();

    void loadWindow() override;

    ui::TextField* microhpneIndicatorHideTitle() const { return title_.get(); }
    ui::TextField* microhpneIndicatorHideDescription() const { return description_.get(); }
    ui::TextField* microhpneIndicatorHideImpactDescription() const { return impactDescription_.get(); }
    ui::TextField* microhpneIndicatorHideImpactList() const { return impactList_.get(); }
    ui::TextField* microhpneIndicatorHideSettingPathField() const { return settingPath_.get(); }
    ui::Button* hideMicrophoneIndicatorCheckbox() const { return checkbox_.get(); }
    ui::Button* hideMicrophoneIndicatorButton() const { return checkboxText_.get(); }
    OVSmallStrokeButton* relaunchButton() const { return relaunchButton_.get(); }
    OVCustomBackgroundView* backgroundView() const { return backgroundView_.get(); }
    // Whether a launch chain waits for the prompt to close.
    bool holdsCompletion() const { return static_cast<bool>(completion_); }
    bool hasFirstLaunchTimer() const;

    // A text in one colour with the first occurrence of `highlight` in another (none when it does not occur).
    static ui::AttributedString highlightedText(const std::string& text, const std::string& highlight,
                                                ui::Color highlightColor);

private:
    void setTexts();
    void layoutPrompt();
    bool placeOverMainWindow();
    OVDeviceAccessState systemwideState() const;

    Environment environment_;
    std::shared_ptr<ui::TextField> title_;
    std::shared_ptr<ui::TextField> description_;
    std::shared_ptr<ui::TextField> impactDescription_;
    std::shared_ptr<ui::TextField> impactList_;
    std::shared_ptr<ui::TextField> settingPath_;
    std::shared_ptr<ui::Button> checkbox_;
    std::shared_ptr<ui::Button> checkboxText_;
    std::shared_ptr<OVSmallStrokeButton> relaunchButton_;
    Completion completion_;
    std::shared_ptr<OVCustomBackgroundView> backgroundView_;
    std::weak_ptr<ui::Window> mainWindow_;
    std::shared_ptr<fnd::NotificationCenter::Observation> willClose_;
    std::shared_ptr<fnd::Timer> firstLaunchTimer_;
    std::shared_ptr<OVMicrophoneIndicatorSwitchService> keepWhileShown_;
};
