#pragma once

#include "app/accounts/FBLoginWCDelegate.h"
#include "platform/ui/ActionTarget.h"
#include "platform/ui/Rect.h"
#include "platform/ui/WindowController.h"

#include <memory>

class OVCustomBackgroundView;
namespace ui {
class Button;
class ProgressIndicator;
class TextField;
class Window;
} // namespace ui

// The sheet shown over the login window while the Facebook sign-in runs in the user's browser: "Continue in your
// browser", a progress indicator and a close button. It sits as a child window at a fixed place over its parent and
// cannot be moved on its own. Main thread only.
class OVFaceBookLoginWindowController : public ui::WindowController {
public:
    static constexpr const char* kNibName = "FacebookLogin";
    static constexpr double kWidth = 420;
    static constexpr double kHeight = 260;
    // Where the sheet sits relative to the parent window's origin.
    static constexpr double kOffsetX = 90;
    static constexpr double kOffsetY = 145;

    OVFaceBookLoginWindowController();
    ~OVFaceBookLoginWindowController() override;

    void loadWindow() override;

    // Places the sheet at `frame` above `parent` (when there is one) and shows it.
    void beginSheet(ui::Window* parent, const ui::Rect& frame);
    // Takes the sheet off its parent and closes it; nothing when it is not up.
    void endSheet();

    void showProgress();
    void hideProgress();
    bool hasAnimationMode() const { return hasAnimationMode_; }

    // The close button's action: tells the delegate.
    void closeButtonAction(ui::ActionTarget* sender);

    // Not owned; told of the close button.
    void setDelegate(FBLoginWCDelegate* delegate) { delegate_ = delegate; }

    const std::shared_ptr<OVCustomBackgroundView>& webViewHolder() const { return webViewHolder_; }
    const std::shared_ptr<OVCustomBackgroundView>& closeButtonHolder() const { return closeButtonHolder_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::ProgressIndicator>& profileProgressIndicator() const { return profileProgressIndicator_; }
    const std::shared_ptr<ui::TextField>& messageField() const { return messageField_; }

private:
    FBLoginWCDelegate* delegate_ = nullptr;
    bool hasAnimationMode_ = false;
    std::shared_ptr<OVCustomBackgroundView> webViewHolder_;
    std::shared_ptr<OVCustomBackgroundView> closeButtonHolder_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::ProgressIndicator> profileProgressIndicator_;
    std::shared_ptr<ui::TextField> messageField_;
};
