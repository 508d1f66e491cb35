#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class LayoutConstraint;
class TextField;
} // namespace ui

class OVCustomBackgroundView;
class OVInDeterminateCircularProgress;

// A dim panel over a busy screen with a spinner, and a message under it when there is one. Owners set the message,
// colour and gap, call loadCustomNib, give the view the host's bounds and add it; the spinner turns while the panel
// is on screen. The layout is fixed at loading: a later message shows only after another loadCustomNib.
class OVProgressController : public ui::ViewController {
public:
    static constexpr const char* kNibName = "OVProgressController";

    // With the interface file's name the view loads the ordinary way, keeping the file's gaps.
    explicit OVProgressController(std::string nibName = {});

    std::optional<std::string> message;
    ui::Color backgroundColor;
    double bottomSpacing = 0.0;

    std::shared_ptr<OVCustomBackgroundView> customBackgroundView;
    std::shared_ptr<ui::View> progressView;
    std::shared_ptr<OVInDeterminateCircularProgress> progressIndicator;
    std::shared_ptr<ui::LayoutConstraint> defaultVersionBottomSpacing;
    std::shared_ptr<ui::View> progressViewWithMessage;
    std::shared_ptr<OVInDeterminateCircularProgress> progressIndicatorWithMessage;
    std::shared_ptr<ui::TextField> progressMessage;
    std::shared_ptr<ui::LayoutConstraint> messageVersionBottomSpacing;

    // Registers an interface file of this panel's family: the dim background and the message block, and with
    // `withPlainBlock` the plain spinner block and both gaps. Returns true, for a static initializer.
    static bool registerLayout(const char* name, bool withPlainBlock);

    // Builds the panel anew with the gap and the current message.
    void loadCustomNib();
    // The spinner of the layout on show.
    OVInDeterminateCircularProgress* getActiveProgressIndicator() const;

    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;

protected:
    // A variant with its own interface file; it may leave out the plain spinner block and the gaps.
    OVProgressController(std::string nibName, const char* layoutName);

private:
    void applyLayout();

    const char* layoutName_ = kNibName;
};
