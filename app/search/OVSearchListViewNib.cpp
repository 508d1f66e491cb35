// The interface "OVSearchListView": the rounded search field with its clear button, the two tabs, the "Clear
// Search History" row, the results table with its four row kinds, the two empty-list labels, the progress view and
// the row menu with its two submenus.

#include "app/search/OVSearchController.h"

#include "app/browser/OVStationColumnCell.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomSearchField.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVSettingsButton.h"
#include "app/controls/OVTextButton.h"
#include "app/musicviews/OVMusicRowCell.h"
#include "app/search/OVRadioLoginCell.h"
#include "app/search/OVRecentSearchTableCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

#include <mutex>

namespace {

using Controller = OVSearchController;

constexpr double kMargin = 8;
constexpr double kFieldHeight = 32;
constexpr double kTabHeight = 28;
constexpr double kSpinner = 32;
constexpr const char* kColumnIdentifier = "SearchColumn";
constexpr const char* kSpinnerImage = "progress_spinner";

// Starts without text. A text too long for the frame is cut with an ellipsis at its end and does
// not wrap.
std::shared_ptr<ui::TextField> label(ui::Rect frame, uint64_t autoresizing) {
    auto field = ui::TextField::labelWithString({});
    field->setFrame(frame);
    field->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    field->setAutoresizingMask(autoresizing);
    return field;
}

// A library result, 65 high.
std::shared_ptr<OVMusicListTableCell> makeMusicCell(double width) {
    OVMusicRowCellLayout layout;
    // The Y positions below are fixed numbers chosen for this height; they do not move along if
    // the row height changes.
    layout.height = Controller::kResultRowHeight;
    layout.leading = 10;
    layout.artwork = 45;
    layout.artworkGap = 10;
    layout.button = 22;
    layout.buttonGap = 4;
    layout.trailing = 6;
    layout.durationSpace = 44;
    layout.textGap = 4;
    // The title covers 34 to 54 and the description 14 to 31, which leaves 3 between the two
    // lines.
    layout.titleY = 34, layout.titleHeight = 20;
    layout.descriptionY = 14, layout.descriptionHeight = 17;
    layout.durationY = 24, layout.durationWidth = 42, layout.durationHeight = 17, layout.durationFontSize = 12;
    return makeMusicRowCell(width, Controller::kMusicCellIdentifier, layout);
}

// Stores the two submenus in the owner and returns the main menu for the caller to store. The
// submenus start empty; owner and menu item share the same object, so items added through the
// owner's pointer appear in the submenu.
std::shared_ptr<ui::Menu> buildMenus(Controller& owner) {
    owner.playlistMenu = std::make_shared<ui::Menu>();
    owner.viewInMenu = std::make_shared<ui::Menu>();
    auto menu = std::make_shared<ui::Menu>();
    auto playNext = std::make_shared<ui::MenuItem>(Controller::kPlayNextTitle,
                                                   ui::Action("playNextAction:", &Controller::playNextAction));
    auto upNext = std::make_shared<ui::MenuItem>(Controller::kAddToUpNextTitle,
                                                 ui::Action("addToUpNext:", &Controller::addToUpNext));
    // This item and the "view in" item carry no action or target, as they only open their
    // submenus.
    auto toPlaylist = std::make_shared<ui::MenuItem>(Controller::kAddToPlaylistTitle);
    toPlaylist->setSubmenu(owner.playlistMenu);
    auto viewIn = std::make_shared<ui::MenuItem>(Controller::kViewInTitle);
    viewIn->setSubmenu(owner.viewInMenu);
    for (const auto& item : {playNext, upNext}) {
        // The target is a plain pointer to the owner, which itself keeps the menu through
        // mainMenu.
        item->setTarget(&owner);
    }
    for (const auto& item : {playNext, upNext, toPlaylist, viewIn}) {
        menu->addItem(item);
    }
    return menu;
}

// Builds the whole view tree first and hands it to the controller at the end. A target of another
// type is refused before anything is made, so no outlet is left half set.
bool build(ui::ActionTarget& target) {
    auto* owner = dynamic_cast<Controller*>(&target);
    if (!owner) {
        return false;
    }
    // The origin is at the bottom left, so the rows are placed from the top down by subtraction:
    // the field at height - 40, the tabs at height - 76, and the list ends at height - 80. The
    // flexible bottom margin keeps field and tabs at the top when the height changes.
    const double width = Controller::kWidth, height = Controller::kHeight;
    auto root = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, width, height));

    // The field in its rounded frame, with the clear button at its end.
    const double fieldY = height - kMargin - kFieldHeight;
    auto container = std::make_shared<OVColorBorderView>(ui::Rect(kMargin, fieldY, width - 2 * kMargin, kFieldHeight));
    container->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    container->setCanDrawStroke(true);
    const double containerWidth = container->frame().width();
    // Starts at 12 and ends 32 before the container's right edge. The clear button begins 28
    // before it, so 4 stay free between them and text never runs under the button.
    auto field = std::make_shared<OVCustomSearchField>(ui::Rect(12, 4, containerWidth - 44, kFieldHeight - 8));
    field->setAutoresizingMask(ui::View::kWidthSizable);
    field->setBordered(false);
    container->addSubview(field);
    auto cancel = std::make_shared<ui::Button>(ui::Rect(containerWidth - 28, (kFieldHeight - 18) / 2, 18, 18));
    cancel->setBordered(false);
    // The flexible left margin holds the button at the right end while the field beside it takes
    // up the change in width.
    cancel->setAutoresizingMask(ui::View::kMinXMargin);
    cancel->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    if (auto image = ui::Image::named("search_cancel")) {
        cancel->setImage(image);
    } else {
        // Without the image the button would be invisible, as it has no border; a cross character
        // stands in.
        cancel->setTitle("\u2715");
    }
    cancel->setTarget(owner);
    cancel->setAction(ui::Action("cancelSearch:", &Controller::cancelSearch));
    container->addSubview(cancel);
    root->addSubview(container);

    // The tabs, side by side.
    const double tabY = fieldY - kMargin - kTabHeight;
    const double tabWidth = (width - 2 * kMargin) / 2;
    auto radio = std::make_shared<OVSettingsButton>(ui::Rect(kMargin, tabY, tabWidth, kTabHeight));
    radio->setAutoresizingMask(ui::View::kMinYMargin);
    radio->setTarget(owner);
    radio->setAction(ui::Action("radioSearchAction:", &Controller::radioSearchAction));
    // Begins exactly where the radio tab ends. Neither tab has a flexible width, so both keep the
    // size computed here.
    auto library = std::make_shared<OVSettingsButton>(ui::Rect(kMargin + tabWidth, tabY, tabWidth, kTabHeight));
    library->setAutoresizingMask(ui::View::kMinYMargin);
    library->setTarget(owner);
    library->setAction(ui::Action("librarySearchAction:", &Controller::librarySearchAction));
    root->addSubview(radio);
    root->addSubview(library);

    // "Clear Search History" over the recent list; its row folds away outside the recent mode.
    const double topY = tabY - 4 - Controller::kTopButtonHeight;
    auto top =
        std::make_shared<OVTextButton>(ui::Rect(kMargin, topY, width - 2 * kMargin, Controller::kTopButtonHeight));
    top->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    top->setBordered(false);
    top->setTarget(owner);
    top->setAction(ui::Action("topButtonAction:", &Controller::topButtonAction));
    top->setHidden(true);
    root->addSubview(top);
    // The constant starts at 0 to match the hidden button. The controller switches both together,
    // between 0 and kTopButtonHeight, so a hidden row takes no space.
    auto topHeight =
        ui::LayoutConstraint::constraintWithItem(top.get(), ui::LayoutAttribute::Height, ui::LayoutRelation::Equal,
                                                 nullptr, ui::LayoutAttribute::NotAnAttribute, 1.0, 0);

    // The results.
    const double tableHeight = tabY - 4;
    // Sized for the folded "Clear Search History" row: the list reaches up to 4 below the tabs, as
    // if that row had no height.
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, width, tableHeight));
    scroll->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    // Lets the root's own background show through behind the rows.
    scroll->setDrawsBackground(false);
    auto table = std::make_shared<OVCustomTableView>(ui::Rect(0, 0, width, tableHeight));
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(width);
    table->addTableColumn(column);
    // With no spacing, the rows follow each other without gaps and a row's height is all the space
    // it takes.
    table->setIntercellSpacing({0, 0});
    table->setAllowsMultipleSelection(false);
    // The table keeps these factories after this function has returned, so the width is captured
    // by value; a reference would dangle. The identifiers must be the ones the controller asks
    // for, or no cell is found.
    table->registerViewFactory(Controller::kRadioLoginCellIdentifier,
                               [width] { return OVRadioLoginCell::makeCell(width); });
    table->registerViewFactory(Controller::kRecentSearchCellIdentifier,
                               [width] { return OVRecentSearchTableCell::makeCell(width); });
    table->registerViewFactory(Controller::kMusicCellIdentifier, [width] { return makeMusicCell(width); });
    table->registerViewFactory(Controller::kStationCellIdentifier,
                               [width] { return OVStationColumnCell::makeCell(width); });
    scroll->setDocumentView(table);
    root->addSubview(scroll);

    auto noRecent = label({kMargin, tableHeight / 2 - 12, width - 2 * kMargin, 24}, ui::View::kWidthSizable);
    noRecent->setAlignment(ui::TextAlignment::Center);
    noRecent->setHidden(true);
    root->addSubview(noRecent);
    // Has the same frame as the label before it, centred on the list's height, so at most one of
    // the two may be visible at a time.
    auto noResult = label({kMargin, tableHeight / 2 - 12, width - 2 * kMargin, 24}, ui::View::kWidthSizable);
    noResult->setAlignment(ui::TextAlignment::Center);
    noResult->setHidden(true);
    root->addSubview(noResult);

    // Added after the list and the labels, so it is drawn on top of them. It is centred on the
    // list area and not on the whole view.
    auto progress = std::make_shared<OVInDeterminateCircularProgress>(
        ui::Rect((width - kSpinner) / 2, (tableHeight - kSpinner) / 2, kSpinner, kSpinner));
    // The frame is relative to the progress view, which it fills completely.
    auto spinner = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kSpinner, kSpinner));
    spinner->setImage(ui::Image::named(kSpinnerImage));
    progress->addSubview(spinner);
    progress->setProgressImageView(spinner);
    progress->setHidden(true);
    root->addSubview(progress);

    owner->mainMenu = buildMenus(*owner);
    owner->searchContainer = container;
    owner->searchField = field;
    // The controller holds this button weakly; the container it was added to keeps it alive.
    owner->cancelSearchButton = cancel;
    owner->radioButton = radio;
    owner->localLibraryButton = library;
    owner->topButton = top;
    owner->topButtonHeightContraint = topHeight;
    owner->tableView = table;
    owner->noRecentLabel = noRecent;
    owner->noSerachResultLabel = noResult;
    owner->progressIndicator = progress;
    // Comes last, so the outlets are already in place when the controller receives its view.
    owner->setView(root);
    return true;
}

} // namespace

// Registers only the builder; views are made when the interface is loaded by name. Repeated calls
// do nothing, even from several threads.
void OVSearchController::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { ui::Nib::registerNib(kNibName, build); });
}
