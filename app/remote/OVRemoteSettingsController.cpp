/*
 * Runs the settings tab for the phone remote, with its on/off switch, its list of paired phones
 * and an edit mode that reveals the remove buttons. buildPanel() creates the views and fills the
 * controller's outlets; viewDidLoad() then styles them, connects the table and subscribes to
 * device reports. The on/off choice lives in the user defaults and the phones in the model, and
 * both are read afresh on each update. Button presses and reports therefore change the state first
 * and call the update methods afterwards.
 */
#include "app/remote/OVRemoteSettingsController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/remote/OVRemoteDeviceCell.h"
#include "app/remote/OVRemoteDevicesModel.h"
#include "app/remote/OVRemoteService.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "frameworks/nearbykit/NearbyKitConstants.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <utility>

namespace {

// Shared by the state line, the description and the phone names, which all get their style from
// labelText().
constexpr ui::Color kLabelColor = ui::Color::rgb(0.7891, 0.8242, 0.8789, 1);
constexpr ui::Color kButtonColor = ui::Color::rgb(0, 0.6563, 0.9961, 1);
constexpr ui::Color kBackgroundColor = ui::Color::rgb(0.1367, 0.1445, 0.1602, 1);
constexpr ui::Color kSeparatorColor = ui::Color::rgb(0.2969, 0.3281, 0.3672, 1);
constexpr double kStateFontSize = 17;
constexpr double kTextFontSize = 15;
constexpr double kButtonFontSize = 17;
constexpr const char* kColumnIdentifier = "RemoteDevicesColumn";

// Layout, in points from the top left.
constexpr double kMargin = 40;
constexpr double kStateTop = 20;
constexpr double kStateHeight = 26;
constexpr double kSwitchWidth = 36;
constexpr double kSwitchHeight = 20;
constexpr double kSeparatorTop = 58;
constexpr double kDescriptionTop = 66;
constexpr double kDescriptionHeight = 22;
constexpr double kEditWidth = 80;
// The button spans 100 to 126 and the list starts at 96, so the two overlap. That works because
// updateVisibility() shows only one of them at a time.
constexpr double kShowMeTop = 100;
constexpr double kShowMeWidth = 120;
constexpr double kButtonHeight = 26;
constexpr double kListTop = 96;

using Controller = OVRemoteSettingsController;

// Without a main bundle the key itself is shown, so a label is not left blank.
std::string localized(const std::string& key) {
    const auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key) : key;
}

// The second argument is the default: the remote counts as enabled until the user has switched it
// off.
bool remoteEnabled() {
    return OVDefaults::sharedDefaults()->boolForKey(OVRemoteService::kRemoteEnabledKey, true);
}

// Truncation is part of the text's own paragraph style, so a long phone name ends in an ellipsis
// in a table cell too, whatever line break mode the cell's label has.
ui::AttributedString labelText(const std::string& text, double size) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultExtraLightFontWithSize(size);
    attributes.foregroundColor = kLabelColor;
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(text, attributes);
}

ui::AttributedString buttonText(const std::string& text) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultLightFontWithSize(kButtonFontSize);
    attributes.foregroundColor = kButtonColor;
    ui::ParagraphStyle paragraph;
    paragraph.setAlignment(ui::TextAlignment::Center);
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(text, attributes);
}

// Both titles are made from one localized string, so the plain and the styled text cannot differ.
// The styled one is set last.
void setButtonTitle(ui::Button& button, const std::string& key) {
    const std::string title = localized(key);
    button.setTitle(title);
    button.setAttributedTitle(buttonText(title));
}

// The tab's own view, laid out from the top.
class RemotePanelView : public OVCustomBackgroundView {
public:
    using OVCustomBackgroundView::OVCustomBackgroundView;
    // The frames in buildPanel() count y downwards from the top edge; without the flip the state
    // line would land at the bottom.
    bool isFlipped() const override { return true; }
};

// Starts empty; updateStateLabel() and updateDescription() supply the styled text once the view
// has loaded.
std::shared_ptr<ui::TextField> plainLabel(ui::Rect frame) {
    auto label = ui::TextField::labelWithString("");
    label->setFrame(frame);
    label->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    return label;
}

std::shared_ptr<ui::Button> textButton(ui::Rect frame, Controller& controller, ui::Action action) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBordered(false);
    button->setTarget(&controller);
    button->setAction(std::move(action));
    return button;
}

