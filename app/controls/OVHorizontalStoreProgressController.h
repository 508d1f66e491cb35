#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class TextField;
}

class OVCustomBackgroundView;
class OVInDeterminateCircularProgress;

// The progress panel of the sign-out flows: only the message layout; without a message it shows just its dim
// background. Used as `OVProgressController` is.
class OVHorizontalStoreProgressController : public ui::ViewController {
public:
    // Spelt as the interface file is named.
    static constexpr const char* kNibName = "OVHorizintalProgressController";

    // With the interface file's name the view loads the ordinary way, keeping the file's gaps.
    explicit OVHorizontalStoreProgressController(std::string nibName = {});

    std::optional<std::string> message;
    ui::Color backgroundColor;

    std::shared_ptr<OVCustomBackgroundView> customBackgroundView;
    std::shared_ptr<ui::View> progressViewWithMessage;
    std::shared_ptr<OVInDeterminateCircularProgress> progressIndicatorWithMessage;
    std::shared_ptr<ui::TextField> progressMessage;

    void loadCustomNib();
    OVInDeterminateCircularProgress* getActiveProgressIndicator() const { return progressIndicatorWithMessage.get(); }

    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;

private:
    void applyLayout();
};
