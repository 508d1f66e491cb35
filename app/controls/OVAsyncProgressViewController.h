#pragma once

#include "platform/foundation/Timer.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class TextField;
class Window;
} // namespace ui

class OVCustomBackgroundView;
class OVSmallStrokeButton;

// A small dark window whose message ends in dots that cycle every 0.28 s while the owner's task runs, modal or as
// an ordinary key window. Cancel calls the owner's handler and leaves the window up; OK and the close button only
// hide it; the owner ends it with closeProgressUI. Each show builds the window anew and restarts at one dot.
class OVAsyncProgressViewController : public ui::ViewController, public ui::WindowDelegate {
public:
    static constexpr const char* kNibName = "OVAsyncProgressViewController";
    static constexpr double kDotsInterval = 0.28;

    OVAsyncProgressViewController();
    ~OVAsyncProgressViewController() override;

    // Taking effect at the next show.
    bool isModal = false;
    bool shouldShowOK = false;
    std::optional<std::string> message;

    bool shouldEnableCancel() const { return shouldEnableCancel_; }
    void setShouldEnableCancel(bool enable);
    bool shouldHideCancel() const { return shouldHideCancel_; }
    void setShouldHideCancel(bool hide);
    bool showTitleBarPrimaryButtons() const { return showTitleBarPrimaryButtons_; }
    void setShowTitleBarPrimaryButtons(bool show);

    std::shared_ptr<ui::Window> progressWindow;
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::shared_ptr<ui::TextField> messageField;
    std::shared_ptr<OVCustomBackgroundView> titleBarView;
    std::shared_ptr<OVSmallStrokeButton> cancelButton;
    std::shared_ptr<OVSmallStrokeButton> OKButton;
    int progressIndex() const { return progressIndex_; }
    bool isShowingProgress() const { return progressTimer_ != nullptr; }

    void openProgressUIWithCancelHandler(std::function<void()> handler);
    // Modal: returns once closeProgressUI or hideProgressUI ends the session.
    void showProgressUI();
    // Does nothing unless the window is up.
    void closeProgressUI();
    void hideProgressUI();

    void cancelAsynAction(ui::ActionTarget* sender);
    void OKAction(ui::ActionTarget* sender);
    bool windowShouldClose(ui::Window& window) override;

    static ui::TextAttributes defaultTextButtonAttributes();
    static ui::TextAttributes alternateTextButtonAttributes();

private:
    void didTriggerProgressTimer();
    void awakeFromNib();
    void setUpWindow();
    void setupButtons();
    void applyTitleBarButtons();
    std::string dottedMessage() const;

    bool shouldEnableCancel_ = true;
    bool shouldHideCancel_ = false;
    bool showTitleBarPrimaryButtons_ = false;
    int progressIndex_ = 0;
    std::shared_ptr<fnd::Timer> progressTimer_;
    std::function<void()> cancelCompletionHandler_;
};