// The nib builder: it fills the owner's outlets, so it refuses an owner of another class by
// returning false before anything is created. Every outlet that viewDidLoad() uses without a null
// check has to be set here.
bool buildPanel(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<Controller*>(&owner);
    if (!controller) {
        return false;
    }
    auto root = std::make_shared<RemotePanelView>(ui::Rect{0, 0, Controller::kWidth, Controller::kHeight});
    controller->backgroundView = root;

    controller->remoteStateLabel = plainLabel({kMargin, kStateTop, Controller::kWidth / 2, kStateHeight});
    root->addSubview(controller->remoteStateLabel);

    // The off image is only a starting value; viewDidLoad() calls setSwitch() with the stored
    // choice.
    auto toggle = ui::Button::buttonWithImage(ui::Image::named(Controller::kSwitchOffImage), controller,
                                              ui::Action("remoteButtonTapped:", &Controller::remoteButtonTapped));
    // Centres the switch on the state line: 20 + (26 - 20) / 2 = 23, so it spans 23 to 43 and
    // shares the label's middle at 33.
    toggle->setFrame({Controller::kWidth - kMargin - kSwitchWidth, kStateTop + (kStateHeight - kSwitchHeight) / 2,
                      kSwitchWidth, kSwitchHeight});
    toggle->setBordered(false);
    // The switch shows an image and no title, so assistive tools need this text to name it.
    toggle->setAccessibilityLabel(localized(Controller::kRemoteOnText));
    controller->remoteButton = toggle;
    root->addSubview(toggle);

    controller->horizontalSeparator = std::make_shared<OVHorizontalOnePixelLine>(
        ui::Rect{kMargin, kSeparatorTop, Controller::kWidth - 2 * kMargin, 1});
    root->addSubview(controller->horizontalSeparator);

    // Three margins and the Edit button's width are taken off: one margin on each side and one as
    // a gap. The label ends 160 points from the right edge and the button begins at 120, which
    // leaves 40 between them.
    controller->descriptionLabel =
        plainLabel({kMargin, kDescriptionTop, Controller::kWidth - 3 * kMargin - kEditWidth, kDescriptionHeight});
    root->addSubview(controller->descriptionLabel);

    // The button is 4 points taller than the description, so it starts 2 points higher: 64 to 90
    // against 66 to 88, both centred on 77.
    controller->editButton =
        textButton({Controller::kWidth - kMargin - kEditWidth, kDescriptionTop - 2, kEditWidth, kButtonHeight},
                   *controller, ui::Action("editButtonTapped:", &Controller::editButtonTapped));
    root->addSubview(controller->editButton);

    controller->showMeButton = textButton({kMargin, kShowMeTop, kShowMeWidth, kButtonHeight}, *controller,
                                          ui::Action("showMeButtonTapped:", &Controller::showMeButtonTapped));
    controller->showMeButton->setAlignment(ui::TextAlignment::Left);
    root->addSubview(controller->showMeButton);

    // The list keeps the side margins but runs down to the panel's bottom edge.
    const ui::Rect listFrame{kMargin, kListTop, Controller::kWidth - 2 * kMargin, Controller::kHeight - kListTop};
    auto scrollView = std::make_shared<ui::ScrollView>(listFrame);
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    scrollView->setDrawsBackground(false);
    // The table is the scroll view's document, so its frame starts at 0, 0 and not at the list's
    // place in the panel.
    auto table = std::make_shared<ui::TableView>(ui::Rect{0, 0, listFrame.width(), listFrame.height()});
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(listFrame.width());
    table->addTableColumn(column);
    // Without spacing between cells, the single column fills the list's width and rows follow each
    // other at exactly kRowHeight.
    table->setIntercellSpacing({0, 0});
    // The identifier must match the one tableViewViewForTableColumn() asks for, or no cell can be
    // made.
    table->registerViewFactory(OVRemoteDeviceCell::kIdentifier, [] { return OVRemoteDeviceCell::makeCell(); });
    scrollView->setDocumentView(table);
    root->addSubview(scrollView);
    controller->tableview = table;

    controller->setView(root);
    return true;
}

} // namespace

