/*
 * Shows the audio clients as rows of an outline and turns what the user does in a row into volume
 * and mute calls. reloadAppNodes() copies the client list into nodes tagged with their row; the
 * outline asks for rows through the data source and delegate methods, and configure() fills each
 * row view from its node. A slider or button carries the same tag back, so an action finds client
 * and node by one index, calls the app-wide volume controller, updates the node and redraws just
 * that row. Client list notifications rebuild the nodes as a whole.
 */
#include "app/volumeviews/OVAppListViewController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomImageView.h"
#include "app/controls/OVCustomSliderCell.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/settings/OVDefaults.h"
#include "app/volume/OVAppwideVolumeController.h"
#include "app/volume/OVAudioClientList.h"
#include "app/volume/OVOtherAppsVolumeVM.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "app/volumeviews/OVOtherAppsTableCellView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

constexpr const char* kColumnIdentifier = "AppListColumn";
constexpr double kNameFontSize = 12;
constexpr double kDescriptionFontSize = 13;
constexpr double kSliderTrackHeight = 6;

ui::Color of256(double red, double green, double blue, double alpha = 1) {
    return ui::Color::rgb(red / 256.0, green / 256.0, blue / 256.0, alpha);
}

// A colour written as 0xRRGGBB, each channel over 256 as the product's other colours are.
ui::Color colorFromRGBHex(uint32_t hex, double alpha = 1) {
    // For 0x1577C1 the shifts and masks give 0x15, 0x77 and 0xC1, that is 21, 119 and 193, before
    // of256() scales them.
    return of256((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, alpha);
}

const ui::Color kNameColor = of256(195, 201, 219);
const ui::Color kPlayingNameColor = of256(134, 255, 154);
const ui::Color kPlayingMarkColor = of256(0, 255, 42);
const ui::Color kDescriptionColor = of256(101, 109, 120);
const ui::Color kSeparatorColor = of256(26, 26, 27);
const ui::Color kPercentColor = colorFromRGBHex(0xDBDCDB);
const ui::Color kDimmedPercentColor = colorFromRGBHex(0x848586);
const ui::Color kTrackRightColor = colorFromRGBHex(0x353839);
const ui::Color kTrackLeftColor = colorFromRGBHex(0x1577C1);

ui::AttributedString truncatingText(const std::string& text, const ui::Font& font, ui::Color color) {
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color;
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(text, attributes);
}

std::string localized(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key, "");
}

// What the list shows for a client the generator could not name: the command of its first process, else its id.
std::string processName(const OVAudioClient& client) {
    // Each process is tried for its command and then for its client name before the next one is
    // looked at, so a later process's command loses to an earlier one's name. If none has either,
    // the first process's id is shown as text; with no processes, or a null first one, the result
    // is empty.
    for (const auto& process : client.relatedClients()) {
        if (process && process->parentProcessInfo && !process->parentProcessInfo->cmd.empty()) {
            return process->parentProcessInfo->cmd;
        }
        if (process && process->clientName && !process->clientName->empty()) {
            return *process->clientName;
        }
    }
    return client.relatedClients().empty() || !client.relatedClients().front()
               ? std::string()
               : std::to_string(client.relatedClients().front()->processId);
}

// The row views are made from the nib too, and the nib wakes its owner for each.
std::shared_ptr<ui::View> makeRowView(OVAppListViewController* owner, const std::string& identifier) {
    auto cell = OVOtherAppsTableCellView::makeCell(identifier, OVAppListViewController::kWidth);
    // This call reaches awakeFromNib() again while the outline is being filled; there the awoken_
    // flag keeps it from rebuilding the nodes in the middle of that.
    owner->awakeFromNib();
    return cell;
}

