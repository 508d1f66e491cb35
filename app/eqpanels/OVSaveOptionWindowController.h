#pragma once

#include "app/controls/OVOverlayViewClickDelegate.h"
#include "app/eqpanels/OVSaveOptionDelegate.h"

#include "platform/ui/Rect.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <string>

class OVColorBorderView;
class OVCustomButton;
class OVOverlayView;
class OVTextLineField;

namespace ui {
class LayoutConstraint;
class TextField;
} // namespace ui

// The drop-down that offers two ways to keep the current settings: a new item under a typed name, or the current
// item overwritten. It only collects the choice; the owner (the profile title for profiles, the equalizer panel for
// presets) sets the current name, whether overwriting is allowed and the delegate before the window first loads, and
// drops the controller when told popOverDidClose. Main thread only.
class OVSaveOptionWindowController : public ui::WindowController,
                                     public ui::TextFieldDelegate,
                                     public OVOverlayViewClickDelegate {
public:
    static constexpr const char* kNibName = "OVSaveOptionWindowController";
    static constexpr double kWindowWidth = 260;
    static constexpr double kWindowHeight = 112;
    static constexpr double kFadeDuration = 0.2;

    OVSaveOptionWindowController();
    ~OVSaveOptionWindowController() override;

    // Registers the interface "OVSaveOptionWindowController" (start-up, once).
    static void registerNib();

    // Outlets the interface sets.
    std::shared_ptr<OVOverlayView> overlayView;
    std::shared_ptr<OVColorBorderView> backgroundView;
    std::shared_ptr<OVTextLineField> newTitleField;
    std::shared_ptr<OVCustomButton> saveButton;
    std::shared_ptr<ui::TextField> oldTitleField;
    std::shared_ptr<ui::TextField> orField;
    std::shared_ptr<OVCustomButton> overwriteButton;
    std::shared_ptr<ui::LayoutConstraint> overwriteButtonWIdth;

    std::shared_ptr<OVSaveOptionDelegate> saveDelegate() const { return saveDelegate_.lock(); }
    void setSaveDelegate(std::weak_ptr<OVSaveOptionDelegate> delegate) { saveDelegate_ = std::move(delegate); }
    const std::string& currentName() const { return currentName_; }
    void setCurrentName(std::string name) { currentName_ = std::move(name); }
    bool allowsOverwrite() const { return allowsOverwrite_; }
    void setAllowsOverwrite(bool allows) { allowsOverwrite_ = allows; }
    bool isHidden() const { return isHidden_; }

    // Places the window centred under the anchor (screen coordinates), its top edge on the anchor's y, and fades it
    // in over 0.2 s.
    void showBelow(double x, double y, double width, double height);
    void hideWindow();

    void windowDidLoad() override;

    // Actions.
    void addNewItem(ui::ActionTarget* sender);
    void overwriteItem(ui::ActionTarget* sender);

    void controlTextDidChange(const Notification& notification) override;
    bool controlTextViewDoCommandBySelector(ui::Control& control, ui::TextView& textView,
                                            std::string_view command) override;
    bool viewDidResignActive(OVOverlayView& view) override;

private:
    std::string typedName() const;
    void focusNameField(ui::ActionTarget* sender);

    std::weak_ptr<OVSaveOptionDelegate> saveDelegate_;
    std::string currentName_;
    bool isHidden_ = true;
    bool allowsOverwrite_ = true;
};