// The panel and the class are registered under the same name, so creating the controller by that
// name also leads to its view builder.
void OVRemoteSettingsController::registerNib() {
    ui::Nib::registerNib(kPanelName, &buildPanel);
    ui::ClassRegistry::registerClass(kPanelName, [] { return std::make_shared<OVRemoteSettingsController>(); });
}

OVRemoteSettingsController::OVRemoteSettingsController()
    : OVRemoteSettingsController(std::make_shared<OVRemoteDevicesModel>()) {}

// Registers the builder itself when registerNib() has not run, so a controller created directly,
// for example with its own model, can still load its view. The check keeps an existing
// registration in place.
OVRemoteSettingsController::OVRemoteSettingsController(std::shared_ptr<OVRemoteDevicesModel> model)
    : ui::ViewController(kPanelName), remoteDeviceModel_(std::move(model)) {
    if (!ui::Nib::isRegistered(kPanelName)) {
        ui::Nib::registerNib(kPanelName, &buildPanel);
    }
}

// The table was given plain pointers to this controller and may be kept alive by another owner, so
// it is detached here. The outlet is null when the view was never loaded.
OVRemoteSettingsController::~OVRemoteSettingsController() {
    observations_.clear();
    if (tableview) {
        tableview->setDataSource(nullptr);
        tableview->setDelegate(nullptr);
    }
}

void OVRemoteSettingsController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    backgroundView->setBackgroundColor(kBackgroundColor);
    horizontalSeparator->setLineColor(kSeparatorColor);
    horizontalSeparator->setHidden(true);
    tableview->setBackgroundColor(ui::Color::clear());
    // The data source and delegate have to be in place before the reloadData() below, which asks
    // them for rows and cells.
    tableview->setDataSource(this);
    tableview->setDelegate(this);

    updateStateLabel();
    setButtonTitle(*showMeButton, kShowMeText);
    setSwitch(remoteEnabled());
    setButtonTitle(*editButton, kEditText);
    updateVisibility();
    updateDescription();
    tableview->reloadData();

    // The reports arrive while the store or the session is inside its own change (a remove button's press among
    // them), so the list is read again once that call has returned.
    const std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    // Pairing and connection changes share one handler, since both alter what the rows show. The
    // weak pointer keeps the subscription from extending the controller's life; it only locks if a
    // shared_ptr owns the controller.
    for (const char* name : {kDeviceStoreDidAddDevice, kDeviceStoreDidRemoveDevice, kDeviceSessionDidConnectDevice,
                             kDeviceSessionDidDisconnectDevice}) {
        observations_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, fnd::DispatchQueue::main(), [weakSelf](const fnd::NotificationCenter::Notification&) {
                // The lock holds the controller alive for the whole reload. The static cast is
                // valid because the weak pointer was taken from this very object.
                if (auto self = std::static_pointer_cast<OVRemoteSettingsController>(weakSelf.lock())) {
                    self->ov_reloadDeviceList();
                }
            }));
    }
}

// The stored choice is read once and then flipped before the service is called, so code running
// inside that call already sees the new value. If true was stored, false is written, the service
// is stopped and the switch goes to off. An empty service entry is skipped, and the choice is
// still saved.
void OVRemoteSettingsController::remoteButtonTapped(ui::Button*) {
    const OVRemoteDevicesModel::Service& service = remoteDeviceModel_->remoteService();
    const bool wasEnabled = remoteEnabled();
    fnd::UserDefaults::standardUserDefaults()->setBool(OVRemoteService::kRemoteEnabledKey, !wasEnabled);
    if (wasEnabled) {
        if (service.stopRemoteService) {
            service.stopRemoteService();
        }
    } else if (service.startRemoteService) {
        service.startRemoteService();
    }
    setSwitch(!wasEnabled);
    // Reads the user defaults again, so it must come after setBool() or the label would show the
    // old state.
    updateStateLabel();
    updateDescription();
}

void OVRemoteSettingsController::showMeButtonTapped(ui::Button*) {
    (void)ui::Application::shared().openURL(OVConfig::remoteAppStoreLink());
}

// The mode is flipped first, because the title, the description and the cells are all derived from
// it. The reload is what shows or hides the remove buttons in rows already on screen.
void OVRemoteSettingsController::editButtonTapped(ui::Button*) {
    isEditableMode_ = !isEditableMode_;
    setButtonTitle(*editButton, isEditableMode_ ? kDoneText : kEditText);
    updateDescription();
    tableview->reloadData();
}