bool buildNib(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<OVAppListViewController*>(&owner);
    if (!controller) {
        return false;
    }
    const ui::Rect frame(0, 0, OVAppListViewController::kWidth, OVAppListViewController::kHeight);
    auto root = std::make_shared<ui::View>(frame);
    auto scrollView = std::make_shared<ui::ScrollView>(frame);
    scrollView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    scrollView->setDrawsBackground(false);
    auto outline = std::make_shared<ui::OutlineView>(frame);
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(frame.width());
    outline->addTableColumn(column);
    outline->setOutlineTableColumn(column.get());
    outline->setIndentationPerLevel(0);
    outline->setIntercellSpacing({0, 0});
    for (const char* identifier :
         {OVOtherAppsTableCellView::kGroupIdentifier, OVOtherAppsTableCellView::kApplicationIdentifier}) {
        // The factories hold a plain pointer to the controller, so the outline must not be asked
        // to make rows after the controller is gone.
        outline->registerViewFactory(identifier,
                                     [controller, identifier] { return makeRowView(controller, identifier); });
    }
    outline->setDataSource(controller);
    outline->setDelegate(controller);
    scrollView->setDocumentView(outline);
    root->addSubview(scrollView);
    controller->view = root;
    controller->applistOutlineView = outline;
    // This has to come last: awakeFromNib() reads applistOutlineView, its window and its scroll
    // view, so the view tree and the controller's fields must be in place.
    controller->awakeFromNib();
    return true;
}

} // namespace

// applistVM_ is set before the nib loads, because loading ends in awakeFromNib(), which already
// builds the first nodes from it. The observers are added after that, so an update finds the views
// in place.
OVAppListViewController::OVAppListViewController(std::shared_ptr<OVOtherAppsVolumeVM> viewModel)
    : applistVM_(std::move(viewModel)) {
    registerNib();
    ui::Nib::loadNibNamed(kNibName, *this);
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const char* name : {OVAppwideVolumeController::kClientListUpdateNotification,
                             OVAppwideVolumeController::kActiveClientListUpdateNotification}) {
        observations_.push_back(center.addObserver(
            name, nullptr, nullptr, [this](const fnd::NotificationCenter::Notification&) { didUpdateAppList(); }));
    }
}

OVAppListViewController::~OVAppListViewController() {
    for (const auto& observation : observations_) {
        fnd::NotificationCenter::defaultCenter().remove(observation);
    }
    // The outline keeps plain pointers to its data source and delegate.
    if (applistOutlineView) {
        applistOutlineView->setDataSource(nullptr);
        applistOutlineView->setDelegate(nullptr);
    }
    appNodes_.reset();
    applistVM_.reset();
}

void OVAppListViewController::registerNib() {
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
}

// Called once for the nib and again for each row view made. The focus part at the top runs each
// time; everything below the awoken_ check runs once.
void OVAppListViewController::awakeFromNib() {
    if (applistOutlineView && applistOutlineView->window()) {
        applistOutlineView->window()->makeFirstResponder(applistOutlineView.get());
    }
    if (awoken_) {
        return;
    }
    // Set before reloadAppNodes(), whose reload can make row views and so call this method again;
    // set afterwards, it would let that inner call start another rebuild.
    awoken_ = true;
    if (!applistOutlineView) {
        return;
    }
    if (ui::ScrollView* scrollView = ui::ScrollView::enclosingScrollView(*applistOutlineView)) {
        scrollView->setAppearance(ui::Appearance::kAqua);
    }
    if (isStatusMenu_) {
        applistOutlineView->setBackgroundColor(ui::Color::clear());
    }
    reloadAppNodes();
}

void OVAppListViewController::setClientListSource(ClientListSource source) {
    clientListSource_ = std::move(source);
    // Rows built from the earlier source would stand until the next list update.
    if (awoken_) {
        reloadAppNodes();
    }
}

std::shared_ptr<OVAudioClientList> OVAppListViewController::clientList() const {
    if (clientListSource_) {
        return clientListSource_();
    }
    return applistVM_ ? applistVM_->audioClientList() : nullptr;
}

