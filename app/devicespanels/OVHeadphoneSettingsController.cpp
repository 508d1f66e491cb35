/*
 * Shows the headphone profiles as a horizontal row of tiles with a heading and two arrows. The nib
 * builder makes the fixed views, and the first appearance adds the collection controller, which
 * comes back here for the number of tiles and for each tile. The tiles share this controller's
 * model and reach it as their delegate, so the model's active index is what every refresh marks as
 * chosen. While the view is shown, a notification about the output device leads to a reload, a new
 * selection and a new heading colour. Selection refreshes are queued on the main queue and do
 * nothing if the controller has gone by then.
 */
#include "app/devicespanels/OVHeadphoneSettingsController.h"

#include "app/controls/OVCollectionViewController.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomScrollView.h"
#include "app/controls/OVFont.h"
#include "app/core/SystemInformation.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVHeadphoneCollectionItem.h"
#include "app/devicespanels/OVOutputDeviceHandlerDelegate.h"
#include "app/effects/OVHeadphoneSettingsModel.h"

#include "platform/audio/units/FourCC.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kDataSourceInternalSpeaker = au::fourcc("ispk");
constexpr double kHeadingFontSize = 15;
// The first system whose collection view the carousel was drawn for, as major × 100 + minor.
constexpr int64_t kNewCollectionViewSystem = 1012;
// The tile a second page starts with.
constexpr int kSecondPageFirstTile = 4;

// Matches the area the pop-over gives its tabs, 724 - 162 = 562 wide and 178 high.
constexpr double kWidth = 562;
constexpr double kHeight = 178;
constexpr double kArrowSize = 20;
constexpr double kHeadingHeight = 20;
// Leaves 178 - 150 = 28 above the row, where the heading and the arrows sit from y 156 to 176.
constexpr double kCarouselHeight = 150;
// A little narrower than a page, so that a row scrolled to its second page (tile 4 at the left) ends short of two
// pages and Previous goes back to the beginning.
constexpr double kCarouselWidth = 550;

bool buildNib(ui::ActionTarget& owner) {
    // The outlets and actions belong to this one class, so any other owner is refused before a
    // view is made.
    auto* controller = dynamic_cast<OVHeadphoneSettingsController*>(&owner);
    if (!controller) {
        return false;
    }
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    auto heading = ui::TextField::labelWithString("");
    heading->setFrame({4, kHeight - kHeadingHeight - 2, 400, kHeadingHeight});
    heading->setAutoresizingMask(ui::View::kMinYMargin | ui::View::kWidthSizable);
    root->addSubview(heading);

    auto makeArrow = [&](double x, const char* action,
                         void (OVHeadphoneSettingsController::*method)(ui::ActionTarget*)) {
        auto arrow = std::make_shared<ui::Button>(ui::Rect{x, kHeight - kArrowSize - 2, kArrowSize, kArrowSize});
        arrow->setBordered(false);
        arrow->setTitle("");
        arrow->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
        arrow->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMinYMargin);
        arrow->setTarget(controller);
        arrow->setAction(ui::Action(action, method));
        root->addSubview(arrow);
        return arrow;
    };
    // Previous sits at 562 - 40 - 10 = 512 and ends at 532; Next starts at 538, 6 further on, and
    // stops 4 short of the right edge.
    controller->previousButton =
        makeArrow(kWidth - 2 * kArrowSize - 10, "scrollToBegining:", &OVHeadphoneSettingsController::scrollToBegining);
    controller->nextButton =
        makeArrow(kWidth - kArrowSize - 4, "scrollToEnd:", &OVHeadphoneSettingsController::scrollToEnd);

    // Centred: (562 - 550) / 2 = 6 points on either side, and the flexible margins keep it so when
    // the width changes.
    auto container = std::make_shared<OVCustomBackgroundView>(
        ui::Rect{(kWidth - kCarouselWidth) / 2, 0, kCarouselWidth, kCarouselHeight});
    container->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin | ui::View::kHeightSizable);
    root->addSubview(container);
    controller->heading = heading;
    controller->collectionViewContainer = container;
    controller->setView(root);
    return true;
}

std::string localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

} // namespace

// A null model is replaced by a new one and a null device manager by the shared one, so both can
// be used without a test later. A null macDevice stays null until currentMacDevice looks it up.
OVHeadphoneSettingsController::OVHeadphoneSettingsController(std::shared_ptr<OVHeadphoneSettingsModel> model,
                                                             std::shared_ptr<OrvoDeviceManager> deviceManager,
                                                             std::shared_ptr<OVMacDevice> macDevice)
    : ui::ViewController(kNibName),
      headphoneSettingsModel_(model ? std::move(model) : std::make_shared<OVHeadphoneSettingsModel>()),
      deviceManager_(deviceManager ? std::move(deviceManager) : OrvoDeviceManager::shared()),
      macDevice_(std::move(macDevice)) {
    // Done here so that the nib is known by the time the view is first asked for, even if no
    // start-up call registered it.
    registerNib();
}

