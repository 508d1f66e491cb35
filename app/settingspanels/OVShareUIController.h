#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

class OVShareViewControllerDelegate;

namespace ui {
class ActionTarget;
class Button;
class TextField;
} // namespace ui

// The share pane (scene "ShareUI_Mojave" of the page's storyboard): an overlay over its host with a title and a
// close button. Closing it tells the delegate, once, which removes the pane and drops it. Main thread only.
class OVShareUIController : public ui::ViewController {
public:
    static constexpr const char* kSceneIdentifier = "ShareUI_Mojave";
    static constexpr const char* kTitleKey = "Share Orvo 3D";

    OVShareUIController();
    ~OVShareUIController() override;

    // Held weakly.
    std::weak_ptr<OVShareViewControllerDelegate> delegate;

    // Outlets, made with the view.
    std::shared_ptr<ui::TextField> titleField;
    std::shared_ptr<ui::Button> closeButton;

    void loadView() override;
    // The close button's action: the pane resigns.
    void closeAction(ui::ActionTarget* sender);

private:
    bool closed_ = false;
};