void OVAppListViewController::reloadAppNodes() {
    if (applistOutlineView) {
        applistOutlineView->setStyle(ui::TableView::Style::Plain);
    }
    // With nowhere to read from, the nodes stay as they are. Past this check the old ones are
    // dropped, so a null or empty client list leaves a set that is present but empty.
    if (!applistVM_ && !clientListSource_) {
        return;
    }
    appNodes_.emplace();
    const std::shared_ptr<OVAudioClientList> list = clientList();
    if (!list) {
        return;
    }
    const int64_t count = list->audioClientListCount();
    if (count < 1) {
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        auto node = std::make_shared<OVOtherAppsNode>();
        // A null client still gets a node, filled in with just its tag, so that node i, row i and
        // client i stay in step; skipping it would make later rows act on the wrong client.
        const auto client = list->audioClientAtIndex(i);
        if (client) {
            node->nodeName = client->clientName() ? localized(*client->clientName()) : processName(*client);
            node->isGroupNode = client->category() == OVAudioClient::Group;
            node->isActive = client->isActive();
            if (node->isGroupNode && client->clientDescription()) {
                node->nodeDescription = localized(*client->clientDescription());
            }
            node->nodeImage = client->clientIcon();
            node->volumeLevel = client->volumeLevel();
            node->volumeState = client->volumeState();
        }
        node->tag = i;
        appNodes_->push_back(std::move(node));
    }
    if (applistOutlineView) {
        applistOutlineView->reloadData();
    }
}

void OVAppListViewController::didUpdateAppList() {
    // The second reload is needed for a list that has become empty or null: reloadAppNodes() then
    // returns before its own reloadData(), and the outline would go on showing the old rows.
    reloadAppNodes();
    if (applistOutlineView) {
        applistOutlineView->reloadData();
    }
}

// An index outside the nodes, or nodes never loaded, gives null. The pointer belongs to appNodes_
// and should not be kept across reloadAppNodes(), which replaces the nodes.
OVOtherAppsNode* OVAppListViewController::nodeAt(int64_t row) const {
    if (!appNodes_ || row < 0 || static_cast<size_t>(row) >= appNodes_->size()) {
        return nullptr;
    }
    return (*appNodes_)[static_cast<size_t>(row)].get();
}

// ---- Outline.

int OVAppListViewController::outlineViewNumberOfChildrenOfItem(ui::OutlineView&, const Item&) {
    return appNodes_ ? static_cast<int>(appNodes_->size()) : 0;
}

ui::OutlineViewDataSource::Item OVAppListViewController::outlineViewChild(ui::OutlineView&, int index, const Item&) {
    if (!appNodes_ || index < 0 || static_cast<size_t>(index) >= appNodes_->size()) {
        return nullptr;
    }
    return (*appNodes_)[static_cast<size_t>(index)];
}

bool OVAppListViewController::outlineViewIsItemExpandable(ui::OutlineView&, const Item&) {
    return false;
}

bool OVAppListViewController::outlineViewShouldSelectItem(ui::OutlineView&, const Item&) {
    return false;
}

std::optional<double> OVAppListViewController::outlineViewHeightOfRowByItem(ui::OutlineView&, const Item& item) {
    // The item is a node that outlineViewChild() handed out, which is what makes the static_cast
    // valid. A null item gets the application row's height.
    const auto* node = static_cast<const OVOtherAppsNode*>(item.get());
    return node && node->isGroupNode ? OVOtherAppsTableCellView::kGroupRowHeight
                                     : OVOtherAppsTableCellView::kApplicationRowHeight;
}

std::shared_ptr<ui::View> OVAppListViewController::outlineViewViewForTableColumn(ui::OutlineView& outline,
                                                                                 ui::TableColumn*, const Item& item) {
    const auto* node = static_cast<const OVOtherAppsNode*>(item.get());
    if (!node) {
        return nullptr;
    }
    // The identifier picks one of the two factories registered in buildNib(). The view may have
    // served another row before, so configure() runs on each request and has to set again whatever
    // differs between rows.
    std::shared_ptr<ui::View> view =
        outline.makeViewWithIdentifier(node->isGroupNode ? OVOtherAppsTableCellView::kGroupIdentifier
                                                         : OVOtherAppsTableCellView::kApplicationIdentifier,
                                       this);
    if (auto* cell = dynamic_cast<OVOtherAppsTableCellView*>(view.get())) {
        configure(*cell, *node);
    }
    return view;
}