OVHeadphoneSettingsController::~OVHeadphoneSettingsController() {
    switchObservation_.reset();
    // The arrows are shared and may outlive the controller, so a target that still points here is
    // cleared.
    for (const auto& arrow : {previousButton, nextButton}) {
        if (arrow && arrow->target() == this) {
            arrow->setTarget(nullptr);
        }
    }
}

void OVHeadphoneSettingsController::registerNib() {
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
    OVHeadphoneCollectionItem::registerNib();
}

std::shared_ptr<OVHeadphoneSettingsController> OVHeadphoneSettingsController::self() {
    // shared_from_this needs a shared_ptr that already owns the object, so this cannot be called
    // from the constructor or on a controller made on the stack.
    return std::static_pointer_cast<OVHeadphoneSettingsController>(shared_from_this());
}

double OVHeadphoneSettingsController::pageWidth() {
    // The system code is major × 100 + minor: 10.11 gives 1011 and takes the older width, while
    // 10.12 gives 1012 and 11.0 gives 1100, which take the newer one.
    return currentOSVersionCode() >= kNewCollectionViewSystem ? kPageWidth : kOlderSystemsPageWidth;
}

OVHeadphoneCollectionItem* OVHeadphoneSettingsController::tileAtIndex(int index) const {
    // Callers may pass the model's -1 for "no active profile" straight in and get null back. An
    // item that is missing or of another class gives null too.
    if (!collectionVC_ || index < 0) {
        return nullptr;
    }
    return dynamic_cast<OVHeadphoneCollectionItem*>(collectionVC_->itemAtIndex(index));
}

// ---- Life cycle.

void OVHeadphoneSettingsController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    if (collectionViewContainer) {
        collectionViewContainer->setBackgroundColor(kCarouselBackground);
        collectionViewContainer->setNeedsDisplay(true);
    }
    if (heading) {
        heading->setFont(OVFont::defaultLightFontWithSize(kHeadingFontSize));
        heading->setTextColor(kHeadingColor);
        heading->setStringValue(localized(kHeadingText));
    }
    // Comes after the plain colour has been set, because it may replace it with the dimmed one.
    updateHeadingState();

    // The observer holds only a weak pointer, so a registered notification does not keep the
    // controller alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    switchObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kOutputDeviceSwitchNotification, nullptr, nullptr, [weak](const fnd::NotificationCenter::Notification&) {
            if (auto shown = std::static_pointer_cast<OVHeadphoneSettingsController>(weak.lock())) {
                shown->outputDataSourceChanged();
            }
        });

    // Made once and kept, so appearing again does not add a second row to the container.
    if (!collectionVC_) {
        makeCollectionController();
    }
    updateArrows();
}

void OVHeadphoneSettingsController::makeCollectionController() {
    // One kind of collection view serves every system here, so the older nib's choice falls away.
    collectionVC_ = std::make_shared<OVCollectionViewController>();
    // The data source, delegate and present mode are set before view() is first called, so they
    // are in place when the collection's view is made.
    collectionVC_->datasource = std::weak_ptr<OVCollectionViewDatasource>(self());
    collectionVC_->delegate = std::weak_ptr<OVCollectionViewDelegate>(self());
    collectionVC_->presentMode = kPresentMode;
    if (!collectionViewContainer) {
        return;
    }
    const std::shared_ptr<ui::View>& row = collectionVC_->view();
    // The container's colour is the carousel's background; the scroll view would cover it with the window's grey.
    collectionVC_->scrollView()->setDrawsBackground(false);
    collectionViewContainer->addSubview(row);
    // Without this, the constraints made from the autoresizing mask would compete with the four
    // below.
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The bottom constant pushes the row past the container's lower edge by the scroll bar's
    // height less 1: a bar 15 high would put the row's bottom 14 below it.
    ui::LayoutConstraint::activateConstraints({
        row->leadingAnchor().constraintEqualToAnchor(collectionViewContainer->leadingAnchor()),
        row->trailingAnchor().constraintEqualToAnchor(collectionViewContainer->trailingAnchor()),
        row->topAnchor().constraintEqualToAnchor(collectionViewContainer->topAnchor()),
        row->bottomAnchor().constraintEqualToAnchor(collectionViewContainer->bottomAnchor(),
                                                    collectionVC_->scrollbarHeight() - 1),
    });
    // Laid out at once, so that the row has its real size when viewWillAppear goes on to
    // updateArrows.
    collectionViewContainer->layoutSubtreeIfNeeded();
}

