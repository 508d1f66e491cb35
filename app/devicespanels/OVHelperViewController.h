#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class LayoutConstraint;
class TextField;
} // namespace ui

// The content of the settings panels' small help pop-overs (nib "OVHelperView"): a help text and, below it, an
// optional note. A panel makes a new one for every click, presents it next to the help button and then gives it
// its texts, which resize the shown pop-over. Without a note the note line goes and the help text ends 12 points
// above the bottom. Main thread only.
class OVHelperViewController : public ui::ViewController {
public:
    static constexpr const char* kNibName = "OVHelperView";
    static constexpr double kWidth = 260;
    // The gap under the help text when there is no note.
    static constexpr double kBottomMarginWithoutNote = 12;

    explicit OVHelperViewController(std::string nibName = kNibName);

    // Registers the nib and the class under "OVHelperView"; start-up calls it once.
    static void registerNib();

    // Outlets.
    std::shared_ptr<ui::TextField> helpText;
    std::shared_ptr<ui::TextField> noteText;
    std::shared_ptr<ui::LayoutConstraint> helpBottomSpace;
    std::shared_ptr<ui::LayoutConstraint> helpBottomSpaceToSuperView;

    void setHelpText(const std::string& help, const std::optional<std::string>& note);

private:
    // The texts' heights for the pop-over's width, set with the texts.
    std::shared_ptr<ui::LayoutConstraint> helpHeight_;
    std::shared_ptr<ui::LayoutConstraint> noteHeight_;
};