// The two sliders differ in more than colour. The bright one reports to groupVolumeChange(), which
// checks the client's mute state; the dimmed one, shown for muted rows, reports to
// appVolumeChange(), which checks the node's. The action names do not follow the kind of row:
// configure() offers both sliders to group and application rows alike.
std::shared_ptr<ui::Slider> OVAppListViewController::makeSlider(ui::View& container, bool dimmed) {
    auto sliderCell = std::make_shared<OVCustomSliderCell>();
    sliderCell->rightPathColor = kTrackRightColor;
    sliderCell->leftPathColor = kTrackLeftColor.withAlphaComponent(dimmed ? 0.5 : 1.0);
    if (dimmed) {
        sliderCell->knobColor = colorFromRGBHex(0xFFFFFF, 0.5);
    }
    sliderCell->useEllipticalKnob = true;
    auto slider = std::make_shared<ui::Slider>(container.bounds(), sliderCell);
    slider->setAppearance(ui::Appearance::kAqua);
    slider->setNeedsDisplay(true);
    slider->setTarget(this);
    slider->setAction(dimmed ? ui::Action("appVolumeChange:", &OVAppListViewController::appVolumeChange)
                             : ui::Action("groupVolumeChange:", &OVAppListViewController::groupVolumeChange));
    container.addSubview(slider);
    slider->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        slider->leadingAnchor().constraintEqualToAnchor(container.leadingAnchor()),
        slider->trailingAnchor().constraintEqualToAnchor(container.trailingAnchor()),
        slider->topAnchor().constraintEqualToAnchor(container.topAnchor()),
        slider->bottomAnchor().constraintEqualToAnchor(container.bottomAnchor()),
    });
    return slider;
}

