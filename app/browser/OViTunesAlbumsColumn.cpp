#include "app/browser/OViTunesAlbumsColumn.h"

#include "app/browser/OVDragIdentifierArchive.h"
#include "app/browser/OVLibraryRootItem.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVResponderChainView.h"
#include "app/controls/OVRoundedImageView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

constexpr ui::Color kColumnBackground = ui::Color::rgb(0.13671875, 0.14453125, 0.16015625);
constexpr ui::Color kHeaderColor = ui::Color::rgb(0.44140625, 0.44140625, 0.4453125);
constexpr ui::Color kTextNormal = ui::Color::rgb(0.64453125, 0.64453125, 0.64453125);
constexpr ui::Color kTextSelected = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
constexpr double kHeaderHeight = 40;
constexpr double kArt = 32;
constexpr const char* kColumnIdentifier = "iTunesAlbumColumn";

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

std::shared_ptr<OVColumnTableCellView> makeRow() {
    constexpr double width = OViTunesAlbumsColumn::kWidth;
    constexpr double height = OViTunesAlbumsColumn::kRowHeight;
    auto cell = std::make_shared<OVColumnTableCellView>(ui::Rect{0, 0, width, height});
    cell->setIdentifier(OViTunesAlbumsColumn::kCellIdentifier);
    auto art = std::make_shared<OVRoundedImageView>(ui::Rect{12, (height - kArt) / 2, kArt, kArt});
    cell->addSubview(art);
    cell->setImageView(art);
    auto title = ui::TextField::labelWithString({});
    title->setFrame({12 + kArt + 10, (height - 20) / 2, width - kArt - 34, 20});
    title->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    title->setFont(OVFont::defaultRegularFontWithSize(14));
    cell->addSubview(title);
    cell->setTextField(title);
    cell->awakeFromNib();
    return cell;
}

} // namespace

std::shared_ptr<OViTunesAlbumsColumn> OViTunesAlbumsColumn::make(double height) {
    auto column = std::make_shared<OViTunesAlbumsColumn>();
    auto content = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, height});
    content->setBackgroundColor(kColumnBackground);

    auto headerContainer =
        std::make_shared<OVCustomBackgroundView>(ui::Rect{0, height - kHeaderHeight, kWidth, kHeaderHeight});
    headerContainer->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    headerContainer->setBackgroundColor(kColumnBackground);
    auto header = std::make_shared<OVResponderChainView>(headerContainer->bounds());
    header->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    headerContainer->addSubview(header);
    auto title = ui::TextField::labelWithString({});
    title->setFrame({12, 12, kWidth - 24, 16});
    title->setFont(OVFont::defaultLightFontWithSize(12));
    title->setTextColor(kHeaderColor);
    title->setAlignment(ui::TextAlignment::Left);
    title->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    title->setAutoresizingMask(ui::View::kWidthSizable);
    header->addSubview(title);
    content->addSubview(headerContainer);

    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, kWidth, height - kHeaderHeight});
    scroll->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAppearance(ui::Appearance::kVibrantDark);
    scroll->setBackgroundColor(kColumnBackground);
    auto table = std::make_shared<OVCustomTableView>(ui::Rect{0, 0, kWidth, height - kHeaderHeight});
    auto tableColumn = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    tableColumn->setWidth(kWidth);
    table->addTableColumn(tableColumn);
    table->registerViewFactory(kCellIdentifier, [] { return makeRow(); });
    table->setAppearance(ui::Appearance::kVibrantDark);
    table->setBackgroundColor(kColumnBackground);
    table->setStyle(ui::TableView::Style::Plain);
    table->setAllowsMultipleSelection(false);
    table->setRowHeight(kRowHeight);
    table->setDataSource(column.get());
    table->setDelegate(column.get());
    scroll->setDocumentView(table);
    content->addSubview(scroll);

    column->columnContainerView = content;
    column->tableView = table;
    column->headerContainerView = headerContainer;
    column->headerView = header;
    column->headerTitle = title;
    header->delegate = std::weak_ptr<OVResponderChainViewDelegate>(column);
    column->topView = header;
    return column;
}

OViTunesAlbumsColumn::OViTunesAlbumsColumn() {
    sourceType = OVMusicDataStoreType::OVMusicDataStoreTypeITunes;
    columnWidth = static_cast<float>(kWidth);
    maxColumnWidth = static_cast<float>(kWidth);
}

OViTunesAlbumsColumn::~OViTunesAlbumsColumn() {
    unload();
}

ui::View* OViTunesAlbumsColumn::focusView() {
    return tableView.get();
}

void OViTunesAlbumsColumn::responderChainViewClicked(bool /*clicked*/) {
    if (ui::Window* window = tableView ? tableView->window() : nullptr) {
        window->makeFirstResponder(tableView.get());
    }
}

void OViTunesAlbumsColumn::showItems(const OVLibraryItems& items) {
    if (!tableView) {
        return;
    }
    tableView->setHidden(false);
    for (const auto& item : items) {
        if (item) {
            dataContents_.push_back(item);
        }
    }
    tableView->reloadData();
    updateHeaderTitle();
}

