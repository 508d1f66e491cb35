/*
 * Builds and runs a browser column that lists library items in a table below a header title.
 * buildViews makes the header and the table; showItems then passes the items to the base class and
 * renews the title. The table asks for its rows one at a time, and fillRow adds to each what goes
 * beyond the name. A selected row is reported to the browser through the weak delegate, and
 * dragged rows leave as a list of identifiers.
 */
#include "app/browser/OVItemTableColumn.h"

#include "app/browser/OVDragIdentifierArchive.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVResponderChainView.h"
#include "app/controls/OVRoundedImageView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kLogo = 32;

// The key is also the default, so a text without a translation, or a program without a main
// bundle, shows the key itself.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

std::shared_ptr<ui::View> backgroundView(ui::Rect frame, bool painted) {
    if (!painted) {
        return std::make_shared<ui::View>(frame);
    }
    auto view = std::make_shared<OVCustomBackgroundView>(frame);
    view->setBackgroundColor(OVItemTableColumn::kColumnBackground);
    return view;
}

} // namespace

OVItemTableColumn::OVItemTableColumn(OVMusicDataStoreType type, double width, double rowHeight)
    : OVTableColumn(type, rowHeight) {
    // The given width is also the maximum, so the column starts at its widest.
    columnWidth = static_cast<float>(width);
    maxColumnWidth = static_cast<float>(width);
}

void OVItemTableColumn::buildViews(const Layout& layout) {
    const double width = layout.width;
    const double height = layout.height;
    auto content = backgroundView({0, 0, width, height}, layout.paintsBackground);

    // The y axis points up: the header starts at height - kHeaderHeight and the table at 0, and
    // together they fill the column. The flexible lower margin keeps the header at the top edge
    // when the column grows.
    auto headerContainer = backgroundView({0, height - kHeaderHeight, width, kHeaderHeight}, layout.paintsBackground);
    headerContainer->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    auto header = std::make_shared<OVResponderChainView>(headerContainer->bounds());
    header->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    headerContainer->addSubview(header);
    auto title = ui::TextField::labelWithString({});
    title->setFrame({12, 12, width - 24, 16});
    title->setFont(OVFont::defaultLightFontWithSize(12));
    title->setTextColor(kHeaderColor);
    title->setAlignment(ui::TextAlignment::Left);
    title->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    title->setAutoresizingMask(ui::View::kWidthSizable);
    header->addSubview(title);
    content->addSubview(headerContainer);

    content->addSubview(buildTable({0, 0, width, height - kHeaderHeight}, layout.columnIdentifier, kColumnBackground));

    columnContainerView = content;
    headerContainerView = headerContainer;
    headerView = header;
    headerTitle = title;
    // weak_from_this works only once a shared_ptr owns the column, so buildViews must not be
    // called from a constructor: the delegate would be empty and header clicks would go nowhere.
    header->delegate = std::weak_ptr<OVResponderChainViewDelegate>(weak_from_this());
    topView = header;
}

std::shared_ptr<OVColumnTableCellView> OVItemTableColumn::makeLogoRow(const std::string& identifier, double width,
                                                                      double height) {
    auto cell = std::make_shared<OVColumnTableCellView>(ui::Rect{0, 0, width, height});
    cell->setIdentifier(identifier);
    // In a row 200 wide and 48 high the logo sits at (12, 8). The title then starts at 12 + 32 +
    // 10 = 54 and is 200 - 32 - 34 = 134 wide, so it ends 12 short of the right edge.
    auto logo = std::make_shared<OVRoundedImageView>(ui::Rect{12, (height - kLogo) / 2, kLogo, kLogo});
    cell->addSubview(logo);
    cell->setImageView(logo);
    auto title = ui::TextField::labelWithString({});
    title->setFrame({12 + kLogo + 10, (height - 20) / 2, width - kLogo - 34, 20});
    title->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    title->setFont(OVFont::defaultRegularFontWithSize(14));
    cell->addSubview(title);
    cell->setTextField(title);
    // The cell is built in code, not loaded from a nib, so this is called by hand, after its
    // picture and text views are set.
    cell->awakeFromNib();
    return cell;
}