void OVAppListViewController::configure(OVOtherAppsTableCellView& cell, const OVOtherAppsNode& node) {
    // 1. Kind, description and separators.
    if (node.isGroupNode) {
        if (node.nodeDescription && cell.descriptionField) {
            cell.descriptionField->setAttributedStringValue(truncatingText(
                *node.nodeDescription, OVFont::defaultExtraLightFontWithSize(kDescriptionFontSize), kDescriptionColor));
        }
        // Counted over the rows' own list, which need not be the view model's.
        const auto groups = appNodes_ ? std::count_if(appNodes_->begin(), appNodes_->end(),
                                                      [](const auto& row) { return row && row->isGroupNode; })
                                      : 0;
        // This relies on the groups standing first in the list: with three groups on rows 0 to 2,
        // row 2 equals 3 − 1 and gets horizontalSeparatorView in place of the line, while rows 0
        // and 1 keep the line.
        const bool lastGroup = node.tag == static_cast<int64_t>(groups) - 1;
        if (cell.horizontalSeparator) {
            cell.horizontalSeparator->setHidden(lastGroup);
        }
        if (cell.horizontalSeparatorView) {
            cell.horizontalSeparatorView->setHidden(!lastGroup);
            if (lastGroup) {
                cell.horizontalSeparatorView->setBackgroundColor(kSeparatorColor);
                cell.horizontalSeparatorView->setNeedsDisplay(true);
            }
        }
    } else if (node.nodeImage && cell.imageView()) {
        cell.imageView()->setImage(ui::Image::named(*node.nodeImage));
    }
    // 2. Name.
    if (node.nodeName && cell.appNameField) {
        // The plain colour is set on every pass, so a row that has stopped playing loses the
        // highlight which step 9 gave it.
        cell.appNameField->setAttributedStringValue(
            truncatingText(*node.nodeName, ui::Font::systemFont(kNameFontSize), kNameColor));
    }
    // 3. to 5. The button and the two sliders, made once per row view.
    if (cell.volumeButton) {
        cell.volumeButton->setTag(static_cast<int>(node.tag));
        cell.volumeButton->setTarget(this);
        cell.volumeButton->setAction(node.isGroupNode
                                         ? ui::Action("groupVolumeMute:", &OVAppListViewController::groupVolumeMute)
                                         : ui::Action("appVolumeMute:", &OVAppListViewController::appVolumeMute));
    }
    const auto setUp = [&](const std::shared_ptr<ui::View>& container, std::shared_ptr<ui::Slider>& slider,
                           bool dimmed) {
        if (!container) {
            return;
        }
        // A reused row view already has its slider, and adding another would stack them, so only
        // an empty container gets one. A container with contents but no slider pointer is left
        // alone.
        if (container->subviews().empty()) {
            slider = makeSlider(*container, dimmed);
        }
        if (!slider) {
            return;
        }
        // The range is set before the value, so a level such as 65 is placed on the 0 to 100
        // scale. Enabling is repeated on each pass because a reused dimmed slider may have been
        // disabled below while per-application volume was off.
        slider->setMinValue(0);
        slider->setMaxValue(100);
        slider->setEnabled(true);
        slider->setDoubleValue(static_cast<float>(node.volumeLevel));
        slider->setTag(static_cast<int>(node.tag));
        if (auto* sliderCell = dynamic_cast<OVCustomSliderCell*>(slider->cell().get())) {
            sliderCell->setTag(static_cast<int>(node.tag));
            sliderCell->trackHeight = kSliderTrackHeight;
        }
    };
    setUp(cell.activeVolumeSliderContainer, cell.activeVolumeSlider, false);
    setUp(cell.deactiveVolumeSliderContainer, cell.deactiveVolumeSlider, true);
    // 6. The percentage, cut toward zero.
    if (cell.volumeField) {
        // A level of 65.7 becomes "65%", and 0.4 reads "0%" while the row still counts as unmuted,
        // since volumeChange() mutes only at zero or below.
        cell.volumeField->setStringValue(std::to_string(static_cast<int64_t>(std::trunc(node.volumeLevel))) + "%");
        cell.volumeField->setFont(ui::Font::systemFont(kNameFontSize));
    }
    // 7. and 8. What the row allows.
    const bool on = OVDefaults::sharedDefaults()->applicationWideVolumeState();
    if (cell.volumeButton) {
        cell.volumeButton->setEnabled(on);
        cell.volumeButton->setImage(ui::Image::named(node.volumeState ? kVolumeOnImageName : kVolumeOffImageName));
    }
    // One of the two sliders is in view, never both: the bright one needs an unmuted row and
    // per-application volume on. A muted row with the feature on keeps the dimmed slider enabled,
    // so dragging it brings the sound back; with the feature off it is disabled as well.
    const bool shown = node.volumeState && on;
    if (cell.activeVolumeSliderContainer) {
        cell.activeVolumeSliderContainer->setHidden(!shown);
    }
    if (cell.deactiveVolumeSliderContainer) {
        cell.deactiveVolumeSliderContainer->setHidden(shown);
    }
    if (cell.deactiveVolumeSlider && !on) {
        cell.deactiveVolumeSlider->setEnabled(false);
    }
    if (cell.volumeField) {
        cell.volumeField->setTextColor(shown ? kPercentColor : kDimmedPercentColor);
    }
    // 9. The playing mark.
    if (cell.activeAppIndicator) {
        const bool playing = node.isActive && !node.isGroupNode && node.volumeState && on;
        cell.activeAppIndicator->setHidden(!playing);
        if (playing) {
            if (node.nodeName && cell.appNameField) {
                cell.appNameField->setAttributedStringValue(
                    truncatingText(*node.nodeName, ui::Font::systemFont(kNameFontSize), kPlayingNameColor));
            }
            cell.activeAppIndicator->setCornerRadius(cell.activeAppIndicator->frame().width() / 2);
            cell.activeAppIndicator->setBackgroundColor(kPlayingMarkColor);
            cell.activeAppIndicator->setNeedsDisplay(true);
        }
    }
    // 10. Look.
    if (isStatusMenu_) {
        cell.drawsBackground = false;
    }
    if (cell.horizontalSeparator) {
        cell.horizontalSeparator->setLineColor(
            isStatusMenu_ ? ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0, 0.1) : kSeparatorColor);
    }
    cell.setNeedsDisplay(true);
}

