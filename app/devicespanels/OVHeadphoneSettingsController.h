#pragma once

#include "app/controls/OVCollectionViewDatasource.h"
#include "app/controls/OVCollectionViewDelegate.h"
#include "app/devicespanels/OVHeadphoneCollectionItemDelagate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Size.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>

class OVCollectionViewController;
class OVCustomBackgroundView;
class OVHeadphoneCollectionItem;
class OVHeadphoneSettingsModel;
class OVMacDevice;
class OVOutputDeviceHandlerDelegate;
class OrvoDeviceManager;

namespace ui {
class ActionTarget;
class Button;
class TextField;
} // namespace ui

// The Type tab of the headphone pop-over (nib "OVHeadphoneCollectionView"): a heading over a carousel of the
// headphone kinds, four tiles to a page, with previous and next arrows. The tile of the kind stored for the current
// device profile is on. On the internal speaker and on a virtual device the carousel offers no choice: every tile is
// dimmed and disabled, and on the internal speaker the first tile shows chosen. The choice goes through
// OVHeadphoneTypeChangeAction. Made when the tab opens, dropped when it closes. Main thread only.
class OVHeadphoneSettingsController : public ui::ViewController,
                                      public OVCollectionViewDatasource,
                                      public OVCollectionViewDelegate,
                                      public OVHeadphoneCollectionItemDelagate {
public:
    static constexpr const char* kNibName = "OVHeadphoneCollectionView";
    static constexpr const char* kOutputDeviceSwitchNotification = "ovOutputDeviceSwitchNotification";
    static constexpr const char* kHeadingText = "Select your headphone/speaker type";
    static constexpr ui::Size kCollectionViewSize{130, 141};
    static constexpr int itemsPerPage = 4;
    // The collection's presentation mode for this carousel.
    static constexpr uint64_t kPresentMode = 4;
    static constexpr double kPageWidth = 560;
    static constexpr double kOlderSystemsPageWidth = 600;
    static constexpr ui::Color kCarouselBackground = ui::Color::rgb(0.10546875, 0.11328125, 0.125, 1.0);
    static constexpr ui::Color kHeadingColor = ui::Color::rgb(0.25, 0.53515625, 0.99609375, 1.0);
    static constexpr ui::Color kDimmedHeadingColor = ui::Color::rgb(0.05859375, 0.99609375, 0.99609375, 0.12);
    static constexpr const char* kPreviousActiveImage = "Previous_Active";
    static constexpr const char* kPreviousDisableImage = "Previous_Disable";
    static constexpr const char* kNextActiveImage = "Next_Active";
    static constexpr const char* kNextDisableImage = "Next_Disable";

    // The model from the bundle's profile list; the device manager: the program's shared one; the family: the one
    // app/devices detects. Tests hand in their own.
    explicit OVHeadphoneSettingsController(std::shared_ptr<OVHeadphoneSettingsModel> model = nullptr,
                                           std::shared_ptr<OrvoDeviceManager> deviceManager = nullptr,
                                           std::shared_ptr<OVMacDevice> macDevice = nullptr);
    ~OVHeadphoneSettingsController() override;

    static void registerNib();

    // Outlets, set by the nib.
    std::shared_ptr<ui::TextField> heading;
    std::shared_ptr<OVCustomBackgroundView> collectionViewContainer;
    std::shared_ptr<ui::Button> nextButton;
    std::shared_ptr<ui::Button> previousButton;

    // The output-device list of the same panel.
    std::weak_ptr<OVOutputDeviceHandlerDelegate> delegate;

    const std::shared_ptr<OVCollectionViewController>& collectionVC() const { return collectionVC_; }
    const std::shared_ptr<OVHeadphoneSettingsModel>& headphoneSettingsModel() const { return headphoneSettingsModel_; }
    // The tile shown at a position, or nullptr.
    OVHeadphoneCollectionItem* tileAtIndex(int index) const;

    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;

    // ---- The collection's questions.
    int numberOfItemsForCollectionView(ui::CollectionView& collectionView) override;
    std::shared_ptr<ui::CollectionViewItem> itemAtIndex(int index, ui::CollectionView& collectionView) override;
    std::optional<ui::Size> collectionViewCellSize(ui::CollectionView&, int) override { return kCollectionViewSize; }
    std::optional<ui::Color> collectionViewBackgroundColor() override { return ui::Color::clear(); }
    void boundsDidChange() override;

    // ---- Arrows.
    void scrollToBegining(ui::ActionTarget* sender);
    void scrollToEnd(ui::ActionTarget* sender);

    // ---- Refreshes, run on the main queue while the controller lives.
    void headphoneTypeChanged();
    void outputDataSourceChanged();

    // ---- The tiles' questions.
    void clearActiveItem() override;
    bool isOutputInternalSpeaker() override;
    bool isOutputVirtualDevice() override;
    std::shared_ptr<OVMacDevice> currentMacDevice() override;

private:
    std::shared_ptr<OVHeadphoneSettingsController> self();
    void makeCollectionController();
    void updateHeadingState();
    void updateArrows();
    // Every shown tile off, then the stored kind's tile on again; queued on the main queue, held weakly.
    void refreshSelection();
    static double pageWidth();

    std::shared_ptr<OVCollectionViewController> collectionVC_;
    std::shared_ptr<OVHeadphoneSettingsModel> headphoneSettingsModel_;
    std::shared_ptr<OrvoDeviceManager> deviceManager_;
    std::shared_ptr<OVMacDevice> macDevice_;
    std::shared_ptr<fnd::NotificationCenter::Observation> switchObservation_;
};
