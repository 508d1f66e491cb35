#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include <functional>
#include <memory>

class OVBlurBackgroundViewController;

// Radio is offered to signed-in users only: true while the application state has an active account. The browser,
// its radio side and the search pop-over all ask this one rule.
bool shouldEnableRadioService();

// Puts the login window (made by its class name "OVLoginUIViewController") over the main window on a blurred
// backdrop, and reports a completed sign-in. Without a registered login class or a main window nothing is shown
// and the completion is never called. Make it with make(): the login window holds it weakly as its delegate.
// Main thread only.
class OVRadioValidator : public OVLoginUIViewControllerDelegate, public std::enable_shared_from_this<OVRadioValidator> {
public:
    static constexpr const char* kLoginClassName = "OVLoginUIViewController";
    static constexpr const char* kScreenTitleKey = "Unlock Radio Login Screen Title";
    static constexpr const char* kScreenDescriptionKey = "Unlock Radio Login Screen Description";
    // The login window is this much narrower and lower than the backdrop, centred on it.
    static constexpr double kWidthInset = 165.5;
    static constexpr double kHeightInset = 131.0;

    using Completion = std::function<void(bool loggedIn)>;

    static std::shared_ptr<OVRadioValidator> make();
    ~OVRadioValidator() override;
    OVRadioValidator(const OVRadioValidator&) = delete;
    OVRadioValidator& operator=(const OVRadioValidator&) = delete;

    // Shows the login unless one is already shown; either way the completion replaces any earlier one.
    void validate(Completion completion);
    // Takes the backdrop away and closes the login window (nothing when none is shown).
    void dismissLogin();
    // The login window's report: dismisses, then calls the completion with true. The completion stays stored.
    void didCompleteLogin() override;

    const std::shared_ptr<OVLoginWindow>& loginUIViewController() const { return loginUIViewController_; }
    const std::shared_ptr<OVBlurBackgroundViewController>& backgroundViewController() const {
        return backgroundViewController_;
    }
    bool hasCompletion() const { return static_cast<bool>(validatorCompletion_); }

private:
    OVRadioValidator();

    std::shared_ptr<OVLoginWindow> loginUIViewController_;
    std::shared_ptr<OVBlurBackgroundViewController> backgroundViewController_;
    Completion validatorCompletion_;
};