// ---- Actions.

void OVAppListViewController::groupVolumeChange(ui::Slider* sender) {
    if (sender) {
        volumeChange(sender->doubleValue(), sender->tag(), false);
    }
}

void OVAppListViewController::appVolumeChange(ui::Slider* sender) {
    if (sender) {
        volumeChange(sender->doubleValue(), sender->tag(), true);
    }
}

void OVAppListViewController::groupVolumeMute(ui::Button* sender) {
    if (sender) {
        volumeMute(sender->tag());
    }
}

void OVAppListViewController::appVolumeMute(ui::Button* sender) {
    if (sender) {
        volumeMute(sender->tag());
    }
}

void OVAppListViewController::volumeChange(double value, int64_t row, bool byNodeState) {
    std::shared_ptr<OVAudioClient> client;
    const std::shared_ptr<OVAudioClientList> list = clientList();
    // Checked against the client list as it is now, since the tag was given when the row was
    // filled and the list may have become shorter. A row out of range leaves the client null, and
    // then only the node and the view can change.
    if (list && row >= 0 && row < list->audioClientListCount()) {
        client = list->audioClientAtIndex(row);
    }
    const auto controller = OVVolumeEnvironment::currentAppwideVolumeController();
    if (client && controller) {
        // The level goes out before any unmute, so a muted application comes back at the new level
        // and not at its old one.
        controller->updateVolumeLevel(value, *client);
    }
    OVOtherAppsNode* node = nodeAt(row);
    if (node) {
        node->volumeLevel = value;
    }
    if (value > 0) {
        // Say a muted row's dimmed slider is dragged to 30: the node is not sounding, so
        // muteVolume(false) is sent and the node's volumeState becomes true, and the reload at the
        // end swaps in the bright slider. A row that is already sounding gets no mute call.
        const bool sounding = byNodeState ? (node && node->volumeState) : (client && client->volumeState());
        if (!sounding) {
            if (client && controller) {
                controller->muteVolume(false, *client);
            }
            if (node) {
                node->volumeState = true;
            }
        }
    } else {
        if (client && controller) {
            controller->muteVolume(true, *client);
        }
        if (node) {
            node->volumeState = false;
        }
    }
    reloadRow(row);
}

void OVAppListViewController::volumeMute(int64_t row) {
    std::shared_ptr<OVAudioClient> client;
    const std::shared_ptr<OVAudioClientList> list = clientList();
    if (list && row >= 0 && row < list->audioClientListCount()) {
        client = list->audioClientAtIndex(row);
    }
    // Read before muteVolume(), because it is both the argument and the base for the node's new
    // state: a sounding client is muted with true, a muted one unmuted with false. The node's
    // level is not touched, so the row keeps its percentage.
    const bool sounding = client && client->volumeState();
    const auto controller = OVVolumeEnvironment::currentAppwideVolumeController();
    if (client && controller) {
        controller->muteVolume(sounding, *client);
    }
    if (OVOtherAppsNode* node = nodeAt(row)) {
        node->volumeState = !sounding;
    }
    reloadRow(row);
}

void OVAppListViewController::reloadRow(int64_t row) {
    // The outline's own row count is the bound, as it can differ from the client list between
    // reloads. Column 0 is the sole column buildNib() adds, so this redraws the whole row.
    if (applistOutlineView && row >= 0 && row < applistOutlineView->numberOfRows()) {
        applistOutlineView->reloadDataForRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)),
                                                    ui::IndexSet::withIndex(0));
    }
}