void OVHeadphoneSettingsController::viewDidAppear() {
    ui::ViewController::viewDidAppear();
    const int64_t active = headphoneSettingsModel_->activeProfileIndex();
    // An index of -1 means no profile is active, and the row then stays where it is.
    if (active != -1 && collectionVC_) {
        collectionVC_->scrollToIndex(static_cast<int>(active));
    }
}

void OVHeadphoneSettingsController::viewDidDisappear() {
    ui::ViewController::viewDidDisappear();
    // Ends the notifications while the view is away; viewWillAppear registers again.
    switchObservation_.reset();
}

// ---- The collection's questions.

int OVHeadphoneSettingsController::numberOfItemsForCollectionView(ui::CollectionView&) {
    return static_cast<int>(headphoneSettingsModel_->headphoneProfiles().size());
}

std::shared_ptr<ui::CollectionViewItem> OVHeadphoneSettingsController::itemAtIndex(int index,
                                                                                   ui::CollectionView& collectionView) {
    // Registered on each request, ahead of makeItemWithIdentifier, so the identifier is known
    // however the collection view came about.
    collectionView.registerItemFactory(OVHeadphoneCollectionItem::kNibName,
                                       [] { return std::make_shared<OVHeadphoneCollectionItem>(); });
    auto tile = std::dynamic_pointer_cast<OVHeadphoneCollectionItem>(
        collectionView.makeItemWithIdentifier(OVHeadphoneCollectionItem::kNibName, {0, index}));
    if (!tile) {
        return nullptr;
    }
    // The delegate and the model go in before configure, so that the tile has both when it sets
    // itself up for its index.
    tile->delegate = std::weak_ptr<OVHeadphoneCollectionItemDelagate>(self());
    tile->headphoneDatModel = headphoneSettingsModel_;
    tile->configure(index);
    return tile;
}

void OVHeadphoneSettingsController::boundsDidChange() {
    // Scrolling by other means than the arrows arrives here, which keeps the arrows in step with
    // the visible tiles.
    updateArrows();
}

// ---- Looks.

void OVHeadphoneSettingsController::updateHeadingState() {
    if (heading) {
        // With a virtual output or the internal speaker there is no headphone to choose for, so
        // the heading is dimmed; it returns to full colour on the next call once neither holds.
        const bool noChoice = isOutputVirtualDevice() || isOutputInternalSpeaker();
        heading->setTextColor(noChoice ? kDimmedHeadingColor : kHeadingColor);
    }
}

void OVHeadphoneSettingsController::updateArrows() {
    if (!collectionVC_ || !previousButton || !nextButton) {
        return;
    }
    auto show = [](ui::Button& arrow, const char* image, bool shown) {
        arrow.setImage(ui::Image::named(image));
        arrow.setHidden(!shown);
    };
    // The first tile is tested before the last, so at the beginning Previous hides and Next shows
    // without the other end being asked. Between the two ends both arrows show.
    if (collectionVC_->isFirstItemVisible()) {
        show(*previousButton, kPreviousDisableImage, false);
        show(*nextButton, kNextActiveImage, true);
    } else if (collectionVC_->isLastItemVisible()) {
        show(*previousButton, kPreviousActiveImage, true);
        show(*nextButton, kNextDisableImage, false);
    } else {
        show(*previousButton, kPreviousActiveImage, true);
        show(*nextButton, kNextActiveImage, true);
    }
}

// ---- Arrows.

void OVHeadphoneSettingsController::scrollToBegining(ui::ActionTarget*) {
    if (!collectionVC_) {
        return;
    }
    const ui::Rect visible = collectionVC_->scrollPosition();
    // Counts whole pages up to the right edge of what is visible, not the left. Were a page 560
    // wide, x = 560 would give (560 + 550) / 560 = 1.98, so 1 and back to the beginning; x = 1120
    // would give 2.98, so 2 and back to tile 4.
    const auto page = static_cast<int64_t>(std::floor((visible.origin.x + visible.size.width) / pageWidth()));
    if (page <= 1) {
        collectionVC_->scrollToBegining();
    } else if (page == 2) {
        collectionVC_->scrollToNewPoint(collectionVC_->frameForIndex(kSecondPageFirstTile).origin);
    } else {
        collectionVC_->scrollToEnd();
    }
    updateArrows();
}