bool OVItemTableColumn::underTagsList() const {
    return parent && parent->identifier() == kTagsPermalink;
}

void OVItemTableColumn::shapeLogo(OVRoundedImageView& logo, bool underRootEntry) const {
    // A root entry wins over the tags list. Half the width makes a circle, 16 for a logo 32 wide;
    // under the tags list the corners are square, and elsewhere they are rounded by 3.
    logo.setCornerRadius(underRootEntry ? logo.frame().size.width / 2 : underTagsList() ? 0 : 3);
    // Set each time, so that a reused row does not go on showing the previous item's picture.
    logo.setImage(ui::Image::named(kPlaceholderImage));
    logo.setNeedsDisplay(true);
}

void OVItemTableColumn::responderChainViewClicked(bool /*clicked*/) {
    // A click on the header moves the keyboard focus to the table; without a table or a window
    // nothing happens.
    if (ui::Window* window = tableView ? tableView->window() : nullptr) {
        window->makeFirstResponder(tableView.get());
    }
}

void OVItemTableColumn::showItems(const OVLibraryItems& items) {
    OVTableColumn::showItems(items);
    updateHeaderTitle();
}

void OVItemTableColumn::updateHeaderTitle() {
    // There is no title view until buildViews has run. Without a parent the title is emptied, so
    // an earlier name does not stay.
    if (headerTitle) {
        headerTitle->setStringValue(parent ? localized(kSelectPrefixKey) + parent->name() : std::string());
    }
}

std::shared_ptr<ui::View> OVItemTableColumn::tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*,
                                                                         int row) {
    if (row < 0 || static_cast<size_t>(row) >= dataContents().size()) {
        return nullptr;
    }
    auto cell = std::dynamic_pointer_cast<OVColumnTableCellView>(table.makeViewWithIdentifier(cellIdentifier(), this));
    if (!cell) {
        return nullptr;
    }
    // The cell may have served another row before, so its state, colours and text are all set
    // again, and fillRow must likewise overwrite whatever it shows.
    cell->state = selectedIndices().contains(static_cast<size_t>(row)) ? OVRowViewState::ovRowViewStateActive
                                                                      : OVRowViewState::ovRowViewStateNormal;
    cell->bgColor = kColumnBackground;
    cell->textNormalColor = kTextNormal;
    cell->textSelectionColor = kTextSelected;
    const OVLibraryItem& item = dataContents()[static_cast<size_t>(row)];
    if (cell->textField()) {
        cell->textField()->setStringValue(item->name());
    }
    fillRow(*cell, item);
    cell->setNeedsDisplay(true);
    return cell;
}

void OVItemTableColumn::tableViewSelectionDidChange(const ui::TableViewDelegate::Notification&) {
    if (!tableView) {
        return;
    }
    const int row = tableView->selectedRow();
    if (row < 0 || static_cast<size_t>(row) >= dataContents().size()) {
        return;
    }
    // A copy, not a reference, so the item stays valid for the second call even if the browser
    // changes this column's contents during the first.
    const OVLibraryItem item = dataContents()[static_cast<size_t>(row)];
    auto browser = delegate.lock();
    if (browser) {
        browser->didSelectItem(item, *this);
    }
    // The look changes between the two browser calls, so the row is already marked when its
    // contents start to load. It is marked even when there is no browser.
    resetSelectionLook();
    markSelected(row);
    if (browser) {
        browser->loadItemContents(item, *this);
    }
}

bool OVItemTableColumn::tableViewWriteRowsWithIndexes(ui::TableView&, const ui::IndexSet& rows,
                                                      ui::Pasteboard& pasteboard) {
    std::vector<std::string> identifiers;
    // Rows past the end of the data are skipped, so the archive may hold fewer identifiers than
    // there were rows.
    for (size_t row : rows) {
        if (row < dataContents().size()) {
            identifiers.push_back(dataContents()[row]->identifier());
        }
    }
    auto archive = OVDragIdentifierArchive::write(identifiers);
    // Without an archive the drag is refused before the pasteboard is touched. Otherwise the type
    // has to be declared before data can be set for it.
    if (!archive) {
        return false;
    }
    pasteboard.declareTypes({kCustomType});
    return pasteboard.setData(std::move(*archive), kCustomType);
}
