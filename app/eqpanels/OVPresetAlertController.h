#pragma once

#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/eqpanels/OVPresetAlertControllerDelegate.h"

#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

class OVCustomBackgroundView;

// The small notice that the earlier edition's presets came in. It has nothing to answer: it is centred and in front
// as soon as it is made, and the first time its window stops being key or main it tells its delegate once and hides
// (alpha 0, ordered out). It keeps the alert window's `descriptionField` but none of the alert's set-up: no button
// styling, fonts, alert bar or window dressing. The window comes from the nib "OVImportPresetAlert". Not reused:
// the owner makes a new one for the next import. Main thread only.
class OVPresetAlertController : public OVCustomAlertWindowController {
public:
    static constexpr const char* kNibName = "OVImportPresetAlert";
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 110;

    // Registers the nib "OVImportPresetAlert"; safe to call more than once.
    static void registerNib();
    // The alert catalogue's maker of the notice, described and not yet shown.
    static std::shared_ptr<OVPresetAlertController> makeWithDescription(const std::string& description);

    OVPresetAlertController();
    ~OVPresetAlertController() override;

    std::string getAlertXib() const override { return kNibName; }
    void loadWindow() override;
    void awakeFromNib();
    void ov_setupUI();
    void setAlertDescription(const std::string& description);
    void addObservers();
    void removeObservers();
    void windowDidResign();

    // The spelling is the product's own.
    void setCustomDeleagte(std::weak_ptr<OVPresetAlertControllerDelegate> delegate) {
        customDeleagte_ = std::move(delegate);
    }
    std::shared_ptr<OVPresetAlertControllerDelegate> customDeleagte() const { return customDeleagte_.lock(); }

    // Outlet.
    std::weak_ptr<OVCustomBackgroundView> backgroundView;

protected:
    void reStructureButtonConstraints(OVSmallStrokeButton&) override {}

private:
    std::weak_ptr<OVPresetAlertControllerDelegate> customDeleagte_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
