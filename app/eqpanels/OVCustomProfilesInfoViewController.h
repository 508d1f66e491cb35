#pragma once

#include "app/eqpanels/OVSaveOptionDelegate.h"
#include "app/eqpanels/OVSaveWindowDelegate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVColorBorderView;
class OVProfileListWindowController;
class OVSaveOptionWindowController;

namespace store {
class ManagedObject;
}

namespace ui {
class Button;
class Rect;
} // namespace ui

// The profile title in the main window's title bar: the active profile's name and a drop-down arrow, both opening
// the profile list under the title; the list's Save opens the save options in its place, and the choice made there
// is carried out here (a new profile, or the stored active profile overwritten). The title follows every profile
// change and is disabled while the product is off. The title bar makes it by its registered class name and lays its
// view into its profile container. Main thread only.
class OVCustomProfilesInfoViewController : public ui::ViewController,
                                           public OVSaveWindowDelegate,
                                           public OVSaveOptionDelegate {
public:
    static constexpr const char* kClassName = "OVCustomProfilesInfoViewController";
    static constexpr const char* kNibName = "OVCustomProfilesInfoViewController";
    static constexpr double kViewWidth = 212;
    static constexpr double kViewHeight = 32;
    // The list hangs this far below the container, the save options this far.
    static constexpr double kListGap = 3;
    static constexpr double kSaveGap = 1;

    OVCustomProfilesInfoViewController();
    ~OVCustomProfilesInfoViewController() override;

    // Registers the class "OVCustomProfilesInfoViewController" and its interface (start-up, once).
    static void registerClass();

    // Outlets the interface sets.
    std::shared_ptr<ui::Button> dropDownButton;
    std::shared_ptr<ui::Button> profileTitleButton;
    std::shared_ptr<OVColorBorderView> backgrounView;

    const std::shared_ptr<OVSaveOptionWindowController>& saveWindowController() const { return saveWindowController_; }
    const std::shared_ptr<OVProfileListWindowController>& profileListWindowController() const {
        return profileListWindowController_;
    }

    void viewDidLoad() override;
    void setupUI();
    void actionEventWithNotification(const fnd::NotificationCenter::Notification& notification);

    // From either button: shows the list under the title, or hides it when shown.
    void openProfilesList(ui::ActionTarget* sender);

    void showSaveOptions() override;
    void addNewItemWithName(const std::string& name) override;
    void overwriteCurrentItem() override;
    // Either window hid: both controllers go, so the next opening reads everything afresh.
    void popOverDidClose() override;

private:
    void updateEnabledState();
    // The container's frame on screen and its bottom edge there; none while the view is not in a title bar.
    struct Anchor {
        double x;
        double width;
        double height;
        double bottom;
    };
    std::optional<Anchor> anchor() const;
    // The profile named by "ActiveProfileIdentifier" ("Profile_01" stored when missing); none when not stored.
    static std::shared_ptr<store::ManagedObject> storedActiveProfile();

    std::shared_ptr<OVSaveOptionWindowController> saveWindowController_;
    std::shared_ptr<OVProfileListWindowController> profileListWindowController_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
