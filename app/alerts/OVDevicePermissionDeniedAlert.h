#pragma once

#include "app/mainwindow/OVRouterEnvironment.h"

#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <functional>
#include <memory>

class OVCustomBackgroundView;
class OVSmallStrokeButton;

namespace ui {
class TextField;
}

// Explains why system-wide enhancement needs sound input and where the user grants it, with a button that opens the
// place to grant it. Not modal. The router keeps the one window and shows it again on later needs; the texts follow
// the flag the window was made with. Whichever way it is closed, the router hears of it once. Main thread only.
class OVDevicePermissionDeniedAlert : public ui::WindowController, public ui::WindowDelegate, public OVPermissionNotice {
public:
    static constexpr const char* kNibName = "OVDevicePermissioNDeniedAlertWindow";
    static constexpr const char* kFirstParagraphKey =
        "Orvo requires to be the audio input device, in order to receive the system's audio to enhance it. As you "
        "have not allowed Orvo to be the audio input device, it cannot enhance your system's audio.";
    static constexpr const char* kShortSecondParagraphKey =
        "To allow the access, go to\nSystem Preferences > Security & Privacy >\nPrivacy > Microphone > Click on the "
        "checkbox \"Orvo 3D\"";
    static constexpr const char* kLongSecondParagraphKey =
        "As you have not allowed Orvo to be the audio input device,\nit cannot enhance your system's audio.\nTo allow "
        "the access, go to\nSystem Preferences > Security & Privacy >\nPrivacy > Microphone > Click on the checkbox "
        "\"Orvo 3D\"";
    static constexpr const char* kGotoKey = "Or, Go to";
    static constexpr const char* kButtonKey = "System preferences";

    // `didClose` is the router's step after the window closed.
    OVDevicePermissionDeniedAlert(bool isDeniedFromAlert, std::function<void()> didClose);
    ~OVDevicePermissionDeniedAlert() override;

    bool isDeniedFromAlert() const { return isDeniedFromAlert_; }
    void showUI() override;
    void closeUI(ActionTarget* sender);
    void openSystemPreferences(ActionTarget* sender);

    void loadWindow() override;
    void windowDidLoad() override;
    void windowWillClose(const Notification& notification) override;

    ui::TextField* descriptionField1() const { return descriptionField1_.get(); }
    ui::TextField* descriptionField2() const { return descriptionField2_.get(); }
    ui::TextField* gotoLabel() const { return gotoLabel_.get(); }
    OVSmallStrokeButton* systemPreferencesButton() const { return systemPreferencesButton_.get(); }
    OVCustomBackgroundView* backgroundView() const { return backgroundView_.get(); }

private:
    void layoutFields();
    void tellRouter();

    bool isDeniedFromAlert_;
    std::function<void()> didClose_;
    std::shared_ptr<OVCustomBackgroundView> backgroundView_;
    std::shared_ptr<ui::TextField> descriptionField1_;
    std::shared_ptr<ui::TextField> descriptionField2_;
    std::shared_ptr<ui::TextField> gotoLabel_;
    std::shared_ptr<OVSmallStrokeButton> systemPreferencesButton_;
    double desc1Height_ = 0.0;
    double desc2Top_ = 12.0;
};