void OVHeadphoneSettingsController::scrollToEnd(ui::ActionTarget*) {
    if (!collectionVC_) {
        return;
    }
    const double x = collectionVC_->scrollPosition().origin.x;
    const double width = collectionVC_->view()->frame().size.width;
    // Guards the division below: a row that has no width yet is left alone, and the negated test
    // also catches a NaN.
    if (!(width > 0)) {
        return;
    }
    // Counts by the left edge. With a width of 550, x = 300 rounds down to 0 and goes on to tile
    // 4, while x = 560 is past 552 and rounds up to 2, which goes to the end. A negative x, from a
    // row pulled past its start, gives -1 and returns to the beginning.
    const auto page = static_cast<int64_t>(x > width + 2 ? std::ceil(x / width) : std::floor(x / width));
    if (page == 0) {
        collectionVC_->scrollToNewPoint(collectionVC_->frameForIndex(kSecondPageFirstTile).origin);
    } else if (page >= 1) {
        collectionVC_->scrollToEnd();
    } else {
        collectionVC_->scrollToBegining();
    }
    updateArrows();
}

// ---- Refreshes.

void OVHeadphoneSettingsController::refreshSelection() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Queued rather than done at once, so the block sees the model as it is after the caller has
    // finished. The weak pointer lets the controller go in the meantime.
    fnd::DispatchQueue::main()->async([weak] {
        auto carousel = std::static_pointer_cast<OVHeadphoneSettingsController>(weak.lock());
        if (!carousel || !carousel->collectionVC_) {
            return;
        }
        if (const auto& view = carousel->collectionVC_->collectionView()) {
            // Only visible tiles are cleared here. All of them are, since the index that was
            // active before is not known at this point.
            for (ui::CollectionViewItem* item : view->visibleItems()) {
                if (auto* tile = dynamic_cast<OVHeadphoneCollectionItem*>(item)) {
                    tile->setChosen(false);
                }
            }
        }
        const int64_t active = carousel->headphoneSettingsModel_->activeProfileIndex();
        if (active != -1) {
            // Scrolled first, so that the tile is in view when it is looked up and configured.
            carousel->collectionVC_->scrollToIndex(static_cast<int>(active));
            if (OVHeadphoneCollectionItem* tile = carousel->tileAtIndex(static_cast<int>(active))) {
                tile->configure(active);
            }
        }
        // On the internal speaker the first tile stands for the speaker whatever kind is stored, so it is shown
        // chosen again after the clearing above.
        if (carousel->isOutputInternalSpeaker()) {
            if (OVHeadphoneCollectionItem* first = carousel->tileAtIndex(0)) {
                first->configure(0);
            }
        }
    });
}

void OVHeadphoneSettingsController::headphoneTypeChanged() {
    refreshSelection();
}

void OVHeadphoneSettingsController::outputDataSourceChanged() {
    // Although it is called first, its work is queued, so on the main thread the tiles are marked
    // only after this method has asked for the reload.
    refreshSelection();
    if (collectionVC_) {
        collectionVC_->reloadItems();
    }
    updateHeadingState();
}

// ---- The tiles' questions.

void OVHeadphoneSettingsController::clearActiveItem() {
    // Works on the index the model holds now, so it has to run before a new profile is stored;
    // afterwards it would clear the new tile and leave the old one chosen.
    const int64_t active = headphoneSettingsModel_->activeProfileIndex();
    if (OVHeadphoneCollectionItem* tile = tileAtIndex(static_cast<int>(active))) {
        tile->setChosen(false);
    }
}

bool OVHeadphoneSettingsController::isOutputInternalSpeaker() {
    const hal::ObjectID active = deviceManager_->activeDeviceId();
    const auto& devices = deviceManager_->devices();
    const bool listed =
        std::any_of(devices.begin(), devices.end(), [active](const Device& device) { return device.id() == active; });
    // The data source is asked for only when the active device is in the manager's list, so an id
    // that has dropped out of it counts as not the internal speaker.
    return listed && outputDataSourceOfDevice(active) == kDataSourceInternalSpeaker;
}

bool OVHeadphoneSettingsController::isOutputVirtualDevice() {
    // The delegate is held weakly; once the device list is gone, or if none was set, the output
    // counts as not virtual.
    auto list = delegate.lock();
    return list && list->isActiveOutputDeviceVirtual();
}

std::shared_ptr<OVMacDevice> OVHeadphoneSettingsController::currentMacDevice() {
    // Looked up on first use and then kept. If the lookup gives null, the next call tries again.
    if (!macDevice_) {
        macDevice_ = OVDeviceDetecter().currentDevice();
    }
    return macDevice_;
}