void OViTunesAlbumsColumn::updateHeaderTitle() {
    if (!headerTitle) {
        return;
    }
    headerTitle->setStringValue(parent ? localized(kSelectPrefixKey) + parent->name() : std::string());
}

void OViTunesAlbumsColumn::clear() {
    if (tableView) {
        tableView->setHidden(false);
    }
    dataContents_.clear();
    resetSelectionLook();
    if (tableView) {
        tableView->reloadData();
    }
    if (headerTitle) {
        headerTitle->setStringValue("");
    }
}

void OViTunesAlbumsColumn::unload() {
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

int OViTunesAlbumsColumn::numberOfRowsInTableView(ui::TableView&) {
    return static_cast<int>(dataContents_.size());
}

std::optional<double> OViTunesAlbumsColumn::tableViewHeightOfRow(ui::TableView&, int) {
    return kRowHeight;
}

bool OViTunesAlbumsColumn::tableViewShouldSelectRow(ui::TableView&, int row) {
    return row >= 0;
}

ui::DragOperation OViTunesAlbumsColumn::tableViewValidateDrop(ui::TableView&, ui::DraggingInfo&, int,
                                                              ui::TableViewDropOperation) {
    return ui::kDragOperationNone;
}

std::shared_ptr<ui::View> OViTunesAlbumsColumn::tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*,
                                                                            int row) {
    if (row < 0 || static_cast<size_t>(row) >= dataContents_.size()) {
        return nullptr;
    }
    auto cell = std::dynamic_pointer_cast<OVColumnTableCellView>(table.makeViewWithIdentifier(kCellIdentifier, this));
    if (cell) {
        fillCell(*cell, row);
    }
    return cell;
}

void OViTunesAlbumsColumn::fillCell(OVColumnTableCellView& cell, int row) {
    cell.state = selectedIndices_.contains(static_cast<size_t>(row)) ? OVRowViewState::ovRowViewStateActive
                                                                     : OVRowViewState::ovRowViewStateNormal;
    cell.bgColor = kColumnBackground;
    cell.textNormalColor = kTextNormal;
    cell.textSelectionColor = kTextSelected;
    if (auto* art = dynamic_cast<OVRoundedImageView*>(cell.imageView().get())) {
        // Round under a section's entry; rounded corners under a list, square under the tags list.
        if (std::dynamic_pointer_cast<OVLibraryRootItem>(parent)) {
            art->setCornerRadius(art->frame().size.width / 2);
        } else if (parent) {
            art->setCornerRadius(parent->identifier() == kTagsPermalink ? 0 : 3);
        }
        art->setImage(ui::Image::named(kPlaceholderImage));
        art->setNeedsDisplay(true);
    }
    if (cell.textField()) {
        cell.textField()->setStringValue(dataContents_[static_cast<size_t>(row)]->name());
    }
    cell.setNeedsDisplay(true);
}

void OViTunesAlbumsColumn::resetSelectionLook() {
    for (size_t row : selectedIndices_) {
        if (!tableView) {
            break;
        }
        if (auto* cell =
                dynamic_cast<OVColumnTableCellView*>(tableView->viewAtColumn(0, static_cast<int>(row), false))) {
            cell->state = OVRowViewState::ovRowViewStateNormal;
            cell->setNeedsDisplay(true);
        }
    }
    selectedIndices_ = ui::IndexSet();
}

void OViTunesAlbumsColumn::tableViewSelectionDidChange(const ui::TableViewDelegate::Notification&) {
    if (!tableView) {
        return;
    }
    const int row = tableView->selectedRow();
    if (row < 0 || static_cast<size_t>(row) >= dataContents_.size()) {
        return;
    }
    const OVLibraryItem item = dataContents_[static_cast<size_t>(row)];
    auto browser = delegate.lock();
    if (browser) {
        browser->didSelectItem(item, *this);
    }
    resetSelectionLook();
    if (auto* cell = dynamic_cast<OVColumnTableCellView*>(tableView->viewAtColumn(0, row, true))) {
        cell->state = OVRowViewState::ovRowViewStateActive;
        cell->setNeedsDisplay(true);
    }
    selectedIndices_.add(static_cast<size_t>(row));
    if (browser) {
        browser->loadItemContents(item, *this);
    }
}

bool OViTunesAlbumsColumn::tableViewWriteRowsWithIndexes(ui::TableView&, const ui::IndexSet& rows,
                                                         ui::Pasteboard& pasteboard) {
    std::vector<std::string> identifiers;
    for (size_t row : rows) {
        if (row < dataContents_.size()) {
            identifiers.push_back(dataContents_[row]->identifier());
        }
    }
    auto archive = OVDragIdentifierArchive::write(identifiers);
    if (!archive) {
        return false;
    }
    pasteboard.declareTypes({kCustomType});
    return pasteboard.setData(std::move(*archive), kCustomType);
}