void OVRemoteSettingsController::ov_reloadDeviceList() {
    // Before the view is loaded the outlets are null; viewDidLoad() reads the model itself, so
    // nothing is lost by leaving here.
    if (!isViewLoaded()) {
        return;
    }
    tableview->reloadData();
    updateVisibility();
    updateDescription();
}

void OVRemoteSettingsController::updateStateLabel() {
    remoteStateLabel->setAttributedStringValue(
        labelText(localized(remoteEnabled() ? kRemoteOnText : kRemoteOffText), kStateFontSize));
}

// The phone count decides before the edit mode does: with no phones the normal text is shown even
// while editing, and with two phones the mode picks between the other texts.
void OVRemoteSettingsController::updateDescription() {
    const char* key = kNormalStateText;
    if (remoteDeviceModel_->count() > 0) {
        key = isEditableMode_ ? kEditingStateText : kAuthenticatedStateText;
    }
    descriptionLabel->setAttributedStringValue(labelText(localized(key), kTextFontSize));
}

// With no phones only the Show me button is offered; from the first phone on, the list and the
// Edit button take its place.
void OVRemoteSettingsController::updateVisibility() {
    const bool paired = remoteDeviceModel_->count() > 0;
    showMeButton->setHidden(paired);
    // The scroll view has no outlet, so it is found through the table. It is hidden too, or it
    // would still lie over the Show me button.
    if (ui::View* list = ui::ScrollView::enclosingScrollView(*tableview)) {
        list->setHidden(!paired);
    }
    tableview->setHidden(!paired);
    editButton->setHidden(!paired);
}

// State and image are set together so that they agree: 1 with the on image, 0 with the off image.
void OVRemoteSettingsController::setSwitch(bool on) {
    remoteButton->setState(on ? 1 : 0);
    remoteButton->setImage(ui::Image::named(on ? kSwitchOnImage : kSwitchOffImage));
}

int OVRemoteSettingsController::numberOfRowsInTableView(ui::TableView&) {
    return static_cast<int>(remoteDeviceModel_->count());
}

std::optional<double> OVRemoteSettingsController::tableViewHeightOfRow(ui::TableView&, int) {
    return kRowHeight;
}

// Cells may be reused from other rows or from the other mode, so each path sets the texts and the
// hidden flags anew instead of relying on a fresh cell.
std::shared_ptr<ui::View> OVRemoteSettingsController::tableViewViewForTableColumn(ui::TableView& table,
                                                                                  ui::TableColumn*, int row) {
    auto cell = std::dynamic_pointer_cast<OVRemoteDeviceCell>(
        table.makeViewWithIdentifier(OVRemoteDeviceCell::kIdentifier, this));
    if (!cell) {
        return nullptr;
    }
    cell->remoteDeviceModel = remoteDeviceModel_;
    // With two phones, rows 0 and 1 pass and row 2 gets a blank cell. The sign is tested before
    // the cast to an unsigned type.
    if (row < 0 || static_cast<size_t>(row) >= remoteDeviceModel_->count()) {
        // The store changed since the count: nothing to show, nothing to remove.
        cell->deviceLabel->setStringValue("");
        cell->selectedButton->setHidden(true);
        cell->removeButton->setHidden(true);
        return cell;
    }
    // A phone's name is the user's own: shown as the phone gave it, never looked up as a text key.
    cell->deviceLabel->setAttributedStringValue(labelText(remoteDeviceModel_->displayName(row), kTextFontSize));
    cell->selectedButton->setHidden(!remoteDeviceModel_->isConnectedDevice(row));
    cell->removeButton->setHidden(!isEditableMode_);
    // The tag is the row at the time of this call. When one of three phones goes, the rows after
    // it move up, and only a reload gives their buttons the new numbers.
    cell->removeButton->setTag(row);
    // The constraint is held weakly and may be gone. While editing the label gets its fixed inset;
    // otherwise the constant is minus the remove button's width, for example -24 for a 24-point
    // button, so the hidden button leaves no gap.
    if (auto leading = cell->deviceLeading.lock()) {
        leading->setConstant(isEditableMode_ ? kEditingLabelLeading : -cell->removeButton->frame().width());
    }
    return cell;
}
